// Weighted sums of the closed-form field of circular current loops over many loop
// radii at once, written in Bulirsch's cel so that no term cancels far from the loops
// (R. Bulirsch, Numer. Math. 13, 305 (1969); the loop field itself as in Jackson,
// Classical Electrodynamics, sec. 5.5). The far-field path of the exact block-coil
// field (field/exact_field.h) integrates these over the winding's cross-section.
//
// For a loop of radius a carrying unit current, seen from radius rho at axial offset
// zeta, with m^2 = (a + rho)^2 + zeta^2, n^2 = (a - rho)^2 + zeta^2, kc = n/m:
//     bz = (a / m^3) cel(kc, 1, (a - rho)/kc^2, a + rho)
//     br = (a zeta / m^3) cel(kc, 1, 1/kc^2, -1)
//     ap = -(a / m) cel(kc, 1, 1, -1)
// and times mu0 I / pi they give Bz, Br (T) and A_phi (T m). The first Landen step of
// each is taken in closed form from k^2 = 4 a rho / m^2.
#pragma once

struct LoopSums {
    double bz, br, aphi;  // sum over i of w[i] times the loop terms at a[i]
};

// Sums w[i] times the loop terms over i < n for loops of radius a[i] > 0 at axial
// offset zeta from a point at rho >= 0 (common length unit, all finite, the point off
// every loop). aphi is summed only when with_aphi (0 otherwise). Lanes are evaluated in
// fixed groups of four radii, so a given input always gives the same bits.
LoopSums loop_sums(const double* a, const double* w, int n, double rho, double zeta, bool with_aphi);
