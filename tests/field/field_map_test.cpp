// The exact field's r-z map against the exact field itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "field/field_map.h"
#include "field/onaxis_field.h"
#include "example_design.h"

TEST(FieldMap, InterpolationStaysWithinAMillionthOfThePeakAlongTracks) {
    const CoilSetView set = {EXAMPLE, SINGLE_CELL};
    FieldMap map;
    ASSERT_TRUE(build_field_map(set, -1.5, 3.5, 0.8, 0.004, &map));
    const double peak = example_axis_peak(set);
    ASSERT_GT(peak, 10.0);
    // Helical and straight tracks through the bore, up to 1 cm from the winding, and
    // one outside the windings; the reference is the exact field at the same points.
    struct Track { const char* what; double r0, r1, turns; };
    const Track tracks[] = {{"on the axis", 0, 0, 0}, {"near the axis", 0.001, 0.004, 3},
                            {"across the bore", 0.0, 0.14, 5}, {"outside the windings", 0.78, 0.79, 0}};
    for (const Track& t : tracks) {
        double worst = 0;
        for (int k = 0; k <= 2000; k++) {
            double s = k / 2000.0;
            double z = -1.4 + 4.8 * s;
            double r = t.r0 + (t.r1 - t.r0) * (0.5 - 0.5 * std::cos(2 * M_PI * t.turns * s));
            FieldRZ a = field_map_eval(map, z, r), b = exact_field(set, z, r);
            worst = std::fmax(worst, std::fmax(std::fabs(a.Bz - b.Bz), std::fabs(a.Br - b.Br)));
        }
        EXPECT_LT(worst, 1e-6 * peak) << t.what;
    }
    // Beyond the grid the exact field is taken directly.
    FieldRZ far = field_map_eval(map, 5.0, 0.1), direct = exact_field(set, 5.0, 0.1);
    EXPECT_EQ(far.Bz, direct.Bz);
    EXPECT_EQ(far.Br, direct.Br);
    // Bad grids are refused.
    FieldMap bad;
    EXPECT_FALSE(build_field_map(set, 1.0, 0.0, 0.8, 0.005, &bad));
    EXPECT_FALSE(build_field_map(set, -1.5, 3.5, 0.8, 0.0, &bad));
    EXPECT_FALSE(build_field_map(set, -1.5, 3.5, 0.8, NAN, &bad));
    EXPECT_FALSE(build_field_map(set, -1e6, 1e6, 0.8, 1e-6, &bad));
}

TEST(FieldMap, WithinAMillionthOfThePeakUpToTheWindingFaces) {
    // Wherever a pion can be outside the windings: along the bore wall up to 0.1 mm from
    // the inner faces, through the gaps between coils, past the corners, and outside the
    // outermost winding. Reference: the exact field at the same points.
    const CoilSetView set = {EXAMPLE, SINGLE_CELL};
    FieldMap map;
    ASSERT_TRUE(build_field_map(set, -1.5, 3.5, 0.8, 0.004, &map));
    const double peak = example_axis_peak(set);
    struct Line { const char* what; double z0, r0, z1, r1; };
    const Line lines[] = {
        {"bore wall, 1 mm inside", -1.4, 0.149, 3.4, 0.149},
        {"bore wall, 0.1 mm inside", -1.4, 0.1499, 3.4, 0.1499},
        {"bore, 5 mm inside", -1.4, 0.145, 3.4, 0.145},
        {"bore, 2 cm inside", -1.4, 0.13, 3.4, 0.13},
        {"out through the gap 0.55 .. 0.6", 0.575, 0.0, 0.575, 0.8},
        {"out through the gap 1.1 .. 1.15", 1.125, 0.0, 1.125, 0.8},
        {"past the corner (0.55, 0.75)", 0.5, 0.76, 0.6, 0.7},
        {"diagonal past the corner (1.75, 0.35)", 1.7, 0.4, 1.8, 0.32},
        {"outside the first coil", -0.5, 0.751, 0.6, 0.751},
    };
    for (const Line& l : lines) {
        double worst = 0;
        for (int k = 0; k <= 1500; k++) {
            double s = k / 1500.0, z = l.z0 + (l.z1 - l.z0) * s, r = l.r0 + (l.r1 - l.r0) * s;
            if (point_in_coils(set, z, r)) continue;
            FieldRZ a = field_map_eval(map, z, r), b = exact_field(set, z, r);
            worst = std::fmax(worst, std::fmax(std::fabs(a.Bz - b.Bz), std::fabs(a.Br - b.Br)));
        }
        EXPECT_LT(worst, 1e-6 * peak) << l.what;
    }
}

TEST(FieldMap, FillsOnlyTheTilesThatAreUsed) {
    const CoilSetView set = {EXAMPLE, SINGLE_CELL};
    FieldMap map;
    ASSERT_TRUE(build_field_map(set, -1.5, 3.5, 0.8, 0.004, &map));
    int64_t filled, total;
    field_map_tiles(map, &filled, &total);
    EXPECT_EQ(filled, 0);
    // One point on the axis fills the tiles of its stencil only, and a second evaluation
    // there gives the same value (the same grid values).
    FieldRZ first = field_map_eval(map, 1.0, 0.0);
    field_map_tiles(map, &filled, &total);
    EXPECT_GE(filled, 1);
    EXPECT_LE(filled, 4);
    FieldRZ again = field_map_eval(map, 1.0, 0.0);
    EXPECT_EQ(first.Bz, again.Bz);
    EXPECT_LT(total, 2000);
    EXPECT_GT(total, 100);
}
