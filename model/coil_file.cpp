#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "model/coil_file.h"
#include "util/input_file.h"
#include "util/read_line.h"
#include "util/strings.h"

namespace {

// A repeat line: "repeat" in any letter case at the very start, then an integer
// count and a real period. A failed count stops the line.
bool parse_repeat_line(const char* line, RepeatCell* cell) {
    static const char keyword[] = "repeat";
    for (int i = 0; i < 6; i++)
        if (lower_ascii(line[i]) != keyword[i]) return false;
    const char* p = line + 6;
    // The count is read with range checking: beyond the integer range it saturates, and
    // the caller's bound then clamps it (a count of 1 or less means one cell).
    while (*p == ' ' || *p == '\t') p++;
    char* end = nullptr;
    errno = 0;
    long long count = std::strtoll(p, &end, 10);
    if (end == p) return true;
    int used = int(end - p);
    if (count > INT32_MAX) count = INT32_MAX;
    if (count < 1) count = 1;
    cell->count = int32_t(count);
    double period;
    if (std::sscanf(p + used, " %lg", &period) == 1) cell->period = period;
    return true;
}

// The file a save to `path` replaces: the final target of a symbolic link (also of one
// whose target does not exist yet), else the path itself.
std::string save_target(const char* path) {
    std::string current = path;
    for (int hops = 0; hops < 40; hops++) {
        struct stat info;
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        char link[4096];
        ssize_t n = readlink(current.c_str(), link, sizeof link - 1);
        if (n <= 0) return current;
        link[n] = 0;
        if (link[0] == '/') {
            current = link;
        } else {
            size_t slash = current.rfind('/');
            current = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + link;
        }
    }
    return current;
}

}  // namespace

bool read_coil_file(const char* path, DynArray* coils, RepeatCell* cell, std::string* error) {
    *coils = dynarray_create(sizeof(BlockCoil));
    *cell = SINGLE_CELL;
    FILE* file = open_input_file(path, error);
    if (!file) return false;
    std::free(read_line(file));  // header
    while (char* line = read_line(file)) {
        BlockCoil coil = DEFAULT_COIL;
        if (std::sscanf(line, "%lg %lg %lg %lg %lg", &coil.R_in, &coil.R_out, &coil.Z_left, &coil.Z_right,
                        &coil.J) == 5)
            dynarray_append(coils, &coil);
        else
            parse_repeat_line(line, cell);
        std::free(line);
    }
    std::fclose(file);
    *cell = bounded_cell(*cell, coils->count);
    return true;
}

bool write_coil_file(FILE* file, CoilSetView set) {
    bool ok = std::fputs("R_in\tR_out\tZ_left\tZ_right (m)\tJ (A/m^2)\n", file) >= 0;
    for (const BlockCoil& c : set.coils)
        ok = ok && std::fprintf(file, "%.9lg\t%.9lg\t%.9lg\t%.9lg\t%.9lg\n", c.R_in, c.R_out, c.Z_left,
                                c.Z_right, c.J) >= 0;
    if (set.cell.count > 1)
        ok = ok && std::fprintf(file, "repeat\t%d\t%.9lg\n", set.cell.count, set.cell.period) >= 0;
    return ok;
}

bool save_coil_file(const char* path, CoilSetView set, std::string* reason) {
    auto fail = [&](const char* what, int err) {
        if (reason) *reason = std::string(what) + ": " + std::strerror(err);
        return false;
    };

    // A symbolic link is saved through: its target is the file replaced, so the link
    // stays a link.
    const std::string target = save_target(path);
    // A device or FIFO (/dev/stdout, a pipe) is written as it is: replacing it by a
    // renamed file would turn it into a plain file.
    struct stat target_info;
    if (stat(target.c_str(), &target_info) == 0 && !S_ISREG(target_info.st_mode)) {
        if (S_ISDIR(target_info.st_mode)) return fail("cannot write the file", EISDIR);
        FILE* direct = std::fopen(target.c_str(), "w");
        if (!direct) return fail("cannot open the file", errno);
        bool ok = write_coil_file(direct, set) && std::fflush(direct) == 0;
        int err = errno;
        if (std::fclose(direct) != 0 && ok) {
            ok = false;
            err = errno;
        }
        return ok ? true : fail("cannot write the file", err);
    }
    std::string temp = target + ".saving";
    FILE* file = std::fopen(temp.c_str(), "w");
    if (!file) return fail("cannot create the file", errno);
    // The new file keeps the permissions of the one it replaces.
    struct stat old_info;
    if (stat(target.c_str(), &old_info) == 0) fchmod(fileno(file), old_info.st_mode & 07777);

    bool ok = write_coil_file(file, set) && std::fflush(file) == 0 && fsync(fileno(file)) == 0;
    int err = errno;
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        std::remove(temp.c_str());
        return fail("cannot write the file", err);
    }
    if (std::rename(temp.c_str(), target.c_str()) != 0) {
        err = errno;
        std::remove(temp.c_str());
        return fail("cannot replace the file", err);
    }
    return true;
}
