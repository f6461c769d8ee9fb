// The approximation's samples taken once per point: a value never depends on the other
// points evaluated with it, so a kept value equals a new one and builds are unchanged.
#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cstring>
#include <limits>
#include <vector>

#include "field/field_sample_memo.h"
#include "field/field_samples.h"
#include "field/off_axis_field.h"
#include "field/onaxis_batch.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

BlockCoil coil(double zl, double zr, double ri, double ro, double j) { return {zl, zr, ri, ro, j, j, 0}; }

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Points that put every branch of the kernel in one vector with points of another:
// inside windings, beside ends, just beyond the far-series switch (4 R_out from the
// span: about 14 series terms), far beyond it (2 or 3 terms) and very far (1 term),
// zero, a negative zero, NaN and out of range.
std::vector<double> mixed_points() {
    return {-0.05, 0.1, 0.29, 0.31, 0.3 + 4.0 * 0.4 + 1e-9, -0.1 - 4.0 * 0.4 - 1e-3, 0.3 + 4.01 * 1.0,
            12.0, -40.0, 3e3, -7e5, 0.0, -0.0, 1e149, NaN, 2e150};
}

}  // namespace

// The kernel's lanes are independent: each point alone gives bit for bit what it gives
// beside each other point (filling whole vectors on the widest instruction set), on every
// instruction set built. A thin winding, a thick one and a ring of zero inner radius,
// repeated in 3 cells.
TEST(FieldSampleMemo, APointsValueNeverDependsOnItsVectorNeighbours) {
    const std::vector<BlockCoil> coils = {coil(-0.1, 0.3, 0.15, 0.4, 5e7), coil(0.5, 0.52, 0.99, 1.0, -3e7),
                                          coil(0.8, 1.6, 0.0, 0.05, 2e8)};
    const CoilSoA soa = coil_soa_build({coils, {3, 2.5}});
    const std::vector<double> points = mixed_points();
    int tried = 0;
    for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
        hwy::SetSupportedTargetsForTest(target);
        for (double p : points) {
            double alone = -1;
            onaxis_field_batch(soa, &p, 1, &alone);
            for (double q : points) {
                // p in every lane position among copies of q.
                for (int lane = 0; lane < 8; lane++) {
                    std::vector<double> z(8, q), b(8, -1.0);
                    z[size_t(lane)] = p;
                    onaxis_field_batch(soa, z.data(), 8, b.data());
                    EXPECT_TRUE(same_bits(b[size_t(lane)], alone))
                        << hwy::TargetName(target) << " z " << p << " beside " << q << ": " << b[size_t(lane)] << " vs " << alone;
                }
            }
        }
        tried++;
    }
    hwy::SetSupportedTargetsForTest(0);
    EXPECT_GE(tried, 1);
}

// Repeated points, also within one call, are evaluated once and get the value of a new
// evaluation; the memo keeps its own coil arrays.
TEST(FieldSampleMemo, RepeatedPointsEvaluatedOnceWithTheSameValues) {
    std::vector<BlockCoil> coils = {coil(-0.1, 0.3, 0.15, 0.4, 5e7), coil(0.6, 0.9, 0.05, 0.3, -2e7)};
    const CoilSetView set = {coils, {2, 1.5}};
    FieldSampleMemo memo;
    field_sample_memo_start(&memo, set);
    const SampledFunction f = field_sample_memo_function(&memo);
    std::vector<double> first = mixed_points(), second = {0.29, 0.29, 7.5, 12.0, -0.0, 0.0, 7.5};
    std::vector<double> expected_first(first.size()), expected_second(second.size());
    repeated_field_samples(set, first.data(), int64_t(first.size()), expected_first.data());
    repeated_field_samples(set, second.data(), int64_t(second.size()), expected_second.data());
    coils[0].J = 0;  // the memo must not see later changes of the set

    std::vector<double> y(first.size(), -1.0);
    f.eval(f.context, first.data(), int64_t(first.size()), y.data());
    for (size_t i = 0; i < y.size(); i++) EXPECT_TRUE(same_bits(y[i], expected_first[i])) << first[i];
    std::vector<double> y2(second.size(), -1.0);
    f.eval(f.context, second.data(), int64_t(second.size()), y2.data());
    for (size_t i = 0; i < y2.size(); i++) EXPECT_TRUE(same_bits(y2[i], expected_second[i])) << second[i];
    // Of the second call only 7.5 is new (NaN's bits are those of the first call's NaN).
    EXPECT_EQ(memo.asked, int64_t(first.size() + second.size()));
    EXPECT_EQ(memo.evaluated, int64_t(first.size()) + 1);
}

