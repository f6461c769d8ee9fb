#include <gtest/gtest.h>

#include <cmath>

#include "coil_set_fixture.h"
#include "field/onaxis_field.h"

namespace {

BlockCoil coil(double zl, double zr, double ri, double ro, double j = 5e7) { return {zl, zr, ri, ro, j, 5e7, 0}; }

}  // namespace

TEST(OnAxisField, DefaultCoilFigures) {
    struct Row { double z, bz, tol; };
    // Closed-form values of the default coil (-0.1..0.3 m, 0.15..1.0 m, 5e7 A/m^2).
    const Row rows[] = {{0.1, 20.3486, 1e-4},  {-0.1, 16.0913, 1e-4}, {0.3, 16.0913, 1e-4}, {1.0, 2.7763, 1e-4},
                        {2.0, 0.49440, 1e-5}, {-2.0, 0.37921, 1e-5}, {10.0, 0.0042666, 1e-7}};
    for (const Row& r : rows) EXPECT_NEAR(coil_field(DEFAULT_COIL, r.z), r.bz, r.tol) << "z = " << r.z;
}

TEST(OnAxisField, LongCoilApproachesTheInfiniteSolenoid) {
    double b = coil_field(coil(-100, 100, 0.15, 1.0), 0);
    double infinite = 4e-7 * M_PI * 5e7 * 0.85;  // mu0 J (R_out - R_in)
    EXPECT_NEAR(b, 53.406, 1e-3);
    EXPECT_NEAR(b / infinite, 1.0, 2e-5);
}

TEST(OnAxisField, SymmetriesAndSwitchingOff) {
    BlockCoil c = DEFAULT_COIL;
    BlockCoil radii_swapped = coil(-0.1, 0.3, 1.0, 0.15);
    BlockCoil ends_swapped = coil(0.3, -0.1, 0.15, 1.0);
    BlockCoil off = c;
    off.J = 0;
    for (double z : {-3.0, -0.1, 0.05, 0.3, 2.0}) {
        EXPECT_NEAR(coil_field(radii_swapped, z), -coil_field(c, z), 1e-12);
        EXPECT_NEAR(coil_field(ends_swapped, z), -coil_field(c, z), 1e-12);
        EXPECT_EQ(coil_field(off, z), 0.0);
    }
}

TEST(OnAxisField, SetFieldSumsCoilsAndEmptySetIsZero) {
    set_coils({});
    EXPECT_EQ(coil_set_field(fixture_coils, 0.3), 0.0);
    EXPECT_FALSE(coils_overlap(test_set(), DEFAULT_COIL, -1));
    EXPECT_FALSE(point_in_coils(test_set(), 0.1, 0.5));
    BlockCoil a = DEFAULT_COIL, b = coil(1, 2, 0.2, 0.4, -3e7);
    set_coils({a, b});
    EXPECT_NEAR(coil_set_field(fixture_coils, 0.7), coil_field(a, 0.7) + coil_field(b, 0.7), 1e-12);
}

TEST(RepeatCell, ExpandedFieldEqualsImageSum) {
    set_coils({DEFAULT_COIL}, 5, 1.5);
    struct Row { double z, bz; };
    const Row rows[] = {{0.1, 21.4539}, {3.1, 22.4333}, {6.1, 21.4539}, {8.0, 0.65180}};
    for (const Row& r : rows) EXPECT_NEAR(repeated_field(test_set(), r.z), r.bz, 1e-4) << r.z;
    DynArray expanded = expand_repeated(test_set());
    EXPECT_EQ(expanded.count, 5u);
    for (const Row& r : rows) EXPECT_NEAR(coil_set_field(dynarray_view<BlockCoil>(expanded), r.z), r.bz, 1e-4) << r.z;
    dynarray_release(expanded);
    ASSERT_EQ(fixture_coils.size(), 1u);
    EXPECT_EQ(fixture_coils[0].Z_left, -0.1);
}

TEST(RepeatCell, ExpansionOrderIsCellByCellWithBaseCoilsReversed) {
    BlockCoil a = coil(0, 0.1, 0.2, 0.3), b = coil(0.5, 0.6, 0.2, 0.3);
    set_coils({a, b}, 3, 2.0);
    DynArray expanded = expand_repeated(test_set());
    auto e = dynarray_view<BlockCoil>(expanded);
    ASSERT_EQ(e.size(), 6u);
    const double expected_left[] = {0.5, 0.0, 2.5, 2.0, 4.5, 4.0};
    for (int i = 0; i < 6; i++) EXPECT_DOUBLE_EQ(e[i].Z_left, expected_left[i]) << i;
    e[0].J = 0;  // nothing written into the expansion reaches the set
    dynarray_release(expanded);
    EXPECT_EQ(fixture_coils[1].J, 5e7);
}

