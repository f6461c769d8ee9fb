// links: field model util
// Speed of the closed-form on-axis field: coil_set_field over 1000 z samples for sets
// of 10 and 200 coils, reported as coil evaluations per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "field/onaxis_field.h"

namespace {

// `count` coils side by side along the axis, 0.2 m long with 0.05 m gaps.
std::vector<BlockCoil> make_coil_row(int count) {
    std::vector<BlockCoil> row;
    for (int i = 0; i < count; i++) {
        BlockCoil c = DEFAULT_COIL;
        c.Z_left = -1.5 + 0.25 * i;
        c.Z_right = c.Z_left + 0.2;
        c.R_in = 0.15 + 0.01 * (i % 7);
        c.R_out = c.R_in + 0.3;
        row.push_back(c);
    }
    return row;
}

void BM_CoilSetField1000Samples(benchmark::State& state) {
    const std::vector<BlockCoil> row = make_coil_row(int(state.range(0)));
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < 1000; i++) sum += coil_set_field(row, -1.5 + 5.0 * i / 999.0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 1000 * state.range(0));  // coil evaluations
}
BENCHMARK(BM_CoilSetField1000Samples)->Arg(10)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
