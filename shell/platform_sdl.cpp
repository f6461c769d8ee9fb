// The SDL2 platform: the real program's window, GL context and input. Each SDL
// event becomes a call of one shell_on_ handler; no SDL type leaves this file.
//
// Sections: state; key mapping; window and display; events and keyboard;
// the rest (minimise, message box, counter).
#include <SDL.h>

#include <cstring>

#include "shell/input.h"
#include "shell/platform.h"

// ---- State ----

static SDL_Window* window = nullptr;
static SDL_GLContext gl_context = nullptr;
static bool video_ready = false;
// Video started only on a driver that shows nothing (no display): refused.
static bool no_display = false;
static bool topmost = false;
static uint32_t held_buttons = 0;  // MOUSE_ bits, kept from the button events

// True when the comma-separated driver list `requested` names `driver`.
static bool names_driver(const char* requested, const char* driver) {
    if (!requested) return false;
    const size_t n = std::strlen(driver);
    for (const char* p = requested; *p;) {
        const char* end = std::strchr(p, ',');
        const size_t len = end ? size_t(end - p) : std::strlen(p);
        if (len == n && SDL_strncasecmp(p, driver, n) == 0) return true;
        if (!end) break;
        p = end + 1;
    }
    return false;
}

// SDL falls back to drivers that draw into memory when no display answers
// (DISPLAY unset or naming no server): a window there is invisible and the
// program would run unseen. Such a driver is taken only when asked for by name
// (SDL_VIDEODRIVER).
static bool driver_shows_windows() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return false;
    static const char* const invisible[] = {"offscreen", "dummy", "evdev"};
    for (const char* name : invisible)
        if (SDL_strcasecmp(driver, name) == 0) return names_driver(SDL_GetHint(SDL_HINT_VIDEODRIVER), name);
    return true;
}

static bool init_video() {
    if (!video_ready && !no_display) {
        SDL_SetHint(SDL_HINT_WINDOWS_NO_CLOSE_ON_ALT_F4, "1");
        // Closing the window is the shell's business (shell_on_close); the quit
        // event is left for signals such as SIGTERM, which end the loop normally.
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        video_ready = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (video_ready && !driver_shows_windows()) {
            SDL_Log("No display: video driver '%s' cannot show a window (DISPLAY is %s%s%s)",
                    SDL_GetCurrentVideoDriver(), SDL_getenv("DISPLAY") ? "'" : "",
                    SDL_getenv("DISPLAY") ? SDL_getenv("DISPLAY") : "unset", SDL_getenv("DISPLAY") ? "'" : "");
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            video_ready = false;
            no_display = true;
        }
    }
    return video_ready;
}

// ---- Key mapping: SDL scancodes to virtual-key codes ----

static int virtual_key(SDL_Scancode sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
    if (sc == SDL_SCANCODE_0) return '0';
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return VK_F1 + (sc - SDL_SCANCODE_F1);
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return VK_NUMPAD0 + 1 + (sc - SDL_SCANCODE_KP_1);
    switch (sc) {
        case SDL_SCANCODE_KP_0: return VK_NUMPAD0;
        case SDL_SCANCODE_KP_PLUS: return VK_ADD;
        case SDL_SCANCODE_KP_MINUS: return VK_SUBTRACT;
        case SDL_SCANCODE_KP_MULTIPLY: return VK_MULTIPLY;
        case SDL_SCANCODE_KP_DIVIDE: return VK_DIVIDE;
        case SDL_SCANCODE_KP_PERIOD: return VK_DECIMAL;
        case SDL_SCANCODE_KP_ENTER: return VK_RETURN;
        case SDL_SCANCODE_LEFT: return VK_LEFT;
        case SDL_SCANCODE_RIGHT: return VK_RIGHT;
        case SDL_SCANCODE_UP: return VK_UP;
        case SDL_SCANCODE_DOWN: return VK_DOWN;
        case SDL_SCANCODE_PAGEUP: return VK_PRIOR;
        case SDL_SCANCODE_PAGEDOWN: return VK_NEXT;
        case SDL_SCANCODE_HOME: return VK_HOME;
        case SDL_SCANCODE_END: return VK_END;
        case SDL_SCANCODE_INSERT: return VK_INSERT;
        case SDL_SCANCODE_DELETE: return VK_DELETE;
        case SDL_SCANCODE_ESCAPE: return VK_ESCAPE;
        case SDL_SCANCODE_SPACE: return VK_SPACE;
        case SDL_SCANCODE_RETURN: return VK_RETURN;
        case SDL_SCANCODE_BACKSPACE: return VK_BACK;
        case SDL_SCANCODE_TAB: return VK_TAB;
        case SDL_SCANCODE_LSHIFT: return VK_LSHIFT;
        case SDL_SCANCODE_RSHIFT: return VK_RSHIFT;
        case SDL_SCANCODE_LCTRL: return VK_LCONTROL;
        case SDL_SCANCODE_RCTRL: return VK_RCONTROL;
        case SDL_SCANCODE_LALT: return VK_LMENU;
        case SDL_SCANCODE_RALT: return VK_RMENU;
        default: return -1;
    }
}

