// coiltool transmission: the pion overlay's counting over every pion of a particle data
// file, without a window.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "cli/coiltool.h"
#include "field/chebapprox.h"
#include "field/off_axis_field.h"
#include "field/onaxis_field.h"
#include "particles/mass_table.h"
#include "particles/particle_file.h"
#include "particles/pion_track.h"
#include "particles/tracking.h"
#include "shell/console.h"

namespace {

// The designer's default window width (0.6 of a 1920-pixel desktop), whose step the
// designer would use when [Z0, Z1] fills the screen.
constexpr int32_t SCREEN_WIDTH = 1151;

// The path the particle loader opens: a backslash is a directory separator.
std::string loader_path(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

}  // namespace

int cmd_transmission(const std::vector<std::string>& args) {
    double z0 = -1.5, z1 = 3.5;
    std::vector<std::string> paths;
    for (size_t i = 0; i < args.size(); i++) {
        const std::string& a = args[i];
        if (a == "--from" || a == "--to") {
            if (i + 1 >= args.size()) return usage_error((a + " needs a value").c_str());
            if (!parse_real(args[i + 1], a == "--from" ? &z0 : &z1))
                return usage_error(("bad value for " + a + ": " + args[i + 1]).c_str());
            i++;
            continue;
        }
        if (a.rfind("--", 0) == 0 || paths.size() == 2) return usage_error(("unexpected argument: " + a).c_str());
        paths.push_back(a);
    }
    if (paths.size() != 2) return usage_error("transmission needs a coil file and a particle file");
    if (!(z1 > z0) || !std::isfinite(z1 - z0)) return usage_error("--to must be above --from");

    // No window: the loader's console lines go to standard error and warnings do not ask.
    console_set_headless(true);
    if (!load_coils_for_tool(paths[0])) return EXIT_USAGE;
    if (!require_readable(loader_path(paths[1]), "particle file ")) return EXIT_USAGE;
    build_mass_table();
    ParticleSet pions = load_particle_file(paths[1].c_str(), 0);

    auto start = std::chrono::steady_clock::now();
    // The field of the repeated structure over [Z0, Z1], as a frame of the designer builds it.
    expand_repeat_cell();
    build_frame_field_approx(z0, z1);
    tracking_field = frame_field_approx;
    const double z_first = frame_field_approx.breakpoints[0];
    const double z_last = frame_field_approx.breakpoints[frame_field_approx.breakpoint_count - 1];
    const double h = pion_step_for_screen(SCREEN_WIDTH, SCREEN_WIDTH / (z1 - z0));

    PionSums sums = {0, 0, 0};
    int32_t counts[3] = {0, 0, 0};
    const int32_t n = particle_set_live_count(pions);
    for (int32_t i = 0; i < n; i++) {
        Particle p = pions.items[i];
        PionFate fate = track_pion(&p, h, z_first, z_last, nullptr, nullptr);
        counts[fate]++;
        pion_sums_add(&sums, p.weight, fate);
    }
    tracking_field = {};
    release_frame_field_approx();
    restore_repeat_cell();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    particle_set_release(&pions);

    if (sums.sum_w == 0) {
        std::fprintf(stderr, "coiltool: no pion weight in %s: no transmission figure\n", paths[1].c_str());
        return 1;
    }
    double percent, error;
    pion_transmission(sums, &percent, &error);
    std::printf("%lg (+/- %lg) %% transmission\n", percent, error);
    std::printf("transmitted %d, lost %d, other %d of %d pions\n", int(counts[PION_TRANSMITTED]),
                int(counts[PION_LOST]), int(counts[PION_NEITHER]), int(n));
    std::printf("tracked in %.3f s\n", seconds);
    return 0;
}
