// The message console: the line slots, drawing, and the handling of the "[FATAL]" and
// "[WARNING]" tags.
#include "designer/console.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shell/clock.h"
#include "shell/draw2d.h"
#include "shell/input.h"
#include "shell/window.h"
#include "text/draw_text.h"
#include "text/plain_text.h"
#include "text/font.h"
#include "util/dynarray.h"
#include "util/strings.h"

namespace {

// Slot 0 is the top line, slot CONSOLE_LINES - 1 the bottom (newest); null is empty.
char* lines[CONSOLE_LINES];
bool all_warnings = false;
// Warning texts answered with These (owned copies); created on the first warning.
DynArray accepted_warnings = {};
bool accepted_created = false;
bool headless_selected = false;

constexpr uint32_t WHITE = 0xffffff;
constexpr uint32_t BLACK = 0x000000;
constexpr uint32_t DARK_BLUE = 0x000080;

void echo(const char* text) {
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
}

bool equal_ignoring_case(const char* a, const char* b) {
    for (;; a++, b++) {
        if (lower_ascii(*a) != lower_ascii(*b)) return false;
        if (*a == 0) return true;
    }
}

bool warning_accepted(const char* text) {
    if (!accepted_created) {
        accepted_warnings = dynarray_create(sizeof(char*));
        accepted_created = true;
    }
    if (all_warnings) return true;
    for (char* accepted : dynarray_view<char*>(accepted_warnings))
        if (equal_ignoring_case(accepted, text)) return true;
    return false;
}

// Waits for a typed character; Esc or Q held, or the quit message, answer 'N'.
char wait_for_answer() {
    bool quit = false;
    for (;;) {
        char c = next_typed_char();
        if (c != 0) return c;
        quit = quit || poll_events() || key_held(VK_ESCAPE) || key_held('Q');
        if (quit) return 'N';
        sleep_ms(10);
    }
}

}  // namespace

void console_set_headless(bool headless) { headless_selected = headless; }

bool console_headless() { return headless_selected || !window_is_open(); }

const char* console_line(int slot) {
    if (slot < 0 || slot >= CONSOLE_LINES) return nullptr;
    return lines[slot];
}

void console_reset() {
    for (char*& line : lines) {
        std::free(line);
        line = nullptr;
    }
    if (accepted_created) {
        for (char* accepted : dynarray_view<char*>(accepted_warnings)) std::free(accepted);
        dynarray_release(accepted_warnings);
        accepted_warnings = {};
        accepted_created = false;
    }
    all_warnings = false;
}

void console_draw() {
    if (console_headless()) return;
    const int W = screen_width, H = screen_height;
    const int lh = int(line_height) + 1;
    const int block = CONSOLE_LINES * lh;
    const int top = (H - block) / 2;
    const int bottom = (H + block) / 2;
    overlay_begin();
    fill_rect(0, top, W, block, BLACK);
    for (int i = CONSOLE_LINES - 1; i >= 0; i--)
        if (lines[i]) draw_text((W - text_width(lines[i])) / 2, top + lh * i, 0, lines[i], WHITE);
    draw_line(0, top - 2, W, top - 2, DARK_BLUE);
    draw_line(0, bottom + 1, W, bottom + 1, DARK_BLUE);
    overlay_end();
    end_frame(0);
    poll_events();
}

void console_replace_last(const char* text) {
    if (!text) return;
    // Copied before the old line is freed: the text may lie inside it.
    char* copy = nullptr;
    string_duplicate(&copy, text);
    std::free(lines[CONSOLE_LINES - 1]);
    lines[CONSOLE_LINES - 1] = copy;
    echo(copy);
    console_draw();
}

void console_print(const char* text) {
    if (!text) return;
    // Copied before scrolling: the text may be one of the console's own lines.
    char* copy = nullptr;
    string_duplicate(&copy, text);
    std::free(lines[0]);
    std::memmove(&lines[0], &lines[1], sizeof(char*) * (CONSOLE_LINES - 1));
    lines[CONSOLE_LINES - 1] = copy;
    echo(copy);
    console_draw();

    // Only the program's own marker at the very start of a line acts; a marker inside a
    // file name or file data further on is just text.
    if (std::strncmp(copy, "[FATAL]", 7) == 0) {
        // About 3.5 s on screen, the window answering meanwhile; no wait without one.
        if (!console_headless())
            for (int i = 0; i < 7; i++) {
                sleep_ms(500);
                poll_events();
            }
        std::exit(1);
    }
    if (std::strncmp(copy, "[WARNING]", 9) != 0) return;
    if (warning_accepted(copy) || console_headless()) return;

    // A copy of its own: the line itself scrolls away with later prints.
    char* warning = nullptr;
    string_duplicate(&warning, copy);
    console_print(CONSOLE_PROMPT);
    switch (lower_ascii(wait_for_answer())) {
        case 'y':
            console_print("Y");
            std::free(warning);
            return;
        case 't':
            console_print("These");
            dynarray_append(&accepted_warnings, &warning);
            return;
        case 'a':
            console_print("All");
            all_warnings = true;
            std::free(warning);
            return;
        default:
            console_print("N");
            std::exit(2);
    }
}

void console_message(MessageLevel level, const char* raw) {
    if (!raw) return;
    // Messages carry file names and file data: shown as plain bytes, never as codes.
    const std::string safe = plain_text(raw);
    const char* text = safe.c_str();
    switch (level) {
        case MESSAGE_PROGRESS:
            console_replace_last(text);
            return;
        case MESSAGE_WARNING:
            console_print((std::string("[WARNING] ") + text).c_str());
            return;
        default:
            // A message that happens to start with a marker (a file name, say) is shown
            // behind a space, so it is never taken for one.
            if (text[0] == '[') {
                console_print((std::string(" ") + text).c_str());
                return;
            }
            console_print(text);
    }
}
