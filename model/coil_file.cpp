#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/coil_file.h"
#include "util/input_file.h"
#include "util/read_line.h"
#include "util/save_file.h"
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
    return save_file(path, [&](FILE* file) { return write_coil_file(file, set); }, reason);
}
