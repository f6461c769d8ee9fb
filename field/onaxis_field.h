// On-axis field of block coils in closed form, the repeat cell, and the geometric
// queries on the coil set that respect it.
#pragma once
#include <cstdint>

#include "designer/coil_set.h"

constexpr double MU0_HALF = 6.283185307179586e-07;  // mu0 / 2, T m/A

// Bz (T) on the axis at z (m) of one coil.
double coil_field(BlockCoil coil, double z);
// Bz (T) at z (m) of the coil set as it stands (the expanded structure while the
// repeat cell is expanded); 0 for an empty set.
double coil_set_field(double z);
// Bz (T) at z (m) of the repeated structure, summed over the images of the unexpanded
// set at z - kP, k = N-1 down to 0 (the plain set field when N <= 1).
double repeated_field(double z);

// Turns the coil set into the explicit structure of `repeats` cells for the rest of
// the frame (only when repeats > 1); restore_repeat_cell puts the base set back.
void expand_repeat_cell();
void restore_repeat_cell();
// True between expand_repeat_cell and restore_repeat_cell.
bool repeat_cell_expanded();
// The base coil set's descriptor kept aside while expanded (its coils are cell 0 in
// reverse order at the start of the expanded set).
const DynArray& base_coil_set();

// True when `coil` overlaps some coil of the set other than index `skip` (-1: none
// skipped), testing against the nearest image of each coil when repeated.
bool coils_overlap(BlockCoil coil, int32_t skip);
// True when (z, r) (m) lies inside some coil of the repeated structure, boundaries included.
bool point_in_coils(double z, double r);
