// Pion tracking: one pion for 30 ns through the default coil's field approximation, and
// the whole of `coiltool transmission` over the example particle file (loading apart).
// links: particles shell_offscreen
#include <benchmark/benchmark.h>

#include <string>

#include "designer/coil_set.h"
#include "field/off_axis_field.h"
#include "field/onaxis_field.h"
#include "particles/mass_table.h"
#include "particles/particle_file.h"
#include "particles/pion_track.h"
#include "particles/particle_types.h"
#include "particles/tracking.h"
#include "shell/console.h"

namespace {

constexpr double C = 299792458.0;

// The default coil's field over the designer's initial view, in tracking_field.
void default_field() {
    coil_set_init();
    build_mass_table();
    build_frame_field_approx(-1.5, 3.5);
    tracking_field = frame_field_approx;
}

void BM_TrackOnePion30ns(benchmark::State& state) {
    default_field();
    const double h = pion_step_for_screen(1151, 1151 / 5.0);
    const int steps = int(MAX_FLIGHT_TIME / h) + 1;  // 360 steps of 0.083 ns
    Particle start = particle_init(SPECIES_PI_PLUS);
    start.x = 0.01, start.z = 0.1;
    start.Vx = 0.8 * C, start.Vy = 0.3 * C, start.Vz = 1.5 * C;
    for (auto _ : state) {
        Particle p = start;
        double t = 0;
        for (int i = 0; i < steps; i++, t += h) particle_step(&p, t, h);
        benchmark::DoNotOptimize(p);
    }
    state.counters["steps"] = steps;
    release_frame_field_approx();
}
BENCHMARK(BM_TrackOnePion30ns)->Unit(benchmark::kMicrosecond);

void BM_TransmissionOfExampleFile(benchmark::State& state) {
    console_set_headless(true);
    // The source tree, from this file's own path (bench/particles.cpp).
    std::string root = __FILE__;
    root = root.substr(0, root.rfind("/bench/"));
    load_coil_file((root + "/examples/coils.txt").c_str());
    build_mass_table();
    ParticleSet pions = load_particle_file((root + "/examples/data/E=10.GeV.txt").c_str(), 0);
    const int32_t n = particle_set_live_count(pions);
    double percent = 0;
    for (auto _ : state) {
        expand_repeat_cell();
        build_frame_field_approx(-1.5, 3.5);
        tracking_field = frame_field_approx;
        const double z_first = frame_field_approx.breakpoints[0];
        const double z_last = frame_field_approx.breakpoints[frame_field_approx.breakpoint_count - 1];
        PionSums sums = {0, 0, 0};
        for (int32_t i = 0; i < n; i++) {
            Particle p = pions.items[i];
            PionFate fate = track_pion(&p, pion_step_for_screen(1151, 1151 / 5.0), z_first, z_last, nullptr, nullptr);
            pion_sums_add(&sums, p.weight, fate);
        }
        double error;
        pion_transmission(sums, &percent, &error);
        release_frame_field_approx();
        restore_repeat_cell();
    }
    state.counters["pions"] = n;
    state.counters["percent"] = percent;
    particle_set_release(&pions);
}
BENCHMARK(BM_TransmissionOfExampleFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
