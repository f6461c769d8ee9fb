// Screenshots: the numbered BMP of the client area and its PNG twin.
#include "shell/screenshot.h"

#include <GL/gl.h>
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "shell/clock.h"
#include "shell/window.h"

static const int MAX_SIDE = 32768;
static const int BMP_HEADER_SIZE = 54;

void screenshot_name(char* out, double seconds) {
    double steps = std::trunc(seconds / 0.3);
    int n = 0;
    if (std::isfinite(steps) && steps >= 0) n = int(std::fmod(steps, 100000.0));
    std::snprintf(out, 32, "screenshot%05d.bmp", n);
}

void take_screenshot() {
    char name[32];
    screenshot_name(name, clock_seconds());
    write_bmp(0, 0, screen_width, screen_height, name, true);
}

static void put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

static void put32(uint8_t* p, uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}

// The PNG beside the BMP: same name with ".png" for the extension.
static std::string png_path(const char* bmp_path) {
    std::string path = bmp_path;
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
    return path + ".png";
}

// pixels: BMP rows (blue, green, red, bottom row first, row_size bytes each).
static void write_png(const std::string& path, const uint8_t* pixels, int w, int h, size_t row_size) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(w);
    image.height = uint32_t(h);
    image.format = PNG_FORMAT_BGR;
    // A negative stride tells libpng the rows run bottom-up from the buffer's start.
    png_image_write_to_file(&image, path.c_str(), 0, pixels, -png_int_32(row_size), nullptr);
    png_image_free(&image);
}

bool write_bmp(int x, int y, int w, int h, const char* path, bool convert) {
    if (!path || w < 1 || h < 1 || w > MAX_SIDE || h > MAX_SIDE) return false;
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;

    const size_t row_size = 4 * ((3 * size_t(w) + 3) / 4);
    const size_t image_size = row_size * size_t(h);
    uint8_t header[BMP_HEADER_SIZE] = {};
    header[0] = 'B';
    header[1] = 'M';
    put32(header + 2, uint32_t(BMP_HEADER_SIZE + image_size));
    put32(header + 10, BMP_HEADER_SIZE);
    put32(header + 14, 40);
    put32(header + 18, uint32_t(w));
    put32(header + 22, uint32_t(h));
    put16(header + 26, 1);
    put16(header + 28, 24);
    put32(header + 34, uint32_t(image_size));
    put32(header + 38, 2834);  // 72 dpi
    put32(header + 42, 2834);

    // GL gives rows bottom-up in blue-green-red order aligned to 4 bytes:
    // exactly the BMP layout.
    std::vector<uint8_t> pixels(image_size);
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    long long gl_y = (long long)screen_height - ((long long)y + h);
    if (gl_y < -MAX_SIDE * 2LL) gl_y = -MAX_SIDE * 2LL;
    if (gl_y > MAX_SIDE * 2LL) gl_y = MAX_SIDE * 2LL;
    glReadPixels(x, GLint(gl_y), w, h, GL_BGR, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);

    std::fwrite(header, 1, sizeof header, f);
    std::fwrite(pixels.data(), 1, pixels.size(), f);
    std::fclose(f);
    if (convert) write_png(png_path(path), pixels.data(), w, h, row_size);
    return true;
}
