// The work of `coiltool stats --conductors`: per coil of the file the panel's figures,
// the peak |B| on the winding, the axial force, the margin, peak |B_r| and the stress
// through the winding, then the stored energy; and the sign-off part (margin, |B_r|,
// stress) alone, which is what --conductors adds. On the example (5 coils, REBCO, Nb3Sn
// and NbTi as examples/conductors.txt winds them) and on 400 coils (80 coils x 5 cells,
// REBCO throughout, so that |B_r| is searched too), on 2000 (400 x 5) and, for the
// designer's worker, on 200 (40 x 5 cells, and 200 coils in one cell).
// Arguments: 0 = example, 1 = 80 x 5, 2 = 400 x 5, 3 = 40 x 5, 4 = 200 x 1 (the worker:
// that, then its threads).
// links: magnet field model util
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "field/coil_forces.h"
#include "magnet/coil_signoff.h"
#include "magnet/conductor_file.h"
#include "magnet/set_signoff.h"
#include "model/coil_stats.h"

namespace {

struct Case {
    std::vector<BlockCoil> coils;
    RepeatCell cell;
    ConductorFile conductors;
};

Case make_case(int which) {
    Case c;
    std::string text, error;
    if (which == 0) {
        c.coils = {{-0.45, 0.55, 0.15, 0.75, 37074965.6, 0, 0},
                   {0.6, 1.1, 0.15, 0.45, 39662957.3, 0, 0},
                   {1.15, 1.75, 0.15, 0.35, 35508637.5, 0, 0},
                   {1.8, 2.6, 0.15, 0.3, 30900993.1, 0, 0},
                   {2.65, 3.7, 0.15, 0.3, 27319053, 0, 0}};
        c.cell = SINGLE_CELL;
        text = "h\n0 REBCO 4.2 0.015 10000\n1 REBCO 4.2 0.015 10000\n2 Nb3Sn 4.2 0.3 10000 -0.25\n"
               "3 NbTi 4.2 0.35 10000\n4 NbTi 4.2 0.35 10000\n";
    } else {
        // 1: 80 coils x 5 cells; 2: 400 x 5 (the designer's bound of 2000); 3: 40 x 5;
        // 4: 200 coils in one cell. Each cell 4 m long.
        const int coils[] = {0, 80, 400, 40, 200}, cells[] = {0, 5, 5, 5, 1};
        int n = coils[which];
        double pitch = 4.0 / n;
        for (int i = 0; i < n; ++i) {
            double z = pitch * i;
            c.coils.push_back({z, z + 0.8 * pitch, 0.15, 0.3 + 0.001 * (i % 7), 3e7, 0, 0});
        }
        c.cell = {cells[which], 4.0};
        text = "h\n* REBCO 4.2 0.015 10000\n";
    }
    parse_conductor_text(text, "bench", int64_t(c.coils.size()), &c.conductors, &error);
    return c;
}

// As coiltool stats --conductors does it: forces and energy of all pairs at once, the
// peaks with the set's multipole tree built once, then the sign-off figures.
void BM_StatsWithConductors(benchmark::State& state) {
    const Case c = make_case(int(state.range(0)));
    CoilSetView set = {c.coils, c.cell};
    for (auto _ : state) {
        SetForces forces = set_forces_and_energy(set);
        PeakFields fields = peak_fields(set);
        double sum = forces.energy;
        for (size_t i = 0; i < c.coils.size(); ++i) {
            CoilStats s = coil_stats(c.coils[i]);
            ConductorPeak peak = conductor_peak_field(set, int64_t(i), &fields);
            CoilSignoff f = coil_signoff(set, int64_t(i), conductor_for_coil(c.conductors, int64_t(i)), peak.b,
                                         i < fields.coils.size() ? &fields.coils[i] : nullptr);
            sum += s.volume + peak.b + forces.axial_force[i] + f.margin.load_line + f.stress.hoop_max;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(c.coils.size()));
}
BENCHMARK(BM_StatsWithConductors)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SignoffOnly(benchmark::State& state) {
    const Case c = make_case(int(state.range(0)));
    CoilSetView set = {c.coils, c.cell};
    std::vector<double> peak(c.coils.size());
    for (size_t i = 0; i < c.coils.size(); ++i) peak[i] = conductor_peak_field(set, int64_t(i)).b;
    for (auto _ : state) {
        double sum = 0;
        for (size_t i = 0; i < c.coils.size(); ++i) {
            CoilSignoff f = coil_signoff(set, int64_t(i), conductor_for_coil(c.conductors, int64_t(i)), peak[i]);
            sum += f.margin.load_line + f.stress.hoop_max + f.br_peak;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(c.coils.size()));
}
BENCHMARK(BM_SignoffOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// What the designer's background worker does after an edit: the peak |B| and the
// sign-off figures of every coil (no force, no energy), on one thread (CPU of that
// thread) and on the worker's two (wall time and the CPU of the whole process).
void BM_DesignerWorkerFigures(benchmark::State& state) {
    const Case c = make_case(int(state.range(0)));
    CoilSetView set = {c.coils, c.cell};
    const int threads = int(state.range(1));
    for (auto _ : state) {
        std::vector<CoilSignoff> figures;
        set_signoff(set, c.conductors, threads, nullptr, &figures);
        double sum = 0;
        for (const CoilSignoff& f : figures) sum += f.margin.load_line + f.stress.hoop_max;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(c.coils.size()));
}
BENCHMARK(BM_DesignerWorkerFigures)
    ->Args({0, 1})->Args({1, 1})->Args({3, 1})->Args({4, 1})
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DesignerWorkerFigures)
    ->Args({3, 2})->Args({4, 2})
    ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime()->MeasureProcessCPUTime();

// The worker after one coil was moved (0.1 mm along the axis) in a design it has just
// computed: the grids' terms of every other pair come from its cache.
void BM_DesignerWorkerAfterAnEdit(benchmark::State& state) {
    Case c = make_case(int(state.range(0)));
    const int threads = int(state.range(1));
    WindingGridCache cache;
    std::vector<CoilSignoff> figures;
    set_signoff({c.coils, c.cell}, c.conductors, threads, nullptr, &figures, &cache);
    BlockCoil& moved = c.coils[c.coils.size() / 2];
    for (auto _ : state) {
        moved.Z_left += 1e-4;
        moved.Z_right += 1e-4;
        set_signoff({c.coils, c.cell}, c.conductors, threads, nullptr, &figures, &cache);
        double sum = 0;
        for (const CoilSignoff& f : figures) sum += f.margin.load_line + f.stress.hoop_max;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(c.coils.size()));
}
BENCHMARK(BM_DesignerWorkerAfterAnEdit)
    ->Args({3, 1})->Args({4, 1})
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DesignerWorkerAfterAnEdit)
    ->Args({3, 2})->Args({4, 2})
    ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
