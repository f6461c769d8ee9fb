#include "designer/pion_overlay.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "designer/draw_helpers.h"
#include "particles/pion_track.h"
#include "particles/tracking.h"
#include "shell/blend.h"
#include "shell/draw2d.h"
#include "shell/draw_batch.h"
#include "shell/input.h"
#include "shell/window.h"
#include "text/draw_text.h"
#include "util/numbers.h"
#include "util/parallel.h"
#include "util/random.h"

namespace {

constexpr uint32_t DARK_RED = 0x800000;
constexpr uint32_t RED = 0xff0000;
constexpr uint32_t DARK_GREEN = 0x008000;
constexpr uint32_t GREEN = 0x00c000;
constexpr uint32_t PURPLE = 0x800080;
constexpr uint32_t WHITE = 0xffffff;

struct StepRecorder {
    const ScreenMap* map;
    PionTrackPixels* track;
    double widest;  // the largest distance from the axis seen (m); NaN once one was not finite
};

double distance_from_axis(const Particle& p) { return std::sqrt(p.x * p.x + p.y * p.y); }

void see_radius(StepRecorder* recorder, const Particle& p) {
    const double rho = distance_from_axis(p);
    if (!(rho <= recorder->widest)) recorder->widest = std::isnan(recorder->widest) ? recorder->widest : rho;
}

void record_step(const Particle& p, void* context) {
    StepRecorder* recorder = static_cast<StepRecorder*>(context);
    recorder->track->pixels.push_back((*recorder->map)(p.z, p.y));
    see_radius(recorder, p);
}

// The coils that can stop a pion which stays nearer the axis than `reach` (m): those
// starting within the least outer radius of all (the innermost layer). Every other coil
// starts at `reach` or beyond, so a pion that stays below it meets none of them, and the
// inner coils alone stop it at the very same step, at a fraction of the cost of testing
// every coil at every step. A coil without a valid inner radius (NaN) stops no pion.
struct InnerCoils {
    std::vector<BlockCoil> coils;
    double reach = INFINITY;
};

InnerCoils inner_coils(CoilSetView set) {
    double least_out = INFINITY;
    for (const BlockCoil& c : set.coils)
        if (c.R_out < least_out) least_out = c.R_out;
    InnerCoils inner;
    for (const BlockCoil& c : set.coils) {
        if (c.R_in <= least_out)
            inner.coils.push_back(c);
        else if (c.R_in < inner.reach)
            inner.reach = c.R_in;
    }
    return inner;
}

// One track in two batches: every step's segment brightening what lies under it, then
// every step's point on top. (Drawn step by step, the next segment would brighten the
// pixel of each point it starts from; in batches the points stay pure green.)
DrawBatch track_segments, track_points;

void draw_track(const PionTrackPixels& track) {
    batch_clear(&track_segments);
    batch_clear(&track_points);
    for (size_t i = 1; i < track.pixels.size(); i++) {
        const Pixel& a = track.pixels[i - 1];
        const Pixel& b = track.pixels[i];
        batch_line(&track_segments, a.x, a.y, b.x, b.y, DARK_GREEN);
        batch_point(&track_points, b.x, b.y, GREEN);
    }
    blend_begin_brighten();
    draw_line_batch(track_segments);
    blend_end();
    draw_point_batch(track_points);
}

}  // namespace

std::vector<PionTrackPixels> track_frame_pions(const std::vector<int32_t>& chosen, ParticleSet pion_set,
                                               const ChebApprox& frame_field_approx, CoilSetView coils,
                                               const ScreenMap& map) {
    std::vector<PionTrackPixels> tracks(chosen.size());
    if (!frame_field_approx.breakpoints || frame_field_approx.breakpoint_count < 2) return tracks;
    const PionTracker tracker = {paraxial_tracking_field(&frame_field_approx), rk4_step, coils};
    // Each pion is tracked among the inner coils first; one that came within a hair of
    // their reach (or anywhere not finite) is tracked again among all the coils.
    const InnerCoils inner = inner_coils(coils);
    const PionTracker inner_tracker = {tracker.field, tracker.step, {inner.coils, coils.cell}};
    const double safe_reach = inner.reach * (1 - 1e-9);
    const double z_first = frame_field_approx.breakpoints[0];
    const double z_last = frame_field_approx.breakpoints[frame_field_approx.breakpoint_count - 1];
    const double h = pion_step_for_screen(screen_width, map.px_per_m);
    parallel_for(int64_t(chosen.size()), 1, [&](int64_t begin, int64_t end) {
        for (int64_t t = begin; t < end; t++) {
            PionTrackPixels& track = tracks[size_t(t)];
            for (const PionTracker* through : {&inner_tracker, &tracker}) {
                Particle p = pion_set.items[chosen[size_t(t)]];
                StepRecorder recorder = {&map, &track, 0.0};
                see_radius(&recorder, p);
                track.pixels.clear();
                track.pixels.push_back(map(p.z, p.y));
                track.fate = track_pion(*through, &p, h, z_first, z_last, record_step, &recorder);
                track.weight = p.weight;
                if (recorder.widest < safe_reach) break;
            }
        }
    });
    return tracks;
}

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

    if (*pion_mode == PION_MODE_PREVIEW) *sums = PionSums{0, 0, 0};
    // The pions in the order they are drawn (and, in counting mode, drawn at random).
    const int32_t count = min_int(PIONS_PER_FRAME - 1, n - 1) + 1;
    std::vector<int32_t> chosen(size_t(count > 0 ? count : 0));
    for (int32_t k = count - 1; k >= 0; k--) chosen[size_t(count - 1 - k)] = *pion_mode == PION_MODE_COUNTING ? random_index(n) : k;
    const std::vector<PionTrackPixels> tracks = track_frame_pions(chosen, pion_set, frame_field_approx, coils, map);
    for (const PionTrackPixels& track : tracks) {
        draw_track(track);
        if (track.fate == PION_LOST) draw_circle(track.pixels.back().x, track.pixels.back().y, 2, PURPLE);
        pion_sums_add(sums, track.weight, track.fate);
    }
    if (*pion_mode == PION_MODE_COUNTING) {
        double percent, error;
        pion_transmission(*sums, &percent, &error);
        char text[120];
        std::snprintf(text, sizeof text, "%lg (+/- %lg) %% transmission", percent, error);
        draw_text(0, 0, 0, text, WHITE);
    }
}
