#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "field/chebapprox.h"
#include "field/onaxis_field.h"

namespace {

double cubic(double x) { return x * x * x - 2 * x; }

long calls = 0;
double counted_cubic(double x) {
    calls++;
    return cubic(x);
}

double default_coil_field(double z) { return coil_field(DEFAULT_COIL, z); }

double step_at_third(double x) { return x < 1.0 / 3.0 ? 0.0 : 1.0; }
double nan_at_half(double x) { return x == 0.5 ? std::nan("") : std::sin(x); }
double always_nan(double) { return std::nan(""); }
double pole(double x) { return 1.0 / (x - 0.3); }

// Every build in these tests keeps its record here and releases it on teardown.
struct ChebFixture : ::testing::Test {
    ChebApprox approx = {};
    int32_t passes = 0;
    void build(double (*f)(double), double a, double b, int32_t n = 8, double tol = 1e-6, int32_t max_k = 0,
               double min_width = 0) {
        chebapprox_release(approx);
        passes = chebapprox_build_counting_passes(&approx, f, a, b, n, tol, max_k, min_width);
    }
    void TearDown() override { chebapprox_release(approx); }
    void expect_ascending_from_to(double a, double b) {
        ASSERT_GE(approx.breakpoint_count, 3);
        EXPECT_EQ(approx.breakpoints[0], a);
        EXPECT_EQ(approx.breakpoints[approx.breakpoint_count - 1], b);
        for (int32_t m = 0; m + 1 < approx.breakpoint_count; m++)
            EXPECT_LT(approx.breakpoints[m], approx.breakpoints[m + 1]) << m;
    }
};

}  // namespace

TEST(NumericStorage, SizesLiveInTheHeaders) {
    double* v = vector_alloc_zero(7);
    EXPECT_EQ(vector_length(v), 7);
    for (int i = 0; i < 7; i++) EXPECT_EQ(v[i], 0.0);
    v[6] = 1.5;  // the last element is writable (ASan checks the bounds)
    vector_release(v);
    double* empty = vector_alloc(-3);
    EXPECT_EQ(vector_length(empty), 0);
    vector_release(empty);
    vector_release(nullptr);

    double** m = matrix_alloc_zero(3, 4);
    EXPECT_EQ(matrix_rows(m), 3);
    EXPECT_EQ(matrix_cols(m), 4);
    EXPECT_EQ(m[2][3], 0.0);
    m[2][3] = 2.0;
    matrix_release(m);
    double** u = matrix_alloc(2, 5);
    EXPECT_EQ(matrix_cols(u), 5);
    matrix_release(u);
    matrix_release(nullptr);
}

TEST_F(ChebFixture, CubicIsReproducedAfterOnePass) {
    calls = 0;
    build(counted_cubic, 0, 1);
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(approx.breakpoint_count, 3);
    EXPECT_EQ(approx.degree, 8);
    // 3 breakpoints, 7 inner nodes for each of the two pieces, 7 for the merged test.
    EXPECT_EQ(calls, 3 + 7 * 2 + 7);
    EXPECT_NEAR(chebapprox_eval(approx, 0.3), -0.573, 1e-13);
    double* d = chebapprox_derivatives(approx, 0.3, 10);
    ASSERT_EQ(vector_length(d), 11);
    // Analytic: x^3 - 2x, 3x^2 - 2, 6x, 6 at x = 0.3; derivatives above the degree are exactly 0.
    const double expected[] = {-0.573, -1.73, 1.8, 6.0, 0.0};
    for (int j = 0; j < 5; j++) EXPECT_NEAR(d[j], expected[j], 1e-10) << "order " << j;
    for (int j = 9; j <= 10; j++) EXPECT_EQ(d[j], 0.0) << "order " << j;
    vector_release(d);
    EXPECT_NEAR(chebapprox_integral(approx), -0.75, 1e-13);  // 1/4 - 1
    // Outside [0, 1] the end pieces extrapolate the same cubic.
    EXPECT_NEAR(chebapprox_eval(approx, -0.5), cubic(-0.5), 1e-9);
    EXPECT_NEAR(chebapprox_eval(approx, 1.5), cubic(1.5), 1e-9);
}

