// The frame keeps working at view and coil values far outside the usual range, as
// long key presses or loaded files can produce them.
#include <cmath>
#include <limits>

#include "frame_harness.h"

namespace {

class DesignerExtremes : public DesignerFrame {
    void prepare_files() override {
        write_file("goal.txt", "z B\n-100 1\n100 1\n");
    }
};

// Pixels in the top text line, columns x0..x1, whose colour passes `test`.
template <class Test>
int top_line_pixels(int x0, int x1, Test test) {
    int n = 0;
    for (int y = 0; y < 14; y++)
        for (int x = x0; x <= x1; x++) n += test(offscreen_presented_pixel(x, y));
    return n;
}
bool yellowish(uint32_t c) { return (c >> 16) > 0x80 && ((c >> 8) & 0xff) > 0x80 && (c & 0xff) < 0x40; }
bool reddish(uint32_t c) { return (c >> 16) > 0x60 && ((c >> 8) & 0xff) < 0x30 && (c & 0xff) < 0x30; }

}  // namespace

// A readout whose curve point lies far above the screen stands at the top edge.
TEST_F(DesignerExtremes, ReadoutsFarAboveTheScreenStandAtTheTop) {
    const int mx = 367, my = 190;  // middle of the default coil, B about 20 T
    frame(at(mx, my));
    EXPECT_EQ(top_line_pixels(mx - 200, mx - 4, yellowish), 0);  // field readout lower down
    b_scale = 1e300;
    frame(at(mx, my));
    EXPECT_GT(top_line_pixels(mx - 200, mx - 4, yellowish), 10);

    b_scale = 0.4 * 647 / 20.0;
    frame(at(mx, my));
    EXPECT_EQ(top_line_pixels(mx + 4, mx + 150, reddish), 0);  // error readout lower down
    error_mag = MAX_ERROR_MAG;
    frame(at(mx, my));
    EXPECT_GT(top_line_pixels(mx + 4, mx + 150, reddish), 10);
}

// Zoom, pan and the graph keys have no bounds, so long presses reach scales at which
// screen positions saturate and mouse positions map to infinite or undefined axial
// positions. The frame keeps drawing, and no edit stores a non-finite dimension or an
// inner radius of 0 or less.
TEST_F(DesignerExtremes, EditsAtExtremeScalesKeepTheCoilSetSound) {
    struct Case {
        const char* what;
        double px_per_m, b_scale, z_centre, J;
        int32_t error_mag;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"huge field scale", 1151 / 5.0, 1e300, 1.0, 5e7, 1},
        {"huge error magnification", 1151 / 5.0, 12.94, 1.0, 5e7, MAX_ERROR_MAG},
        {"huge current", 1151 / 5.0, 12.94, 1.0, 1e15, MAX_ERROR_MAG},
        {"infinite current", 1151 / 5.0, 12.94, 1.0, inf, 1},
        {"zoomed far in", 1e300, 12.94, 0.1, 5e7, 1},
        {"zoomed far out", 1e-300, 12.94, 1.0, 5e7, 1},
        {"far along the axis", 1151 / 5.0, 12.94, 1e300, 5e7, 1},
        {"zoomed in to infinity", inf, 12.94, 1.0, 5e7, 1},
        {"zoomed out to nothing", 0.0, 12.94, 1.0, 5e7, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        designer_startup();
        coils()[0].J = c.J;
        // Grab the default coil's body at the start-up view, then change the view
        // while it is held, as zooming with the keys during a drag does.
        frame(at(367, 190));
        frame(at(367, 190, {}, MOUSE_LEFT));
        ASSERT_EQ(drag_target, 0);
        px_per_m = c.px_per_m;
        b_scale = c.b_scale;
        z_centre = c.z_centre;
        error_mag = c.error_mag;
        frame(at(575, 323, {}, MOUSE_LEFT));  // the screen centre, on the axis
        frame(at(0, 0, {}, MOUSE_LEFT));
        frame(at(367, 190, {'F', 'R'}, MOUSE_LEFT));
        frame(at(1150, 646));
        // The repeat period marker stands at the centre when the zoom is 0.
        frame(at(575, 630, {}, MOUSE_LEFT));
        frame(at(0, 630, {}, MOUSE_LEFT));
        frame(at(1150, 646));
        EXPECT_TRUE(std::isfinite(z_repeat)) << z_repeat;
        frame(at(1150, 646, {}, MOUSE_RIGHT));
        frame(at(575, 323, {}, MOUSE_RIGHT));
        frame(at(367, 190, {'O'}));
        frame(at(367, 190, {'D'}));
        ASSERT_GE(coil_set.count, 1u);
        for (const BlockCoil& k : coils()) {
            EXPECT_TRUE(std::isfinite(k.Z_left) && std::isfinite(k.Z_right)) << k.Z_left << " " << k.Z_right;
            EXPECT_TRUE(std::isfinite(k.R_out)) << k.R_out;
            EXPECT_GT(k.R_in, 0.0);
        }
    }
}
