#include "util/input_file.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

FILE* open_input_file(const char* path, std::string* error) {
    FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file) {
        if (error) *error = path ? std::strerror(errno) : "no file name";
        return nullptr;
    }
    struct stat info;
    if (fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::fclose(file);
        if (error) *error = std::strerror(EISDIR);
        errno = EISDIR;
        return nullptr;
    }
    return file;
}
