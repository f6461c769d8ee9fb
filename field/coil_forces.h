// Figures for signing off a design from the exact field (field/exact_field.h): the peak
// |B| on each winding, the net axial force on each coil, and the stored magnetic energy
// of the whole set. "The set" always includes its repeat cell; a coil index names a coil
// of cell 0 (the coils as listed in the coil file).
//
// Peak |B| on a conductor. |B| of the whole set is sampled on a grid over the winding's
// cross-section R_in..R_out x Z_left..Z_right, boundary included (about 400 points, cells
// about square, at least 5 per side). From the grid's three best local maxima a compass
// search (steps along z and r, clamped to the cross-section, halved when no step gains)
// refines the maximum until the steps fall below 1e-9 of the cross-section's size. The
// located value is |B| at a point of the cross-section, so it never exceeds the true
// peak; when the grid lands in the basin of the global maximum it is within far less
// than 1e-4 of it.
//
// Axial force. F_z = int (J x B)_z dV with J = J e_phi and e_phi x e_r = -e_z, so
//     F_z = -2 pi J int int B_r(z, r) r dr dz
// over the coil's cross-section, with B_r of every other coil of the repeated structure
// (the coil's own field exerts no net force on it and is left out, which keeps the
// integrand smooth). Positive F_z pushes the coil toward +z.
//
// Stored energy. W = 1/2 sum over the windings of the structure of
//     J int int A_phi(z, r) 2 pi r dr dz
// with A_phi of the whole set (J).
//
// Quadrature: adaptive tensor Gauss-Legendre over the cross-section. It is cut into
// panels about as square as the coil allows (at most 64 along a side), each with 8 x 8
// nodes; a panel is quartered, recursively down to 10 halvings, until its quarters agree
// with it to its share (by area) of `tolerance` (COIL_FORCES_TOLERANCE by default,
// at least 1e-15; NaN counts as 1e-15) times the integral of |integrand|. The refinement gathers where
// the integrand is not smooth: the winding's own corners (energy) and the edges and
// corners of close neighbours.
//
// Bad input: an index outside the coils, a coil with a non-finite parameter, or
// R_out < R_in or Z_right < Z_left gives NaN; a set with more images than
// EXACT_MAX_COIL_IMAGES or a non-finite period with more than one cell gives NaN.
// A coil with J = 0 feels no force. An empty set stores no energy.
#pragma once
#include <cstdint>

#include "field/exact_field.h"
#include "model/block_coil.h"

// Default quadrature tolerance: relative to the integral of |integrand|.
constexpr double COIL_FORCES_TOLERANCE = 1e-13;

// The peak |B| (T) of the whole set over the cross-section of coil `index`, and where it
// is (z, r in m). All NaN on bad input.
struct ConductorPeak {
    double b;  // T
    double z;  // m
    double r;  // m
};
ConductorPeak conductor_peak_field(CoilSetView set, int64_t index);

// Net axial force (N) on coil `index` from the rest of the set.
double coil_axial_force(CoilSetView set, int64_t index, double tolerance = COIL_FORCES_TOLERANCE);

// Stored magnetic energy (J) of the whole set, repeat cell included.
double stored_energy(CoilSetView set, double tolerance = COIL_FORCES_TOLERANCE);