TEST_F(ChebFixture, DefaultCoilOnTheInitialView) {
    build(default_coil_field, -1.5, 3.5);
    EXPECT_EQ(passes, 5);
    const double expected[] = {-1.5,  -1.1875, -0.875,  -0.5625, -0.40625, -0.25,  -0.09375, 0.0625, 0.21875,
                               0.375, 0.53125, 0.6875,  1.0,     1.3125,   1.625,  2.25,     3.5};
    ASSERT_EQ(approx.breakpoint_count, 17);
    for (int m = 0; m < 17; m++) {
        EXPECT_EQ(approx.breakpoints[m], expected[m]) << m;
        EXPECT_EQ(approx.breakpoint_values[m], default_coil_field(expected[m])) << m;
    }
    EXPECT_NEAR(chebapprox_eval(approx, 0.1), 20.348613, 1e-6);
    EXPECT_NEAR(chebapprox_eval(approx, 0.1), default_coil_field(0.1), 1e-7);
    EXPECT_NEAR(chebapprox_integral(approx), 20.48252, 1e-5);
    // Everywhere within a few times the tolerance of the closed form.
    double worst = 0;
    for (double z = -1.5; z <= 3.5; z += 0.0123) worst = std::fmax(worst, std::fabs(chebapprox_eval(approx, z) - default_coil_field(z)));
    EXPECT_LT(worst, 1e-5);
}

TEST_F(ChebFixture, DerivativesMatchFiniteDifferencesOfTheClosedForm) {
    build(default_coil_field, -1.5, 3.5);
    double* d = chebapprox_derivatives(approx, 1.1, 2);
    const double h = 1e-4;
    double f0 = default_coil_field(1.1), fp = default_coil_field(1.1 + h), fm = default_coil_field(1.1 - h);
    EXPECT_NEAR(d[0], f0, 1e-6);
    EXPECT_NEAR(d[1], (fp - fm) / (2 * h), 1e-4);
    EXPECT_NEAR(d[2], (fp - 2 * f0 + fm) / (h * h), 1e-2);
    vector_release(d);
}

TEST_F(ChebFixture, WiderRangeTakesSixPasses) {
    build(default_coil_field, -3.2, 3.2);
    EXPECT_EQ(approx.breakpoint_count, 23);
    EXPECT_EQ(passes, 6);
    expect_ascending_from_to(-3.2, 3.2);
}

TEST_F(ChebFixture, BreakpointLimitIsCheckedBetweenPasses) {
    struct Row { int32_t limit; int32_t k; int32_t passes; };
    // Pass 1 halves both pieces (K 3 -> 5); the limit stops refinement after the pass
    // that reaches it, so 4 and 5 both end with 5 and 6 runs one more pass.
    const Row rows[] = {{4, 5, 1}, {5, 5, 1}};
    for (const Row& r : rows) {
        build(default_coil_field, -1.5, 3.5, 8, 1e-6, r.limit);
        EXPECT_EQ(approx.breakpoint_count, r.k) << r.limit;
        EXPECT_EQ(passes, r.passes) << r.limit;
    }
    build(default_coil_field, -1.5, 3.5, 8, 1e-6, 6);
    EXPECT_EQ(passes, 2);
    EXPECT_GT(approx.breakpoint_count, 6);
    EXPECT_LT(approx.breakpoint_count, 17);
}

TEST_F(ChebFixture, MinimumWidthStopsRefinement) {
    // A pair is refined only while it spans at least 2 * 0.5 m: pieces of 1.25 m and
    // 0.625 m still split, pairs of two 0.3125 m pieces no longer do.
    build(default_coil_field, -1.5, 3.5, 8, 1e-6, 0, 0.5);
    expect_ascending_from_to(-1.5, 3.5);
    double narrowest = 1e9;
    for (int32_t m = 0; m + 1 < approx.breakpoint_count; m++)
        narrowest = std::fmin(narrowest, approx.breakpoints[m + 1] - approx.breakpoints[m]);
    EXPECT_EQ(narrowest, 0.3125);
    EXPECT_LT(approx.breakpoint_count, 17);
}

