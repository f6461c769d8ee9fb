// Field off the axis by the paraxial expansion of the on-axis field, and the per-frame
// approximation of the on-axis field that feeds it.
#pragma once
#include "field/chebapprox.h"

// Bz and Br (T) at axial position z and radius r >= 0 (m) of an axisymmetric,
// current-free field whose on-axis field Bz(z) the approximation holds: the series
// in r of the on-axis derivatives up to the record's degree. When the upper half of
// the terms is not small against the lower half (0.5 * sum |lower| < sum |upper|, as
// inside a winding), or either sum is not finite, both outputs are 0.
void off_axis_field(ChebApprox approx, double z, double r, double& Bz, double& Br);

// The approximation of coil_set_field over the visible axis range, built once per
// frame (after the repeat expansion) and released at the end of the same frame.
// Other holders may keep copies of the record that share its arrays.
extern ChebApprox frame_field_approx;

// Degree, tolerance (T), breakpoint limit and minimum width of the frame approximation.
constexpr int32_t FRAME_FIELD_DEGREE = 8;
constexpr double FRAME_FIELD_TOLERANCE = 1e-6;

// Builds frame_field_approx from coil_set_field (the coil set as it stands) over
// [z_lo, z_hi] (m) with degree 8, tolerance 1e-6 T, no breakpoint limit and no minimum
// width. Releases a record still held from an earlier build first.
void build_frame_field_approx(double z_lo, double z_hi);
// Releases frame_field_approx and zeroes it; a second call does nothing.
void release_frame_field_approx();
