// The exact field's r-z map over its whole area, not only along tracks: every value it
// gives is finite (grid points inside the windings are never computed, and no stencil
// may read them) and, outside the windings, within a millionth of the peak field of the
// exact field at the same point (the reference).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "field/field_map.h"
#include "field/onaxis_field.h"
#include "example_design.h"

TEST(FieldMapSweep, FiniteEverywhereAndWithinAMillionthOfThePeakOutsideTheWindings) {
    const CoilSetView set = {EXAMPLE, SINGLE_CELL};
    FieldMap map;
    ASSERT_TRUE(build_field_map(set, -0.8, 1.0, 0.8, 0.004, &map));
    const double peak = example_axis_peak(set);
    ASSERT_GT(peak, 10.0);
    // The map around the first coil and the gap after it (every value it gives there is
    // computed, so the area is kept small): a lattice off the grid's own (steps not
    // commensurate with 4 mm) over the whole map,
    // lines beside the faces of the first coil, from a tenth of a step to two steps away on
    // either side (where stencils end just short of the winding), and its corners.
    std::vector<double> zs, rs;
    for (double z = -0.79; z < 0.99; z += 0.0197)
        for (double r = 0.0007; r < 0.79; r += 0.0197) zs.push_back(z), rs.push_back(r);
    const double offsets[] = {0.0004, 0.0012, 0.003, 0.0055, 0.008};
    for (double d : offsets)
        for (double side : {-1.0, 1.0}) {
            for (double z = -0.44; z < 0.55; z += 0.0117)
                for (double face : {0.15, 0.75}) zs.push_back(z), rs.push_back(face + side * d);
            for (double r = 0.151; r < 0.75; r += 0.0117)
                for (double face : {-0.45, 0.55}) zs.push_back(face + side * d), rs.push_back(r);
        }
    // Rings around the corners of the first coil, 0.5 to 3 cm away.
    for (double zc : {-0.45, 0.55})
        for (double rc : {0.15, 0.75})
            for (double d : {0.005, 0.01, 0.015, 0.02, 0.025, 0.03})
                for (int k = 0; k < 32; k++)
                    zs.push_back(zc + d * std::cos(M_PI * (k + 0.5) / 16)), rs.push_back(rc + d * std::sin(M_PI * (k + 0.5) / 16));
    int not_finite = 0, beyond = 0;
    double worst = 0;
    for (size_t k = 0; k < zs.size(); k++) {
        const FieldRZ a = field_map_eval(map, zs[k], rs[k]);
        if (!std::isfinite(a.Bz) || !std::isfinite(a.Br)) {
            not_finite++;
            ADD_FAILURE() << "not finite at z " << zs[k] << " r " << rs[k];
            continue;
        }
        if (point_in_coils(set, zs[k], rs[k])) continue;
        const FieldRZ b = exact_field(set, zs[k], rs[k]);
        const double e = std::fmax(std::fabs(a.Bz - b.Bz), std::fabs(a.Br - b.Br));
        worst = std::fmax(worst, e);
        if (!(e < 1e-6 * peak) && beyond++ < 5) ADD_FAILURE() << "error " << e << " T at z " << zs[k] << " r " << rs[k];
    }
    EXPECT_EQ(not_finite, 0);
    EXPECT_EQ(beyond, 0);
    EXPECT_LT(worst, 1e-6 * peak);
}
