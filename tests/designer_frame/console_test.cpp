// The message console on the offscreen platform: its band, its lines and the answers
// to a warning. Tests that end the process run as child processes (death tests).
#include <gtest/gtest.h>

#include <string>

#include "designer/console.h"
#include "shell/draw2d.h"
#include "shell/input.h"
#include "shell/offscreen.h"
#include "shell/window.h"
#include "text/builtin_fonts.h"
#include "text/font.h"

namespace {

class Console : public testing::Test {
protected:
    void SetUp() override {
        offscreen_reset();
        if (screen_width != 1151) create_gl_window(0, 0, "console test");  // 1151 x 647
        if (!current_font) load_builtin_fonts();
        set_font("normal");
        console_set_headless(false);
        console_reset();
    }
    void TearDown() override {
        console_reset();
        offscreen_reset();
    }
};

std::string line(int slot) {
    const char* text = console_line(slot);
    return text ? text : "(empty)";
}

bool bright(uint32_t pixel) { return (pixel & 0xff) > 0x80 && ((pixel >> 8) & 0xff) > 0x80 && (pixel >> 16) > 0x80; }

// True when some pixel of rows y0..y1 (inclusive) is bright.
bool row_band_has_text(int y0, int y1) {
    for (int y = y0; y <= y1; y++)
        for (int x = 0; x < screen_width; x++)
            if (bright(offscreen_presented_pixel(x, y))) return true;
    return false;
}

}  // namespace

TEST_F(Console, BandAndRulesWhereTheyBelong) {
    ASSERT_EQ(screen_width, 1151);
    ASSERT_EQ(screen_height, 647);
    ASSERT_EQ(line_height, 13);
    // The console draws over what the back buffer holds: grey here, so the band shows.
    fill_rect(0, 0, screen_width, screen_height, 0x404040);
    int before = offscreen_frames_presented();
    console_print("Loading particles");
    EXPECT_EQ(offscreen_frames_presented(), before + 1);  // printing presents at once

    // Band y = 183 .. 462 black, rules at 181 and 464 dark blue, grey between.
    const int x = 5;  // left of any centred text
    EXPECT_EQ(offscreen_presented_pixel(x, 180), 0x404040u);
    EXPECT_EQ(offscreen_presented_pixel(x, 181), 0x000080u);
    EXPECT_EQ(offscreen_presented_pixel(x, 182), 0x404040u);
    EXPECT_EQ(offscreen_presented_pixel(x, 183), 0x000000u);
    EXPECT_EQ(offscreen_presented_pixel(x, 462), 0x000000u);
    EXPECT_EQ(offscreen_presented_pixel(x, 463), 0x404040u);
    EXPECT_EQ(offscreen_presented_pixel(x, 464), 0x000080u);
    EXPECT_EQ(offscreen_presented_pixel(x, 465), 0x404040u);

    // The newest line is the bottom one, 14 pixels per line: rows 449 .. 462; centred.
    EXPECT_TRUE(row_band_has_text(449, 462));
    EXPECT_FALSE(row_band_has_text(183, 448));
    int left = screen_width, right = 0;
    for (int y = 449; y <= 462; y++)
        for (int px = 0; px < screen_width; px++)
            if (bright(offscreen_presented_pixel(px, y))) left = std::min(left, px), right = std::max(right, px);
    EXPECT_NEAR((left + right) / 2.0, screen_width / 2.0, 4);

    console_print("second");
    EXPECT_TRUE(row_band_has_text(435, 448));  // the first line moved up one slot
}

TEST_F(Console, TwentyLinesScroll) {
    console_replace_last("progress 1");  // an empty console: fills the bottom slot only
    EXPECT_EQ(line(CONSOLE_LINES - 1), "progress 1");
    EXPECT_EQ(line(CONSOLE_LINES - 2), "(empty)");
    for (int i = 1; i <= 21; i++) console_print(("line " + std::to_string(i)).c_str());
    EXPECT_EQ(line(0), "line 2");
    EXPECT_EQ(line(CONSOLE_LINES - 1), "line 21");
    console_replace_last("line 21b");
    EXPECT_EQ(line(0), "line 2");
    EXPECT_EQ(line(CONSOLE_LINES - 1), "line 21b");
    console_print(nullptr);
    console_replace_last(nullptr);
    EXPECT_EQ(line(CONSOLE_LINES - 1), "line 21b");
    // A console line printed again (its own storage scrolls away while it is copied).
    console_print(console_line(0));
    EXPECT_EQ(line(CONSOLE_LINES - 1), "line 2");
    EXPECT_EQ(line(0), "line 3");
    // The bottom line replaced by a part of itself: read before its storage is freed.
    console_replace_last(console_line(CONSOLE_LINES - 1) + 5);
    EXPECT_EQ(line(CONSOLE_LINES - 1), "2");
    console_replace_last(console_line(CONSOLE_LINES - 1));
    EXPECT_EQ(line(CONSOLE_LINES - 1), "2");
}

