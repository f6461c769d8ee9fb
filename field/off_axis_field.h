// Field off the axis by the paraxial expansion of the on-axis field, and the
// approximation of the on-axis field that feeds it.
#pragma once
#include "field/chebapprox.h"
#include "model/block_coil.h"

// Bz and Br (T) at axial position z and radius r >= 0 (m) of an axisymmetric,
// current-free field whose on-axis field Bz(z) the approximation holds: the series
// in r of the on-axis derivatives up to the record's degree. When the upper half of
// the terms is not small against the lower half (0.5 * sum |lower| < sum |upper|, as
// inside a winding), or either sum is not finite, both outputs are 0.
void off_axis_field(ChebApprox approx, double z, double r, double& Bz, double& Br);

// Degree, tolerance (T), breakpoint limit and minimum width of the frame approximation.
constexpr int32_t FRAME_FIELD_DEGREE = 8;
constexpr double FRAME_FIELD_TOLERANCE = 1e-6;

// Rounding makes a field of scale |B| noisy at about 1e-16 |B|, so a fixed tolerance
// cannot be met for huge current densities and the build would refine without end.
// The tolerance is therefore 1e-6 T or this fraction of the set's field scale, whichever
// is larger; for any real design (fields below 1e6 T) it is 1e-6 T.
constexpr double FIELD_RELATIVE_TOLERANCE = 1e-12;
// The tolerance (T) used for `set`: max(1e-6 T, 1e-12 times the sum over coils and cells
// of mu0 |J| (R_out - R_in)), an upper bound of the field's magnitude.
double field_approx_tolerance(CoilSetView set);

// The approximation of the repeated on-axis field of `set` over [z_lo, z_hi] (m) with
// degree 8 and field_approx_tolerance(set) (no breakpoint limit, no minimum width), its
// samples taken on all cores. The caller releases it with chebapprox_release.
ChebApprox build_field_approx(CoilSetView set, double z_lo, double z_hi);
