// The grids every coil's figures sample before they refine, computed for all coils of a
// set at once (field/winding_grid_fields.h), so that the near images' terms that equal
// coils share are computed once: the peak |B| search's coarse grid, the peak |B_r|
// search's grid (REBCO coils) and the stress's grid (coils with a conductor).
#pragma once
#include <cstdint>
#include <vector>

#include "field/coil_forces.h"
#include "field/winding_grid.h"
#include "field/winding_grid_fields.h"
#include "magnet/coil_signoff.h"
#include "magnet/conductor_file.h"

// The grids of one coil; a grid the coil does not need is empty.
enum SignoffGridKind { SIGNOFF_GRID_PEAK = 0, SIGNOFF_GRID_RADIAL = 1, SIGNOFF_GRID_STRESS = 2 };
using SignoffGrids = std::vector<WindingGridField>;

// Per coil of the file (cell 0) its grids with the field of the set on them, from the
// coils' winding fields in `fields` (peak_fields). Empty when `fields` holds no winding
// field per coil, and when a watch stopped the work (parallel_stopped). cache (may be
// null): the terms of the previous design, kept for the next (winding_grid_fields).
std::vector<SignoffGrids> signoff_grid_fields(CoilSetView set, const PeakFields& fields,
                                              const ConductorFile& conductors, WindingGridCache* cache = nullptr);

// The peak |B| of coil `index` (conductor_peak_field with the shared fields) and its
// sign-off figures (coil_signoff) with the grids at hand; grids may be null (each search
// samples its own grid). Equal to the figures without grids to about 1e-12; the peak
// searches end at steps of step_tolerance of the winding's longer side (see
// conductor_peak_field).
ConductorPeak signoff_peak(CoilSetView set, int64_t index, const PeakFields* fields, const SignoffGrids* grids,
                           double step_tolerance = PEAK_STEP_TOLERANCE);
CoilSignoff coil_signoff(CoilSetView set, int64_t index, const Conductor& c, double b_peak, const WindingField* field,
                         const SignoffGrids* grids, double step_tolerance = PEAK_STEP_TOLERANCE);
