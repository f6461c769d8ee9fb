// Weighted sums of the closed-form end terms of thin cylindrical current sheets, many
// sheet radii and ends at once: the inner loop of the exact block-coil field
// (field/exact_field.h).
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
    double bz, br, aphi;  // sum over i of w[i] times the end terms
    // Sums of |w[i]| times the magnitudes of the end terms (bz and br together; aphi):
    // against the sums, how much the ends cancelled.
    double size_b, size_aphi;
};

// The field point for sheet_end_sums, in any common length unit: its radius rho >= 0
// and the origin of the radial offsets: sheet i has radius a = base + u[i], and
// base_minus_rho = base - rho is given separately (computed by the caller from its
// unrounded inputs), so that a - rho = base_minus_rho + u[i] keeps its digits when the
// point is close to thin windings.
struct SheetPoint {
    double rho, base, base_minus_rho;
};

// Terms handled per chunk (the vectors of a chunk are grouped together); any n is accepted.
constexpr int SHEET_MAX_TERMS = 64;

// Sums w[i] times the end term of a sheet of radius a = pt.base + u[i] > 0 whose end lies
// at the axial offset zeta[i] = z - z_end from the point (all finite), over i < n (n <= 0
// gives zeros). A sheet is the term of its left end minus that of its right end, so a
// caller passes each sheet as two terms (or each end with its own radii and a negated
// weight for right ends). aphi and size_aphi are summed only when with_aphi (0
// otherwise); size_b and size_aphi sum |w[i]| times the terms' magnitudes. Runs on the
// widest vector instruction set of the processor (AVX-512, AVX2, SSE4), one term per
// lane, each vector of terms iterating until its own lanes have converged; the terms are
// added lane by lane in vector order and the lanes then across, an order fixed by n and
// the vector width, so a given input gives the same bits on a given instruction set, and
// the field alone the same bits as the field with A_phi (the sets differ in the last
// bits: they add the lanes in another order, and AVX-512 forms 1/sqrt from the hardware's
// estimate). A point on a sheet's
// edge (rho = a, zeta = 0) gives a large but finite term. Tiny radii do not underflow into
// NaN as long as a + rho and the distances to the sheet ends are above about 1e-150.
SheetSums sheet_end_sums(const double* u, const double* zeta, const double* w, int n, const SheetPoint& pt,
                         bool with_aphi);

// Name of the instruction set the sheet sums run on (e.g. "AVX3" for AVX-512, "AVX2").
const char* sheet_kernel_target_name();
