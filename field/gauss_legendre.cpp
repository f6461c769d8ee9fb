#include "field/gauss_legendre.h"

#include <cmath>

namespace {

// P_n(x) and its derivative by the three-term recurrence.
void legendre(int n, long double x, long double& p, long double& dp) {
    long double p0 = 1, p1 = x;
    if (n == 0) {
        p = 1;
        dp = 0;
        return;
    }
    for (int k = 2; k <= n; ++k) {
        long double p2 = ((2 * k - 1) * x * p1 - (k - 1) * p0) / k;
        p0 = p1;
        p1 = p2;
    }
    p = p1;
    dp = n * (x * p1 - p0) / (x * x - 1);
}

}  // namespace

GaussLegendreTables build_gauss_legendre_tables() {
    GaussLegendreTables t{};
    const long double pi = 3.141592653589793238462643383279502884L;
    for (int n = 1; n <= GAUSS_LEGENDRE_MAX_NODES; ++n) {
        int off = n * (n - 1) / 2;
        for (int i = 0; i < (n + 1) / 2; ++i) {
            // Root i from the top, started from Tricomi's estimate, polished by Newton.
            long double x = std::cos(pi * (i + 0.75L) / (n + 0.5L));
            long double p = 0, dp = 1;
            for (int it = 0; it < 100; ++it) {
                legendre(n, x, p, dp);
                long double dx = p / dp;
                x -= dx;
                if (std::fabs(dx) < 1e-19L) break;
            }
            legendre(n, x, p, dp);
            long double w = 2 / ((1 - x * x) * dp * dp);
            t.x[off + n - 1 - i] = double(x);
            t.x[off + i] = double(-x);
            t.w[off + n - 1 - i] = double(w);
            t.w[off + i] = double(w);
        }
        if (n % 2 == 1) t.x[off + n / 2] = 0;
    }
    return t;
}