// ---- Window and display ----

// Without a display, a nominal size lets window creation go on and report the
// failure fatally instead of the program ending quietly for want of a size.
void platform_desktop_size(int* w, int* h) {
    *w = 640;
    *h = 480;
    SDL_DisplayMode mode;
    if (init_video() && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        *w = mode.w;
        *h = mode.h;
    }
}

void platform_virtual_screen(int* x, int* y, int* w, int* h) {
    *x = *y = *w = *h = 0;
    if (!init_video()) return;
    SDL_Rect all{0, 0, 0, 0};
    const int n = SDL_GetNumVideoDisplays();
    for (int i = 0; i < n; ++i) {
        SDL_Rect r;
        if (SDL_GetDisplayBounds(i, &r) != 0) continue;
        if (all.w == 0)
            all = r;
        else
            SDL_UnionRect(&all, &r, &all);
    }
    *x = all.x;
    *y = all.y;
    *w = all.w;
    *h = all.h;
}

// The decorations are the window manager's and unknown before the window
// exists; the client area is placed where the outer rectangle starts.
void platform_frame_metrics(int* frame_x, int* frame_y, int* caption) {
    *frame_x = *frame_y = *caption = 0;
}

void platform_pointer_position(int* x, int* y) {
    *x = *y = 0;
    if (init_video()) SDL_GetGlobalMouseState(x, y);
}

const char* platform_open_window(const char* title, int x, int y, int outer_w, int outer_h,
                                 int client_w, int client_h, bool full_screen) {
    (void)outer_w;
    (void)outer_h;
    if (!init_video()) {
        if (no_display) return "Window Creation Error.";
        SDL_Log("%s", SDL_GetError());
        return "Failed To Register The Window Class.";
    }
    platform_close_window();
    const uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN |
                           (full_screen ? SDL_WINDOW_BORDERLESS : SDL_WINDOW_RESIZABLE);
    // RGBA with 24 colour bits, double-buffered, 32 depth bits where the
    // display has them, else the deepest it offers.
    static const int depths[] = {32, 24, 16};
    for (int depth : depths) {
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth);
        window = SDL_CreateWindow(title, x, y, client_w, client_h, flags);
        if (window) break;
    }
    if (!window) {
        // Whether the GL format or the window itself failed: a plain hidden
        // window of the same size tells them apart.
        SDL_Log("%s", SDL_GetError());
        SDL_Window* plain = SDL_CreateWindow(title, x, y, client_w, client_h, SDL_WINDOW_HIDDEN);
        if (!plain) return "Window Creation Error.";
        SDL_DestroyWindow(plain);
        return "Can't Find A Suitable PixelFormat.";
    }
    gl_context = SDL_GL_CreateContext(window);
    if (!gl_context) return "Can't Create A GL Rendering Context.";
    if (SDL_GL_MakeCurrent(window, gl_context) != 0) return "Can't activate GLRC.";
    // Leave pacing to the display, as the swap would on the original system.
    SDL_GL_SetSwapInterval(1);
    held_buttons = 0;
    topmost = false;
    return nullptr;
}

void platform_close_window() {
    if (gl_context) {
        SDL_GL_MakeCurrent(window, nullptr);
        SDL_GL_DeleteContext(gl_context);
        gl_context = nullptr;
    }
    if (window) {
        SDL_DestroyWindow(window);
        window = nullptr;
    }
}

void platform_change_display_mode(int w, int h) {
    if (!window) return;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return;
    mode.w = w;
    mode.h = h;
    SDL_SetWindowDisplayMode(window, &mode);
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN);
}

void platform_restore_display_mode() {
    if (window) SDL_SetWindowFullscreen(window, 0);
}

void platform_show_cursor(bool shown) {
    if (video_ready) SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

void platform_set_window_title(const char* title) {
    if (window) SDL_SetWindowTitle(window, title);
}

// ---- Events and keyboard ----

static uint32_t button_bit(uint8_t sdl_button) {
    switch (sdl_button) {
        case SDL_BUTTON_LEFT: return MOUSE_LEFT;
        case SDL_BUTTON_RIGHT: return MOUSE_RIGHT;
        case SDL_BUTTON_MIDDLE: return MOUSE_MIDDLE;
        default: return 0;
    }
}

// Typed text arrives as UTF-8; the shell takes single-byte (Latin-1) characters.
static void report_text(const char* utf8) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p) {
        if (*p < 0x80) {
            shell_on_char(*p++);
        } else if ((*p & 0xE0) == 0xC0 && (p[1] & 0xC0) == 0x80) {
            unsigned code = (unsigned(*p & 0x1F) << 6) | unsigned(p[1] & 0x3F);
            if (code < 0x100) shell_on_char((unsigned char)code);
            p += 2;
        } else {
            ++p;
            while ((*p & 0xC0) == 0x80) ++p;
        }
    }
}

