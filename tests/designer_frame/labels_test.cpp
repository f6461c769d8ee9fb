// What the coil view shows about the coil under the mouse, the statistics panel's
// text, the repeat period marker's drag and the error magnification label.
#include <cstring>
#include <string>

#include "designer/coil_display.h"
#include "frame_harness.h"

namespace {

constexpr int W = 1151, XC = 575, YC = 323;
// The default coil above the axis: x 321..413, inner face y 288, outer face y 92.
constexpr int XL = 321, XR = 413, YI = 288, YO = 92;

bool greenish(uint32_t c) { return ((c >> 8) & 0xff) > 0x80 && (c >> 16) <= 0x48 && (c & 0xff) <= 0x48; }
bool cyanish(uint32_t c) { return ((c >> 8) & 0xff) > 0x80 && (c & 0xff) > 0x80 && (c >> 16) <= 0x48; }
bool reddish(uint32_t c) { return (c >> 16) > 0x60 && ((c >> 8) & 0xff) < 0x30 && (c & 0xff) < 0x30; }

// Pixels of the presented frame within rows y0..y1 and columns x0..x1 passing `test`.
template <class Test>
int count_in(int x0, int x1, int y0, int y1, Test test) {
    int n = 0;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) n += test(offscreen_presented_pixel(x, y));
    return n;
}

}  // namespace

TEST(CoilStatsText, FormatsEachLineWithItsUnitAndPowerPrefix) {
    // Expected values computed independently from V = pi L (R_out^2 - R_in^2),
    // P = 1.7e-8 V J^2, B = mu0 J (R_out - R_in) and the hoop stress formula.
    struct Row {
        double J;
        const char* text;
    } rows[] = {
        {5e7, "j = 50 A/mm^2\nV = 1.22836 m^3\nP[Cu] = 52.2054 MW\n\nB_infty = 53.4071T\nHoop stress = 767.727 MPa"},
        {1e6, "j = 1 A/mm^2\nV = 1.22836 m^3\nP[Cu] = 20.8822 kW\n\nB_infty = 1.06814T\nHoop stress = 0.307091 MPa"},
        {-2e5,
         "j = -0.2 A/mm^2\nV = 1.22836 m^3\nP[Cu] = 835.287 W\n\nB_infty = -0.213628T\nHoop stress = 0.0122836 MPa"},
        {0, "j = 0 A/mm^2\nV = 1.22836 m^3\nP[Cu] = 0 W\n\nB_infty = 0T\nHoop stress = 0 MPa"},
    };
    for (const Row& row : rows) {
        BlockCoil c = DEFAULT_COIL;
        c.J = row.J;
        char text[512];
        format_coil_stats(c, text, sizeof text);
        EXPECT_STREQ(text, row.text) << row.J;
    }
}

TEST_F(DesignerFrame, HoveredFacesAndBodyAreLabelledInPlace) {
    const int mid = (XL + XR) / 2, ym = (YI + YO) / 2;
    // Left end face: a green double arrow across the middle, the length just above it.
    frame(at(XL + 1, ym));
    ASSERT_EQ(hover_handle, PARAM_Z_LEFT);
    EXPECT_EQ(offscreen_presented_pixel(mid, ym), 0x00ff00u);
    EXPECT_GT(count_in(mid - 20, mid + 20, ym - 13, ym - 2, greenish), 10);
    EXPECT_EQ(count_in(XL + 8, XR - 8, ym + 2, ym + 20, greenish), 0);

    // Inner face: "r = 15 cm" just below it, on the axis side.
    frame(at(mid, YI - 1));
    ASSERT_EQ(hover_handle, PARAM_R_IN);
    EXPECT_GT(count_in(XL, XL + 60, YI + 2, YI + 13, greenish), 10);
    EXPECT_EQ(count_in(XL, XL + 60, YI - 20, YI - 2, greenish), 0);

    // Outer face: "r = 100 cm" just above it.
    frame(at(mid, YO + 1));
    ASSERT_EQ(hover_handle, PARAM_R_OUT);
    EXPECT_GT(count_in(XL, XL + 60, YO - 13, YO - 2, greenish), 10);
    EXPECT_EQ(count_in(XL, XL + 60, YO + 2, YO + 20, greenish), 0);

    // Body: the cyan statistics panel, its first line centred on the coil's middle and
    // the block running down from there.
    frame(at(mid, ym));
    ASSERT_EQ(hover_handle, PARAM_J);
    int top = (YI + YO - 13) / 2;
    EXPECT_GT(count_in(mid - 40, mid + 40, top, top + 12, cyanish), 10);
    EXPECT_GT(count_in(mid - 60, mid + 60, top + 14, top + 70, cyanish), 20);
    EXPECT_EQ(count_in(mid - 60, mid + 60, top - 20, top - 2, cyanish), 0);
    EXPECT_EQ(count_in(mid - 60, mid + 60, top, top + 70, greenish), 0);
}

TEST_F(DesignerFrame, PeriodMarkerDragSetsTheRepeatPeriod) {
    tap(10, 630, {'R'});
    ASSERT_EQ(repeats, 5);
    int xp = int(XC + (1.5 - z_centre) * px_per_m);
    frame(at(xp + 4, 630, {}, MOUSE_LEFT));  // within 5 pixels of the marker
    ASSERT_EQ(drag_target, -2);
    int x = int(XC + (2.0 - z_centre) * px_per_m);
    frames(at(x, 630, {}, MOUSE_LEFT), 2);
    EXPECT_DOUBLE_EQ(z_repeat, (x - XC) / px_per_m + z_centre);
    EXPECT_TRUE(presented_colour_near(x, 600, 1, 0x40ffff));  // the line follows the mouse
    EXPECT_EQ(repeats, 5);
    frame(at(x, 630));
    EXPECT_EQ(drag_target, -1);
    EXPECT_DOUBLE_EQ(z_repeat, (x - XC) / px_per_m + z_centre);
}

class DesignerWithFlatGoal : public DesignerFrame {
    void prepare_files() override {
        std::string goal = "z B\n";
        for (int i = 0; i <= 50; i++) goal += std::to_string(-1.5 + 0.1 * i) + " 25\n";
        write_file("goal.txt", goal);
    }
};

TEST_F(DesignerWithFlatGoal, MagnificationLabelStandsAtTheRightOnTheAxis) {
    auto label_pixels = [] { return count_in(W - 90, W - 1, YC + 1, YC + 11, reddish); };
    frame(at(10, 10));
    EXPECT_EQ(label_pixels(), 0);  // magnification 1: no label
    tap(10, 10, {'7'});
    ASSERT_EQ(error_mag, 2);
    EXPECT_GT(label_pixels(), 10);
    tap(10, 10, {'6'});
    EXPECT_EQ(label_pixels(), 0);
}
