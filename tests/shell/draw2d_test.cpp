// 2-D primitives on the offscreen platform: the pixels each one lights under
// the pixel projection, the vertices it emits, the overlay's mapping and the
// GL state it restores.
#include "shell/draw2d.h"

#include <cmath>

#include "shell_fixture.h"

namespace {

const uint32_t RED = 0xff0000, GREEN = 0x00ff00, BLUE = 0x0000ff, BLACK = 0;

using Draw2dTest = ShellTest;

TEST_F(Draw2dTest, FillRectCoversExactlyItsPixels) {
    fill_rect(10, 20, 30, 40, RED);  // pixels x 10..39, y 20..59
    fill_rect(100, 100, -20, -10, GREEN);  // the other side: x 80..99, y 90..99
    fill_rect(0, 0, 1, 1, BLUE);  // origin at the top-left pixel
    fill_rect(319, 239, 1, 1, BLUE);  // (W, H) is the bottom-right corner
    struct Case { int x, y; uint32_t colour; } cases[] = {
        {10, 20, RED}, {39, 20, RED}, {10, 59, RED}, {39, 59, RED}, {25, 40, RED},
        {9, 20, BLACK}, {40, 20, BLACK}, {10, 19, BLACK}, {10, 60, BLACK},
        {80, 90, GREEN}, {99, 99, GREEN}, {79, 95, BLACK}, {100, 95, BLACK}, {90, 100, BLACK}, {90, 89, BLACK},
        {0, 0, BLUE}, {1, 0, BLACK}, {0, 1, BLACK}, {319, 239, BLUE}, {318, 239, BLACK},
    };
    for (const Case& c : cases)
        EXPECT_EQ(offscreen_pixel(c.x, c.y), c.colour) << "pixel " << c.x << "," << c.y;
}

TEST_F(Draw2dTest, LinesLightThePixelsAlongThem) {
    draw_line(10.5, 100.5, 200.5, 100.5, RED);  // horizontal through row 100
    draw_line(50.5, 10.5, 50.5, 60.5, GREEN);  // vertical through column 50
    draw_line(100.5, 150.5, 150.5, 200.5, BLUE);  // 45 degrees down-right
    EXPECT_EQ(offscreen_pixel(10, 100), RED);
    EXPECT_EQ(offscreen_pixel(120, 100), RED);
    EXPECT_EQ(offscreen_pixel(199, 100), RED);
    EXPECT_EQ(offscreen_pixel(120, 99), BLACK);
    EXPECT_EQ(offscreen_pixel(120, 101), BLACK);
    EXPECT_EQ(offscreen_pixel(201, 100), BLACK);
    EXPECT_EQ(offscreen_pixel(50, 11), GREEN);
    EXPECT_EQ(offscreen_pixel(50, 35), GREEN);
    EXPECT_EQ(offscreen_pixel(50, 58), GREEN);
    EXPECT_EQ(offscreen_pixel(50, 62), BLACK);
    EXPECT_EQ(offscreen_pixel(49, 30), BLACK);
    EXPECT_EQ(offscreen_pixel(51, 30), BLACK);
    for (int k = 1; k < 49; k += 7) {
        EXPECT_EQ(offscreen_pixel(100 + k, 150 + k), BLUE) << k;
        EXPECT_EQ(offscreen_pixel(100 + k, 152 + k), BLACK) << k;
    }
}

TEST_F(Draw2dTest, CircleOutlinePassesThroughItsVertices) {
    const double cx = 160.5, cy = 120.5, r = 50;
    draw_circle(cx, cy, r, GREEN);
    // n = trunc(5 sqrt(50)) = 35 segments; each vertex lies on the outline.
    const int n = 35;
    for (int k = 0; k < n; ++k) {
        const double a = 2 * M_PI * k / n;
        const int x = int(std::floor(cx + r * std::sin(a))), y = int(std::floor(cy + r * std::cos(a)));
        bool lit = false;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) lit = lit || offscreen_pixel(x + dx, y + dy) == GREEN;
        EXPECT_TRUE(lit) << "vertex " << k << " at " << x << "," << y;
    }
    // The first vertex (angle 0) points down the screen: (cx, cy + r).
    EXPECT_EQ(offscreen_pixel(160, 170), GREEN);
    EXPECT_EQ(offscreen_pixel(160, 120), BLACK);  // centre
    EXPECT_EQ(offscreen_pixel(160, 160), BLACK);  // inside
    EXPECT_EQ(offscreen_pixel(160, 173), BLACK);  // outside
}

