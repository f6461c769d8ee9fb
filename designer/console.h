// The on-screen message console: 20 lines drawn across the middle of the window, for
// library code that reports progress and problems (the particle file loader, the
// species lookup). Every line is also written to standard error.
//
// A line that starts with "[FATAL]" stays on screen about 3.5 s and then ends the process
// with exit status 1. A line that starts with "[WARNING]" asks "Continue (Y/N/These/All)? "
// and waits for a typed answer: y goes on, t goes on and never asks again for the same
// text (ASCII case ignored), a goes on and never asks again for any warning, anything
// else (also Esc or Q held, or the quit message) ends the process with exit status 2.
//
// Headless mode (console_set_headless(true), or no window open): nothing is drawn,
// lines only go to standard error, a fatal message exits with status 1 at once, and a
// warning does not ask: the caller simply goes on.
#pragma once
#include "util/messages.h"

constexpr int CONSOLE_LINES = 20;
constexpr const char* CONSOLE_PROMPT = "Continue (Y/N/These/All)? ";

// Scrolls up one line, puts a copy of text in the bottom line, draws, then acts on the
// tags above. Null is ignored.
void console_print(const char* text);
// The designer's message sink: information as a new line (never taken for a marker),
// progress in place of the bottom line, a warning as "[WARNING] <text>" with its question.
void console_message(MessageLevel level, const char* text);
// Replaces the bottom line with a copy of text and draws; no scrolling, no tags.
// For progress counters that update in place. Null is ignored.
void console_replace_last(const char* text);
// Draws every line over the current back buffer and presents the frame (then polls
// input once so the window stays responsive). Does nothing when headless.
void console_draw();

// Selects headless mode (see above) for programs without a window, such as coiltool.
void console_set_headless(bool headless);
// True when selected, or when no window is open (window_is_open); a minimised
// window is open, so it still shows lines and asks.
bool console_headless();

// The text of line `slot` (0 top .. 19 bottom), or null when empty or out of range.
const char* console_line(int slot);
// Empties every line, the accepted-warnings list and the all-warnings flag (tests).
void console_reset();
