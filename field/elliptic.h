// Complete elliptic integrals in Bulirsch's general form cel(kc, p, a, b), the form in
// which the field of a cylindrical current sheet is written (R. Bulirsch, Numer. Math. 13,
// 305 (1969); N. Derby and S. Olbert, Am. J. Phys. 78, 229 (2010)).
#pragma once
#include <cmath>

// cel(kc, p, a, b) = integral over t in [0, pi/2] of
//     (a cos^2 t + b sin^2 t) / ((cos^2 t + p sin^2 t) sqrt(cos^2 t + kc^2 sin^2 t)) dt
// for any finite p (p < 0 gives the Cauchy principal value) by Bulirsch's descending
// Landen (arithmetic-geometric mean) iteration, to about 1e-15 relative.
// K(k) = cel(kc, 1, 1, 1) and E(k) = cel(kc, 1, 1, kc^2) with kc = sqrt(1 - k^2).
// kc = 0 (a divergent integral) or a non-finite argument gives NaN; the number of
// steps is bounded, so no input hangs.
double cel(double kc, double p, double a, double b);

// Relative size of the last Landen step below which the iteration stops; the error
// after that step is about its square.
constexpr double CEL_STEP_TOLERANCE = 1e-8;
