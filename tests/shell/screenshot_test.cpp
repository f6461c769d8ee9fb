// Screenshots: the BMP header and padded rows, the picture read back from the
// BMP and from its PNG twin, region reads, and the numbered names.
#include "shell/screenshot.h"

#include <png.h>
#include <cmath>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "shell/clock.h"
#include "shell/draw2d.h"
#include "shell_fixture.h"

namespace {

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// A picture where every pixel differs from its neighbours: bands of colour
// rectangles one pixel wide in x and y steps.
void draw_pattern(int w, int h) {
    for (int x = 0; x < w; x += 3)
        fill_rect(x, 0, 1, h, uint32_t(x * 7919u) & 0xffffff);
    for (int y = 0; y < h; y += 2)
        fill_rect(0, y, w, 1, uint32_t(0x010203u * uint32_t(y % 80)) ^ 0x804020u);
}

// BMP pixel rows (bottom-up, BGR, padded) to RGB rows top-down.
std::vector<uint8_t> bmp_to_rgb(const std::vector<uint8_t>& file, int w, int h, size_t row) {
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
    uint8_t* out = rgb.data();
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x, out += 3) {
            const uint8_t* p = file.data() + 54 + row * size_t(y) + 3 * size_t(x);
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
        }
    return rgb;
}

std::vector<uint8_t> read_png_rgb(const std::string& path, int* w, int* h) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
    *w = int(image.width);
    *h = int(image.height);
    return rgb;
}

// Sizes from the BMP layout: rows of 3w bytes rounded up to 4.
TEST(Screenshot, BmpOfWholeWindowHasTheLayoutAndReadsBackIdentical) {
    struct Case { int w, h; size_t row, image, file; } cases[] = {
        {1151, 647, 3456, 2236032, 2236086},
        {4, 3, 12, 36, 90},  // no padding
        {5, 2, 16, 32, 86},
    };
    for (const Case& c : cases) {
        open_test_window(c.w, c.h);
        draw_pattern(c.w, c.h);
        const std::string path = std::string(TEST_OUTPUT_DIR) + "/shot_" + std::to_string(c.w) + ".bmp";
        const std::string png = std::string(TEST_OUTPUT_DIR) + "/shot_" + std::to_string(c.w) + ".png";
        std::remove(png.c_str());
        ASSERT_TRUE(write_bmp(0, 0, c.w, c.h, path.c_str(), true));
        std::vector<uint8_t> file = read_file(path);
        ASSERT_EQ(file.size(), c.file) << c.w;
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        EXPECT_EQ(le32(&file[2]), c.file);
        EXPECT_EQ(le32(&file[6]), 0u);
        EXPECT_EQ(le32(&file[10]), 54u);
        EXPECT_EQ(le32(&file[14]), 40u);
        EXPECT_EQ(le32(&file[18]), uint32_t(c.w));
        EXPECT_EQ(le32(&file[22]), uint32_t(c.h));
        EXPECT_EQ(le16(&file[26]), 1);
        EXPECT_EQ(le16(&file[28]), 24);
        EXPECT_EQ(le32(&file[30]), 0u);
        EXPECT_EQ(le32(&file[34]), c.image);
        EXPECT_EQ(le32(&file[38]), 2834u);
        EXPECT_EQ(le32(&file[42]), 2834u);
        EXPECT_EQ(le32(&file[46]), 0u);
        EXPECT_EQ(le32(&file[50]), 0u);

        const std::vector<uint8_t> drawn = offscreen_read_back();
        EXPECT_EQ(bmp_to_rgb(file, c.w, c.h, c.row), drawn) << c.w;
        int pw = 0, ph = 0;
        EXPECT_EQ(read_png_rgb(png, &pw, &ph), drawn) << c.w;
        EXPECT_EQ(pw, c.w);
        EXPECT_EQ(ph, c.h);
    }
}

// A region is counted from the top of the client area.
TEST(Screenshot, RegionIsReadFromTheTop) {
    open_test_window(40, 30);
    fill_rect(10, 5, 2, 1, 0x112233);
    fill_rect(10, 6, 2, 1, 0x445566);
    const std::string path = std::string(TEST_OUTPUT_DIR) + "/region.bmp";
    ASSERT_TRUE(write_bmp(10, 5, 2, 2, path.c_str(), false));
    std::vector<uint8_t> file = read_file(path);
    ASSERT_EQ(file.size(), 54u + 2 * 8);
    // Bottom row first: y = 6, then y = 5.
    EXPECT_EQ(bmp_to_rgb(file, 2, 2, 8),
              (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x44, 0x55, 0x66}));
}

TEST(Screenshot, UncreatableFileOrBadSizeSkipsTheShot) {
    open_test_window(16, 16);
    EXPECT_FALSE(write_bmp(0, 0, 16, 16, "/nonexistent-dir/x.bmp", true));
    const std::string path = std::string(TEST_OUTPUT_DIR) + "/bad_size.bmp";
    std::remove(path.c_str());
    for (int w : {0, -1, 40000}) EXPECT_FALSE(write_bmp(0, 0, w, 4, path.c_str(), false)) << w;
    EXPECT_FALSE(write_bmp(0, 0, 4, 0, path.c_str(), false));
    EXPECT_FALSE(write_bmp(0, 0, 4, 4, nullptr, false));
    EXPECT_FALSE(std::ifstream(path).good());
    // A region reaching past the window still writes a file of the asked size.
    EXPECT_TRUE(write_bmp(2147483000, 2147483000, 4, 4, path.c_str(), false));
    EXPECT_EQ(read_file(path).size(), 54u + 48u);
}

// The number advances every 0.3 s of clock time and wraps at 100000.
TEST(Screenshot, NamesCountSteps) {
    struct Case { double t; const char* name; } cases[] = {
        {0.0, "screenshot00000.bmp"}, {0.29, "screenshot00000.bmp"}, {0.31, "screenshot00001.bmp"},
        {3000.0, "screenshot10000.bmp"}, {30000.2, "screenshot00000.bmp"}, {29999.9, "screenshot99999.bmp"},
        {-5.0, "screenshot00000.bmp"}, {INFINITY, "screenshot00000.bmp"}, {NAN, "screenshot00000.bmp"},
    };
    for (const Case& c : cases) {
        char name[32];
        screenshot_name(name, c.t);
        EXPECT_STREQ(name, c.name) << c.t;
    }
}

TEST(Screenshot, TakeScreenshotWritesTheNumberedFilesInTheWorkingDirectory) {
    open_test_window(8, 6);
    fill_rect(0, 0, 8, 6, 0x00ff00);
    const std::string dir = std::string(TEST_OUTPUT_DIR) + "/shots";
    ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    char old_dir[4096];
    ASSERT_TRUE(getcwd(old_dir, sizeof old_dir));
    ASSERT_EQ(chdir(dir.c_str()), 0);
    char before[32], after[32];
    screenshot_name(before, clock_seconds());
    take_screenshot();
    screenshot_name(after, clock_seconds());
    const bool found = std::ifstream(before).good() || std::ifstream(after).good();
    std::string png = std::string(std::ifstream(before).good() ? before : after);
    png.replace(png.size() - 4, 4, ".png");
    const bool png_found = std::ifstream(png).good();
    ASSERT_EQ(chdir(old_dir), 0);
    EXPECT_TRUE(found) << before << " or " << after;
    EXPECT_TRUE(png_found) << png;
}

}  // namespace
