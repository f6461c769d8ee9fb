// Drives the designer's real frame body on the offscreen platform with scripted input.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "designer/coil_editing.h"
#include "designer/coil_set.h"
#include "designer/main_loop.h"
#include "designer/view.h"
#include "shell/input.h"
#include "shell/offscreen.h"
#include "shell/window.h"

// Input at pointer (x, y) with keys and buttons held.
inline ScriptedInput at(int x, int y, std::vector<int> keys = {}, uint32_t buttons = 0) {
    ScriptedInput in;
    in.x = x;
    in.y = y;
    in.keys = std::move(keys);
    in.buttons = buttons;
    return in;
}

// One frame that sees `in` as the state of its poll.
inline void frame(const ScriptedInput& in) {
    offscreen_queue(in);
    poll_events();
    designer_frame_body();
}
inline void frames(const ScriptedInput& in, int n) {
    for (int i = 0; i < n; i++) frame(in);
}
// A key pressed once at (x, y): down for one frame, then up for one frame.
inline void tap(int x, int y, std::vector<int> keys) {
    frame(at(x, y, keys));
    frame(at(x, y));
}

// Replaces the designer's coil set by `coils` with the repeat cell `cell`.
inline void put_design(const std::vector<BlockCoil>& coils, RepeatCell cell) {
    dynarray_release(coil_set);
    coil_set = dynarray_create(sizeof(BlockCoil));
    for (const BlockCoil& c : coils) dynarray_append(&coil_set, &c);
    repeats = cell.count;
    z_repeat = cell.period;
}

// Whether a pixel of the last presented frame within `radius` of (x, y) satisfies `test`.
template <class Test>
bool presented_near(int x, int y, int radius, Test test) {
    for (int dy = -radius; dy <= radius; dy++)
        for (int dx = -radius; dx <= radius; dx++)
            if (test(offscreen_presented_pixel(x + dx, y + dy))) return true;
    return false;
}
inline bool presented_colour_near(int x, int y, int radius, uint32_t colour) {
    return presented_near(x, y, radius, [&](uint32_t c) { return c == colour; });
}

// Each test runs in its own empty working directory with the designer freshly started
// in a 1151 x 647 window (the default size on a 1920 x 1080 desktop).
class DesignerFrame : public ::testing::Test {
protected:
    std::filesystem::path dir;
    std::filesystem::path old_dir;

    virtual void prepare_files() {}

    void SetUp() override {
        old_dir = std::filesystem::current_path();
        dir = std::filesystem::path(TEST_OUTPUT_DIR) /
              ("designer_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
        prepare_files();
        offscreen_reset();
        if (screen_width == 0) {
            ASSERT_EQ(create_gl_window(0, 0, WINDOW_TITLE), 1);
        }
        ASSERT_EQ(screen_width, 1151);
        ASSERT_EQ(screen_height, 647);
        designer_startup();
        loop_start();
    }
    void TearDown() override { std::filesystem::current_path(old_dir); }

    void write_file(const char* name, const std::string& text) {
        FILE* f = std::fopen(name, "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
};
