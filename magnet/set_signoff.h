// The sign-off figures of every coil of a set at once, as the designer shows them: the
// set's shared fields (peak_fields) and the grids every coil samples
// (magnet/signoff_grids.h) prepared once, then per coil with a conductor its peak |B| on
// the winding and coil_signoff from it. The coils are shared out among threads; each
// coil's figures are computed by one thread alone, so they never depend on the number of
// threads. The designer shows these figures to three or four digits: the peak searches
// end at steps of SET_SIGNOFF_STEP_TOLERANCE of the winding's longer side instead of
// coiltool's 1e-9 (quartering their steps where coiltool's halve them, and stepping to
// the vertex of the parabola through the last three values along each axis first) and
// keep the winding field's value at the point found instead of summing every image
// there again, which moves a figure by about 1e-12 of itself (the accuracy of the
// winding field the searches evaluate; on the example, 40 x 5 cells, 200 pancakes in a
// row and 40 x 5 layered coils at most 4e-15 for the peak |B| and 1.2e-12 for the peak
// |B_r|) and the peak's position by about 1e-6 of the winding's size.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "magnet/coil_signoff.h"
#include "field/winding_grid_fields.h"
#include "magnet/conductor_file.h"

constexpr double SET_SIGNOFF_STEP_TOLERANCE = 1e-6;

// Fills (*out)[i] with the figures of coil i of the file (cell 0) wound from its
// conductor (all NaN for a coil without one; NaN where coil_signoff and
// conductor_peak_field give NaN for bad input), on `threads` threads (the caller's and threads - 1
// more; clamped to 1..8). stop (may be null) is asked between coils, from every thread;
// once it says true the work ends: false is returned and *out is incomplete. cache (may
// be null) carries the grids' and the peak fields' bands' terms from one design to the
// next (a design changed in one coil computes only the terms of its pairs;
// field/winding_grid_fields.h, peak_fields).
bool set_signoff(CoilSetView set, const ConductorFile& conductors, int threads, const std::function<bool()>& stop,
                 std::vector<CoilSignoff>* out, WindingGridCache* cache = nullptr);
