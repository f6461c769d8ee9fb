#include <gtest/gtest.h>

#include <cmath>

#include "coil_set_fixture.h"
#include "field/off_axis_field.h"
#include "field/onaxis_field.h"

namespace {

// The approximation a frame builds, over the test's own set.
ChebApprox frame_field_approx = {};
void build_frame_field_approx(double z_lo, double z_hi) {
    chebapprox_release(frame_field_approx);
    frame_field_approx = build_field_approx(test_set(), z_lo, z_hi);
}
void release_frame_field_approx() {
    chebapprox_release(frame_field_approx);
    frame_field_approx = {};
}

// The default coil alone, approximated over the initial view [-1.5, 3.5] as the
// designer does each frame.
struct OffAxisFixture : ::testing::Test {
    void SetUp() override {
        set_coils({DEFAULT_COIL});
        build_frame_field_approx(-1.5, 3.5);
    }
    void TearDown() override { release_frame_field_approx(); }
};

}  // namespace

TEST_F(OffAxisFixture, DefaultCoilFigures) {
    ASSERT_EQ(frame_field_approx.breakpoint_count, 17);
    struct Row { double z, r, bz, br, tol; };
    const Row rows[] = {
        {0.1, 0.05, 20.4914, 0.0, 1e-4},     // mid-plane: Br vanishes by symmetry
        {1.0, 0.3, 2.4439, 0.81948, 1e-4},
        {2.0, 0.5, 0.42458, 0.15149, 1e-5},
    };
    for (const Row& r : rows) {
        double bz = -1, br = -1;
        off_axis_field(frame_field_approx, r.z, r.r, bz, br);
        EXPECT_NEAR(bz, r.bz, r.tol) << r.z << ", " << r.r;
        EXPECT_NEAR(br, r.br, std::fmax(r.tol, 1e-5)) << r.z << ", " << r.r;
    }
    double bz, br;
    off_axis_field(frame_field_approx, 0.1, 0.05, bz, br);
    EXPECT_LT(std::fabs(br), 1e-5);
}

TEST_F(OffAxisFixture, InsideTheWindingTheSeriesFailsAndGivesZeros) {
    double bz = 1, br = 1;
    off_axis_field(frame_field_approx, 0.1, 0.5, bz, br);
    EXPECT_EQ(bz, 0.0);
    EXPECT_EQ(br, 0.0);
}

TEST_F(OffAxisFixture, OnTheAxisItIsTheApproximatedField) {
    for (double z : {-1.2, 0.1, 0.7, 3.0}) {
        double bz, br;
        off_axis_field(frame_field_approx, z, 0.0, bz, br);
        EXPECT_NEAR(bz, chebapprox_eval(frame_field_approx, z), 1e-13 * std::fabs(bz)) << z;
        EXPECT_EQ(br, 0.0) << z;
    }
}

TEST_F(OffAxisFixture, FieldIsDivergenceFree) {
    // div B = dBz/dz + (1/r) d(r Br)/dr = 0 where the series converges; checked by
    // central differences on the expansion itself.
    const double z = 1.2, r = 0.25, h = 1e-4;
    double bz_p, bz_m, br_p, br_m, unused;
    off_axis_field(frame_field_approx, z + h, r, bz_p, unused);
    off_axis_field(frame_field_approx, z - h, r, bz_m, unused);
    off_axis_field(frame_field_approx, z, r + h, unused, br_p);
    off_axis_field(frame_field_approx, z, r - h, unused, br_m);
    double div = (bz_p - bz_m) / (2 * h) + ((r + h) * br_p - (r - h) * br_m) / (2 * h * r);
    EXPECT_NEAR(div, 0.0, 1e-4);
}

TEST(OffAxisField, NaNFieldGivesZeros) {
    // A coil whose current density is not a number gives a non-finite on-axis field.
    set_coils({{0.0, 0.5, 0.15, 1.0, NAN, 5e7, 0}});
    build_frame_field_approx(0.0, 1.0);
    ASSERT_TRUE(std::isnan(frame_field_approx.breakpoint_values[0]));
    double bz = 1, br = 1;
    off_axis_field(frame_field_approx, 0.0, 0.1, bz, br);
    EXPECT_EQ(bz, 0.0);
    EXPECT_EQ(br, 0.0);
    release_frame_field_approx();
    release_frame_field_approx();  // a second release does nothing
    // A record that was never built gives zeros too.
    off_axis_field(frame_field_approx, 0.3, 0.1, bz, br);
    EXPECT_EQ(bz, 0.0);
    EXPECT_EQ(br, 0.0);
}

TEST(OffAxisField, FrameApproximationFollowsTheExpandedSet) {
    set_coils({DEFAULT_COIL}, 5);
    build_frame_field_approx(-1.5, 8.5);
    EXPECT_NEAR(chebapprox_eval(frame_field_approx, 3.1), 22.4333, 1e-4);
    release_frame_field_approx();
    DynArray expanded = expand_repeated(test_set());
    ChebApprox approx = build_field_approx(as_one_cell(expanded), -1.5, 8.5);
    EXPECT_NEAR(chebapprox_eval(approx, 3.1), 22.4333, 1e-4);
    chebapprox_release(approx);
    dynarray_release(expanded);
}

TEST(FieldApproximation, HugeCurrentDensitiesKeepTheBuildBounded) {
    // Rounding noise grows with the field: at 1e17 A/m^2 and more a fixed 1e-6 T can
    // never be met and the build used to refine to tens of thousands of breakpoints. The
    // tolerance follows the field's scale, so the build stays as small as for a real
    // design. Real designs keep 1e-6 T (the default coil's 17 breakpoints).
    set_coils({DEFAULT_COIL});
    EXPECT_EQ(field_approx_tolerance(test_set()), FRAME_FIELD_TOLERANCE);
    for (double j : {1e17, -1e20, 1e300}) {
        BlockCoil huge = DEFAULT_COIL;
        huge.J = j;
        set_coils({huge}, 5, 1.5);
        ChebApprox approx = build_field_approx(test_set(), -1.5, 8.5);
        EXPECT_LT(approx.breakpoint_count, 200) << j;
        EXPECT_GT(field_approx_tolerance(test_set()), 1e-12 * std::fabs(j) * 0.85 * 1.2566e-6) << j;
        chebapprox_release(approx);
    }
}
