// coiltool transmission: the pion overlay's counting over every pion of a particle data
// file, without a window.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/coiltool.h"
#include "field/chebapprox.h"
#include "field/off_axis_field.h"
#include "field/onaxis_field.h"
#include "particles/mass_table.h"
#include "particles/particle_file.h"
#include "particles/pion_track.h"
#include "particles/tracking.h"
#include "util/dynarray.h"
#include "util/parallel.h"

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
        if ((a.rfind("--", 0) == 0 && a != "-") || paths.size() == 2)
            return usage_error(("unexpected argument: " + a).c_str());
        paths.push_back(a);
    }
    if (paths.size() != 2) return usage_error("transmission needs a coil file and a particle file");
    if (paths[0] == "-" && paths[1] == "-") return usage_error("only one of the files can be standard input");
    if (!(z1 > z0) || !std::isfinite(z1 - z0)) return usage_error("--to must be above --from");
    ToolCoils set;
    if (!load_coils_for_tool(paths[0], &set)) return EXIT_USAGE;
    const std::string particle_path = paths[1] == "-" ? "/dev/stdin" : loader_path(paths[1]);
    if (!require_readable(particle_path, "particle file ")) return EXIT_USAGE;
    build_mass_table();
    // Every record of the file is read; the loader's messages go to standard error.
    ParticleFileReport report;
    ParticleSet pions = load_particle_file(particle_path.c_str(), 0, ALL_PARTICLE_LINES, &report);
    if (!report.opened) {
        std::fprintf(stderr, "coiltool: cannot read particle file %s\n", paths[1].c_str());
        return EXIT_USAGE;
    }

    auto start = std::chrono::steady_clock::now();
    // The field of the repeated structure over [Z0, Z1], as a frame of the designer builds it.
    DynArray expanded = expand_repeated(set.view());
    const CoilSetView structure = {dynarray_view<BlockCoil>(expanded), SINGLE_CELL};
    ChebApprox approx = build_field_approx(structure, z0, z1);
    const PionTracker tracker = {paraxial_tracking_field(&approx), rk4_step, structure};
    const double z_first = approx.breakpoints[0];
    const double z_last = approx.breakpoints[approx.breakpoint_count - 1];
    const double h = pion_step_for_screen(SCREEN_WIDTH, SCREEN_WIDTH / (z1 - z0));
    const int32_t n = particle_set_live_count(pions);

    // Pions are tracked on all cores; their fates are summed afterwards in file order,
    // so the figure does not depend on the thread count.
    std::vector<uint8_t> fates(size_t(n > 0 ? n : 0));
    parallel_for(n, 16, [&](int64_t begin, int64_t end) {
        for (int64_t i = begin; i < end; i++) {
            Particle p = pions.items[i];
            fates[size_t(i)] = uint8_t(track_pion(tracker, &p, h, z_first, z_last, nullptr, nullptr));
        }
    });
    PionSums sums = {0, 0, 0};
    int32_t counts[3] = {0, 0, 0};
    for (int32_t i = 0; i < n; i++) {
        counts[fates[size_t(i)]]++;
        pion_sums_add(&sums, pions.items[i].weight, PionFate(fates[size_t(i)]));
    }
    chebapprox_release(approx);
    dynarray_release(expanded);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    particle_set_release(&pions);
    if (sums.sum_w == 0) {
        std::fprintf(stderr, "coiltool: no pion weight in %s: no transmission figure\n", paths[1].c_str());
        return 1;
    }
    // A figure of 0 % can be a fact of the design or an empty question: say which.
    if (!(z0 < TARGET_LENGTH && z1 > 0))
        std::fprintf(stderr, "coiltool: warning: the view %g to %g m does not contain the target (0 to %g m); "
                     "no pion starts inside it, so none is counted as transmitted\n", z0, z1, TARGET_LENGTH);
    else if (counts[PION_TRANSMITTED] == 0 && z1 - TARGET_LENGTH > SPEED_OF_LIGHT * MAX_FLIGHT_TIME)
        std::fprintf(stderr, "coiltool: warning: the far edge of the view (%g m) lies beyond %g m from the target, "
                     "farther than any pion can fly in the tracking time of %g s\n", z1,
                     SPEED_OF_LIGHT * MAX_FLIGHT_TIME, MAX_FLIGHT_TIME);
    else if (counts[PION_TRANSMITTED] == 0)
        std::fprintf(stderr, "coiltool: warning: no pion reached the far edge of the view (%g m) "
                     "within the tracking time\n", z1);
    double percent, error;
    pion_transmission(sums, &percent, &error);
    std::printf("%lg (+/- %lg) %% transmission\n", percent, error);
    std::printf("transmitted %d, lost %d, other %d of %d pions\n", int(counts[PION_TRANSMITTED]),
                int(counts[PION_LOST]), int(counts[PION_NEITHER]), int(n));
    std::printf("tracked in %.3f s\n", seconds);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
