// coils_overlap rejects coils far from every image before looking for the nearest one:
// its answers must stay those of the nearest-image rule taken coil by coil. Designs on a
// coarse grid make touching ends, shared radii and centres half a period apart (the
// rounding ties of the nearest image) common; periods and counts include the degenerate.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "field/onaxis_field.h"

namespace {

// The rule as the header states it: a coil other than `skip` overlaps when the radial
// ranges overlap and its image nearest to c (index floor(0.5 + centre gap / P) kept to
// 1-N .. N-1; a NaN index counts as 0) overlaps c along z.
bool nearest_image_rule(const std::vector<BlockCoil>& set, RepeatCell cell, const BlockCoil& c, int32_t skip) {
    const int32_t n = cell.count > 1 ? cell.count : 1;
    const double p = cell.period;
    for (int64_t i = 0; i < int64_t(set.size()); i++) {
        const BlockCoil& q = set[size_t(i)];
        if (i == skip || !(q.R_in < c.R_out && q.R_out > c.R_in)) continue;
        double k = 0;
        if (n > 1) {
            k = std::floor(0.5 + 0.5 * ((c.Z_left + c.Z_right) - (q.Z_left + q.Z_right)) / p);
            if (std::isnan(k)) k = 0;
            k = std::fmin(std::fmax(k, 1.0 - n), n - 1.0);
        }
        const double s = int32_t(k) * p;
        if (q.Z_left + s < c.Z_right && q.Z_right + s > c.Z_left) return true;
    }
    return false;
}

}  // namespace

TEST(OverlapScreen, AnswersAsTheNearestImageRuleOnGridDesigns) {
    std::mt19937_64 rng(20261216);
    auto grid = [&](int lo, int hi, double step) { return step * std::uniform_int_distribution<int>(lo, hi)(rng); };
    // A coil on the grid: its left end within +-ends steps of z = 0, up to `length` steps
    // long, radii on a 0.1 m grid.
    auto random_coil = [&](int ends, int length, double step) {
        BlockCoil q = DEFAULT_COIL;
        q.Z_left = grid(-ends, ends, step);
        q.Z_right = q.Z_left + grid(1, length, step);
        q.R_in = grid(1, 6, 0.1);
        q.R_out = q.R_in + grid(1, 3, 0.1);
        return q;
    };
    const double periods[] = {1.5, 0.3, 0.25, 0.2, 0.1, 0.05, 3.0, 1e-300, 0.0, -0.5, NAN, INFINITY, 1e300};
    const int32_t counts[] = {1, 2, 3, 7, 40};
    int64_t overlaps = 0, cases = 0;
    for (double p : periods)
        for (int32_t n : counts)
            for (int design = 0; design < 40; design++) {
                std::vector<BlockCoil> set;
                for (int i = 0; i < 12; i++) set.push_back(random_coil(20, 6, 0.05));
                for (int trial = 0; trial < 8; trial++) {
                    const BlockCoil c = random_coil(40, 8, 0.025);
                    const int32_t skip = trial % 3 == 0 ? -1 : int32_t(trial % 12);
                    const bool expected = nearest_image_rule(set, {n, p}, c, skip);
                    ASSERT_EQ(coils_overlap({set, {n, p}}, c, skip), expected)
                        << "period " << p << " count " << n << " design " << design << " trial " << trial;
                    overlaps += expected;
                    cases++;
                }
            }
    // Both answers are well represented, so the comparison says something about each.
    EXPECT_GT(overlaps, cases / 10);
    EXPECT_LT(overlaps, cases - cases / 10);
}

TEST(OverlapScreen, CentresHalfAPeriodApartAndFarImages) {
    // Base coil 0 .. 0.2 m; five cells of 1.5 m. Centres exactly half a period apart
    // round to the farther image (floor(0.5 + 0.5) = 1); a long coil reaches both.
    const std::vector<BlockCoil> set = {{0.0, 0.2, 0.2, 0.4, 5e7, 5e7, 0}};
    const RepeatCell cell = {5, 1.5};
    struct Case {
        double z_left, z_right;
        bool overlap;
    } cases[] = {
        {0.75, 0.95, false},   // centre 0.85: gap 0.75 = half a period, image 1 at 1.5 .. 1.7
        {0.7, 1.6, true},      // centre 1.15: image 1 (1.5 .. 1.7) overlapped
        {-0.85, -0.15, false}, // centre -0.5: image 0 nearest, ends apart by 0.15
        {-0.85, 0.05, true},   // centre -0.4: image 0 overlapped at 0 .. 0.05
        {5.9, 6.1, true},      // image 4 at 6.0 .. 6.2
        {7.45, 7.6, false},    // beyond the last image, the nearest (4) ends at 6.2
        {-1.5, -1.3, true},    // its own image at +1.5 m meets the base coil
        {1.7, 1.9, false},     // touches image 1 at 1.7: touching is no overlap
    };
    for (const Case& k : cases) {
        const BlockCoil c = {k.z_left, k.z_right, 0.3, 0.5, 5e7, 5e7, 0};
        EXPECT_EQ(coils_overlap({set, cell}, c, -1), k.overlap) << k.z_left << " .. " << k.z_right;
        EXPECT_EQ(nearest_image_rule(set, cell, c, -1), k.overlap) << k.z_left << " .. " << k.z_right;
    }
}
