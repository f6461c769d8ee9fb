// The one window with its OpenGL context: creation, client size, viewport and
// projection, initial GL state and shutdown.
#pragma once
#include <cstdint>

// Client area size in pixels; 0 x 0 until a window exists. A minimised window
// reports 0 x 1. Changed only by set_viewport (at creation and on size changes).
extern int32_t screen_width;
extern int32_t screen_height;

// true (default): an ordinary window on the desktop; false: a borderless
// full-screen window, with a display mode change when an explicit size is asked for.
extern bool windowed;
// true (default): the projection maps GL units to client pixels, origin top left,
// y down; false: a perspective projection (set_perspective(90, 0.1, 1000)).
extern bool flat_projection;

// Opens the window and makes its double-buffered GL context (24 colour bits,
// depth) current. width 0: 0.6 x the primary desktop (1920 x 1080 gives
// 1151 x 647) when windowed, the whole desktop otherwise; width -1: the whole
// virtual screen; otherwise width x height pixels. A windowed window is centred
// on the mouse pointer and pushed inside the virtual screen. Returns 1 when the
// window exists, 0 (creating nothing) when the size comes out zero either way.
// Every later failure is fatal_error with its message.
int create_gl_window(int width, int height, const char* title);

// Opens the window at the top of a function that returns int; returns 0 from
// that function when no window could be made.
#define GRAPHICS(width, height, title)                    \
  do {                                                    \
    if (!create_gl_window((width), (height), (title)))    \
      return 0;                                           \
  } while (0)

// Records the client size (pixels; a height below 1 becomes 1) and sets the
// viewport and the projection (pixel mapping or perspective, see
// flat_projection). Leaves the model-view matrix selected, its contents alone.
// A width below 1 (a minimised window) gets a flat projection 1 pixel wide, so
// no GL error is left pending.
void set_viewport(int width, int height);

// Loads a perspective matrix into the projection matrix: fov is the horizontal
// field of view in degrees, widened vertically so it is never narrower than a
// 4:3 screen's; near and far are distances in GL units. Selects model-view after.
void set_perspective(float fov, float near_distance, float far_distance);

// The GL state a fresh context starts with: black clear colour, depth 1,
// buffers cleared, depth test LEQUAL on, smooth shading, set_viewport(w, h),
// identity model-view.
void init_gl_state(int width, int height);

// Restores the display mode, releases the context and window and ends the
// process with exit status 0. Runs when the window is closed and at the end
// of fatal_error (which exits with 1 itself first). Never returns.
[[noreturn]] void shutdown_graphics();

// Replaces the title of the open window (null counts as ""); does nothing
// when no window exists.
void set_window_title(const char* title);

// true from a successful create_gl_window until release_graphics, minimised or
// not: the window exists. Its size says nothing about this (a minimised window
// is 0 x 1 pixels).
bool window_is_open();

// Restores the display mode and releases the context and the window, without
// ending the process; does nothing when no window exists. Part of
// shutdown_graphics and fatal_error.
void release_graphics();
