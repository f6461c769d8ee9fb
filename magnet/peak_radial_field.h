// The peak |B_r| (T) of the whole set (repeat cell included) on the winding of one coil:
// the field component that lies across a tape wound as pancakes, which limits REBCO.
// The search is the one the peak |B| uses (field/coil_forces.h): a grid over the
// cross-section, boundary included, then a compass search from the best grid point.
#pragma once
#include <cstdint>

#include "field/coil_forces.h"

// Peak |B_r| (T) on coil `index` of cell 0 and where it is (z, r in m). All NaN for an
// index outside the coils or a coil with a non-finite or inverted parameter.
ConductorPeak peak_radial_field(CoilSetView set, int64_t index);
// The same search with |B_r| evaluated from the coil's winding field (peak_fields,
// field/coil_forces.h; null: the exact sum of every image at each point); the figure is
// |B_r| of the whole set summed exactly at the point found.
ConductorPeak peak_radial_field(CoilSetView set, int64_t index, const WindingField* field);

// The grid the search samples first over coil c's cross-section (20 x 20 points, ends
// included).
WindingGrid peak_radial_grid(const BlockCoil& c);
// The same search with |B_r| on that grid already at hand (the coil's
// peak_radial_grid with Br of the set; null or another grid: the search samples it),
// its compass steps ending at step_tolerance of the longer side (at least
// PEAK_STEP_TOLERANCE, as conductor_peak_field; a coarser search also steps to the
// parabolas' vertex and keeps the winding field's value at the point found).
ConductorPeak peak_radial_field(CoilSetView set, int64_t index, const WindingField* field,
                                const WindingGridField* grid, double step_tolerance = PEAK_STEP_TOLERANCE);
