#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "designer/coil_set.h"
#include "util/read_line.h"
#include "util/strings.h"

namespace {

// A repeat line: "repeat" in any letter case at the very start, then an integer
// count and a real period. A failed count stops the line.
bool parse_repeat_line(const char* line) {
    static const char keyword[] = "repeat";
    for (int i = 0; i < 6; i++)
        if (lower_ascii(line[i]) != keyword[i]) return false;
    const char* p = line + 6;
    int count;
    int used = 0;
    if (std::sscanf(p, " %d%n", &count, &used) != 1) return true;
    repeats = count;
    double period;
    if (std::sscanf(p + used, " %lg", &period) == 1) z_repeat = period;
    return true;
}

}  // namespace

void load_coil_file(const char* path) {
    dynarray_release(coil_set);
    coil_set = dynarray_create(sizeof(BlockCoil));

    FILE* file = std::fopen(path, "rb");
    if (!file) return;

    std::free(read_line(file));  // header
    repeats = 1;
    while (char* line = read_line(file)) {
        BlockCoil coil = DEFAULT_COIL;
        if (std::sscanf(line, "%lg %lg %lg %lg %lg", &coil.R_in, &coil.R_out, &coil.Z_left, &coil.Z_right,
                        &coil.J) == 5)
            dynarray_append(&coil_set, &coil);
        else
            parse_repeat_line(line);
        std::free(line);
    }
    std::fclose(file);

    // Keep the repeated structure within memory.
    int32_t limit = max_repeats_for(coil_set.count);
    if (repeats > limit) repeats = limit;
}

bool write_coil_file(FILE* file) {
    bool ok = std::fputs("R_in\tR_out\tZ_left\tZ_right (m)\tJ (A/m^2)\n", file) >= 0;
    for (const BlockCoil& c : coils())
        ok = ok && std::fprintf(file, "%.9lg\t%.9lg\t%.9lg\t%.9lg\t%.9lg\n", c.R_in, c.R_out, c.Z_left,
                                c.Z_right, c.J) >= 0;
    if (repeats > 1) ok = ok && std::fprintf(file, "repeat\t%d\t%.9lg\n", repeats, z_repeat) >= 0;
    return ok;
}

bool save_coil_file(const char* path, std::string* reason) {
    auto fail = [&](const char* what, int err) {
        if (reason) *reason = std::string(what) + ": " + std::strerror(err);
        return false;
    };

    std::string temp = std::string(path) + ".saving";
    FILE* file = std::fopen(temp.c_str(), "w");
    if (!file) return fail("cannot create the file", errno);

    bool ok = write_coil_file(file) && std::fflush(file) == 0 && fsync(fileno(file)) == 0;
    int err = errno;
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        std::remove(temp.c_str());
        return fail("cannot write the file", err);
    }
    if (std::rename(temp.c_str(), path) != 0) {
        err = errno;
        std::remove(temp.c_str());
        return fail("cannot replace the file", err);
    }
    return true;
}
