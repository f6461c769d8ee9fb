// Frame loop and input: keyboard snapshots, pointer and buttons, typed
// characters, the poll that fills them and the end of a frame.
#pragma once
#include <cstdint>

// Virtual-key codes of the keys the program uses. Letters and digits are their
// ASCII capitals ('A', '7').
enum : int {
  VK_BACK = 0x08,
  VK_TAB = 0x09,
  VK_RETURN = 0x0D,
  VK_SHIFT = 0x10,
  VK_CONTROL = 0x11,
  VK_MENU = 0x12,  // Alt
  VK_ESCAPE = 0x1B,
  VK_SPACE = 0x20,
  VK_PRIOR = 0x21,  // Page Up
  VK_NEXT = 0x22,   // Page Down
  VK_END = 0x23,
  VK_HOME = 0x24,
  VK_LEFT = 0x25,
  VK_UP = 0x26,
  VK_RIGHT = 0x27,
  VK_DOWN = 0x28,
  VK_INSERT = 0x2D,
  VK_DELETE = 0x2E,
  VK_NUMPAD0 = 0x60,  // keypad digits are VK_NUMPAD0 + digit
  VK_MULTIPLY = 0x6A,
  VK_ADD = 0x6B,  // keypad +
  VK_SUBTRACT = 0x6D,  // keypad -
  VK_DECIMAL = 0x6E,
  VK_DIVIDE = 0x6F,
  VK_F1 = 0x70,  // F1..F12 are VK_F1 + 0..11
  VK_LSHIFT = 0xA0,
  VK_RSHIFT = 0xA1,
  VK_LCONTROL = 0xA2,
  VK_RCONTROL = 0xA3,
  VK_LMENU = 0xA4,
  VK_RMENU = 0xA5,
};

// Bits of mouse_buttons.
enum : uint32_t {
  MOUSE_LEFT = 1,
  MOUSE_RIGHT = 2,
  MOUSE_WHEEL_FORWARD = 4,  // set for exactly the one frame after a notch forward
  MOUSE_WHEEL_BACK = 8,     // set for exactly the one frame after a notch back
  MOUSE_MIDDLE = 0x10,
};

// Keyboard snapshot of the last poll (bit 7 = down), indexed by virtual-key
// code; bytes 256-383 stay 0. key_state_prev is the snapshot before it. A key
// that went down since the poll before counts as down in the snapshot even when
// it was released before the poll, so a tap shorter than a frame is pressed for
// one frame and up at the next; so do the modifiers (Shift, Ctrl, Alt) that were
// held when it went down, so a quick Ctrl+S is seen whole.
extern uint8_t key_state[384];
extern uint8_t key_state_prev[384];

// Pointer position in client pixels (origin top left, y down); 0 initially.
extern int32_t mouse_x;
extern int32_t mouse_y;
// MOUSE_ bits. Buttons down when the window opens are not reported until all
// buttons have been up once (the latch).
extern uint32_t mouse_buttons;
// Set until the first pointer message with no button down.
extern bool mouse_latch;

// Typed characters, oldest first, NUL-terminated, at most 499; more are dropped.
extern char typed_chars[500];
// Set when Alt and Tab are both down at a poll; the window is then minimised.
extern bool minimise_request;

// true when the key was down at the last poll. Codes outside 0-383 give false.
bool key_held(int vk);
// true when the key was down at the last poll and up at the one before.
bool key_pressed(int vk);

// Removes and returns the oldest typed character; 0 when none is waiting.
char next_typed_char();

// Handles every pending window event (never waits), then takes the keyboard
// snapshot unless the window is minimised (taps made while minimised are
// dropped). Returns 1 when the quit message
// arrived, else 0. Closing the window ends the process inside this call.
int poll_events();

// Presents the frame drawn so far, then clears colour and depth of the next one
// to colour (0x00RRGGBB) and loads the identity model-view matrix.
void end_frame(uint32_t colour);

// The check that starts the frame loop: fatal_error when no window size was
// established ("GRAPHICS() macro not called at LOOP start, or no resolution
// specified"), then one poll_events so the first frame sees a snapshot.
void loop_start();

// Returns every input variable above, and the remembered clear colour, to its
// start-of-run value (latch set, arrays cleared). For tests between cases.
void input_reset();
