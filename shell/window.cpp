// The window and its GL context: size rules, placement, viewport, projection,
// initial GL state, shutdown, and the size and close handlers of the platform.
#include "shell/window.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "shell/error_log.h"
#include "shell/input.h"
#include "shell/platform.h"

int32_t screen_width = 0;
int32_t screen_height = 0;
bool windowed = true;
bool flat_projection = true;

static bool window_open = false;
static bool display_mode_changed = false;

int create_gl_window(int width, int height, const char* title) {
    // Client size and full-screen position.
    int w = 0, h = 0, x = 0, y = 0;
    if (width == 0) {
        platform_desktop_size(&w, &h);
        if (windowed) {
            // The product in extended precision with the double 0.6 (just below
            // three fifths), truncated: 1920 x 1080 gives 1151 x 647.
            w = int(static_cast<long double>(w) * static_cast<long double>(0.6));
            h = int(static_cast<long double>(h) * static_cast<long double>(0.6));
        }
    } else if (width == -1) {
        platform_virtual_screen(&x, &y, &w, &h);
    } else {
        w = width;
        h = height;
    }
    // A negative size is as unusable as a zero one.
    if (w <= 0 || h <= 0) w = h = 0;
    screen_width = w;
    screen_height = h;

    // An ordinary window: outer size from the frame metrics, centred on the
    // pointer and pushed inside the virtual screen, left and top edges winning.
    int outer_w = w, outer_h = h;
    if (windowed) {
        int frame_x = 0, frame_y = 0, caption = 0;
        platform_frame_metrics(&frame_x, &frame_y, &caption);
        outer_w = w + 2 * frame_x;
        outer_h = h + caption + 2 * frame_y;
        int px = 0, py = 0, vx = 0, vy = 0, vw = 0, vh = 0;
        platform_pointer_position(&px, &py);
        platform_virtual_screen(&vx, &vy, &vw, &vh);
        x = px - outer_w / 2;
        if (x > vx + vw - outer_w) x = vx + vw - outer_w;
        if (x < vx) x = vx;
        y = py - outer_h / 2;
        if (y > vy + vh - outer_h) y = vy + vh - outer_h;
        if (y < vy) y = vy;
    }
    if (screen_width == 0 || screen_height == 0) return 0;

    std::memset(key_state, 0, sizeof key_state);
    std::memset(key_state_prev, 0, sizeof key_state_prev);

    const char* failure = platform_open_window(title ? title : "", x, y, outer_w, outer_h, w, h,
                                               !windowed);
    if (failure) fatal_error(failure);
    window_open = true;

    init_gl_state(w, h);
    if (width > 0 && !windowed) {
        platform_change_display_mode(w, h);
        display_mode_changed = true;
    }
    if (!windowed) platform_show_cursor(false);
    return 1;
}

void init_gl_state(int width, int height) {
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_DEPTH_TEST);
    glShadeModel(GL_SMOOTH);
    set_viewport(width, height);
    glLoadIdentity();
}

void set_viewport(int width, int height) {
    if (height < 1) height = 1;
    screen_width = width;
    screen_height = height;
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (flat_projection) {
        // A minimised window (0 x 1) would give glOrtho an empty box, an error
        // left pending for later checks: the box is at least 1 pixel wide and
        // 1 unit deep each way, which changes nothing that can be seen.
        const int depth = height / 2 > 0 ? height / 2 : 1;
        glOrtho(0, width > 0 ? width : 1, height, 0, depth, -depth);
    } else {
        set_perspective(90.0f, 0.1f, 1000.0f);
    }
    glMatrixMode(GL_MODELVIEW);
}

void set_perspective(float fov, float near_distance, float far_distance) {
    const float w = float(screen_width), h = float(screen_height);
    float tx = std::tan(fov / 2.0f * float(M_PI) / 180.0f);
    float ty = tx * h / w;
    // The vertical field is never narrower than a 4:3 screen's.
    if (0.75f * tx > ty) {
        ty = 0.75f * tx;
        tx = ty * w / h;
    }
    float m[16] = {};
    m[0] = 1.0f / tx;
    m[5] = 1.0f / ty;
    m[10] = (far_distance + near_distance) / (near_distance - far_distance);
    m[11] = -1.0f;
    m[14] = 2.0f * near_distance * far_distance / (near_distance - far_distance);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(m);
    glMatrixMode(GL_MODELVIEW);
}

bool window_is_open() { return window_open; }

void set_window_title(const char* title) {
    if (window_open) platform_set_window_title(title ? title : "");
}

void release_graphics() {
    if (display_mode_changed) {
        platform_restore_display_mode();
        display_mode_changed = false;
    }
    if (window_open) {
        platform_close_window();
        window_open = false;
    }
}

void shutdown_graphics() {
    release_graphics();
    std::exit(0);
}

void shell_on_close() { shutdown_graphics(); }

void shell_on_size(int w, int h) { set_viewport(w, h); }