// Segments: 7 for a radius of 2 pixels, 22 for 20; a line loop of n + 1
// vertices gives n + 1 segments, the last one closing on the repeated first vertex.
TEST_F(Draw2dTest, CircleSegmentCountGrowsWithSqrtOfRadius) {
    struct Case { double r; size_t segments; } cases[] = {
        {0, 1}, {2, 7}, {20, 22}, {100, 50}, {-3, 1}};  // a negative radius: one segment
    for (const Case& c : cases) {
        auto prims = capture([&] { draw_circle(160, 120, c.r, RED); });
        EXPECT_EQ(prims.size(), c.segments + 1) << "radius " << c.r;
    }
    // Radius 0: two vertices, both at the centre.
    auto zero = capture([] { draw_circle(30, 40, 0, RED); });
    ASSERT_EQ(zero.size(), 2u);
    for (const auto& p : zero)
        for (auto v : p.vertices) {
            EXPECT_FLOAT_EQ(v.first, 30);
            EXPECT_FLOAT_EQ(v.second, 40);
        }
}

TEST_F(Draw2dTest, FillRectVertexOrderIsFixed) {
    auto prims = capture([] { fill_rect(10, 20, -5, 8, RED); });
    // Whatever the rasteriser splits the quad into, its vertices are the four corners.
    std::vector<std::pair<float, float>> seen;
    for (const auto& p : prims) seen.insert(seen.end(), p.vertices.begin(), p.vertices.end());
    for (auto corner : {std::pair<float, float>{10, 20}, {5, 20}, {5, 28}, {10, 28}})
        EXPECT_NE(std::find(seen.begin(), seen.end(), corner), seen.end())
            << corner.first << "," << corner.second;
}

TEST_F(Draw2dTest, UnitsPerPixelFollowsTheMatrices) {
    // GL keeps its matrices in single precision: results agree to about 1e-7.
    EXPECT_NEAR(units_per_pixel(), 1.0, 1e-6);
    glScaled(2, 2, 1);
    EXPECT_NEAR(units_per_pixel(), 0.5, 1e-6);
    glLoadIdentity();
    glScaled(4, 1, 1);  // area scale 4: 1 / sqrt(4)
    EXPECT_NEAR(units_per_pixel(), 0.5, 1e-6);
    glLoadIdentity();
    glScaled(0.1, 0.1, 1);
    EXPECT_NEAR(units_per_pixel(), 10.0, 1e-5);
    glLoadIdentity();
    // A circle of radius 2 units at scale 10 is 20 pixels: 22 segments.
    glScaled(10, 10, 1);
    EXPECT_EQ(capture([] { draw_circle(5, 5, 2, RED); }).size(), 23u);
    glLoadIdentity();
}