TEST_F(ChebFixture, PointOnABreakpointUsesThePieceToItsLeft) {
    build(default_coil_field, -1.5, 3.5);
    // Piece 11 is [0.6875, 1.0]; breakpoint 12 is 1.0. Evaluate both neighbours' own
    // polynomials there by stepping just inside each piece and comparing limits.
    double left = chebapprox_eval(approx, 1.0);
    double* d = chebapprox_derivatives(approx, 1.0, 1);
    double below = chebapprox_eval(approx, std::nextafter(1.0, 0.0));
    EXPECT_NEAR(left, below, 1e-9);
    EXPECT_EQ(d[0], left);
    vector_release(d);
    // The left piece interpolates the breakpoint value exactly at its end node.
    EXPECT_NEAR(left, approx.breakpoint_values[12], 1e-12);
    // Beyond the ends the end pieces extrapolate (no clamping).
    EXPECT_NE(chebapprox_eval(approx, 4.0), chebapprox_eval(approx, 3.5));
}

TEST_F(ChebFixture, JumpAndNaNStillTerminate) {
    // A jump halves down to double resolution around it and then stops.
    build(step_at_third, 0, 1);
    expect_ascending_from_to(0, 1);
    EXPECT_LT(approx.breakpoint_count, 400);
    EXPECT_GT(passes, 40);
    EXPECT_EQ(chebapprox_eval(approx, 0.1), 0.0);
    EXPECT_NEAR(chebapprox_eval(approx, 0.9), 1.0, 1e-12);

    // A NaN at one node: its pieces never test as exceeding, the rest is fine.
    build(nan_at_half, 0, 1);
    expect_ascending_from_to(0, 1);
    EXPECT_EQ(passes, 1);
    build(always_nan, 0, 1);
    EXPECT_EQ(approx.breakpoint_count, 3);
    EXPECT_TRUE(std::isnan(chebapprox_eval(approx, 0.2)));

    // A pole inside the range: refinement stops at resolution, also near infinities.
    build(pole, 0, 1);
    expect_ascending_from_to(0, 1);
}

TEST_F(ChebFixture, DegenerateRangesAndDegreesDoNotCrash) {
    build(default_coil_field, 1.0, 1.0);
    EXPECT_EQ(approx.breakpoint_count, 3);
    build(default_coil_field, std::nan(""), 1.0);
    EXPECT_EQ(approx.breakpoint_count, 3);
    build(default_coil_field, -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(approx.breakpoint_count, 3);
    build(cubic, 0, 1, 0);  // degree raised to 1
    EXPECT_EQ(approx.degree, 1);
    EXPECT_NEAR(chebapprox_eval(approx, 0.25), cubic(0.25), 1e-5);
    // A record that was never built evaluates to 0.
    ChebApprox none = {};
    EXPECT_EQ(chebapprox_eval(none, 0.3), 0.0);
    double* d = chebapprox_derivatives(none, 0.3, -2);
    EXPECT_EQ(vector_length(d), 1);
    EXPECT_EQ(d[0], 0.0);
    vector_release(d);
    chebapprox_release(none);
}

TEST_F(ChebFixture, UnreachableToleranceStopsAtTheCeiling) {
    // Values of 1e20 carry rounding noise far above an absolute tolerance of 1e-6:
    // without the ceiling the build would halve down to double resolution everywhere.
    build([](double x) { return 1e20 * std::sin(50 * x) + 1e5 * std::sin(1e7 * x); }, 0, 1);
    EXPECT_GE(approx.breakpoint_count, CHEBAPPROX_BREAKPOINT_CEILING);
    EXPECT_LE(approx.breakpoint_count, 2 * CHEBAPPROX_BREAKPOINT_CEILING);
    expect_ascending_from_to(0, 1);
}
