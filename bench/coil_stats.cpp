// The exact-field figures of coiltool stats: the axial force on every coil and the
// stored energy (pair sums), and the peak |B| on every winding, on the example magnet
// and on structures like the designer benchmark's: `along` x 4 layers of short coils per
// cell, 5 cells of 1.5 m (along = 20: 80 x 5 coils; along = 100: 400 x 5, the designer's
// bound of 2000). Run on one thread (COIL_THREADS=1) for CPU time on one core.
// links: field model util
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "field/coil_forces.h"

namespace {

BlockCoil coil(double zl, double zr, double ri, double ro, double j) { return {zl, zr, ri, ro, j, j, 0}; }

struct Design {
    std::vector<BlockCoil> coils;
    RepeatCell cell;
};

Design example_magnet() {
    return {{coil(-0.45, 0.55, 0.15, 0.75, 37074965.6), coil(0.6, 1.1, 0.15, 0.45, 39662957.3),
             coil(1.15, 1.75, 0.15, 0.35, 35508637.5), coil(1.8, 2.6, 0.15, 0.3, 30900993.1),
             coil(2.65, 3.7, 0.15, 0.3, 27319053)},
            SINGLE_CELL};
}

Design layered(int along) {
    Design d = {{}, {5, 1.5}};
    const double pitch = 1.4 / along;
    for (int i = 0; i < along; i++)
        for (int layer = 0; layer < 4; layer++) {
            double zl = -0.5 + pitch * i, ri = 0.2 + 0.18 * layer;
            d.coils.push_back(coil(zl, zl + 0.85 * pitch, ri, ri + 0.15, 2e7));
        }
    return d;
}

// The same layers with every coil's inner radius moved by up to 1 cm, its thickness and
// length by up to 3 % (deterministic; the windings never touch), so that no two pairs
// share an integral: 100 x 4 coils per cell of 1.5 m, in 5 cells (cells = 5: 400 x 5
// coils) or written out as 2000 coils of one cell over the same 7.5 m (cells = 1).
Design layered_differing(int cells) {
    Design d = {{}, {cells, 1.5}};
    const int along = 100, spans = cells == 1 ? 5 : 1;
    const double pitch = 1.4 / along;
    for (int i = 0; i < along * spans; i++)
        for (int layer = 0; layer < 4; layer++) {
            const int k = 4 * i + layer;
            const double a = std::sin(1.7 * k + 0.3), b = 0.03 * std::sin(2.9 * k + 1.1),
                         c = 0.03 * std::sin(4.3 * k + 2.3);
            double zl = -0.5 + 1.5 * (i / along) + pitch * (i % along), ri = 0.2 + 0.18 * layer + 0.01 * a;
            d.coils.push_back(coil(zl, zl + 0.85 * pitch * (1 + c), ri, ri + 0.15 * (1 + b), 2e7));
        }
    return d;
}

// Arg 0: the example; along > 0: the layered design; -5: 400 x 5 coils that all differ,
// -1: the same 2000 coils in one cell.
Design design_for(int64_t along) {
    if (along < 0) return layered_differing(int(-along));
    return along == 0 ? example_magnet() : layered(int(along));
}

// Arg: coils along z per layer (0: the example magnet).
void BM_StatsForcesAndEnergy(benchmark::State& state) {
    Design d = design_for(state.range(0));
    CoilSetView set = {d.coils, d.cell};
    for (auto _ : state) benchmark::DoNotOptimize(set_forces_and_energy(set).energy);
    state.counters["coils"] = double(d.coils.size() * size_t(cell_count(d.cell)));
}
BENCHMARK(BM_StatsForcesAndEnergy)->ArgName("along")->Arg(0)->Arg(20)->Arg(100)->Arg(-5)->Arg(-1)->Unit(benchmark::kSecond)->Iterations(1);

// The peaks as coiltool stats searches them: what the searches share prepared once.
void BM_StatsPeaks(benchmark::State& state) {
    Design d = design_for(state.range(0));
    CoilSetView set = {d.coils, d.cell};
    for (auto _ : state) {
        PeakFields fields = peak_fields(set);
        for (size_t i = 0; i < d.coils.size(); ++i)
            benchmark::DoNotOptimize(conductor_peak_field(set, int64_t(i), &fields).b);
    }
    state.counters["coils"] = double(d.coils.size() * size_t(cell_count(d.cell)));
}
BENCHMARK(BM_StatsPeaks)->ArgName("along")->Arg(0)->Arg(20)->Arg(100)->Arg(-5)->Arg(-1)->Unit(benchmark::kSecond)->Iterations(1);

// The whole of coiltool stats without conductors: forces and energy, then the peaks.
void BM_Stats(benchmark::State& state) {
    Design d = design_for(state.range(0));
    CoilSetView set = {d.coils, d.cell};
    for (auto _ : state) {
        SetForces forces = set_forces_and_energy(set);
        PeakFields fields = peak_fields(set);
        double sum = forces.energy;
        for (size_t i = 0; i < d.coils.size(); ++i) sum += conductor_peak_field(set, int64_t(i), &fields).b;
        benchmark::DoNotOptimize(sum);
    }
    state.counters["coils"] = double(d.coils.size() * size_t(cell_count(d.cell)));
}
BENCHMARK(BM_Stats)->ArgName("along")->Arg(0)->Arg(20)->Arg(100)->Arg(-5)->Arg(-1)->Unit(benchmark::kSecond)->Iterations(1);

// Building the multipole tree of the structure alone (forces and energy use two
// coefficient sets, the peaks one).
void BM_MultipoleTree(benchmark::State& state) {
    Design d = design_for(state.range(0));
    CoilSetView set = {d.coils, d.cell};
    for (auto _ : state) benchmark::DoNotOptimize(multipole_tree(set, {}, 2).nodes.size());
    state.counters["coils"] = double(d.coils.size() * size_t(cell_count(d.cell)));
}
BENCHMARK(BM_MultipoleTree)->ArgName("along")->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