// Keys that give control characters rather than text.
static void report_key_char(const SDL_KeyboardEvent& key) {
    const SDL_Keycode k = key.keysym.sym;
    const bool ctrl = (key.keysym.mod & KMOD_CTRL) != 0;
    if (k == SDLK_RETURN || k == SDLK_KP_ENTER) shell_on_char('\r');
    else if (k == SDLK_BACKSPACE) shell_on_char(8);
    else if (k == SDLK_TAB) shell_on_char('\t');
    else if (k == SDLK_ESCAPE) shell_on_char(27);
    else if (ctrl && k >= SDLK_a && k <= SDLK_z) shell_on_char((unsigned char)(k - SDLK_a + 1));
}

static bool alt_down() { return (SDL_GetModState() & KMOD_ALT) != 0; }

int platform_pump_events() {
    if (!video_ready) return 0;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                return 1;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    // Alt is a command key: a close that comes with Alt held
                    // (Alt+F4 from the window manager) is ignored.
                    case SDL_WINDOWEVENT_CLOSE:
                        if (!alt_down()) shell_on_close();
                        break;
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        shell_on_size(e.window.data1, e.window.data2);
                        break;
                    case SDL_WINDOWEVENT_MINIMIZED:
                        shell_on_size(0, 0);
                        break;
                    case SDL_WINDOWEVENT_RESTORED: {
                        int w = 0, h = 0;
                        SDL_GL_GetDrawableSize(window, &w, &h);
                        topmost = false;
                        shell_on_size(w, h);
                        break;
                    }
                    default: break;
                }
                break;
            case SDL_TEXTINPUT:
                report_text(e.text.text);
                break;
            case SDL_KEYDOWN: {
                report_key_char(e.key);
                // Auto-repeat is no new press; the held key shows in the snapshots.
                const int vk = virtual_key(e.key.keysym.scancode);
                if (vk >= 0 && !e.key.repeat) shell_on_key(vk, true);
                break;
            }
            case SDL_KEYUP: {
                const int vk = virtual_key(e.key.keysym.scancode);
                if (vk >= 0) shell_on_key(vk, false);
                break;
            }
            case SDL_MOUSEMOTION:
                held_buttons = 0;
                if (e.motion.state & SDL_BUTTON_LMASK) held_buttons |= MOUSE_LEFT;
                if (e.motion.state & SDL_BUTTON_RMASK) held_buttons |= MOUSE_RIGHT;
                if (e.motion.state & SDL_BUTTON_MMASK) held_buttons |= MOUSE_MIDDLE;
                shell_on_pointer(e.motion.x, e.motion.y, held_buttons);
                break;
            case SDL_MOUSEBUTTONDOWN:
                held_buttons |= button_bit(e.button.button);
                shell_on_pointer(e.button.x, e.button.y, held_buttons);
                break;
            case SDL_MOUSEBUTTONUP:
                held_buttons &= ~button_bit(e.button.button);
                shell_on_pointer(e.button.x, e.button.y, held_buttons);
                break;
            case SDL_MOUSEWHEEL:
                if (e.wheel.y != 0) shell_on_wheel(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y);
                break;
            default: break;
        }
    }
    return 0;
}

void platform_read_keyboard(uint8_t out[256]) {
    std::memset(out, 0, 256);
    if (!video_ready) return;
    int count = 0;
    const uint8_t* keys = SDL_GetKeyboardState(&count);
    for (int sc = 0; sc < count; ++sc) {
        if (!keys[sc]) continue;
        const int vk = virtual_key(SDL_Scancode(sc));
        if (vk >= 0 && vk < 256) out[vk] = 0x80;
    }
    // The generic modifier codes are down while either side is.
    if (out[VK_LSHIFT] | out[VK_RSHIFT]) out[VK_SHIFT] = 0x80;
    if (out[VK_LCONTROL] | out[VK_RCONTROL]) out[VK_CONTROL] = 0x80;
    if (out[VK_LMENU] | out[VK_RMENU]) out[VK_MENU] = 0x80;
}

void platform_swap_buffers() {
    if (window) SDL_GL_SwapWindow(window);
}

// ---- Minimise, message box, counter ----

void platform_minimise() {
    if (window) SDL_MinimizeWindow(window);
}

bool platform_is_minimised() {
    return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) != 0;
}

void platform_raise_topmost() {
    if (!window || topmost) return;
    SDL_SetWindowAlwaysOnTop(window, SDL_TRUE);
    topmost = true;
}

void platform_message_box(const char* caption, const char* text) {
    // Fails at once when no display can show it; the caller goes on.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr);
}

uint64_t platform_counter() { return SDL_GetPerformanceCounter(); }

uint64_t platform_counter_frequency() { return SDL_GetPerformanceFrequency(); }
