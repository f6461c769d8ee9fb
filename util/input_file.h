// Opening a file for reading, the one way every reader does it: regular files, pipes,
// FIFOs, /dev/stdin and process substitution all open; a directory does not.
#pragma once
#include <cstdio>
#include <string>

// Opens `path` for binary reading. Returns null with *error (if given) set to the
// reason when it cannot be opened or names a directory ("Is a directory").
FILE* open_input_file(const char* path, std::string* error);
