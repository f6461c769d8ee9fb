// links: field model util hwy
// Speed of the batch on-axis field against today's scalar loop, as coil evaluations per
// second (points x coils) by wall-clock time: 200 and 2000 coils at 20 000 points, the
// scalar coil_set_field loop (also for 10 coils), the batch on one thread and on two; the rows with
// avx512:0 run with the AVX-512 code switched off, as on a processor without it (the
// label names the instruction set used). Then the optimiser's gradient, 200 coils with
// all five attributes marked, 250 samples, 5 cells, as attribute partials per second
// (coils x 5 x samples x cells): the scalar loop of optimise_step (repeated_field_partial
// times the residual) and the batch on one and two threads.
#include <benchmark/benchmark.h>
#include <hwy/targets.h>

#include <vector>

#include "field/onaxis_batch.h"
#include "field/onaxis_field.h"
#include "field/optimiser.h"
#include "util/parallel.h"

namespace {

constexpr int64_t POINTS = 20000;

// `count` coils side by side along the axis, 0.2 m long with 0.05 m gaps, currents of
// alternating sign.
std::vector<BlockCoil> coil_row(int count) {
    std::vector<BlockCoil> row;
    for (int i = 0; i < count; i++) {
        BlockCoil c = DEFAULT_COIL;
        c.Z_left = -1.5 + 0.25 * i;
        c.Z_right = c.Z_left + 0.2;
        c.R_in = 0.15 + 0.01 * (i % 7);
        c.R_out = c.R_in + 0.3;
        c.J = i % 2 ? -4e7 : 5e7;
        c.optimise_mask = 0x1f;
        row.push_back(c);
    }
    return row;
}

// POINTS axial positions over the row and 1.5 m beyond each end.
std::vector<double> points_over(int count) {
    std::vector<double> z(POINTS);
    double lo = -3.0, hi = -1.5 + 0.25 * count + 1.5;
    for (int64_t i = 0; i < POINTS; i++) z[size_t(i)] = lo + (hi - lo) * double(i) / double(POINTS - 1);
    return z;
}

void BM_ScalarLoop(benchmark::State& state) {
    int count = int(state.range(0));
    const std::vector<BlockCoil> row = coil_row(count);
    std::vector<double> z = points_over(count), bz(POINTS);
    for (auto _ : state) {
        for (int64_t i = 0; i < POINTS; i++) bz[size_t(i)] = coil_set_field(row, z[size_t(i)]);
        benchmark::DoNotOptimize(bz.data());
    }
    state.SetItemsProcessed(state.iterations() * POINTS * count);
}
BENCHMARK(BM_ScalarLoop)->ArgName("coils")->Arg(10)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Args: coils, threads, AVX-512 allowed (1) or not (0).
void BM_Batch(benchmark::State& state) {
    int count = int(state.range(0));
    int threads_before = parallel_thread_count();
    parallel_set_thread_count(int(state.range(1)));
    if (!state.range(2)) hwy::DisableTargets(HWY_AVX3 | HWY_AVX3_DL);
    std::vector<BlockCoil> row = coil_row(count);
    CoilSoA soa = coil_soa_build({row, SINGLE_CELL});
    std::vector<double> z = points_over(count), bz(POINTS);
    for (auto _ : state) {
        onaxis_field_batch(soa, z.data(), POINTS, bz.data());
        benchmark::DoNotOptimize(bz.data());
    }
    state.SetItemsProcessed(state.iterations() * POINTS * count);
    state.SetLabel(onaxis_batch_instruction_set());
    hwy::DisableTargets(0);
    parallel_set_thread_count(threads_before);
}
BENCHMARK(BM_Batch)
    ->ArgNames({"coils", "threads", "avx512"})
    ->Args({200, 1, 1})
    ->Args({200, 2, 1})
    ->Args({2000, 1, 1})
    ->Args({2000, 2, 1})
    ->Args({200, 1, 0})
    ->Args({200, 2, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int GRADIENT_COILS = 200, GRADIENT_CELLS = 5;
constexpr double GRADIENT_PERIOD = 52.0;  // m: the 200-coil row is 50 m long

// The optimiser's sample points over the first cell and a residual of both signs.
void gradient_samples(std::vector<double>& z, std::vector<double>& res) {
    z.resize(OPTIMISE_SAMPLES);
    res.resize(OPTIMISE_SAMPLES);
    for (int i = 0; i < OPTIMISE_SAMPLES; i++) {
        z[size_t(i)] = -3.0 + 53.0 * (i + 0.5) / OPTIMISE_SAMPLES;
        res[size_t(i)] = 0.01 * ((i % 13) - 6);
    }
}

void BM_GradientScalar(benchmark::State& state) {
    std::vector<BlockCoil> row = coil_row(GRADIENT_COILS);
    const RepeatCell cell = {GRADIENT_CELLS, GRADIENT_PERIOD};
    std::vector<double> z, res, g(row.size() * COIL_PARAM_COUNT);
    gradient_samples(z, res);
    for (auto _ : state) {
        for (int c = GRADIENT_COILS - 1; c >= 0; --c)
            for (int p = COIL_PARAM_COUNT - 1; p >= 0; --p) {
                double s = 0;
                for (int i = OPTIMISE_SAMPLES - 1; i >= 0; --i)
                    s += repeated_field_partial(row[size_t(c)], cell, z[size_t(i)], p) * res[size_t(i)];
                g[size_t(c * COIL_PARAM_COUNT + p)] = s;
            }
        benchmark::DoNotOptimize(g.data());
    }
    state.SetItemsProcessed(state.iterations() * GRADIENT_COILS * COIL_PARAM_COUNT * OPTIMISE_SAMPLES * GRADIENT_CELLS);
}
BENCHMARK(BM_GradientScalar)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GradientBatch(benchmark::State& state) {
    int threads_before = parallel_thread_count();
    parallel_set_thread_count(int(state.range(0)));
    std::vector<BlockCoil> row = coil_row(GRADIENT_COILS);
    std::vector<double> z, res, g(row.size() * COIL_PARAM_COUNT);
    gradient_samples(z, res);
    CoilSetView view = {row, {GRADIENT_CELLS, GRADIENT_PERIOD}};
    for (auto _ : state) {
        onaxis_gradient_batch(view, z.data(), res.data(), OPTIMISE_SAMPLES, g.data());
        benchmark::DoNotOptimize(g.data());
    }
    state.SetItemsProcessed(state.iterations() * GRADIENT_COILS * COIL_PARAM_COUNT * OPTIMISE_SAMPLES * GRADIENT_CELLS);
    state.SetLabel(onaxis_batch_instruction_set());
    parallel_set_thread_count(threads_before);
}
BENCHMARK(BM_GradientBatch)->ArgName("threads")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
