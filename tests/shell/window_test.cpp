// Window creation on the offscreen platform: the client-size rules, placement
// on the desktop, full screen, and the projections.
#include <cmath>

#include "shell_fixture.h"

namespace {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        windowed = true;
        flat_projection = true;
        offscreen_reset();
    }
    void TearDown() override {
        windowed = true;
        flat_projection = true;
        offscreen_reset();
    }
};

// Default size: 0.6 x the desktop with the product truncated in extended precision.
TEST_F(WindowTest, DefaultSizeIsSixTenthsOfTheDesktop) {
    struct Case { int dw, dh, w, h; } cases[] = {
        {1920, 1080, 1151, 647},  // 1920 x 0.6 lies just below 1152
        {1366, 768, 819, 460},
        {1280, 1024, 767, 614},
        {100, 10, 59, 5},
    };
    for (const Case& c : cases) {
        offscreen_set_desktop(c.dw, c.dh);
        ASSERT_EQ(create_gl_window(0, 0, "t"), 1);
        EXPECT_EQ(screen_width, c.w) << c.dw;
        EXPECT_EQ(screen_height, c.h) << c.dh;
        EXPECT_EQ(offscreen_read_back().size(), size_t(c.w) * c.h * 3);
    }
}

// Outer rectangle = client plus frame and caption, centred on the pointer,
// pushed inside the virtual screen with the left and top edges winning.
TEST_F(WindowTest, WindowIsCentredOnThePointerAndKeptOnScreen) {
    struct Case {
        int px, py;  // pointer on the desktop
        int frame_x, frame_y, caption;
        int width, height;  // requested (0: default)
        int x, y, w, h;  // outer rectangle expected
    } cases[] = {
        {960, 540, 0, 0, 0, 0, 0, 385, 217, 1151, 647},
        {960, 540, 4, 4, 20, 0, 0, 381, 203, 1159, 675},
        {1919, 1079, 4, 4, 20, 0, 0, 1920 - 1159, 1080 - 675, 1159, 675},  // bottom-right corner
        {0, 0, 4, 4, 20, 0, 0, 0, 0, 1159, 675},
        {500, 500, 0, 0, 0, 2500, 1500, 0, 0, 2500, 1500},  // larger than the screen: top left
        {1000, 10, 0, 0, 0, 301, 101, 850, 0, 301, 101},  // halves truncated: 301 / 2 = 150
    };
    for (const Case& c : cases) {
        offscreen_set_desktop(1920, 1080);
        offscreen_set_desktop_pointer(c.px, c.py);
        offscreen_set_frame(c.frame_x, c.frame_y, c.caption);
        ASSERT_EQ(create_gl_window(c.width, c.height, "placed"), 1);
        OffscreenWindow win = offscreen_window();
        EXPECT_EQ(win.x, c.x) << c.px << "," << c.py;
        EXPECT_EQ(win.y, c.y) << c.px << "," << c.py;
        EXPECT_EQ(win.width, c.w);
        EXPECT_EQ(win.height, c.h);
        EXPECT_FALSE(win.full_screen);
        EXPECT_EQ(win.title, "placed");
    }
}

TEST_F(WindowTest, VirtualScreenWithNegativeOrigin) {
    offscreen_set_virtual_screen(-1280, -100, 3200, 1180);
    offscreen_set_desktop_pointer(-1270, -90);
    ASSERT_EQ(create_gl_window(400, 300, "t"), 1);
    EXPECT_EQ(offscreen_window().x, -1280);
    EXPECT_EQ(offscreen_window().y, -100);
    // Width -1 spans the virtual screen.
    windowed = false;
    ASSERT_EQ(create_gl_window(-1, 0, "t"), 1);
    EXPECT_EQ(screen_width, 3200);
    EXPECT_EQ(screen_height, 1180);
    EXPECT_EQ(offscreen_window().x, -1280);
    EXPECT_EQ(offscreen_window().y, -100);
    EXPECT_TRUE(offscreen_window().full_screen);
    EXPECT_FALSE(offscreen_window().display_mode_changed);
}

// Full screen: the whole desktop for width 0 without a mode change; only an
// explicit size changes the display mode.
TEST_F(WindowTest, FullScreenSizesAndModeChange) {
    windowed = false;
    ASSERT_EQ(create_gl_window(0, 0, "t"), 1);
    EXPECT_EQ(screen_width, 1920);
    EXPECT_EQ(screen_height, 1080);
    EXPECT_EQ(offscreen_window().x, 0);
    EXPECT_EQ(offscreen_window().y, 0);
    EXPECT_FALSE(offscreen_window().display_mode_changed);
    ASSERT_EQ(create_gl_window(800, 600, "t"), 1);
    EXPECT_EQ(offscreen_window().width, 800);
    EXPECT_TRUE(offscreen_window().display_mode_changed);
}

