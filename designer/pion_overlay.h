// The pion overlay, one step of the designer's frame: the target outline, up to ten
// pion tracks through the field of the current coil set, and in counting mode the
// running transmission figure.
#pragma once
#include <cstdint>
#include <vector>

#include "field/chebapprox.h"
#include "model/block_coil.h"
#include "particles/particle.h"
#include "particles/pion_track.h"
#include "util/numbers.h"

// Overlay modes (the designer's pion_mode): P cycles 2, 0, 1, 2, ...
enum : int32_t { PION_MODE_PREVIEW = 0, PION_MODE_COUNTING = 1, PION_MODE_OFF = 2 };

// Runs the overlay for this frame, after frame_field_approx is built over the visible
// range [z_centre - (W/2) / px_per_m, z_centre + (W/2) / px_per_m] and before it is
// released (the coil set expanded if the repeat cell is on):
// - P pressed: *pion_mode = (*pion_mode + 1) mod 3, with or without pions;
// - nothing more when pion_set has no live pions or the mode is off;
// - the target outlines (0..0.3 m x +-0.015 m dark red, 0..0.2 m x +-0.01 m red);
// - tracks of ten pions (fewer when the set is smaller), highest index first: the first
//   ten in preview mode (sums cleared every frame), random ones in counting mode (sums
//   grow); green tracks, a purple circle where a pion is lost;
// - in counting mode "<percent> (+/- <error>) % transmission" at the top left in white,
//   in the current font.
// Pions move through the paraxial field of frame_field_approx and stop in `coils`.
// pion_set is only read. The screen
// mapping is x = W/2 + (z - z_centre) px_per_m, y = H/2 - y px_per_m (pixels).
// A pixel of the coil view.
struct Pixel {
    int32_t x, y;
};

// The overlay's screen mapping: z and y (m) to the pixel (x, y), each truncated toward
// zero and saturated to the pixel range.
struct ScreenMap {
    int32_t xc, yc;
    double z_centre, px_per_m;
    Pixel operator()(double z, double y) const {
        return {saturate_pixel(xc + (z - z_centre) * px_per_m), saturate_pixel(yc - px_per_m * y)};
    }
};

// One pion's track as the overlay draws it: the pixel of every position, the start
// first; how it ended; its weight.
struct PionTrackPixels {
    std::vector<Pixel> pixels;
    PionFate fate;
    double weight;
};

// Tracks pion_set.items[chosen[i]] for every i through the paraxial field of
// frame_field_approx on all cores, stopping in `coils`, with the frame's step: the
// overlay's computation, without drawing. Tracks come back in the order of `chosen`;
// all empty when the approximation has no range.
std::vector<PionTrackPixels> track_frame_pions(const std::vector<int32_t>& chosen, ParticleSet pion_set,
                                               const ChebApprox& frame_field_approx, CoilSetView coils,
                                               const ScreenMap& map);

void pion_overlay(int32_t* pion_mode, ParticleSet pion_set, PionSums* sums, const ChebApprox& frame_field_approx,
                  CoilSetView coils, double z_centre, double px_per_m);
