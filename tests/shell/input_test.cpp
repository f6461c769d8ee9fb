// Frame loop input on the offscreen platform: key timing, the button latch,
// the wheel, typed characters, minimising with Alt+Tab, the clear-colour
// memory of end_frame, and the loop's start check and window close.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "shell/draw2d.h"
#include "shell/platform.h"
#include "shell_fixture.h"

namespace {

using InputTest = ShellTest;

TEST_F(InputTest, KeyHeldAcrossFramesIsPressedOnceAndHeldUntilReleased) {
    offscreen_queue({});
    offscreen_queue_repeat({.keys = {'A'}}, 3);
    offscreen_queue({});
    struct Expect { bool pressed, held; } frames[] = {
        {false, false}, {true, true}, {false, true}, {false, true}, {false, false}};
    for (const Expect& e : frames) {
        ASSERT_EQ(poll_events(), 0);
        EXPECT_EQ(key_pressed('A'), e.pressed);
        EXPECT_EQ(key_held('A'), e.held);
        EXPECT_FALSE(key_held('B'));
    }
    // An empty queue keeps the last state: nothing held, nothing pressed.
    poll_events();
    EXPECT_FALSE(key_held('A'));
}

// A key pressed and released between two polls (a tap shorter than a frame) is
// down and pressed in the next frame's snapshot, and up in the one after.
TEST_F(InputTest, TapBetweenTwoPollsIsPressedForOneFrame) {
    offscreen_queue({});
    offscreen_queue({.taps = {'S'}});
    offscreen_queue({});
    offscreen_queue({.taps = {VK_LCONTROL, 'S'}});  // Ctrl+S, both keys up again by the poll
    offscreen_queue({});
    offscreen_queue({.keys = {'S'}, .taps = {VK_F1}});  // a tap beside a key held at the poll
    offscreen_queue({.keys = {'S'}});
    struct Expect { bool s_pressed, s_held, control_held, f1_pressed; } frames[] = {
        {false, false, false, false}, {true, true, false, false}, {false, false, false, false},
        {true, true, true, false},    {false, false, false, false}, {true, true, false, true},
        {false, true, false, false},
    };
    int frame = 0;
    for (const Expect& e : frames) {
        ASSERT_EQ(poll_events(), 0);
        EXPECT_EQ(key_pressed('S'), e.s_pressed) << frame;
        EXPECT_EQ(key_held('S'), e.s_held) << frame;
        EXPECT_EQ(key_held(VK_CONTROL), e.control_held) << frame;
        EXPECT_EQ(key_held(VK_LCONTROL), e.control_held) << frame;
        EXPECT_EQ(key_pressed(VK_F1), e.f1_pressed) << frame;
        ++frame;
    }
}

// Ctrl held at one poll, S tapped while it is still down, Ctrl released before
// the next poll: that poll sees Ctrl+S, as a slow frame must.
TEST_F(InputTest, ModifiersHeldWhenAKeyWentDownShowWithIt) {
    offscreen_queue({.keys = {VK_LCONTROL}});
    offscreen_queue({.taps = {'S'}});  // the tap comes before Ctrl is released
    offscreen_queue({});
    offscreen_queue({.keys = {VK_RSHIFT}});
    offscreen_queue({.keys = {}});
    offscreen_queue({.taps = {'S'}});  // Shift released a poll earlier: S alone
    struct Expect { bool s_pressed, control, shift; } frames[] = {
        {false, true, false}, {true, true, false}, {false, false, false},
        {false, false, true}, {false, false, false}, {true, false, false},
    };
    int frame = 0;
    for (const Expect& e : frames) {
        poll_events();
        EXPECT_EQ(key_pressed('S'), e.s_pressed) << frame;
        EXPECT_EQ(key_held(VK_CONTROL), e.control) << frame;
        EXPECT_EQ(key_held(VK_LCONTROL), e.control) << frame;
        EXPECT_EQ(key_held(VK_SHIFT), e.shift) << frame;
        ++frame;
    }
}

// The key handler as a window system calls it: codes outside the snapshot are
// ignored, a sided modifier also holds the generic one, a modifier whose
// release was never reported does not stick once a snapshot finds it up, and
// a minimised window drops what was tapped meanwhile.
TEST_F(InputTest, KeyHandlerFeedsTheNextSnapshotOnly) {
    poll_events();
    for (int vk : {-1, 256, 383, 1 << 30}) shell_on_key(vk, true);
    shell_on_key(VK_RMENU, true);
    shell_on_key('7', true);
    shell_on_key('7', false);
    poll_events();
    EXPECT_TRUE(key_pressed('7'));
    EXPECT_TRUE(key_held(VK_RMENU));
    EXPECT_TRUE(key_held(VK_MENU));
    EXPECT_FALSE(key_held(383));
    // Alt's release was lost; the snapshot found it up, so a later tap comes alone.
    poll_events();
    EXPECT_FALSE(key_held('7'));
    EXPECT_FALSE(key_held(VK_MENU));
    shell_on_key('8', true);
    shell_on_key('8', false);
    poll_events();
    EXPECT_TRUE(key_pressed('8'));
    EXPECT_FALSE(key_held(VK_MENU));

    offscreen_set_minimised(true);
    shell_on_key('X', true);
    poll_events();
    offscreen_set_minimised(false);
    poll_events();
    EXPECT_FALSE(key_held('X'));
    // input_reset forgets a pending tap too.
    shell_on_key('Y', true);
    input_reset();
    poll_events();
    EXPECT_FALSE(key_held('Y'));
}

TEST_F(InputTest, EmptyQueueRepeatsTheLastState) {
    offscreen_queue({.keys = {VK_SPACE, VK_LSHIFT}, .x = 40, .y = 50});
    for (int i = 0; i < 3; ++i) poll_events();
    EXPECT_TRUE(key_held(VK_SPACE));
    EXPECT_TRUE(key_held(VK_SHIFT));  // a sided modifier also holds the generic one
    EXPECT_FALSE(key_pressed(VK_SPACE));
    EXPECT_EQ(mouse_x, 40);
    EXPECT_EQ(mouse_y, 50);
    EXPECT_EQ(offscreen_queued(), 0);
}

TEST_F(InputTest, KeyCodesOutsideTheArrayAreNeverDown) {
    for (int vk : {-1, 384, 1 << 30}) {
        EXPECT_FALSE(key_held(vk));
        EXPECT_FALSE(key_pressed(vk));
    }
    key_state[383] = 0x80;
    EXPECT_TRUE(key_held(383));
    key_state[383] = 0;
}

// A button down when the window opens is not reported until all buttons have
// been up in one pointer message.
TEST_F(InputTest, ButtonLatchHidesAButtonHeldAtStart) {
    ScriptedInput held{.x = 10, .y = 10, .buttons = MOUSE_LEFT};
    offscreen_queue(held);
    held.x = 20;
    offscreen_queue(held);
    offscreen_queue({.x = 20, .y = 10});
    offscreen_queue({.x = 20, .y = 10, .buttons = MOUSE_LEFT | MOUSE_RIGHT});
    offscreen_queue({.x = 20, .y = 10, .buttons = MOUSE_MIDDLE});
    const uint32_t expected[] = {0, 0, 0, MOUSE_LEFT | MOUSE_RIGHT, MOUSE_MIDDLE};
    for (uint32_t e : expected) {
        poll_events();
        EXPECT_EQ(mouse_buttons, e);
    }
    EXPECT_FALSE(mouse_latch);
    EXPECT_EQ(mouse_x, 20);
}

TEST_F(InputTest, WheelNotchIsVisibleToExactlyOneFrame) {
    offscreen_queue({.x = 5, .y = 5});
    offscreen_queue({.x = 5, .y = 5, .wheel = +1});
    offscreen_queue({.x = 5, .y = 5});
    offscreen_queue({.x = 5, .y = 5, .buttons = MOUSE_LEFT, .wheel = -1});
    const uint32_t expected[] = {0, MOUSE_WHEEL_FORWARD, 0, MOUSE_LEFT | MOUSE_WHEEL_BACK, MOUSE_LEFT};
    for (uint32_t e : expected) {
        poll_events();
        EXPECT_EQ(mouse_buttons, e);
    }
}

// The handlers as the window system calls them: a move after a wheel notch in
// the same poll replaces the whole word, so the notch is lost.
TEST_F(InputTest, PointerMessageAfterWheelReplacesTheWord) {
    poll_events();
    shell_on_pointer(1, 1, 0);
    shell_on_wheel(120);
    EXPECT_EQ(mouse_buttons, MOUSE_WHEEL_FORWARD);
    shell_on_pointer(2, 2, MOUSE_RIGHT | 0x0C);  // shift and control bits are not buttons
    EXPECT_EQ(mouse_buttons, MOUSE_RIGHT);
    shell_on_wheel(-120);
    EXPECT_EQ(mouse_buttons, MOUSE_RIGHT | MOUSE_WHEEL_BACK);
}

TEST_F(InputTest, TypedCharactersKeepTheFirst499OldestFirst) {
    std::string typed;
    for (int i = 0; i < 600; ++i) typed += char('a' + i % 26);
    offscreen_queue({.typed = typed});
    poll_events();
    EXPECT_EQ(std::string(typed_chars), typed.substr(0, 499));
    for (int i = 0; i < 499; ++i) ASSERT_EQ(next_typed_char(), typed[i]) << i;
    EXPECT_EQ(next_typed_char(), 0);
    EXPECT_EQ(next_typed_char(), 0);
    // Room again once consumed; a byte above 127 comes back as a negative char.
    offscreen_queue({.typed = "y\xe9"});
    poll_events();
    EXPECT_EQ(next_typed_char(), 'y');
    EXPECT_EQ(next_typed_char(), char(0xe9));
    EXPECT_EQ(next_typed_char(), 0);
}

// Alt+Tab minimises; while minimised the snapshots are frozen; restoring brings
// the size back through the size handler.
TEST_F(InputTest, AltTabMinimisesAndFreezesTheKeyboard) {
    offscreen_queue({.keys = {VK_MENU, VK_TAB}});
    poll_events();
    EXPECT_TRUE(offscreen_minimised());
    EXPECT_TRUE(minimise_request);
    EXPECT_EQ(screen_width, 0);
    EXPECT_EQ(screen_height, 1);

    offscreen_queue({.keys = {'X'}});
    poll_events();
    EXPECT_FALSE(minimise_request);  // cleared at the first poll that finds it minimised
    EXPECT_FALSE(key_pressed('X'));
    EXPECT_FALSE(key_held('X'));
    EXPECT_TRUE(key_held(VK_MENU));  // the state from before minimising

    offscreen_set_minimised(false);
    EXPECT_EQ(screen_width, 320);
    EXPECT_EQ(screen_height, 240);
    poll_events();  // the empty queue repeats 'X'
    EXPECT_TRUE(key_pressed('X'));
    EXPECT_FALSE(key_held(VK_MENU));
    EXPECT_FALSE(offscreen_minimised());
}

TEST_F(InputTest, ViewportOfAMinimisedWindowIsZeroByOne) {
    set_viewport(0, 0);
    EXPECT_EQ(screen_width, 0);
    EXPECT_EQ(screen_height, 1);
    set_viewport(200, -7);
    EXPECT_EQ(screen_height, 1);
    set_viewport(320, 240);
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], 320);
    EXPECT_EQ(vp[3], 240);
}