TEST_F(WindowTest, ZeroOrNegativeSizeCreatesNothing) {
    struct Case { int w, h; } cases[] = {{100, 0}, {-5, 10}, {10, -3}, {-2, -2}};
    for (const Case& c : cases) {
        EXPECT_EQ(create_gl_window(c.w, c.h, "t"), 0) << c.w << "x" << c.h;
        EXPECT_EQ(screen_width, 0);
    }
    offscreen_set_desktop(0, 0);
    EXPECT_EQ(create_gl_window(0, 0, "t"), 0);
    EXPECT_EQ(screen_width, 0);
}

TEST_F(WindowTest, CreationClearsTheKeyboardAndStartsWithABlackPicture) {
    key_state[65] = key_state_prev[66] = 0x80;
    ASSERT_EQ(create_gl_window(64, 32, nullptr), 1);
    EXPECT_EQ(key_state[65], 0);
    EXPECT_EQ(key_state_prev[66], 0);
    EXPECT_EQ(offscreen_pixel(5, 5), 0u);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLint func = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    EXPECT_EQ(func, GL_LEQUAL);
}

// A window is open from its creation to its release, whatever its size: a
// minimised window (0 x 1 pixels) is still open, and a released one is not,
// though screen_width keeps its last value.
TEST_F(WindowTest, OpenFromCreationToReleaseWhateverTheSize) {
    ASSERT_EQ(create_gl_window(64, 32, "t"), 1);
    EXPECT_TRUE(window_is_open());
    while (glGetError() != GL_NO_ERROR) {
    }
    offscreen_set_minimised(true);
    EXPECT_EQ(screen_width, 0);
    EXPECT_TRUE(window_is_open());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));  // the 0 x 1 viewport is valid GL
    offscreen_set_minimised(false);
    EXPECT_EQ(screen_width, 64);
    EXPECT_TRUE(window_is_open());
    release_graphics();
    EXPECT_FALSE(window_is_open());
    EXPECT_EQ(screen_width, 64);
    release_graphics();  // a second release is harmless
    EXPECT_FALSE(window_is_open());
    // A size that creates nothing opens nothing.
    EXPECT_EQ(create_gl_window(10, 0, "t"), 0);
    EXPECT_FALSE(window_is_open());
    ASSERT_EQ(create_gl_window(16, 16, "t"), 1);
    EXPECT_TRUE(window_is_open());
}

TEST_F(WindowTest, TooLargeForTheOffscreenBufferIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(create_gl_window(20000, 10, "t"), ::testing::ExitedWithCode(1), "Window Creation Error.");
}

// Perspective matrices worked by hand: tan(45 deg) = 1, ty = tx H / W, widened
// to 0.75 tx on screens wider than 4:3.
TEST_F(WindowTest, PerspectiveProjection) {
    ASSERT_EQ(create_gl_window(64, 48, "t"), 1);
    flat_projection = false;
    struct Case { int w, h; double m0, m5; } cases[] = {
        {800, 600, 1.0, 1.0 / 0.75},  // exactly 4:3
        {1600, 600, 0.5, 1.0 / 0.75},  // wider: tx = 0.75 x 1600 / 600 = 2
        {600, 800, 1.0, 0.75},  // taller: ty = 800 / 600
    };
    for (const Case& c : cases) {
        set_viewport(c.w, c.h);
        GLdouble m[16];
        glGetDoublev(GL_PROJECTION_MATRIX, m);
        EXPECT_NEAR(m[0], c.m0, 1e-6) << c.w << "x" << c.h;
        EXPECT_NEAR(m[5], c.m5, 1e-6) << c.w << "x" << c.h;
        EXPECT_NEAR(m[10], 1000.1 / (0.1 - 1000), 1e-6);
        EXPECT_EQ(m[11], -1.0);
        EXPECT_NEAR(m[14], 200.0 / (0.1 - 1000), 1e-6);
        EXPECT_EQ(m[1] + m[2] + m[3] + m[4] + m[6] + m[7] + m[8] + m[9] + m[12] + m[13] + m[15], 0.0);
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);
    }
}

}  // namespace
