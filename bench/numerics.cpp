// links: field model util
// Speed of the frame's field approximation, one field plot of off-axis evaluations,
// and one optimiser step.
#include <benchmark/benchmark.h>

#include <cstring>

#include "field/chebapprox.h"
#include "field/off_axis_field.h"
#include "field/onaxis_field.h"
#include "field/optimiser.h"

namespace {

double default_coil_field(double z) { return coil_field(DEFAULT_COIL, z); }
const CoilSetView DEFAULT_SET = {std::span(&DEFAULT_COIL, 1), SINGLE_CELL};

// The approximation the designer builds each frame in the initial view.
void BM_ChebapproxBuildDefaultCoil(benchmark::State& state) {
    for (auto _ : state) {
        ChebApprox approx;
        chebapprox_build(&approx, default_coil_field, -1.5, 3.5, 8, 1e-6, 0, 0.0);
        benchmark::DoNotOptimize(approx.breakpoint_count);
        chebapprox_release(approx);
    }
}
BENCHMARK(BM_ChebapproxBuildDefaultCoil)->Unit(benchmark::kMicrosecond);

// One field plot of a 1000 x 1000 window over [-1.5, 3.5]: 100 columns x 49 rows.
void BM_FieldPlotOffAxisCalls(benchmark::State& state) {
    ChebApprox frame_field_approx = build_field_approx(DEFAULT_SET, -1.5, 3.5);
    const int W = 1000, H = 1000;
    const double px_per_m = 200, z_centre = 1.0;
    long calls = 0;
    for (auto _ : state) {
        double sum = 0;
        for (int row = H / 100; row < H / 2; row += H / 100)
            for (int col = 0; col < W; col += W / 100) {
                double bz, br;
                off_axis_field(frame_field_approx, (col - W / 2) / px_per_m + z_centre, row / px_per_m, bz, br);
                sum += bz + br;
                calls++;
            }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["calls_per_plot"] = double(calls) / double(state.iterations());
    chebapprox_release(frame_field_approx);
}
BENCHMARK(BM_FieldPlotOffAxisCalls)->Unit(benchmark::kMicrosecond);

// One optimiser step: ten coils in a 1 m cell, every attribute marked, five repeats.
void BM_OptimiseStepTenCoilsFiveRepeats(benchmark::State& state) {
    BlockCoil start[10];
    for (int i = 0; i < 10; i++) start[i] = {0.1 * i, 0.1 * i + 0.08, 0.15, 1.0, 5e7, 5e7, 0x1f};
    BlockCoil coils[10];
    const RepeatCell cell = {5, 1.5};
    GoalCurve goal = dynarray_create(sizeof(GoalPoint));
    const GoalPoint points[] = {{-2.0, 15.0}, {8.0, 15.0}};
    for (const GoalPoint& p : points) dynarray_append(&goal, &p);
    for (auto _ : state) {
        std::memcpy(coils, start, sizeof start);  // every step from the same set
        optimise_step(coils, cell, goal, -1.5, 3.5, 1.0);
        benchmark::ClobberMemory();
    }
    goal_curve_release(goal);
}
BENCHMARK(BM_OptimiseStepTenCoilsFiveRepeats)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
