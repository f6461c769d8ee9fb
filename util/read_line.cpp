#include "util/read_line.h"

#include <cstdlib>

namespace {
// The reading pass retries short reads this many times before giving up on the
// line; a file that shrank between the counting and the reading pass can never
// deliver the counted characters.
constexpr int READ_ATTEMPTS = 8;
}

char* read_line(FILE* file) {
    long start = std::ftell(file);
    if (start < 0) return nullptr;

    // Counting pass.
    size_t n = 0;
    int c;
    while ((c = std::fgetc(file)) != EOF && c != '\n' && c != '\r' && c != 0) n++;
    if (c == EOF && std::ferror(file)) return nullptr;

    char* line = static_cast<char*>(std::malloc(n + 1));
    if (!line) return nullptr;

    // Reading pass.
    if (std::fseek(file, start, SEEK_SET) != 0) {
        std::free(line);
        return nullptr;
    }
    if (n > 0) {
        size_t got = 0;
        for (int attempt = 0; got < n; attempt++) {
            if (attempt == READ_ATTEMPTS) {
                std::free(line);
                return nullptr;
            }
            if (attempt > 0) {
                std::clearerr(file);
                std::fseek(file, start, SEEK_SET);
            }
            got = std::fread(line, 1, n, file);
        }
    }
    line[n] = 0;

    // Consume the line ending: CR LF is one ending; a lone CR, LF or NUL is one each.
    c = std::fgetc(file);
    if (c == '\r') {
        int next = std::fgetc(file);
        if (next != '\n' && next != EOF) std::fseek(file, -1, SEEK_CUR);
    }
    if (n == 0 && c == EOF) {
        std::free(line);
        return nullptr;
    }
    return line;
}
