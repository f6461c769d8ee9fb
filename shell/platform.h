// The only door to the window system. The shell calls these; exactly one
// platform file (platform_sdl.cpp or platform_offscreen.cpp) defines them. The
// platform reports events only through the shell_on_ handlers at the bottom,
// and only from inside platform_pump_events or platform_message_box.
#pragma once
#include <cstdint>

// Primary desktop size in pixels.
void platform_desktop_size(int* w, int* h);
// The rectangle spanning every monitor, desktop pixels.
void platform_virtual_screen(int* x, int* y, int* w, int* h);
// Decoration sizes of an ordinary window in pixels: side border, top/bottom
// border, caption. 0 where the window system does not tell before creation.
void platform_frame_metrics(int* frame_x, int* frame_y, int* caption);
// Pointer position in desktop pixels.
void platform_pointer_position(int* x, int* y);

// Opens the window with its outer rectangle at (x, y, outer_w, outer_h) and a
// client area of client_w x client_h, and makes a double-buffered RGBA context
// with depth current. full_screen: borderless, the client fills the rectangle.
// Returns null on success, else the failure message for fatal_error.
const char* platform_open_window(const char* title, int x, int y, int outer_w, int outer_h,
                                 int client_w, int client_h, bool full_screen);
// Releases context and window; safe when none exists.
void platform_close_window();
// Switches the display to w x h pixels (full screen); a refusal is ignored.
void platform_change_display_mode(int w, int h);
// Returns the display to the desktop mode; safe when it was never changed.
void platform_restore_display_mode();
void platform_show_cursor(bool shown);
// Sets the window's title bar text; nothing happens when no window exists.
void platform_set_window_title(const char* title);

// Delivers every pending event to the shell_on_ handlers without waiting.
// Returns 1 when the quit message was taken (remaining events stay queued).
int platform_pump_events();
// Writes the keyboard state: out[vk] bit 7 set for each key down. 256 bytes.
// Keys going down and up are also reported, as they happen, by shell_on_key.
void platform_read_keyboard(uint8_t out[256]);
// glFinish is done by the caller; presents the back buffer.
void platform_swap_buffers();
void platform_minimise();
bool platform_is_minimised();
// Keeps a full-screen window above the others.
void platform_raise_topmost();
// Modal error box; returns when dismissed, or at once when no display can show it.
void platform_message_box(const char* caption, const char* text);
// High-resolution counter and its frequency in counts per second (0: none).
uint64_t platform_counter();
uint64_t platform_counter_frequency();

// Handlers the shell defines, called by the platform for each event.
// The window was closed by the user: ends the process (status 0).
[[noreturn]] void shell_on_close();
// The client area is now w x h pixels (0 x 0 when minimised).
void shell_on_size(int w, int h);
// One typed character.
void shell_on_char(unsigned char c);
// A key went down (a real press, not the window system's auto-repeat) or up;
// vk is its virtual-key code (input.h), codes outside 0-255 are ignored. The
// next keyboard snapshot shows a key that went down as down, with the modifiers
// held at that moment, even when they are up again by then.
void shell_on_key(int vk, bool down);
// Pointer at client (x, y) with buttons MOUSE_LEFT | MOUSE_RIGHT | MOUSE_MIDDLE down.
void shell_on_pointer(int x, int y, uint32_t buttons);
// One wheel notch: delta > 0 forward, else back.
void shell_on_wheel(int delta);