TEST(Draw2dPointer, GeometryFor1151WideWindow) {
    open_test_window(1151, 647);
    mouse_x = 100;
    mouse_y = 200;
    auto prims = capture([] { draw_pointer(1.0f); });
    ASSERT_EQ(prims.size(), 3u);
    // Arms of W / 200 = 5 pixels, diagonal of W / 100 = 11, from the hot spot (x + 0.1, y + 0.1).
    const std::pair<float, float> ends[3] = {{105, 200.1f}, {100.1f, 205}, {111, 211}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(prims[i].vertices[0].first, 100.1, 1e-3);
        EXPECT_NEAR(prims[i].vertices[0].second, 200.1, 1e-3);
        EXPECT_NEAR(prims[i].vertices[1].first, ends[i].first, 1e-3) << i;
        EXPECT_NEAR(prims[i].vertices[1].second, ends[i].second, 1e-3) << i;
    }
    draw_pointer(1.0f);
    EXPECT_EQ(offscreen_pixel(100, 200), 0xffffffu);
    EXPECT_EQ(offscreen_pixel(104, 200), 0xffffffu);
    EXPECT_EQ(offscreen_pixel(100, 204), 0xffffffu);
    EXPECT_EQ(offscreen_pixel(105, 205), 0xffffffu);
    EXPECT_EQ(offscreen_pixel(106, 200), 0u);
    EXPECT_EQ(offscreen_pixel(103, 205), 0u);
}

TEST_F(Draw2dTest, LinesAndPointerLeaveLightingAsTheyFoundIt) {
    glEnable(GL_LIGHTING);
    draw_line(5.5, 5.5, 50.5, 5.5, RED);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_EQ(offscreen_pixel(20, 5), RED);  // drawn unlit, in its own colour
    draw_pointer(1.0f);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    glDisable(GL_LIGHTING);
    draw_line(5.5, 7.5, 50.5, 7.5, RED);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
}

TEST_F(Draw2dTest, OverlayGivesPixelsWhateverTheMatricesAndRestoresThem) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glTranslated(0.3, 0.2, 0);
    glRotated(30, 0, 0, 1);
    GLdouble projection_before[16], modelview_before[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection_before);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview_before);
    glDisable(GL_DEPTH_TEST);

    overlay_begin();
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_NEAR(units_per_pixel(), 1.0, 1e-6);
    fill_rect(0, 0, 2, 2, RED);
    overlay_begin();  // nests
    fill_rect(300, 200, 3, 3, GREEN);
    overlay_end();
    overlay_end();

    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));  // enabled even though it was off before
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    GLdouble projection_after[16], modelview_after[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection_after);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview_after);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(projection_after[i], projection_before[i]) << i;
        EXPECT_EQ(modelview_after[i], modelview_before[i]) << i;
    }
    EXPECT_EQ(offscreen_pixel(0, 0), RED);
    EXPECT_EQ(offscreen_pixel(1, 1), RED);
    EXPECT_EQ(offscreen_pixel(2, 2), BLACK);
    EXPECT_EQ(offscreen_pixel(300, 200), GREEN);
    EXPECT_EQ(offscreen_pixel(302, 202), GREEN);
}

// A smaller viewport keeps client pixel coordinates inside the overlay.
TEST_F(Draw2dTest, OverlayInsideAViewportKeepsClientCoordinates) {
    glViewport(100, 50, 200, 100);  // GL origin bottom left: client rows 90..189
    overlay_begin();
    fill_rect(150, 120, 1, 1, BLUE);
    fill_rect(0, 0, 1, 1, RED);  // outside the viewport: clipped
    overlay_end();
    EXPECT_EQ(offscreen_pixel(150, 120), BLUE);
    EXPECT_EQ(offscreen_pixel(0, 0), BLACK);
    set_viewport(screen_width, screen_height);
}

TEST_F(Draw2dTest, PointAndColourBitsAboveRgbIgnored) {
    draw_point(7.5, 9.5, 0xff123456u);
    EXPECT_EQ(offscreen_pixel(7, 9), 0x123456u);
    GLfloat current[4];
    glGetFloatv(GL_CURRENT_COLOR, current);  // the primitive leaves its colour current
    EXPECT_NEAR(current[0], 0x12 / 255.0, 1e-6);
    EXPECT_NEAR(current[2], 0x56 / 255.0, 1e-6);
}

}  // namespace
