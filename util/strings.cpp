#include "util/strings.h"

#include <cstdlib>

size_t string_duplicate(char** target, const char* source) {
    size_t n = std::strlen(source);
    char* copy = static_cast<char*>(std::malloc(n + 1));
    std::memcpy(copy, source, n + 1);
    *target = copy;
    return n;
}

size_t string_assign(char** target, const char* source) {
    size_t n = std::strlen(source);
    std::free(*target);
    *target = nullptr;
    string_duplicate(target, source);
    return n;
}

char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

int char_code(char c) { return static_cast<unsigned char>(c); }