// The frame's approximation built through the memo is the build that evaluates every
// sample anew, bit for bit (breakpoints, values, coefficients), for a small set, a set
// with coils far off the range and a long repeated one; and the build does ask for
// points again (else the memo would only cost).
TEST(FieldSampleMemo, BuildIsBitForBitTheBuildWithoutIt) {
    struct Case {
        std::vector<BlockCoil> coils;
        RepeatCell cell;
        double lo, hi;
    };
    std::vector<BlockCoil> row;
    for (int i = 0; i < 24; i++)
        row.push_back(coil(-1.2 + 0.1 * i, -1.15 + 0.1 * i, 0.2 + 0.02 * (i % 4), 0.3 + 0.02 * (i % 4), (i % 3 ? 2e7 : -1e7)));
    const std::vector<Case> cases = {
        {{coil(-0.1, 0.3, 0.15, 1.0, 5e7)}, {1, 0.0}, -1.5, 1.5},
        {{coil(-0.1, 0.3, 0.15, 0.4, 5e7), coil(9.0, 9.5, 0.1, 0.2, 1e9), coil(-30, -29, 0.5, 0.6, -4e8)}, {1, 0.0}, -2.0, 2.0},
        {row, {5, 2.5}, -2.0, 11.0},
    };
    for (size_t c = 0; c < cases.size(); c++) {
        const CoilSetView set = {cases[c].coils, cases[c].cell};
        ChebApprox plain = {};
        chebapprox_build(&plain, repeated_field_function(&set), cases[c].lo, cases[c].hi, FRAME_FIELD_DEGREE,
                         field_approx_tolerance(set), 0, 0.0);
        FieldSampleMemo memo;
        field_sample_memo_start(&memo, set);
        ChebApprox kept = {};
        chebapprox_build(&kept, field_sample_memo_function(&memo), cases[c].lo, cases[c].hi, FRAME_FIELD_DEGREE,
                         field_approx_tolerance(set), 0, 0.0);
        ChebApprox framed = build_field_approx(set, cases[c].lo, cases[c].hi);
        EXPECT_LT(memo.evaluated, memo.asked) << "case " << c;
        for (const ChebApprox* a : {&kept, &framed}) {
            ASSERT_EQ(a->breakpoint_count, plain.breakpoint_count) << "case " << c;
            ASSERT_EQ(a->degree, plain.degree);
            for (int32_t k = 0; k < plain.breakpoint_count; k++) {
                EXPECT_TRUE(same_bits(a->breakpoints[k], plain.breakpoints[k])) << "case " << c << " breakpoint " << k;
                EXPECT_TRUE(same_bits(a->breakpoint_values[k], plain.breakpoint_values[k])) << "case " << c << " value " << k;
            }
            for (int32_t k = 0; k + 1 < plain.breakpoint_count; k++)
                for (int32_t j = 0; j <= plain.degree; j++)
                    EXPECT_TRUE(same_bits(a->coefficients[k][j], plain.coefficients[k][j])) << "case " << c << " piece " << k;
        }
        chebapprox_release(plain);
        chebapprox_release(kept);
        chebapprox_release(framed);
    }
}
