#include "field/elliptic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "field/gauss_legendre.h"

// cel against the C++ standard library's complete elliptic integrals (Legendre forms,
// modulus k, characteristic nu as in std::comp_ellint_3: 1 / (1 - nu sin^2)):
//   K(k) = cel(kc, 1, 1, 1), E(k) = cel(kc, 1, 1, kc^2), Pi(nu, k) = cel(kc, 1 - nu, 1, 1),
//   cel(kc, 0, 1, 0) = K(k), and for nu > 1 the principal value
//   Pi(nu, k) = K(k) - Pi(k^2/nu, k) (DLMF 19.6.5). libstdc++'s E is good to about 1e-14
// for k near 1 (cel agrees with high-precision values to 1e-16 there).
TEST(Cel, MatchesLegendreFormsFromTheStandardLibrary) {
    const double ks[] = {0.0, 1e-4, 0.1, 0.5, 0.8, 0.9};
    for (double k : ks) {
        double kc = std::sqrt((1 - k) * (1 + k));
        double K = std::comp_ellint_1(k), E = std::comp_ellint_2(k);
        EXPECT_NEAR(cel(kc, 1, 1, 1), K, 2e-15 * K) << "K, k = " << k;
        EXPECT_NEAR(cel(kc, 1, 1, kc * kc), E, 1e-14 * E) << "E, k = " << k;
        EXPECT_NEAR(cel(-kc, 1, 1, 1), K, 2e-15 * K) << "K with negative kc, k = " << k;
        EXPECT_NEAR(cel(kc, 0, 1, 0), K, 2e-15 * K) << "p = 0, k = " << k;
        for (double nu : {-50.0, -1.0, 0.3, 0.9, 0.999}) {
            double pi3 = std::comp_ellint_3(k, nu);
            EXPECT_NEAR(cel(kc, 1 - nu, 1, 1), pi3, 3e-15 * std::fabs(pi3)) << "Pi, k = " << k << " nu = " << nu;
        }
        if (k > 0) {
            for (double nu : {1.5, 3.0, 20.0}) {
                double pv = K - std::comp_ellint_3(k, k * k / nu);
                EXPECT_NEAR(cel(kc, 1 - nu, 1, 1), pv, 1e-15 + 2e-15 * std::fabs(pv))
                    << "principal value, k = " << k << " nu = " << nu;
            }
        }
    }
}

// Linearity in (a, b) and the elementary limit kc = 1, p = 1: the integrand is then
// a cos^2 + b sin^2, whose integral is pi/4 (a + b).
TEST(Cel, LinearInItsCoefficientsAndElementaryAtUnitModulus) {
    for (double kc : {1e-8, 0.3, 1.0, 4.0})
        for (double p : {1e-12, 0.25, 1.0, 7.0}) {
            double lin = 2.5 * cel(kc, p, 1, 0) - 1.5 * cel(kc, p, 0, 1);
            EXPECT_NEAR(cel(kc, p, 2.5, -1.5), lin, 1e-14 * (std::fabs(lin) + cel(kc, p, 2.5, 1.5)))
                << kc << " " << p;
        }
    EXPECT_NEAR(cel(1, 1, 2, 3), M_PI / 4 * 5, 1e-15);
    EXPECT_EQ(cel(1, 1, 1, -1), 0.0);
}

// A divergent integral or a non-finite argument gives NaN, without hanging.
TEST(Cel, BadArgumentsGiveNaN) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    const double bad[][4] = {{0, 1, 1, 1}, {nan, 1, 1, 1}, {0.5, nan, 1, 1}, {0.5, 1, nan, 1},
                             {0.5, 1, 1, nan}, {inf, 1, 1, 1}, {0.5, inf, 1, 1}, {0.5, -inf, 1, 1}};
    for (const auto& b : bad) EXPECT_TRUE(std::isnan(cel(b[0], b[1], b[2], b[3]))) << b[0] << " " << b[1];
    EXPECT_TRUE(std::isfinite(cel(1e-300, 1, 1, 1)));  // log-large but finite
}

// Gauss-Legendre rules integrate polynomials up to degree 2n - 1 exactly (the defining
// property), their weights sum to 2, and their nodes are symmetric and increasing.
TEST(GaussLegendre, ExactForPolynomialsOfDegreeUpTo2nMinus1) {
    for (int n : {1, 2, 3, 7, 16, 31, 32, 64}) {
        GaussLegendreRule g = gauss_legendre_rule(n);
        ASSERT_EQ(g.n, n);
        for (int deg = 0; deg <= 2 * n - 1; ++deg) {
            double sum = 0;
            for (int i = 0; i < n; ++i) sum += g.w[i] * std::pow(g.x[i], deg);
            double exact = deg % 2 ? 0.0 : 2.0 / (deg + 1);
            EXPECT_NEAR(sum, exact, 4e-15) << "n = " << n << " degree " << deg;
        }
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(g.x[i], -g.x[n - 1 - i]) << n << " " << i;
            EXPECT_EQ(g.w[i], g.w[n - 1 - i]) << n << " " << i;
            if (i) {
                EXPECT_LT(g.x[i - 1], g.x[i]);
            }
        }
        // Degree 2n is not integrated exactly (error 2^(2n+1) (n!)^4 / ((2n+1) ((2n)!)^2),
        // visible in double for small n): the rule has exactly n useful nodes.
        if (n <= 7) {
            double even = 0;
            for (int i = 0; i < n; ++i) even += g.w[i] * std::pow(g.x[i], 2 * n);
            EXPECT_GT(std::fabs(even - 2.0 / (2 * n + 1)), 1e-4) << n;
        }
    }
    EXPECT_EQ(gauss_legendre_rule(0).n, 1);
    EXPECT_EQ(gauss_legendre_rule(1000).n, GAUSS_LEGENDRE_MAX_NODES);
}
