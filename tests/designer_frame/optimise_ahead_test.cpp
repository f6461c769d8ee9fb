// Space's step with the work begun in the frame before: the coils after every frame are
// bit for bit those of optimise_step taken directly on a copy, whether the work ahead was
// taken (Space held, nothing else changed) or had to be dropped (the view moved, Space
// let go between frames).
#include <cstring>
#include <string>
#include <vector>

#include "designer/optimise_ahead.h"
#include "field/optimiser.h"
#include "frame_harness.h"

namespace {

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Member by member: the records' padding is no part of a coil.
bool same_coils(std::span<const BlockCoil> a, const std::vector<BlockCoil>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (!same_bits(a[i].Z_left, b[i].Z_left) || !same_bits(a[i].Z_right, b[i].Z_right) ||
            !same_bits(a[i].R_in, b[i].R_in) || !same_bits(a[i].R_out, b[i].R_out) || !same_bits(a[i].J, b[i].J))
            return false;
    return true;
}

// A goal of 12 T over -1.5 .. 3.5 m and 22 marked coils (11 along z by 2 layers: three
// pieces of 8 coils, the last one short) in 3 cells of 1.5 m.
class OptimiseAhead : public DesignerFrame {
protected:
    void prepare_files() override {
        std::string goal = "z B\n";
        for (int i = 0; i <= 50; i++) goal += std::to_string(-1.5 + 0.1 * i) + " 12\n";
        write_file("goal.txt", goal);
    }
    void SetUp() override {
        DesignerFrame::SetUp();
        std::vector<BlockCoil> coils;
        for (int i = 0; i < 11; i++)
            for (int layer = 0; layer < 2; layer++) {
                BlockCoil c = DEFAULT_COIL;
                c.Z_left = -0.5 + 0.12 * i;
                c.Z_right = c.Z_left + 0.1;
                c.R_in = 0.2 + 0.25 * layer;
                c.R_out = c.R_in + 0.15;
                c.J = 1e7 * (1 + 0.1 * i);
                c.optimise_mask = 0x1f;
                coils.push_back(c);
            }
        put_design(coils, {3, 1.5});
    }
    // One frame with `keys` held away from the coils, and the same step taken directly
    // on `reference` with the frame's cell and range.
    void step_both(std::vector<BlockCoil>* reference, std::vector<int> keys, double factor) {
        frame(at(1100, 630, keys));
        optimise_step(*reference, {repeats, z_repeat}, goal_curve, view_z_lo(), view_z_hi(), factor);
    }
};

}  // namespace

TEST_F(OptimiseAhead, HeldSpaceTakesTheWorkAheadAndStepsAsTheDirectStep) {
    const std::vector<BlockCoil> start(coils().begin(), coils().end());
    std::vector<BlockCoil> reference = start;
    for (int f = 0; f < 6; f++) {
        // Shift (a tenth of the step) in some frames: the work ahead does not depend on it.
        const bool shift = f == 3;
        step_both(&reference, shift ? std::vector<int>{VK_SPACE, VK_SHIFT} : std::vector<int>{VK_SPACE}, shift ? 0.1 : 1.0);
        ASSERT_TRUE(same_coils(coils(), reference)) << "frame " << f;
        // The first frame has nothing begun before it; every later one takes the work.
        EXPECT_EQ(optimise_ahead_last_step_was_ahead(), f > 0) << "frame " << f;
    }
    EXPECT_FALSE(same_coils(coils(), start));  // the steps did move the coils
}

TEST_F(OptimiseAhead, WorkFromOtherInputsIsDroppedAndTheStepComputedAnew) {
    std::vector<BlockCoil> reference(coils().begin(), coils().end());
    step_both(&reference, {VK_SPACE}, 1.0);
    // Zooming in while Space is held: each step's range differs from the one of the work
    // begun in the frame before.
    for (int f = 0; f < 3; f++) {
        step_both(&reference, {VK_SPACE, VK_ADD}, 1.0);
        ASSERT_TRUE(same_coils(coils(), reference)) << "zoom frame " << f;
        EXPECT_FALSE(optimise_ahead_last_step_was_ahead()) << "zoom frame " << f;
    }
    // Space let go for a frame drops the work begun; the coils wait meanwhile.
    frame(at(1100, 630));
    ASSERT_TRUE(same_coils(coils(), reference));
    step_both(&reference, {VK_SPACE}, 1.0);
    EXPECT_FALSE(optimise_ahead_last_step_was_ahead());
    // A coil changed by hand between frames: the copy the work began from is stale.
    step_both(&reference, {VK_SPACE}, 1.0);
    EXPECT_TRUE(optimise_ahead_last_step_was_ahead());
    coils()[5].J *= 1.5;
    reference[5].J *= 1.5;
    step_both(&reference, {VK_SPACE}, 1.0);
    EXPECT_FALSE(optimise_ahead_last_step_was_ahead());
    ASSERT_TRUE(same_coils(coils(), reference));
}
