// String and character helpers shared by the whole program.
#pragma once
#include <cstddef>
#include <cstring>

// Stores a malloc'd copy of `source` in *target (its old value is overwritten, not
// freed); returns the length of `source`.
size_t string_duplicate(char** target, const char* source);
// As string_duplicate, but frees the string *target held first. `source` must not be *target.
size_t string_assign(char** target, const char* source);
// 'A'..'Z' to 'a'..'z'; every other value unchanged.
char lower_ascii(char c);
// The code 0..255 of a character.
int char_code(char c);

// True when every byte of the two records is equal (padding included), so records
// compared this way are made by copying whole records.
template <class T>
bool records_equal(T a, T b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}
