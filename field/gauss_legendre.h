// Gauss-Legendre quadrature rules on [-1, 1].
#pragma once

// Largest number of nodes a rule may have.
constexpr int GAUSS_LEGENDRE_MAX_NODES = 64;

// The n-node rule: nodes x[i] in increasing order and weights w[i] (sum 2), exact for
// polynomials of degree 2n - 1. n is clamped to [1, GAUSS_LEGENDRE_MAX_NODES]. The
// rules are computed once, on first use (thread-safe), by Newton's method on the
// Legendre recurrence in long double, and never change afterwards.
struct GaussLegendreRule {
    const double* x;
    const double* w;
    int n;
};
GaussLegendreRule gauss_legendre_rule(int n);
