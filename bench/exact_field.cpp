// links: field model util
// Cost of the exact off-axis field of block coils: per coil-point on one core for
// points outside the winding (bore and surroundings) and inside it, the vector
// potential, and the batch over both cores for the five-coil example set.
#include <benchmark/benchmark.h>

#include <vector>

#include "field/exact_field.h"
#include "util/parallel.h"

namespace {

// The coils of examples/coils.txt (R_in, R_out, Z_left, Z_right in m, J in A/m^2).
const BlockCoil EXAMPLE_COILS[] = {
    {-0.45, 0.55, 0.15, 0.75, 37074965.6, 37074965.6, 0},
    {0.6, 1.1, 0.15, 0.45, 39662957.3, 39662957.3, 0},
    {1.15, 1.75, 0.15, 0.35, 35508637.5, 35508637.5, 0},
    {1.8, 2.6, 0.15, 0.3, 30900993.1, 30900993.1, 0},
    {2.65, 3.7, 0.15, 0.3, 27319053, 27319053, 0},
};

bool inside(const BlockCoil& c, double z, double r) {
    return c.Z_left <= z && z <= c.Z_right && c.R_in <= r && r <= c.R_out;
}

// Points of a 60 x 40 grid over z in [z0, z1], r in [0, r1] (m), keeping those inside
// (want_inside) or outside the coil's winding.
void grid(const BlockCoil& c, double z0, double z1, double r1, bool want_inside, std::vector<double>& z,
          std::vector<double>& r) {
    for (int i = 0; i < 60; ++i)
        for (int j = 0; j < 40; ++j) {
            double zz = z0 + (z1 - z0) * (i + 0.5) / 60, rr = r1 * (j + 0.5) / 40;
            if (inside(c, zz, rr) == want_inside) {
                z.push_back(zz);
                r.push_back(rr);
            }
        }
}

void run_single(benchmark::State& state, bool want_inside, bool aphi) {
    const BlockCoil& c = EXAMPLE_COILS[0];
    std::vector<double> z, r;
    if (want_inside)
        grid(c, c.Z_left, c.Z_right, c.R_out, true, z, r);
    else
        grid(c, -2.5, 3.0, 1.5, false, z, r);
    for (auto _ : state) {
        double sum = 0;
        for (size_t i = 0; i < z.size(); ++i) {
            if (aphi) {
                sum += exact_coil_aphi(c, z[i], r[i]);
            } else {
                FieldRZ f = exact_coil_field(c, z[i], r[i]);
                sum += f.Bz + f.Br;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(z.size()));  // coil-points
}

// One coil (the first example coil), points on a grid around it outside the winding.
void BM_ExactCoilFieldOutside(benchmark::State& state) { run_single(state, false, false); }
BENCHMARK(BM_ExactCoilFieldOutside)->Unit(benchmark::kMicrosecond);

// The same coil, points inside its winding.
void BM_ExactCoilFieldInside(benchmark::State& state) { run_single(state, true, false); }
BENCHMARK(BM_ExactCoilFieldInside)->Unit(benchmark::kMicrosecond);

// A_phi of the same coil outside the winding.
void BM_ExactCoilAphiOutside(benchmark::State& state) { run_single(state, false, true); }
BENCHMARK(BM_ExactCoilAphiOutside)->Unit(benchmark::kMicrosecond);

// The five example coils at 4096 points along and around the bore, by exact_field_batch
// on range(0) threads; items are coil-points. range(1) = 1 adds A_phi.
void BM_ExactFieldBatch(benchmark::State& state) {
    CoilSetView set = {EXAMPLE_COILS, SINGLE_CELL};
    const int n = 4096;
    std::vector<double> z(n), r(n), bz(n), br(n), ap(n);
    for (int i = 0; i < n; ++i) {
        z[i] = -1.0 + 5.0 * (i % 512) / 511.0;
        r[i] = 0.01 + 0.13 * (i / 512) / 7.0;
    }
    parallel_set_thread_count(int(state.range(0)));
    for (auto _ : state) {
        exact_field_batch(set, z.data(), r.data(), n, bz.data(), br.data(), state.range(1) ? ap.data() : nullptr);
        benchmark::DoNotOptimize(bz.data());
    }
    parallel_set_thread_count(2);
    state.SetItemsProcessed(int64_t(state.iterations()) * n * 5);
}
BENCHMARK(BM_ExactFieldBatch)->Args({1, 0})->Args({2, 0})->Args({2, 1})->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
