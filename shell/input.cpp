// Input state and the frame loop's poll: the keyboard snapshots, the pointer
// and button word with its latch, typed characters, the end of a frame, and
// the platform's pointer, wheel and character handlers that write this state.
#include "shell/input.h"

#include <GL/gl.h>

#include <cstring>

#include "shell/error_log.h"
#include "shell/platform.h"
#include "shell/window.h"

uint8_t key_state[384];
uint8_t key_state_prev[384];
int32_t mouse_x = 0;
int32_t mouse_y = 0;
uint32_t mouse_buttons = 0;
bool mouse_latch = true;
char typed_chars[500];
bool minimise_request = false;

// No 24-bit colour equals 2^24, so the first end_frame always sets the clear colour.
static const uint32_t NO_CLEAR_COLOUR = 1u << 24;
static uint32_t last_clear_colour = NO_CLEAR_COLOUR;

// Buttons reported by pointer messages: left, right, middle.
static const uint32_t RAW_BUTTON_MASK = 0x13;
static const int TYPED_MAX = 499;

bool key_held(int vk) {
    if (vk < 0 || vk >= 384) return false;
    return (key_state[vk] & 0x80) != 0;
}

bool key_pressed(int vk) {
    if (vk < 0 || vk >= 384) return false;
    return (key_state[vk] & ~key_state_prev[vk] & 0x80) != 0;
}

char next_typed_char() {
    char c = typed_chars[0];
    if (c != 0) std::memmove(typed_chars, typed_chars + 1, std::strlen(typed_chars));
    return c;
}

int poll_events() {
    mouse_buttons &= ~uint32_t(MOUSE_WHEEL_FORWARD | MOUSE_WHEEL_BACK);
    if (platform_pump_events()) return 1;
    // A minimised window keeps the last snapshots, so nothing new is pressed.
    if (platform_is_minimised()) {
        minimise_request = false;
        return 0;
    }
    if (!minimise_request && !windowed) platform_raise_topmost();
    std::memcpy(key_state_prev, key_state, sizeof key_state);
    platform_read_keyboard(key_state);
    if (key_held(VK_MENU) && key_held(VK_TAB)) minimise_request = true;
    if (minimise_request) platform_minimise();
    return 0;
}

void end_frame(uint32_t colour) {
    glFinish();
    platform_swap_buffers();
    if (colour != last_clear_colour) {
        glClearColor(float((colour >> 16) & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                     float(colour & 0xFF) / 255.0f, 0.0f);
        last_clear_colour = colour;
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
}

void loop_start() {
    if (screen_width == 0)
        fatal_error("GRAPHICS() macro not called at LOOP start, or no resolution specified");
    poll_events();
}

void input_reset() {
    std::memset(key_state, 0, sizeof key_state);
    std::memset(key_state_prev, 0, sizeof key_state_prev);
    mouse_x = mouse_y = 0;
    mouse_buttons = 0;
    mouse_latch = true;
    std::memset(typed_chars, 0, sizeof typed_chars);
    minimise_request = false;
    last_clear_colour = NO_CLEAR_COLOUR;
}

void shell_on_char(unsigned char c) {
    if (c == 0) return;
    size_t n = std::strlen(typed_chars);
    if (n >= size_t(TYPED_MAX)) return;
    typed_chars[n] = char(c);
    typed_chars[n + 1] = 0;
}

// Every pointer message replaces the whole button word, wheel bits included,
// once the latch is open; the latch opens at the first message with no button down.
void shell_on_pointer(int x, int y, uint32_t buttons) {
    mouse_x = x;
    mouse_y = y;
    uint32_t raw = buttons & RAW_BUTTON_MASK;
    if (raw == 0) mouse_latch = false;
    if (!mouse_latch) mouse_buttons = raw;
}

void shell_on_wheel(int delta) {
    mouse_buttons |= delta > 0 ? MOUSE_WHEEL_FORWARD : MOUSE_WHEEL_BACK;
}
