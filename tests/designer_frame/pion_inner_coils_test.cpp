// The overlay tracks each pion among the innermost coils first and again among all of
// them only when the track came near the others: every track must be the one tracking
// among all the coils gives, step for step, also for pions that pass over the inner
// coils and stop in an outer one, with and without the repeat cell.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "designer/coil_set.h"
#include "designer/frame_field.h"
#include "designer/pion_overlay.h"
#include "particles/mass_table.h"
#include "particles/particle_file.h"
#include "particles/particle_types.h"
#include "particles/pion_track.h"
#include "shell/offscreen.h"
#include "shell/window.h"
#include "frame_harness.h"

namespace {

constexpr double C = 299792458.0;

struct Recorder {
    const ScreenMap* map;
    std::vector<Pixel>* pixels;
};

void record(const Particle& p, void* context) {
    Recorder* r = static_cast<Recorder*>(context);
    r->pixels->push_back((*r->map)(p.z, p.y));
}

BlockCoil coil(double zl, double zr, double ri, double ro, double j) { return {zl, zr, ri, ro, j, j, 0}; }

}  // namespace

TEST(PionInnerCoils, TracksAreThoseAmongAllCoils) {
    offscreen_reset();
    if (screen_width != 1151) create_gl_window(0, 0, "inner coils test");
    build_mass_table();
    // An inner coil (0.1 .. 0.15 m) a fan of pions meets or passes over, and outer coils
    // from 0.3 m on that stop the steeper ones; a weak field bends the tracks a little.
    struct Design {
        const char* name;
        std::vector<BlockCoil> coils;
        RepeatCell cell;
    } designs[] = {
        {"one cell", {coil(0.4, 0.5, 0.1, 0.15, 2e6), coil(1.0, 2.0, 0.3, 0.6, 2e6), coil(2.2, 2.4, 0.45, 0.7, -1e6)}, {1, 1.5}},
        {"three cells", {coil(0.4, 0.5, 0.1, 0.15, 2e6), coil(0.8, 1.0, 0.3, 0.6, 2e6)}, {3, 1.1}},
    };
    ParticleSet pions = {nullptr, nullptr, nullptr, 0};
    for (int k = 0; k <= 24; k++) {
        Particle* p = particle_set_add(&pions, SPECIES_PI_PLUS, nullptr);
        const double slope = 0.025 * k;  // rho / z along the start direction
        p->y = 0.002;
        p->z = 0.25;  // beyond the target
        p->Vz = 3 * C / std::sqrt(1 + slope * slope);  // gamma beta = 3
        p->Vy = slope * p->Vz;
        p->weight = 1 + k;
    }
    const double z_centre = 1.0, px_per_m = screen_width / 5.0;
    const ScreenMap map = {screen_width / 2, screen_height / 2, z_centre, px_per_m};
    for (const Design& d : designs) {
        put_design(d.coils, d.cell);
        const double half = (screen_width / 2) / px_per_m;
        build_frame_field_approx(z_centre - half, z_centre + half);
        std::vector<int32_t> chosen;
        for (int32_t k = 0; k < particle_set_live_count(pions); k++) chosen.push_back(k);
        const std::vector<PionTrackPixels> tracks = track_frame_pions(chosen, pions, frame_field_approx, current_coils(), map);

        // Each pion again, stopped by every coil at every step.
        const PionTracker all = {paraxial_tracking_field(&frame_field_approx), rk4_step, current_coils()};
        const double z_first = frame_field_approx.breakpoints[0];
        const double z_last = frame_field_approx.breakpoints[frame_field_approx.breakpoint_count - 1];
        const double h = pion_step_for_screen(screen_width, px_per_m);
        int lost_inner = 0, lost_outer = 0, transmitted = 0;
        ASSERT_EQ(tracks.size(), chosen.size());
        for (size_t t = 0; t < chosen.size(); t++) {
            Particle p = pions.items[chosen[t]];
            std::vector<Pixel> pixels = {map(p.z, p.y)};
            Recorder recorder = {&map, &pixels};
            const PionFate fate = track_pion(all, &p, h, z_first, z_last, record, &recorder);
            EXPECT_EQ(tracks[t].fate, fate) << d.name << " pion " << t;
            EXPECT_EQ(tracks[t].weight, p.weight) << d.name << " pion " << t;
            ASSERT_EQ(tracks[t].pixels.size(), pixels.size()) << d.name << " pion " << t;
            for (size_t i = 0; i < pixels.size(); i++)
                ASSERT_TRUE(tracks[t].pixels[i].x == pixels[i].x && tracks[t].pixels[i].y == pixels[i].y)
                    << d.name << " pion " << t << " step " << i;
            const double rho = std::hypot(p.x, p.y);
            if (fate == PION_LOST && rho >= 0.3) lost_outer++;
            if (fate == PION_LOST && rho < 0.3 && p.z > 0.3) lost_inner++;
            if (fate == PION_TRANSMITTED) transmitted++;
        }
        // The fan shows every case: stopped by the inner coil, passing over it into an
        // outer one (tracked again among all), and through.
        EXPECT_GT(lost_inner, 0) << d.name;
        EXPECT_GT(lost_outer, 0) << d.name;
        EXPECT_GT(transmitted, 0) << d.name;
        release_frame_field_approx();
    }
    particle_set_release(&pions);
    coil_set_init();
    offscreen_reset();
}
