// Gauss-Legendre quadrature rules on [-1, 1].
#pragma once

#include <algorithm>

// Largest number of nodes a rule may have.
constexpr int GAUSS_LEGENDRE_MAX_NODES = 64;

struct GaussLegendreRule {
    const double* x;
    const double* w;
    int n;
};

// All rules n = 1..GAUSS_LEGENDRE_MAX_NODES, rule n at offset n(n-1)/2 of x and w; built
// by build_gauss_legendre_tables for gauss_legendre_rule (inline, since the exact field
// fetches a rule for every piece of every point).
struct GaussLegendreTables {
    static constexpr int SIZE = GAUSS_LEGENDRE_MAX_NODES * (GAUSS_LEGENDRE_MAX_NODES + 1) / 2;
    double x[SIZE];
    double w[SIZE];
};
GaussLegendreTables build_gauss_legendre_tables();

// The n-node rule: nodes x[i] in increasing order and weights w[i] (sum 2), exact for
// polynomials of degree 2n - 1. n is clamped to [1, GAUSS_LEGENDRE_MAX_NODES]. The
// rules are computed once, on first use (thread-safe), by Newton's method on the
// Legendre recurrence in long double, and never change afterwards.
inline GaussLegendreRule gauss_legendre_rule(int n) {
    static const GaussLegendreTables tables = build_gauss_legendre_tables();
    n = std::clamp(n, 1, GAUSS_LEGENDRE_MAX_NODES);
    int off = n * (n - 1) / 2;
    return {tables.x + off, tables.w + off, n};
}
