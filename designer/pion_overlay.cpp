#include "designer/pion_overlay.h"

#include <cstdio>

#include "designer/draw_helpers.h"
#include "particles/pion_track.h"
#include "particles/tracking.h"
#include "shell/draw2d.h"
#include "shell/input.h"
#include "shell/window.h"
#include "text/draw_text.h"
#include "util/numbers.h"
#include "util/random.h"

namespace {

constexpr uint32_t DARK_RED = 0x800000;
constexpr uint32_t RED = 0xff0000;
constexpr uint32_t DARK_GREEN = 0x008000;
constexpr uint32_t GREEN = 0x00c000;
constexpr uint32_t PURPLE = 0x800080;
constexpr uint32_t WHITE = 0xffffff;

struct Pixel {
    int32_t x, y;
};

struct ScreenMap {
    int32_t xc, yc;
    double z_centre, px_per_m;
    Pixel operator()(double z, double y) const {
        return {saturate_pixel(xc + (z - z_centre) * px_per_m), saturate_pixel(yc - px_per_m * y)};
    }
};

// The track being drawn: the mapping and the pixel of the pion's latest position.
struct Track {
    ScreenMap map;
    Pixel current;
};

void draw_step(const Particle& p, void* context) {
    Track* track = static_cast<Track*>(context);
    Pixel previous = track->current;
    track->current = track->map(p.z, p.y);
    blend_line(previous.x, previous.y, track->current.x, track->current.y, DARK_GREEN);
    draw_point(track->current.x, track->current.y, GREEN);
}

}  // namespace

void pion_overlay(int32_t* pion_mode, ParticleSet pion_set, PionSums* sums, const ChebApprox& frame_field_approx,
                  CoilSetView coils, double z_centre, double px_per_m) {
    const int32_t n = particle_set_live_count(pion_set);
    if (key_pressed('P')) *pion_mode = ((*pion_mode % 3 + 3) % 3 + 1) % 3;
    if (n <= 0 || (*pion_mode != PION_MODE_PREVIEW && *pion_mode != PION_MODE_COUNTING)) return;

    const ScreenMap map = {screen_width / 2, screen_height / 2, z_centre, px_per_m};
    Pixel a = map(0, -0.015), b = map(0.3, 0.015);
    rect_outline(a.x, a.y, b.x, b.y, DARK_RED);
    a = map(0, -TARGET_RADIUS), b = map(TARGET_LENGTH, TARGET_RADIUS);
    rect_outline(a.x, a.y, b.x, b.y, RED);

    if (!frame_field_approx.breakpoints || frame_field_approx.breakpoint_count < 2) return;
    const PionTracker tracker = {paraxial_tracking_field(&frame_field_approx), rk4_step, coils};
    const double z_first = frame_field_approx.breakpoints[0];
    const double z_last = frame_field_approx.breakpoints[frame_field_approx.breakpoint_count - 1];
    const double h = pion_step_for_screen(screen_width, px_per_m);

    if (*pion_mode == PION_MODE_PREVIEW) *sums = PionSums{0, 0, 0};
    for (int32_t k = min_int(PIONS_PER_FRAME - 1, n - 1); k >= 0; k--) {
        int32_t index = *pion_mode == PION_MODE_COUNTING ? random_index(n) : k;
        Particle p = pion_set.items[index];
        Track track = {map, map(p.z, p.y)};
        PionFate fate = track_pion(tracker, &p, h, z_first, z_last, draw_step, &track);
        if (fate == PION_LOST) draw_circle(track.current.x, track.current.y, 2, PURPLE);
        pion_sums_add(sums, p.weight, fate);
    }

    if (*pion_mode == PION_MODE_COUNTING) {
        double percent, error;
        pion_transmission(*sums, &percent, &error);
        char text[120];
        std::snprintf(text, sizeof text, "%lg (+/- %lg) %% transmission", percent, error);
        draw_text(0, 0, 0, text, WHITE);
    }
}
