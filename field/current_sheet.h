// Weighted sums of the closed-form field of thin cylindrical current sheets over many
// sheet radii at once: the inner loop of the exact block-coil field (field/exact_field.h).
//
// A sheet of radius a runs from the left end to the right end with unit surface
// current. For a point at radius rho and axial offsets zeta_l = z - z_left and
// zeta_r = z - z_right, each end contributes (N. Derby and S. Olbert, Am. J. Phys. 78,
// 229 (2010), with Bulirsch's cel):
//     bz(zeta) = [a/(a + rho)] (zeta/m) cel(kc, gamma^2, 1, gamma)
//     br(zeta) = (a/m) cel(kc, 1, 1, -1)
//     ap(zeta) = a (zeta/m) [cel(kc, gamma^2, 1, 0) - cel(kc, 1, 1, 0)]
// with m = sqrt((a + rho)^2 + zeta^2), kc = sqrt((a - rho)^2 + zeta^2)/m and
// gamma = (a - rho)/(a + rho); the sheet's term is the left end's minus the right end's,
// and times mu0 K / pi it gives Bz, Br (T) and A_phi (T m). The ap bracket cancels near
// the axis; where q = 4 a rho/(a + rho)^2 < 1/4 it is evaluated instead as
// q * integral over [0, pi/2] of sin^2 cos^2 / ((1 - q sin^2) sqrt(1 - k^2 sin^2)) dt
// (k^2 = 1 - kc^2), by the 16-point periodic trapezoidal rule. The first Landen step of
// cel(kc, 1, 1, -1) is taken in closed form from k^2 = 4 a rho / m^2, so that the term
// keeps its relative accuracy where it is small (kc near 1).
#pragma once

struct SheetSums {
    double bz, br, aphi;  // sum over i of w[i] times the sheet terms at a[i]
    // Sums of |w[i]| times the magnitudes of the end terms before the left-minus-right
    // difference (bz and br together; aphi): how much the ends cancelled.
    double size_b, size_aphi;
};

// Sums w[i] * (left minus right end terms) over i < n (n <= 64) for sheets of radius
// a[i] > 0 and a point at rho >= 0 with axial offsets zeta_l, zeta_r (any common length
// unit, all finite). aphi is summed only when with_aphi (0 otherwise). Lanes are
// evaluated in fixed groups of four radii, so a given input always gives the same
// bits; a point on a sheet's edge (rho = a, zeta = 0) gives a large but finite term.
SheetSums sheet_sums(const double* a, const double* w, int n, double rho, double zeta_l, double zeta_r,
                     bool with_aphi);
