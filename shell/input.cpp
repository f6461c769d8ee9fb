// Input state and the frame loop's poll: the keyboard snapshots with the keys
// that went down between polls, the pointer and button word with its latch,
// typed characters, the end of a frame, and the platform's key, pointer, wheel
// and character handlers that write this state.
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

// Keys that went down since the last poll (bit 7), with the modifiers held at
// that moment; merged into the poll's snapshot.
static uint8_t went_down[256];
// Keys down as the key messages tell (bit 7), checked against each snapshot.
static uint8_t down_by_message[256];

static const int MODIFIERS[] = {VK_SHIFT, VK_CONTROL, VK_MENU, VK_LSHIFT, VK_RSHIFT,
                                VK_LCONTROL, VK_RCONTROL, VK_LMENU, VK_RMENU};

// Sets bit 7 of vk in keys and, for a left or right modifier, of the generic one.
static void mark_down(uint8_t* keys, int vk) {
    keys[vk] = 0x80;
    if (vk == VK_LSHIFT || vk == VK_RSHIFT) keys[VK_SHIFT] = 0x80;
    if (vk == VK_LCONTROL || vk == VK_RCONTROL) keys[VK_CONTROL] = 0x80;
    if (vk == VK_LMENU || vk == VK_RMENU) keys[VK_MENU] = 0x80;
}

static void forget_key_messages() {
    std::memset(went_down, 0, sizeof went_down);
    std::memset(down_by_message, 0, sizeof down_by_message);
}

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
        forget_key_messages();
        return 0;
    }
    if (!minimise_request && !windowed) platform_raise_topmost();
    std::memcpy(key_state_prev, key_state, sizeof key_state);
    platform_read_keyboard(key_state);
    // A key pressed and released between two polls is down for this frame, with
    // the modifiers that were held when it went down (Ctrl of a quick Ctrl+S).
    // A key the snapshot finds up is up, whatever messages were missed.
    for (int vk = 0; vk < 256; ++vk) {
        key_state[vk] |= went_down[vk];
        down_by_message[vk] &= key_state[vk];
    }
    std::memset(went_down, 0, sizeof went_down);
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
    forget_key_messages();
    last_clear_colour = NO_CLEAR_COLOUR;
}

void shell_on_char(unsigned char c) {
    if (c == 0) return;
    size_t n = std::strlen(typed_chars);
    if (n >= size_t(TYPED_MAX)) return;
    typed_chars[n] = char(c);
    typed_chars[n + 1] = 0;
}

void shell_on_key(int vk, bool down) {
    if (vk < 0 || vk >= 256) return;
    if (!down) {
        down_by_message[vk] = 0;
        return;
    }
    mark_down(down_by_message, vk);
    mark_down(went_down, vk);
    for (int m : MODIFIERS)
        if (down_by_message[m]) mark_down(went_down, m);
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
