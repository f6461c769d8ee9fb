// Reads a 24-bit BMP screenshot and prints "WIDTH HEIGHT" and then, for every (x, y)
// pair on the command line (origin top left), the pixel as rrggbb in hex.
// Used by the end-to-end tests to look at what the real program saved.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
}

int main(int argc, char** argv) {
    if (argc < 2 || argc % 2 != 0) {
        std::fprintf(stderr, "usage: bmp_pixel FILE.bmp [X Y]...\n");
        return 2;
    }
    FILE* f = std::fopen(argv[1], "rb");
    if (!f) {
        std::perror(argv[1]);
        return 2;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M' || (bytes[28] | (bytes[29] << 8)) != 24) {
        std::fprintf(stderr, "%s: not a 24-bit BMP\n", argv[1]);
        return 1;
    }
    int32_t width = int32_t(le32(&bytes[18])), height = int32_t(le32(&bytes[22]));
    uint32_t offset = le32(&bytes[10]);
    size_t row = (size_t(width) * 3 + 3) / 4 * 4;
    if (width <= 0 || height <= 0 || offset + row * size_t(height) > bytes.size()) {
        std::fprintf(stderr, "%s: bad size\n", argv[1]);
        return 1;
    }
    std::printf("%d %d\n", width, height);
    for (int i = 2; i + 1 < argc; i += 2) {
        int x = std::atoi(argv[i]), y = std::atoi(argv[i + 1]);
        if (x < 0 || y < 0 || x >= width || y >= height) {
            std::printf("outside\n");
            continue;
        }
        const uint8_t* p = &bytes[offset + row * size_t(height - 1 - y) + size_t(x) * 3];  // rows bottom-up, BGR
        std::printf("%02x%02x%02x\n", p[2], p[1], p[0]);
    }
    return 0;
}
