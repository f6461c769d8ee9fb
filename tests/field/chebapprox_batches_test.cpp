// How a build asks for its samples: one call of the sampled function per refinement
// pass (the next pass's test points go with the halving's points), one more when the
// breakpoint limit ends the build after a halving, and no point asked for a pass that
// does not follow.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "field/chebapprox.h"
#include "field/onaxis_field.h"

namespace {

struct Calls {
    double (*f)(double);
    std::vector<int64_t> sizes;  // points per call
};

void eval_counting(const void* context, const double* x, int64_t n, double* y) {
    auto* calls = static_cast<Calls*>(const_cast<void*>(context));
    calls->sizes.push_back(n);
    for (int64_t i = 0; i < n; i++) y[i] = calls->f(x[i]);
}

double default_coil_field(double z) { return coil_field(DEFAULT_COIL, z); }
double step_at_third(double x) { return x < 1.0 / 3.0 ? 0.0 : 1.0; }
double cubic(double x) { return x * x * x - 2 * x; }

}  // namespace

TEST(ChebApproxBatches, OneCallPerPassAndTheSameBuildAsPointByPoint) {
    struct Row {
        const char* name;
        double (*f)(double);
        double a, b;
        int32_t limit;
        int32_t extra_calls;  // 1 where the limit ends the build after a halving
    };
    const Row rows[] = {
        {"coil, six passes", default_coil_field, -3.2, 3.2, 0, 0},
        {"coil, stopped by the limit", default_coil_field, -1.5, 3.5, 6, 1},
        {"jump, halved to double resolution", step_at_third, 0.0, 1.0, 0, 0},
        {"cubic, one pass", cubic, -1.0, 2.0, 0, 0},
    };
    for (const Row& r : rows) {
        Calls calls{r.f, {}};
        ChebApprox batched = {}, plain = {};
        const int32_t passes =
            chebapprox_build_counting_passes(&batched, {eval_counting, &calls}, r.a, r.b, 8, 1e-6, r.limit, 0.0);
        const int32_t plain_passes = chebapprox_build_counting_passes(&plain, r.f, r.a, r.b, 8, 1e-6, r.limit, 0.0);
        EXPECT_EQ(int32_t(calls.sizes.size()), passes + r.extra_calls) << r.name;
        EXPECT_EQ(passes, plain_passes) << r.name;
        ASSERT_EQ(batched.breakpoint_count, plain.breakpoint_count) << r.name;
        for (int32_t k = 0; k < plain.breakpoint_count; k++) {
            EXPECT_EQ(batched.breakpoints[k], plain.breakpoints[k]) << r.name;
            EXPECT_EQ(batched.breakpoint_values[k], plain.breakpoint_values[k]) << r.name;
        }
        chebapprox_release(batched);
        chebapprox_release(plain);
    }
}

// A build the limit ends after its first pass asks for the start (3 breakpoints, 7 nodes
// in each of 2 pieces), the test of their merge (7 nodes) and the halving of both pieces
// (a middle and 2 x 7 nodes each): nothing for a second pass's test.
TEST(ChebApproxBatches, NoPointsForAPassThatDoesNotFollow) {
    Calls calls{default_coil_field, {}};
    ChebApprox approx = {};
    const int32_t passes =
        chebapprox_build_counting_passes(&approx, {eval_counting, &calls}, -1.5, 3.5, 8, 1e-6, 4, 0.0);
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(approx.breakpoint_count, 5);
    ASSERT_EQ(calls.sizes.size(), 1u + 1u);
    EXPECT_EQ(calls.sizes[0], 3 + 2 * 7 + 7);
    EXPECT_EQ(calls.sizes[1], 2 * (1 + 2 * 7));
    chebapprox_release(approx);
}
