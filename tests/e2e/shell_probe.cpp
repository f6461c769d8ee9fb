// A small program on the real (SDL) shell for the end-to-end test: it opens the
// default window and prints, whenever they change, the client size, the keys
// held and pressed, the pointer with its button word, and each typed character.
// Q or Escape ends it with status 0; closing the window ends it inside the shell.
//
// Output lines (stdout, flushed each):
//   window W H          client size after creation, and after every change
//   keys VK VK ...      virtual-key codes held (decimal), "keys" alone when none
//   pressed VK          a key that went down since the poll before
//   mouse X Y BUTTONS   pointer in client pixels and the button word
//   typed C             a typed character as its decimal code
#include <cstdio>
#include <string>

#include "shell/clock.h"
#include "shell/draw2d.h"
#include "shell/input.h"
#include "shell/window.h"

static void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

static int run() {
    GRAPHICS(0, 0, "shell probe");
    say("window " + std::to_string(screen_width) + " " + std::to_string(screen_height));
    loop_start();
    std::string last_keys, last_mouse, last_window = "window";
    last_window += " " + std::to_string(screen_width) + " " + std::to_string(screen_height);
    bool quit = false;
    while (!quit) {
        std::string keys = "keys";
        for (int vk = 0; vk < 384; ++vk) {
            if (key_held(vk)) {
                keys += ' ';
                keys += std::to_string(vk);
            }
            if (key_pressed(vk)) say("pressed " + std::to_string(vk));
        }
        if (keys != last_keys) say(last_keys = keys);
        std::string mouse = "mouse " + std::to_string(mouse_x) + " " + std::to_string(mouse_y) + " " +
                            std::to_string(mouse_buttons);
        if (mouse != last_mouse) say(last_mouse = mouse);
        for (char c = next_typed_char(); c != 0; c = next_typed_char())
            say("typed " + std::to_string(int(static_cast<unsigned char>(c))));
        std::string window = "window " + std::to_string(screen_width) + " " + std::to_string(screen_height);
        if (window != last_window) say(last_window = window);

        fill_rect(10, 10, 100, 50, 0x3366cc);
        draw_pointer(1.0f);
        end_frame(0x202020);
        // Keep the loop from taking a whole core on a shared test machine.
        sleep_ms(5);
        quit = poll_events() || key_held('Q') || key_held(VK_ESCAPE);
    }
    say("quit");
    return 0;
}

int main() { return run(); }
