// Screenshots: the BMP header and padded rows, the picture read back from the
// BMP and from its PNG twin, region reads, and the numbered names.
#include "shell/screenshot.h"

#include <dirent.h>
#include <png.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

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

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Names in a directory, "." and ".." left out.
std::vector<std::string> directory_names(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// Pixels that do not compress: the PNG of this picture is larger than its BMP.
void draw_noise(int w, int h) {
    uint32_t v = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            v = v * 1103515245u + 12345u;
            fill_rect(x, y, 1, 1, (v >> 8) & 0xffffff);
        }
}

// In a child process: files may grow to `limit` bytes, and a write past that
// fails with EFBIG instead of ending the process.
void limit_file_size(rlim_t limit) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit r{limit, limit};
    setrlimit(RLIMIT_FSIZE, &r);
}

class ScreenshotFailure : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        dir = std::string(TEST_OUTPUT_DIR) + "/shot_fail_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // A death test's child runs this again: only the parent starts afresh.
        const bool child = !GTEST_FLAG_GET(internal_run_death_test).empty();
        const std::string clean = child ? "" : "rm -rf '" + dir + "' && ";
        ASSERT_EQ(std::system((clean + "mkdir -p '" + dir + "'").c_str()), 0);
        open_test_window(64, 64);
        draw_noise(64, 64);
    }
    std::string dir;
};

// A device that takes no bytes: the write is reported with the system's reason,
// and the device itself is left alone.
TEST_F(ScreenshotFailure, WriteToAFullDeviceFailsWithItsReason) {
    struct stat before;
    ASSERT_EQ(stat("/dev/full", &before), 0);
    ASSERT_TRUE(S_ISCHR(before.st_mode));
    std::string reason;
    EXPECT_FALSE(write_bmp(0, 0, 64, 64, "/dev/full", false, &reason));
    EXPECT_NE(reason.find("cannot write /dev/full: "), std::string::npos) << reason;
    EXPECT_NE(reason.find(std::strerror(ENOSPC)), std::string::npos) << reason;
    struct stat after;
    ASSERT_EQ(stat("/dev/full", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_rdev, before.st_rdev);
}

// Files limited to fewer bytes than the BMP: the short BMP is removed and no PNG
// is begun. Limited to exactly the BMP's size: the BMP is whole but the larger
// PNG is cut, and both go.
TEST_F(ScreenshotFailure, ShortWritesRemoveBothFiles) {
    const size_t bmp_size = 54 + 64 * 64 * 3;
    struct Case { const char* name; rlim_t limit; } cases[] = {
        {"small", 4096},
        {"exact", bmp_size},
    };
    // The second case needs a PNG larger than the BMP: check the picture gives one.
    const std::string probe = dir + "/probe.bmp";
    ASSERT_TRUE(write_bmp(0, 0, 64, 64, probe.c_str(), true));
    ASSERT_EQ(read_file(probe).size(), bmp_size);
    ASSERT_GT(read_file(dir + "/probe.png").size(), bmp_size);
    std::remove(probe.c_str());
    std::remove((dir + "/probe.png").c_str());

    for (const Case& c : cases) {
        const std::string path = dir + "/" + c.name + ".bmp";
        EXPECT_EXIT(
            {
                limit_file_size(c.limit);
                std::string reason;
                const bool ok = write_bmp(0, 0, 64, 64, path.c_str(), true, &reason);
                std::fprintf(stderr, "reason: %s\n", reason.c_str());
                std::_Exit(ok ? 4 : 3);
            },
            ::testing::ExitedWithCode(3), std::string("reason: cannot write .*") + c.name + ".*: " + std::strerror(EFBIG));
        EXPECT_EQ(directory_names(dir), std::vector<std::string>{}) << c.name;
    }
}

// The PNG's place is taken by a directory: the BMP already written goes, the
// directory stays.
TEST_F(ScreenshotFailure, PngThatCannotBeCreatedTakesTheBmpWithIt) {
    const std::string path = dir + "/pair.bmp";
    ASSERT_EQ(mkdir((dir + "/pair.png").c_str(), 0755), 0);
    std::string reason;
    EXPECT_FALSE(write_bmp(0, 0, 64, 64, path.c_str(), true, &reason));
    EXPECT_NE(reason.find("cannot create " + dir + "/pair.png: "), std::string::npos) << reason;
    EXPECT_FALSE(exists(path));
    struct stat st;
    ASSERT_EQ(stat((dir + "/pair.png").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// take_screenshot reports a failed save on standard error and to its caller,
// leaving the working directory empty.
TEST_F(ScreenshotFailure, TakeScreenshotReportsTheFailure) {
    ASSERT_EQ(chdir(dir.c_str()), 0);
    EXPECT_EXIT(
        {
            limit_file_size(100);
            std::string reason;
            const bool ok = take_screenshot(&reason);
            std::_Exit(!ok && reason.find(std::strerror(EFBIG)) != std::string::npos ? 3 : 4);
        },
        ::testing::ExitedWithCode(3),
        std::string("Could not save screenshot screenshot[0-9]+\\.bmp: cannot write screenshot[0-9]+\\.bmp: ") +
            std::strerror(EFBIG));
    const std::vector<std::string> left = directory_names(".");
    ASSERT_EQ(chdir(TEST_OUTPUT_DIR), 0);
    EXPECT_EQ(left, std::vector<std::string>{});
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
