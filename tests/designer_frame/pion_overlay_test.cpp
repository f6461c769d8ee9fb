// The pion overlay on the offscreen platform with the default coil at the initial view.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "designer/coil_set.h"
#include "designer/frame_field.h"
#include "particles/mass_table.h"
#include "particles/particle_file.h"
#include "designer/pion_overlay.h"
#include "particles/particle_types.h"
#include "designer/console.h"
#include "shell/input.h"
#include "shell/offscreen.h"
#include "shell/window.h"
#include "text/builtin_fonts.h"
#include "text/font.h"
#include "util/random.h"

namespace {

constexpr double C = 299792458.0;

class PionOverlay : public testing::Test {
protected:
    int32_t mode = PION_MODE_OFF;
    PionSums sums = {0, 0, 0};
    ParticleSet set = {nullptr, nullptr, nullptr, 0};
    double z_centre = 1.0, px_per_m = 0;

    void SetUp() override {
        offscreen_reset();
        if (screen_width != 1151) create_gl_window(0, 0, "overlay test");  // 1151 x 647
        if (!current_font) load_builtin_fonts();
        set_font("normal");
        coil_set_init();  // the default coil
        build_mass_table();
        random_restart();
        px_per_m = screen_width / 5.0;
        double half = (screen_width / 2) / px_per_m;
        build_frame_field_approx(z_centre - half, z_centre + half);
    }
    void TearDown() override {
        release_frame_field_approx();
        particle_set_release(&set);
        offscreen_reset();
    }
    void add(double y, double z, double Vy, double Vz, double weight = 1) {
        Particle* p = particle_set_add(&set, SPECIES_PI_PLUS, nullptr);
        p->y = y, p->z = z, p->Vy = Vy, p->Vz = Vz, p->weight = weight;
    }
    // One frame: the overlay over a black picture, then present and poll.
    void frame() {
        pion_overlay(&mode, set, &sums, frame_field_approx, current_coils(), z_centre, px_per_m);
        end_frame(0);
        poll_events();
    }
    // The pixel of (z, y) in metres.
    int px(double z) const { return int(screen_width / 2 + (z - z_centre) * px_per_m); }
    int py(double y) const { return int(screen_height / 2 - px_per_m * y); }
};

// Some pixel of the box x0..x1, y0..y1 has exactly this colour.
bool colour_in_box(int x0, int x1, int y0, int y1, uint32_t colour) {
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++)
            if (offscreen_presented_pixel(x, y) == colour) return true;
    return false;
}

int count_not_black(int x0, int x1, int y0, int y1) {
    int n = 0;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) n += offscreen_presented_pixel(x, y) != 0;
    return n;
}

}  // namespace

TEST_F(PionOverlay, PCyclesTheModesEvenWithoutPions) {
    const ScriptedInput p_down = {.keys = {'P'}}, up = {};
    for (int i = 0; i < 3; i++) offscreen_queue(p_down), offscreen_queue(up);
    loop_start();  // the first P down
    const int32_t expected[] = {PION_MODE_PREVIEW, PION_MODE_PREVIEW, PION_MODE_COUNTING, PION_MODE_COUNTING,
                                PION_MODE_OFF};
    for (int32_t m : expected) {
        frame();
        EXPECT_EQ(mode, m);
        EXPECT_EQ(count_not_black(0, screen_width - 1, 0, screen_height - 1), 0);  // nothing drawn
    }
    EXPECT_EQ(sums.sum_w, 0.0);
}

TEST_F(PionOverlay, PreviewDrawsTracksTargetAndLosses) {
    add(0, 0.2, 0, 5 * C);        // along the axis out of the target face: transmitted
    add(0.5, 0.1, 0, C);          // inside the winding: lost where it starts
    add(0.005, 0, 0, -5 * C, 2);  // backwards out of the upstream face: neither
    mode = PION_MODE_PREVIEW;
    loop_start();
    frame();
    EXPECT_EQ(sums.sum_w, 4.0);
    EXPECT_EQ(sums.sum_t, 1.0);
    EXPECT_EQ(sums.sum_t2, 1.0);

    // Target outlines: the red one 0..0.2 m x +-0.01 m inside the dark red 0..0.3 m x +-0.015 m.
    EXPECT_TRUE(colour_in_box(px(0.1), px(0.1), py(0.01) - 1, py(0.01) + 1, 0xff0000));
    EXPECT_TRUE(colour_in_box(px(0.1), px(0.1), py(-0.01) - 1, py(-0.01) + 1, 0xff0000));
    EXPECT_TRUE(colour_in_box(px(0.25), px(0.25), py(0.015) - 1, py(0.015) + 1, 0x800000));
    // The lost pion's purple circle of radius 2 pixels where it started.
    EXPECT_TRUE(colour_in_box(px(0.1) - 3, px(0.1) + 3, py(0.5) - 3, py(0.5) + 3, 0x800080));
    // Green step points along the axis downstream, up to the right edge of the view.
    int green = 0;
    for (int x = px(0.5); x < screen_width; x++)
        green += colour_in_box(x, x, py(0) - 1, py(0) + 1, 0x00c000);
    EXPECT_GT(green, 100);  // a point every 0.025 m = 5.7 pixels over 700 pixels
    // Upstream the backward track, one pixel above the axis (y = 0.005 m).
    EXPECT_GT(count_not_black(0, px(-0.5), py(0.005) - 1, py(0.005) + 1), 20);
    // No figure in preview mode.
    EXPECT_EQ(count_not_black(0, 300, 0, 14), 0);

    // Preview is the same every frame: the sums start again.
    frame();
    EXPECT_EQ(sums.sum_w, 4.0);
    EXPECT_EQ(sums.sum_t, 1.0);
}

TEST_F(PionOverlay, CountingShowsTheTransmissionFigure) {
    // The example workspace's particle file; P twice reaches the counting mode.
    console_set_headless(true);
    set = load_particle_file((std::string(TEST_SOURCE_DIR) + "/examples/data/E=10.GeV.txt").c_str(), 0);
    ASSERT_GT(particle_set_live_count(set), 1000);
    const ScriptedInput p_down = {.keys = {'P'}}, up = {};
    offscreen_queue(p_down);
    offscreen_queue(up);
    offscreen_queue(p_down);
    offscreen_queue_repeat(up, 10);
    loop_start();
    frame();  // preview
    frame();
    EXPECT_EQ(mode, PION_MODE_PREVIEW);
    EXPECT_EQ(count_not_black(0, 300, 0, 14), 0);
    frame();  // counting: ten random pions
    EXPECT_EQ(mode, PION_MODE_COUNTING);
    double after_one = sums.sum_w;
    EXPECT_GT(after_one, 0.0);
    frame();
    frame();
    EXPECT_GT(sums.sum_w, after_one);  // the sums keep growing in counting mode
    EXPECT_GE(sums.sum_t, 0.0);
    EXPECT_LE(sums.sum_t, sums.sum_w);
    // The figure, white text at the top left corner.
    EXPECT_GT(count_not_black(0, 300, 0, 14), 20);
    console_set_headless(false);
}
