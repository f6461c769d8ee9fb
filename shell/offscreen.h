// Test API of the offscreen platform (link shell_offscreen): the window is an
// OSMesa buffer of the client size and input comes from a script. A test opens
// the window with create_gl_window as the program does (it may do so again to
// get a new size: the GL context, and so every texture, is kept; only the
// buffer changes), queues input, runs frames and reads pixels back.
// Libraries must not link GL themselves: the platform library brings the GL
// implementation (OSMesa here), and a libGL ahead of it would swallow the calls.
//
// Typical frame test:
//   offscreen_reset();                       // input, queue and desktop back to defaults
//   create_gl_window(0, 0, "t");             // 1151 x 647 on the default desktop
//   offscreen_queue({.keys = {VK_SPACE}, .x = 300, .y = 200});
//   offscreen_queue_repeat({.keys = {}, .x = 300, .y = 200}, 4);
//   loop_start();                            // takes the first entry
//   for (int i = 0; i < 5; ++i) { draw(); end_frame(0); poll_events(); }
//   uint32_t c = offscreen_presented_pixel(300, 200);
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// What the user does before one poll_events: the state of keys, pointer and
// buttons at the poll, plus the events (wheel, typed characters, close) that
// arrive during it.
struct ScriptedInput {
  std::vector<int> keys = {};  // virtual-key codes down at this poll (input.h VK_, 'A', '0')
  int x = 0;              // pointer position in client pixels
  int y = 0;
  uint32_t buttons = 0;   // MOUSE_LEFT | MOUSE_RIGHT | MOUSE_MIDDLE held
  int wheel = 0;          // +1 one notch forward, -1 one notch back, 0 none
  std::string typed = {};  // characters typed, in order (one character message each)
  bool close = false;     // the user closes the window: the process ends with status 0
  std::vector<int> taps = {};  // keys pressed and released again before this poll
};

// Appends one entry; each poll_events consumes one. When the queue is empty a
// poll repeats the last state (keys, pointer, buttons) with no new events.
// Within a poll the order is: typed characters; key messages: down for each key
// in keys that was not down at the poll before, down for each tap, up for each
// tap, up for each key down at the poll before and not in keys (so a tap
// happens while the keys of the poll before are still held); a pointer message
// (when the pointer or buttons changed, or on the first entry); the wheel; close.
void offscreen_queue(const ScriptedInput& input);
// Appends count copies of input (count <= 0 appends nothing).
void offscreen_queue_repeat(const ScriptedInput& input, int count);
// Entries not yet consumed.
int offscreen_queued();

// Empties the queue, clears the last scripted state (no keys, pointer 0,0, no
// buttons), un-minimises, restores the default desktop (1920 x 1080, virtual
// screen the same, pointer at its centre, no window frame) and calls input_reset.
// An open window stays open.
void offscreen_reset();

// Desktop size the platform reports (pixels); also sets the virtual screen to
// (0, 0, w, h). Applies to the next create_gl_window.
void offscreen_set_desktop(int w, int h);
// Virtual screen rectangle (may start at negative coordinates).
void offscreen_set_virtual_screen(int x, int y, int w, int h);
// Pointer position on the desktop when the window is created.
void offscreen_set_desktop_pointer(int x, int y);
// Window frame metrics (pixels): side border width, top/bottom border height,
// caption height. Default 0, 0, 0.
void offscreen_set_frame(int frame_x, int frame_y, int caption);

// Outer rectangle (desktop pixels) the last create_gl_window asked for, and
// whether it was full screen and whether it changed the display mode; the title
// is the one given at creation or by set_window_title since.
struct OffscreenWindow {
  int x = 0, y = 0, width = 0, height = 0;
  bool full_screen = false;
  bool display_mode_changed = false;
  std::string title;
};
OffscreenWindow offscreen_window();

// Minimises (the shell sees size 0 x 0) or restores (size back to the client
// size at minimising) the window, as the window system would.
void offscreen_set_minimised(bool minimised);
bool offscreen_minimised();

// The picture being drawn (back buffer), RGB bytes, rows top-down, width x
// height x 3 bytes for the client size at creation. Empty when no window exists.
std::vector<uint8_t> offscreen_read_back();
// The picture the last end_frame presented, same layout; empty before the first.
std::vector<uint8_t> offscreen_presented();
// One pixel as 0x00RRGGBB at client (x, y), origin top left; 0xFF000000 when
// (x, y) is outside the client area or nothing was presented yet.
uint32_t offscreen_pixel(int x, int y);
uint32_t offscreen_presented_pixel(int x, int y);
// Frames presented since the window was created.
int offscreen_frames_presented();