TEST_F(Console, TheseStopsAskingForTheSameText) {
    offscreen_queue({.typed = "t"});
    console_print("[WARNING] Unrecognised MARS PID 99");
    EXPECT_EQ(line(CONSOLE_LINES - 3), "[WARNING] Unrecognised MARS PID 99");
    EXPECT_EQ(line(CONSOLE_LINES - 2), CONSOLE_PROMPT);
    EXPECT_EQ(line(CONSOLE_LINES - 1), "These");

    // Same text in other letter case: printed, not asked. A 'y' waits in case it asks.
    // (The tag itself stays upper case: it is what makes the text a warning.)
    offscreen_queue({.typed = "y"});
    console_print("[WARNING] UNRECOGNISED mars pid 99");
    // Stop here if it asked: the next warning would then wait for an answer forever.
    ASSERT_EQ(line(CONSOLE_LINES - 2), "These");
    ASSERT_EQ(line(CONSOLE_LINES - 1), "[WARNING] UNRECOGNISED mars pid 99");

    // A different warning still asks; the waiting 'y' answers it.
    console_print("[WARNING] Unrecognised MARS PID 98");
    EXPECT_EQ(line(CONSOLE_LINES - 2), CONSOLE_PROMPT);
    EXPECT_EQ(line(CONSOLE_LINES - 1), "Y");
}

TEST_F(Console, AllStopsEveryQuestion) {
    offscreen_queue({.typed = "A"});
    console_print("[WARNING] first");
    EXPECT_EQ(line(CONSOLE_LINES - 1), "All");
    offscreen_queue({.typed = "n"});  // would end the process if anything asked
    console_print("[WARNING] second");
    console_print("[WARNING] third");
    EXPECT_EQ(line(CONSOLE_LINES - 2), "[WARNING] second");
    EXPECT_EQ(line(CONSOLE_LINES - 1), "[WARNING] third");
}

TEST_F(Console, HeadlessWarningDoesNotAsk) {
    console_set_headless(true);
    EXPECT_TRUE(console_headless());
    int before = offscreen_frames_presented();
    testing::internal::CaptureStderr();
    console_print("[WARNING] nobody to ask");
    console_replace_last("replaced");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[WARNING] nobody to ask\nreplaced\n");
    EXPECT_EQ(line(CONSOLE_LINES - 1), "replaced");
    EXPECT_EQ(offscreen_frames_presented(), before);  // nothing drawn
}

// The child re-runs the test binary from the start ("threadsafe" style): a forked copy
// of a process whose GL renderer runs threads could deadlock.
class ConsoleDeathTest : public Console {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        Console::SetUp();
    }
};

TEST_F(ConsoleDeathTest, EscapeDeclinesAndEndsWithStatusTwo) {
    EXPECT_EXIT(
        {
            offscreen_queue({.keys = {VK_ESCAPE}});
            console_print("[WARNING] Unrecognised MARS PID 99");
        },
        testing::ExitedWithCode(2), "Continue \\(Y/N/These/All\\)\\? \nN\n");
}

TEST_F(ConsoleDeathTest, OtherAnswersDecline) {
    EXPECT_EXIT(
        {
            offscreen_queue({.typed = "x"});
            console_print("[WARNING] something");
        },
        testing::ExitedWithCode(2), "\nN\n");
}

TEST_F(ConsoleDeathTest, FatalWinsAndEndsWithStatusOne) {
    // About 3.5 s on screen; no answer is asked for although the text also warns.
    EXPECT_EXIT(console_print("[FATAL] [WARNING] out of memory"), testing::ExitedWithCode(1),
                "\\[FATAL\\] \\[WARNING\\] out of memory\n$");
}

TEST_F(ConsoleDeathTest, HeadlessFatalEndsAtOnce) {
    console_set_headless(true);
    EXPECT_EXIT(console_print("[FATAL] no window"), testing::ExitedWithCode(1), "no window");
}

TEST_F(Console, OnlyTheProgramsOwnMarkersAct) {
    // A marker inside a file name, or a message of the loaders that starts with one, is
    // text: nothing asks and nothing ends the process.
    offscreen_queue({.typed = "n"});  // would end the process if anything asked
    console_print("Loading '[FATAL].txt' particle data...");
    console_print("CSV read of '[WARNING].txt' failed, generating error box");
    console_message(MESSAGE_INFO, "[FATAL].txt");
    EXPECT_EQ(line(CONSOLE_LINES - 1), " [FATAL].txt");
    console_message(MESSAGE_PROGRESS, "[WARNING] in place");
    EXPECT_EQ(line(CONSOLE_LINES - 1), "[WARNING] in place");
    EXPECT_EQ(line(CONSOLE_LINES - 2), "CSV read of '[WARNING].txt' failed, generating error box");
}

TEST_F(Console, AWarningMessageAsksItsQuestion) {
    offscreen_queue({.typed = "y"});
    console_message(MESSAGE_WARNING, "Unrecognised MARS PID 99");
    EXPECT_EQ(line(CONSOLE_LINES - 3), "[WARNING] Unrecognised MARS PID 99");
    EXPECT_EQ(line(CONSOLE_LINES - 1), "Y");
}
