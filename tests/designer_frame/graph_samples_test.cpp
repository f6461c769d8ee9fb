// The graph's samples taken from the frame's approximation: both curves land on the very
// pixels the field itself gives, at every magnification, also beside a coil too small for
// the approximation to see; and at ordinary scales the approximation carries the graph.
#include <cmath>
#include <vector>

#include "designer/graph_samples.h"
#include "field/field_samples.h"
#include "field/off_axis_field.h"
#include "frame_harness.h"
#include "model/goal_curve.h"

namespace {

constexpr int W = 1151;

// A coil of 1 mm radius and high current density at z = 1.3 m, which the approximation
// of the start-up view misses by 0.09 T (more than a pixel at the start-up scale).
constexpr BlockCoil TINY = {1.3, 1.3004, 0.001, 0.0012, 2e9, 2e9, 0};

}  // namespace

TEST_F(DesignerFrame, GraphSamplesDrawTheFieldsOwnPixels) {
    const double start_scale = b_scale;
    struct Design {
        std::vector<BlockCoil> coils;
        RepeatCell cell;
        bool ordinary;  // no coil the approximation misses
    } designs[] = {
        {{DEFAULT_COIL}, {3, 1.5}, true},
        {{DEFAULT_COIL, TINY}, SINGLE_CELL, false},
    };
    for (const Design& d : designs) {
        put_design(d.coils, d.cell);
        const CoilSetView set = current_coils();
        ChebApprox approx = build_field_approx(set, view_z_lo(), view_z_hi());
        std::vector<double> z(W), goal(W), exact(W), field(W);
        for (int x = 0; x < W; x++) {
            z[size_t(x)] = (x - view_xc()) / px_per_m + z_centre;
            goal[size_t(x)] = z[size_t(x)] < 2.0 ? 20.0 : GOAL_NONE;  // no goal beyond 2 m
        }
        repeated_field_samples(set, z.data(), W, exact.data());

        for (double scale : {start_scale, 16 * start_scale}) {
            b_scale = scale;
            for (int32_t mag : {1, 8, 1 << 20, MAX_ERROR_MAG}) {
                const int64_t direct = graph_field_samples(set, approx, field_approx_tolerance(set), z.data(),
                                                           goal.data(), mag, W, field.data());
                for (int x = 0; x < W; x++) {
                    const size_t i = size_t(x);
                    ASSERT_EQ(graph_pixel_y(field[i]), graph_pixel_y(exact[i])) << "column " << x << ", x" << mag;
                    const double e = field[i] - goal[i], e_exact = exact[i] - goal[i];
                    const bool shown = std::fabs(e_exact) < GOAL_NONE_THRESHOLD;
                    ASSERT_EQ(std::fabs(e) < GOAL_NONE_THRESHOLD, shown) << x;
                    if (shown) {
                        ASSERT_EQ(graph_pixel_y(e, mag), graph_pixel_y(e_exact, mag)) << "column " << x << ", x" << mag;
                    }
                }
                // At the start-up scales the approximation gives nearly every sample.
                if (d.ordinary && scale == start_scale && mag == 1) {
                    EXPECT_LT(direct, W / 20);
                }
            }
        }
        // Beside the small coil the samples are the field's own values.
        if (!d.ordinary) {
            for (int x = 0; x < W; x++) {
                if (std::fabs(z[size_t(x)] - 1.3) < 0.01) {
                    EXPECT_EQ(field[size_t(x)], exact[size_t(x)]) << x;
                }
            }
        }
        chebapprox_release(approx);
        b_scale = start_scale;
    }
}

// Without the approximation (a record never built), every sample is the field's.
TEST_F(DesignerFrame, GraphSamplesWithoutAnApproximationAreTheField) {
    put_design({DEFAULT_COIL, TINY}, {2, 1.5});
    const CoilSetView set = current_coils();
    std::vector<double> z(W), exact(W), field(W);
    for (int x = 0; x < W; x++) z[size_t(x)] = (x - view_xc()) / px_per_m + z_centre;
    repeated_field_samples(set, z.data(), W, exact.data());
    EXPECT_EQ(graph_field_samples(set, ChebApprox{}, field_approx_tolerance(set), z.data(), nullptr, 1, W,
                                  field.data()),
              W);
    for (int x = 0; x < W; x++) EXPECT_EQ(field[size_t(x)], exact[size_t(x)]) << x;
}