TEST(RepeatCell, NoExpansionForOneCell) {
    // One cell, and counts of 0 or below (one cell too), give the set as it is.
    for (int32_t n : {1, 0, -5, INT32_MIN}) {
        set_coils({DEFAULT_COIL}, n);
        DynArray expanded = expand_repeated(test_set());
        EXPECT_EQ(expanded.count, 1u) << n;
        dynarray_release(expanded);
        EXPECT_EQ(repeated_field(test_set(), 0.1), coil_field(DEFAULT_COIL, 0.1)) << n;
    }
}

TEST(Overlap, TouchingDoesNotOverlapAndImagesCount) {
    BlockCoil base = coil(0, 0.2, 0.2, 0.4);
    set_coils({base});
    EXPECT_FALSE(coils_overlap(test_set(), coil(0, 0.2, 0.4, 0.6), -1));   // shares R_out / R_in
    EXPECT_FALSE(coils_overlap(test_set(), coil(0.2, 0.4, 0.2, 0.4), -1)); // shares an end plane
    EXPECT_TRUE(coils_overlap(test_set(), coil(0.1, 0.3, 0.3, 0.5), -1));
    EXPECT_FALSE(coils_overlap(test_set(), base, 0));                      // never overlaps itself

    // Five cells of 1.5 m: a coil 1.4 m to the right meets the image at +1.5 m.
    set_coils({base}, 5, 1.5);
    EXPECT_TRUE(coils_overlap(test_set(), coil(1.4, 1.6, 0.2, 0.4), -1));
    EXPECT_FALSE(coils_overlap(test_set(), coil(1.4, 1.6, 0.2, 0.4), 0));
    EXPECT_FALSE(coils_overlap(test_set(), coil(1.7, 1.9, 0.2, 0.4), -1));   // between images
    EXPECT_TRUE(coils_overlap(test_set(), coil(-1.4, -1.3, 0.2, 0.4), -1));  // its own image at +1.5 m meets base
    EXPECT_FALSE(coils_overlap(test_set(), coil(20.0, 20.1, 0.2, 0.4), -1)); // beyond the last cell
}

TEST(PointInCoils, BoundariesCellsAndPhases) {
    set_coils({DEFAULT_COIL});
    for (auto [z, r] : {std::pair{0.0, 0.15}, {0.0, 1.0}, {-0.1, 0.5}, {0.3, 0.5}}) EXPECT_TRUE(point_in_coils(test_set(), z, r));
    EXPECT_FALSE(point_in_coils(test_set(), 0.0, 0.1));
    EXPECT_FALSE(point_in_coils(test_set(), 1.6, 0.5));  // an image position, but not repeated

    set_coils({DEFAULT_COIL}, 5, 1.5);
    EXPECT_TRUE(point_in_coils(test_set(), 3.1, 0.5));
    EXPECT_FALSE(point_in_coils(test_set(), 7.5, 0.5));
    EXPECT_FALSE(point_in_coils(test_set(), -1.4, 0.5));  // no cells at negative k
    DynArray expanded = expand_repeated(test_set());
    EXPECT_TRUE(point_in_coils(as_one_cell(expanded), 3.1, 0.5));
    EXPECT_FALSE(point_in_coils(as_one_cell(expanded), 7.5, 0.5));
    dynarray_release(expanded);
}

TEST(RobustInput, DegenerateAndNonFiniteSettingsNeverCrash) {
    const double periods[] = {0.0, -0.0, 1e-300, NAN, INFINITY, -INFINITY, 1e308};
    for (double p : periods) {
        set_coils({DEFAULT_COIL, coil(NAN, 1e308, -INFINITY, INFINITY)}, 7, p);
        (void)coils_overlap(test_set(), coil(0, 1, 0.2, 0.5), -1);
        (void)point_in_coils(test_set(), 3.0, 0.5);
        (void)point_in_coils(test_set(), NAN, NAN);
        (void)repeated_field(test_set(), 1.0);
        DynArray expanded = expand_repeated(test_set());
        (void)point_in_coils(as_one_cell(expanded), 3.0, 0.5);
        dynarray_release(expanded);
    }
    SUCCEED();
}
