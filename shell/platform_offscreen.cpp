// The offscreen platform: an OSMesa buffer stands in for the window and a
// queue of scripted input stands in for the user. Used by tests and headless
// renders; see shell/offscreen.h for the test API.
//
// Sections: platform state; test API; the platform functions of shell/platform.h.
#include <GL/osmesa.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>

#include "shell/input.h"
#include "shell/offscreen.h"
#include "shell/platform.h"
#include "shell/window.h"

// ---- Platform state ----

// OSMesa's own limit on a viewport side.
static const int MAX_SIDE = 16384;

static int desktop_w = 1920, desktop_h = 1080;
static int virtual_x = 0, virtual_y = 0, virtual_w = 1920, virtual_h = 1080;
static int pointer_desktop_x = 960, pointer_desktop_y = 540;
static int frame_side = 0, frame_top = 0, frame_caption = 0;

static OSMesaContext context = nullptr;
static std::vector<uint8_t> colour_buffer;  // RGBA, bottom row first
static int buffer_w = 0, buffer_h = 0;
// The last presented picture as the buffer held it (RGBA, bottom row first), and its size;
// turned into RGB rows only when a test asks for the whole picture.
static std::vector<uint8_t> presented;
static int presented_w = 0, presented_h = 0;
static int frames_presented = 0;
static OffscreenWindow window_info;
static bool minimised = false;

static std::deque<ScriptedInput> script;
static ScriptedInput last_state;
static bool pointer_sent = false;

// ---- Test API ----

void offscreen_queue(const ScriptedInput& input) { script.push_back(input); }

void offscreen_queue_repeat(const ScriptedInput& input, int count) {
    for (int i = 0; i < count; ++i) script.push_back(input);
}

int offscreen_queued() { return int(script.size()); }

void offscreen_reset() {
    script.clear();
    last_state = ScriptedInput{};
    pointer_sent = false;
    if (minimised) offscreen_set_minimised(false);
    offscreen_set_desktop(1920, 1080);
    frame_side = frame_top = frame_caption = 0;
    input_reset();
}

void offscreen_set_desktop(int w, int h) {
    desktop_w = w;
    desktop_h = h;
    offscreen_set_virtual_screen(0, 0, w, h);
    offscreen_set_desktop_pointer(w / 2, h / 2);
}

void offscreen_set_virtual_screen(int x, int y, int w, int h) {
    virtual_x = x;
    virtual_y = y;
    virtual_w = w;
    virtual_h = h;
}

void offscreen_set_desktop_pointer(int x, int y) {
    pointer_desktop_x = x;
    pointer_desktop_y = y;
}

void offscreen_set_frame(int frame_x, int frame_y, int caption) {
    frame_side = frame_x;
    frame_top = frame_y;
    frame_caption = caption;
}

OffscreenWindow offscreen_window() { return window_info; }

void offscreen_set_minimised(bool on) {
    if (!context || on == minimised) return;
    minimised = on;
    if (on)
        shell_on_size(0, 0);
    else
        shell_on_size(buffer_w, buffer_h);
}

bool offscreen_minimised() { return minimised; }

// RGBA rows bottom-up to RGB rows top-down, for a w x h picture.
static std::vector<uint8_t> to_rgb_top_down(const uint8_t* rgba, int w, int h) {
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
    for (int row = 0; row < h; ++row) {
        const uint8_t* src = rgba + size_t(h - 1 - row) * size_t(w) * 4;
        uint8_t* dst = rgb.data() + size_t(row) * size_t(w) * 3;
        for (int x = 0; x < w; ++x) {
            dst[3 * x] = src[4 * x];
            dst[3 * x + 1] = src[4 * x + 1];
            dst[3 * x + 2] = src[4 * x + 2];
        }
    }
    return rgb;
}

std::vector<uint8_t> offscreen_read_back() {
    if (!context) return {};
    glFinish();
    return to_rgb_top_down(colour_buffer.data(), buffer_w, buffer_h);
}

std::vector<uint8_t> offscreen_presented() {
    if (presented.empty()) return {};
    return to_rgb_top_down(presented.data(), presented_w, presented_h);
}

static bool inside(int x, int y) { return x >= 0 && y >= 0 && x < buffer_w && y < buffer_h; }

