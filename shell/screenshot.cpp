// Screenshots: the numbered BMP of the client area and its PNG twin.
#include "shell/screenshot.h"

#include <GL/gl.h>
#include <png.h>
#include <sys/stat.h>

#include <cerrno>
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

bool take_screenshot(std::string* reason) {
    char name[32];
    screenshot_name(name, clock_seconds());
    std::string why;
    if (write_bmp(0, 0, screen_width, screen_height, name, true, &why)) return true;
    std::fprintf(stderr, "Could not save screenshot %s: %s\n", name, why.c_str());
    if (reason) *reason = why;
    return false;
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

// An output file opened for writing, with what is needed to take it back.
struct OutputFile {
    FILE* file = nullptr;
    bool regular = false;  // only a regular file is removed after a failure
};

static OutputFile open_output(const std::string& path, std::string* reason) {
    OutputFile out;
    out.file = std::fopen(path.c_str(), "wb");
    if (!out.file) {
        if (reason) *reason = "cannot create " + path + ": " + std::strerror(errno);
        return out;
    }
    struct stat st;
    out.regular = fstat(fileno(out.file), &st) == 0 && S_ISREG(st.st_mode);
    return out;
}

// Flushes and closes the file; when written is false or the flush or close
// fails, removes a regular file and sets reason (err: the errno of the failed
// write, 0 when unknown, then `what` says what failed). Returns whether the
// file is complete.
static bool finish_output(OutputFile& out, const std::string& path, bool written, int err, const char* what,
                          std::string* reason) {
    if (written && std::fflush(out.file) != 0) {
        written = false;
        err = errno;
    }
    if (std::fclose(out.file) != 0 && written) {
        written = false;
        err = errno;
    }
    out.file = nullptr;
    if (written) return true;
    if (out.regular) std::remove(path.c_str());
    if (reason) *reason = "cannot write " + path + ": " + (err ? std::strerror(err) : what);
    return false;
}

// pixels: BMP rows (blue, green, red, bottom row first, row_size bytes each).
static bool write_png(const std::string& path, const uint8_t* pixels, int w, int h, size_t row_size,
                      std::string* reason) {
    OutputFile out = open_output(path, reason);
    if (!out.file) return false;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(w);
    image.height = uint32_t(h);
    image.format = PNG_FORMAT_BGR;
    // A negative stride tells libpng the rows run bottom-up from the buffer's start.
    errno = 0;
    const bool written = png_image_write_to_stdio(&image, out.file, 0, pixels, -png_int_32(row_size), nullptr) != 0;
    const int err = errno;
    const std::string message = image.message;
    png_image_free(&image);
    return finish_output(out, path, written, err, message.c_str(), reason);
}

bool write_bmp(int x, int y, int w, int h, const char* path, bool convert, std::string* reason) {
    if (!path || w < 1 || h < 1 || w > MAX_SIDE || h > MAX_SIDE) {
        if (reason) *reason = !path ? "no file name" : "size outside 1-32768 pixels";
        return false;
    }
    OutputFile out = open_output(path, reason);
    if (!out.file) return false;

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

    errno = 0;
    const bool written = std::fwrite(header, 1, sizeof header, out.file) == sizeof header &&
                         std::fwrite(pixels.data(), 1, pixels.size(), out.file) == pixels.size();
    if (!finish_output(out, path, written, errno, "short write", reason)) return false;
    if (!convert) return true;
    const std::string png = png_path(path);
    if (write_png(png, pixels.data(), w, h, row_size, reason)) return true;
    // The pair is written whole or not at all.
    if (out.regular) std::remove(path);
    return false;
}
