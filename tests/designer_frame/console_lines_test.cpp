// The message console over the text renderer on the offscreen platform: lines
// ending in cut-short sequences are kept and drawn inside their own bytes, and a
// minimised window is still a window (the console asks, it is not headless).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "designer/console.h"
#include "shell/input.h"
#include "shell/offscreen.h"
#include "shell/window.h"
#include "text/plain_text.h"
#include "../text/text_fixture.h"

namespace {

class ConsoleLines : public TextTest {
protected:
    void SetUp() override {
        TextTest::SetUp();
        offscreen_reset();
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

// The console keeps an exact-size heap copy of each line and draws it: a line
// that ends inside a glyph escape or a style code must not be read past its end
// (AddressSanitizer watches the copy).
TEST_F(ConsoleLines, LinesEndingInCutSequencesAreDrawnInsideTheirBytes) {
    const char* texts[] = {
        "particle file 'x\x05X",   "particle file 'x\x05\x02",  "particle file 'x\x05",
        "particle file 'x\x02",    "particle file 'x\x02\x01",  "particle file 'x\x05\x02\x80\x82\x80",
        "particle file 'x\x07" "ab",
    };
    for (const char* text : texts) {
        const int before = offscreen_frames_presented();
        console_print(text);
        EXPECT_EQ(line(CONSOLE_LINES - 1), text);
        EXPECT_EQ(offscreen_frames_presented(), before + 1);  // drawn and presented
        console_replace_last(text);
    }
}

// A minimised window is open: a warning still asks and waits for the answer
// (typed here while the window is minimised).
TEST_F(ConsoleLines, MinimisedWindowStillAsksAboutAWarning) {
    offscreen_set_minimised(true);
    ASSERT_EQ(screen_width, 0);
    EXPECT_FALSE(console_headless());
    offscreen_queue({.typed = "y"});
    console_print("[WARNING] species 'q' unknown");
    EXPECT_EQ(line(CONSOLE_LINES - 3), "[WARNING] species 'q' unknown");
    EXPECT_EQ(line(CONSOLE_LINES - 2), CONSOLE_PROMPT);
    EXPECT_EQ(line(CONSOLE_LINES - 1), "Y");
    offscreen_set_minimised(false);
    EXPECT_EQ(screen_width, TEXT_WINDOW_W);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));  // drawing while minimised is valid GL
}

// Without a window the console is headless; selecting headless mode works with one.
TEST_F(ConsoleLines, HeadlessExactlyWhenNoWindowOrSelected) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_FALSE(console_headless());
    console_set_headless(true);
    EXPECT_TRUE(console_headless());
    console_set_headless(false);
    // In a child: releasing the window (screen_width keeps its value) makes it headless.
    EXPECT_EXIT(
        {
            release_graphics();
            std::_Exit(console_headless() && screen_width == TEXT_WINDOW_W ? 3 : 4);
        },
        ::testing::ExitedWithCode(3), "");
}

// plain_text keeps a file name's bytes from styling the line it is put into.
TEST_F(ConsoleLines, FileNamesThroughPlainTextShowAsTheirBytes) {
    const char name[] = "E=10\x05\x02\x80\x81\x80\x80GeV\n.txt";
    const std::string shown = "Loading '" + plain_text(name) + "'";
    console_print(shown.c_str());
    EXPECT_EQ(line(CONSOLE_LINES - 1), "Loading 'E=10??\x80\x81\x80\x80GeV?.txt'");
}

}  // namespace