uint32_t offscreen_pixel(int x, int y) {
    if (!context || !inside(x, y)) return 0xFF000000u;
    glFinish();
    const uint8_t* p = colour_buffer.data() + (size_t(buffer_h - 1 - y) * size_t(buffer_w) + size_t(x)) * 4;
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

uint32_t offscreen_presented_pixel(int x, int y) {
    if (presented.empty() || !inside(x, y) || x >= presented_w || y >= presented_h) return 0xFF000000u;
    const uint8_t* p = presented.data() + (size_t(presented_h - 1 - y) * size_t(presented_w) + size_t(x)) * 4;
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

int offscreen_frames_presented() { return frames_presented; }

// ---- Platform functions ----

void platform_desktop_size(int* w, int* h) {
    *w = desktop_w;
    *h = desktop_h;
}

void platform_virtual_screen(int* x, int* y, int* w, int* h) {
    *x = virtual_x;
    *y = virtual_y;
    *w = virtual_w;
    *h = virtual_h;
}

void platform_frame_metrics(int* frame_x, int* frame_y, int* caption) {
    *frame_x = frame_side;
    *frame_y = frame_top;
    *caption = frame_caption;
}

void platform_pointer_position(int* x, int* y) {
    *x = pointer_desktop_x;
    *y = pointer_desktop_y;
}

const char* platform_open_window(const char* title, int x, int y, int outer_w, int outer_h,
                                 int client_w, int client_h, bool full_screen) {
    if (client_w > MAX_SIDE || client_h > MAX_SIDE) return "Window Creation Error.";
    window_info = OffscreenWindow{x, y, outer_w, outer_h, full_screen, false, title};
    // One context for the whole run: opening again only binds a new buffer, so
    // textures made earlier (fonts) stay valid. 32 depth bits as the program
    // asks, else the most the implementation has.
    if (!context) context = OSMesaCreateContextExt(OSMESA_RGBA, 32, 0, 0, nullptr);
    if (!context) context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
    if (!context) return "Can't Create A GL Rendering Context.";
    buffer_w = client_w;
    buffer_h = client_h;
    colour_buffer.assign(size_t(client_w) * size_t(client_h) * 4, 0);
    if (!OSMesaMakeCurrent(context, colour_buffer.data(), GL_UNSIGNED_BYTE, client_w, client_h))
        return "Can't activate GLRC.";
    // With another GL library ahead of OSMesa in the link, GL calls would go
    // nowhere: refuse rather than draw nothing.
    if (!glGetString(GL_RENDERER)) {
        std::fprintf(stderr, "offscreen: GL calls do not reach OSMesa (is libGL linked ahead of it?)\n");
        return "Can't activate GLRC.";
    }
    presented.clear();
    frames_presented = 0;
    minimised = false;
    return nullptr;
}

void platform_close_window() {
    if (context) OSMesaDestroyContext(context);
    context = nullptr;
    colour_buffer.clear();
    buffer_w = buffer_h = 0;
}

void platform_change_display_mode(int, int) { window_info.display_mode_changed = true; }

void platform_restore_display_mode() {}

void platform_show_cursor(bool) {}

void platform_set_window_title(const char* title) {
    if (context) window_info.title = title;
}

int platform_pump_events() {
    if (script.empty()) return 0;
    ScriptedInput entry = script.front();
    script.pop_front();
    for (unsigned char c : entry.typed) shell_on_char(c);
    auto in = [](const std::vector<int>& keys, int vk) {
        return std::find(keys.begin(), keys.end(), vk) != keys.end();
    };
    for (int vk : entry.keys)
        if (!in(last_state.keys, vk)) shell_on_key(vk, true);
    for (int vk : entry.taps) shell_on_key(vk, true);
    for (int vk : entry.taps) shell_on_key(vk, false);
    for (int vk : last_state.keys)
        if (!in(entry.keys, vk)) shell_on_key(vk, false);
    if (!pointer_sent || entry.x != last_state.x || entry.y != last_state.y ||
        entry.buttons != last_state.buttons) {
        shell_on_pointer(entry.x, entry.y, entry.buttons);
        pointer_sent = true;
    }
    if (entry.wheel != 0) shell_on_wheel(entry.wheel);
    last_state = entry;
    last_state.typed.clear();
    last_state.taps.clear();
    last_state.wheel = 0;
    if (entry.close) shell_on_close();
    return 0;
}

void platform_read_keyboard(uint8_t out[256]) {
    std::memset(out, 0, 256);
    for (int vk : last_state.keys)
        if (vk >= 0 && vk < 256) out[vk] = 0x80;
    // As on the real keyboard, a left or right modifier also holds the generic one.
    if (out[VK_LSHIFT] | out[VK_RSHIFT]) out[VK_SHIFT] = 0x80;
    if (out[VK_LCONTROL] | out[VK_RCONTROL]) out[VK_CONTROL] = 0x80;
    if (out[VK_LMENU] | out[VK_RMENU]) out[VK_MENU] = 0x80;
}

void platform_swap_buffers() {
    if (!context) return;
    // The two buffers trade places, as a window's front and back buffers do: the picture
    // drawn (the caller has finished it) becomes the presented one and OSMesa draws on
    // into the other, so presenting copies nothing.
    presented.swap(colour_buffer);
    presented_w = buffer_w, presented_h = buffer_h;
    if (colour_buffer.size() != presented.size()) colour_buffer.assign(presented.size(), 0);
    if (!OSMesaMakeCurrent(context, colour_buffer.data(), GL_UNSIGNED_BYTE, buffer_w, buffer_h)) {
        // Not expected with a buffer of the same size; keep drawing into the presented one.
        presented.swap(colour_buffer);
        OSMesaMakeCurrent(context, colour_buffer.data(), GL_UNSIGNED_BYTE, buffer_w, buffer_h);
        presented = colour_buffer;
    }
    ++frames_presented;
}

void platform_minimise() { offscreen_set_minimised(true); }

bool platform_is_minimised() { return minimised; }

void platform_raise_topmost() {}

void platform_message_box(const char* caption, const char* text) {
    std::fprintf(stderr, "[message box] %s: %s\n", caption, text);
}

uint64_t platform_counter() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000000000u + uint64_t(t.tv_nsec);
}

uint64_t platform_counter_frequency() { return 1000000000u; }
