// Hoop and radial stress through a winding from its Lorentz body force.
//
// The winding is a thick ring a <= r <= b of isotropic material in plane stress with
// Poisson's ratio nu, loaded by the radial body force f(r) = J B_z(r) (N/m^3; J e_phi x
// B_z e_z = J B_z e_r), its faces free of traction (sigma_r(a) = sigma_r(b) = 0).
// Equilibrium d sigma_r/dr + (sigma_r - sigma_theta)/r + f = 0 with Hooke's law in u(r)
// gives d/dr[(1/r) d(r u)/dr] = -(1 - nu^2) f / E, whose solution, with
// F(r) = int_a^r f and G(r) = int_a^r s F(s) ds, is
//     sigma_r     = -F + (1 - nu) G / r^2 + A - D / r^2,
//     sigma_theta = -nu F - (1 - nu) G / r^2 + A + D / r^2,
// with the two constants fixed by the free faces: A = D / a^2 and
//     D = (F(b) - (1 - nu) G(b) / b^2) / (1/a^2 - 1/b^2).
// (Young's modulus cancels.) F and G are single integrals of f times polynomials and
// are summed by Gauss-Legendre over equal intervals, exact for f of degree <= 1.
// This is the treatment of M. N. Wilson, Superconducting Magnets (Oxford, 1983),
// ch. 3, and Y. Iwasa, Case Studies in Superconducting Magnets (2nd ed., 2009), sec.
// 3.6, for a general field profile.
//
// Units: r in m, f in N/m^3, stress in Pa (tension positive).
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "field/coil_forces.h"
#include "model/block_coil.h"

// Stress at the ends of `intervals` equal intervals of [a, b]: r[k], sigma_r[k],
// sigma_theta[k] for k = 0..intervals. force(r, n, f) fills f[i] = f(r[i]) for n radii.
// Empty vectors for a >= b, a <= 0, non-finite input, nu outside (-1, 0.5] or
// intervals < 1.
struct RingStress {
    std::vector<double> r, sigma_r, sigma_theta;
};
RingStress ring_stress(double a, double b, double nu, int intervals,
                       const std::function<void(const double* r, int64_t n, double* f)>& force);

// The largest hoop stress and the largest radial tension through coil `index` of cell
// 0, from J B_z of the whole set (repeat cell included, exact field) along radial lines
// at WINDING_STRESS_SLICES axial positions from Z_left to Z_right, and where they are.
// radial_max is at least 0 (the faces are free). All NaN on a bad index or coil, or a
// nu outside (-1, 0.5); 0 for a coil with J = 0 or no radial thickness.
struct WindingStress {
    double hoop_max;    // Pa
    double hoop_z, hoop_r;  // m
    double radial_max;  // Pa, tension
    double radial_z, radial_r;  // m
};
constexpr int WINDING_STRESS_SLICES = 7;
constexpr int WINDING_STRESS_INTERVALS = 32;
WindingStress winding_stress(CoilSetView set, int64_t index, double nu);
// The same with Bz taken from the coil's winding field (peak_fields, field/coil_forces.h;
// null: the exact sum of every image), which agrees with it to about 1e-12.
WindingStress winding_stress(CoilSetView set, int64_t index, double nu, const WindingField* field);
// The points where winding_stress samples B_z over coil c's cross-section: the
// WINDING_STRESS_SLICES axial positions and the Gauss nodes along r (empty for a coil
// with a non-finite or inverted side).
WindingGrid winding_stress_grid(const BlockCoil& c);
// The same with B_z on that grid already at hand (the coil's winding_stress_grid with Bz
// of the set; null or another grid: Bz as `field` gives it).
WindingStress winding_stress(CoilSetView set, int64_t index, double nu, const WindingField* field,
                             const WindingGridField* grid);