// The first end_frame sets the clear colour even for 0; a repeat of the same
// colour does not touch it again.
TEST_F(InputTest, EndFrameRemembersTheClearColour) {
    glClearColor(1, 0, 0, 0);
    end_frame(0);
    EXPECT_EQ(offscreen_pixel(10, 10), 0u);
    glClearColor(1, 0, 0, 0);  // behind the shell's back
    end_frame(0);
    EXPECT_EQ(offscreen_pixel(10, 10), 0xff0000u);
    end_frame(0x0000ff);
    EXPECT_EQ(offscreen_pixel(10, 10), 0x0000ffu);
    EXPECT_EQ(offscreen_presented_pixel(10, 10), 0xff0000u);  // what the frame before held
    EXPECT_EQ(offscreen_frames_presented(), 3);
    GLdouble m[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    EXPECT_EQ(m[12], 0.0);  // identity loaded
}

TEST_F(InputTest, EndFramePresentsWhatWasDrawn) {
    glBegin(GL_QUADS);
    glColor3ub(0x12, 0x34, 0x56);
    glVertex2d(0, 0);
    glVertex2d(8, 0);
    glVertex2d(8, 4);
    glVertex2d(0, 4);
    glEnd();
    std::vector<uint8_t> drawn = offscreen_read_back();
    ASSERT_EQ(drawn.size(), 320u * 240u * 3u);
    EXPECT_EQ(drawn[0], 0x12);
    EXPECT_EQ(drawn[1], 0x34);
    EXPECT_EQ(drawn[2], 0x56);
    glTranslated(5, 5, 0);
    end_frame(0x808080);
    EXPECT_EQ(offscreen_presented(), drawn);
    EXPECT_EQ(offscreen_pixel(0, 0), 0x808080u);
}

// Runs statements that end the process in a fresh copy of the test binary, in
// a scratch directory for the error log.
class InputDeathTest : public ShellTest {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ShellTest::SetUp();
        dir = std::string(TEST_OUTPUT_DIR) + "/input_death_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::string cmd = "mkdir -p '" + dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        if (GTEST_FLAG_GET(internal_run_death_test).empty()) std::remove("graphics_error.log");
    }
    void TearDown() override {
        ASSERT_EQ(chdir(TEST_OUTPUT_DIR), 0);
        ShellTest::TearDown();
    }
    std::string dir;
};

TEST_F(InputDeathTest, LoopStartWithoutAWindowIsFatal) {
    EXPECT_EXIT({ set_viewport(0, 0); loop_start(); }, ::testing::ExitedWithCode(1),
                "GRAPHICS\\(\\) macro not called at LOOP start, or no resolution specified");
    std::ifstream log("graphics_error.log");
    std::string line;
    ASSERT_TRUE(std::getline(log, line));
    EXPECT_NE(line.find(" GRAPHICS() macro not called at LOOP start, or no resolution specified"),
              std::string::npos);
}

TEST_F(InputTest, LoopStartWithAWindowPollsOnce) {
    offscreen_queue({.keys = {'Q'}});
    loop_start();
    EXPECT_TRUE(key_held('Q'));
}

TEST_F(InputDeathTest, ClosingTheWindowEndsWithStatusZero) {
    EXPECT_EXIT({ offscreen_queue({.close = true}); poll_events(); std::exit(3); },
                ::testing::ExitedWithCode(0), "");
}

}  // namespace
