// The peak |B_r| on a winding against a brute-force search of the loop field.
#include "magnet/peak_radial_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double MU0 = 4e-7 * M_PI;

// Source: B_r of a circular loop of radius a carrying I, at (z, rho) from its centre
// (J. D. Jackson, Classical Electrodynamics, 3rd ed., sec. 5.5; the elliptic form of
// e.g. Simpson et al., NASA/TM-2001-210606):
//   B_r = mu0 I z / (2 pi rho sqrt((a + rho)^2 + z^2)) [-K(k) + (a^2 + rho^2 + z^2) /
//         ((a - rho)^2 + z^2) E(k)],  k^2 = 4 a rho / ((a + rho)^2 + z^2).
double loop_br(double a, double I, double z, double rho) {
    double s = (a + rho) * (a + rho) + z * z, k = std::sqrt(4 * a * rho / s);
    return MU0 * I * z / (2 * M_PI * rho * std::sqrt(s)) *
           (-std::comp_ellint_1(k) + (a * a + rho * rho + z * z) / ((a - rho) * (a - rho) + z * z) *
                                         std::comp_ellint_2(k));
}

// A thin loop (0.1 mm square winding) and a switched-off winding beside it: the peak
// |B_r| on that winding is the loop's, found here on a 401 x 401 grid (the search's own
// compass refinement may only find more, by the grid's quadratic error).
TEST(PeakRadialField, ThinLoopBesideAWinding) {
    struct Case {
        double z0, z1, r0, r1;  // the winding, m
    };
    const Case cases[] = {{0.05, 0.15, 0.25, 0.35}, {-0.1, 0.1, 0.1, 0.15}, {0.02, 0.3, 0.19, 0.21}};
    const double a = 0.2, h = 1e-4, J = 1e10;  // loop current J h^2 = 100 A
    for (const Case& c : cases) {
        std::vector<BlockCoil> coils = {{-h / 2, h / 2, a - h / 2, a + h / 2, J, J, 0},
                                        {c.z0, c.z1, c.r0, c.r1, 0, 0, 0}};
        ConductorPeak p = peak_radial_field({coils, SINGLE_CELL}, 1);
        double best = 0;
        for (int i = 0; i <= 400; ++i)
            for (int j = 0; j <= 400; ++j) {
                double z = c.z0 + (c.z1 - c.z0) * i / 400, r = c.r0 + (c.r1 - c.r0) * j / 400;
                best = std::max(best, std::fabs(loop_br(a, J * h * h, z, r)));
            }
        EXPECT_GE(p.b, best * (1 - 1e-6));
        EXPECT_LE(p.b, best * (1 + 1e-4));
        EXPECT_NEAR(std::fabs(loop_br(a, J * h * h, p.z, p.r)), p.b, 1e-5 * p.b);
        // The designer's coarser search (steps to 1e-6 of the winding, vertex steps): the
        // same maximum, inside the cross-section.
        ConductorPeak q = peak_radial_field({coils, SINGLE_CELL}, 1, nullptr, nullptr, 1e-6);
        EXPECT_NEAR(q.b, p.b, 1e-9 * p.b);
        EXPECT_TRUE(q.z >= c.z0 && q.z <= c.z1 && q.r >= c.r0 && q.r <= c.r1);
        EXPECT_NEAR(std::fabs(loop_br(a, J * h * h, q.z, q.r)), q.b, 1e-5 * q.b);
    }
}

TEST(PeakRadialField, BadInput) {
    std::vector<BlockCoil> coils = {{0, 1, 0.3, 0.2, 1e8, 1e8, 0}};
    EXPECT_TRUE(std::isnan(peak_radial_field({coils, SINGLE_CELL}, 0).b));
    EXPECT_TRUE(std::isnan(peak_radial_field({coils, SINGLE_CELL}, 1).b));
}

}  // namespace
