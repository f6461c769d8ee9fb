// The frame's approximation of the on-axis field: built once per frame over the visible
// axis range from the coil set as it stands (after the repeat expansion), used by the
// field plot and the pion overlay, and released at the end of the same frame.
#pragma once
#include "field/chebapprox.h"

// Other holders may keep copies of the record that share its arrays.
extern ChebApprox frame_field_approx;

// Builds frame_field_approx from the current coil set over [z_lo, z_hi] (m) with degree
// 8 and tolerance 1e-6 T. Releases a record still held from an earlier build first.
void build_frame_field_approx(double z_lo, double z_hi);
// Releases frame_field_approx and zeroes it; a second call does nothing.
void release_frame_field_approx();
