// On-axis field of block coils in closed form, the repeat cell, and the geometric
// queries on a coil set that respect it. Every function takes the set it works on.
#pragma once
#include <cstdint>
#include <span>

#include "model/block_coil.h"
#include "util/dynarray.h"

constexpr double MU0_HALF = 6.283185307179586e-07;  // mu0 / 2, T m/A

// Bz (T) on the axis at z (m) of one coil.
double coil_field(BlockCoil coil, double z);
// Bz (T) at z (m) of the coils as given (no repeat images), summed from the last coil
// to the first; 0 for no coils.
double coil_set_field(std::span<const BlockCoil> coils, double z);
// Bz (T) at z (m) of the repeated structure: the coils' field at z - kP summed for
// k = N-1 down to 0 (the plain set field when N <= 1).
double repeated_field(CoilSetView set, double z);

// The explicit structure of the set's cells, as a new array of BlockCoil the caller
// releases: for k = 0 .. N-1, the coils in reverse order shifted by kP. With N <= 1 it
// is a copy of the coils in their own order.
DynArray expand_repeated(CoilSetView set);

// True when `coil` overlaps some coil of the set other than index `skip` (-1: none
// skipped), testing against the nearest image of each coil when repeated.
bool coils_overlap(CoilSetView set, BlockCoil coil, int32_t skip);
// True when (z, r) (m) lies inside some coil of the repeated structure, boundaries included.
bool point_in_coils(CoilSetView set, double z, double r);
