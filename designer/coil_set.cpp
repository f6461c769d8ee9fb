#include "designer/coil_set.h"

#include "field/onaxis_field.h"
#include "model/coil_file.h"
#include "util/messages.h"

DynArray coil_set = {};
int32_t repeats = 1;
double z_repeat = 1.5;

namespace {
DynArray kept_base = {};
bool expanded = false;
}  // namespace

void coil_set_init() {
    if (coil_set.data) dynarray_release(coil_set);
    coil_set = dynarray_create(sizeof(BlockCoil));
    dynarray_append(&coil_set, &DEFAULT_COIL);
    repeats = 1;
    z_repeat = 1.5;
}

CoilSetView current_coils() {
    if (expanded) return {coils(), SINGLE_CELL};
    return {coils(), {repeats, z_repeat}};
}

CoilSetView base_coils() {
    const DynArray& base = expanded ? kept_base : coil_set;
    return {dynarray_view<BlockCoil>(base), {repeats, z_repeat}};
}

bool load_coil_file(const char* path, std::string* reason) {
    // The file is read aside: a file that cannot be read, or that is refused, leaves the
    // design as it is and says why on the console.
    DynArray loaded = {};
    RepeatCell cell;
    std::string why;
    int open_errno = 0;
    if (!read_coil_file(path, &loaded, &cell, &why, &open_errno)) {
        dynarray_release(loaded);
        messagef(MESSAGE_INFO, "%s %s: %s; the design is kept", open_errno ? "Cannot open" : "Cannot load", path,
                 why.c_str());
        if (reason) *reason = why.empty() ? "cannot be read" : why;
        return false;
    }
    if (int64_t(loaded.count) > MAX_REPEATED_COILS) {
        messagef(MESSAGE_INFO, "Cannot load %s: %lld coils, more than the designer's bound of %lld; the design is kept",
                 path, (long long)loaded.count, (long long)MAX_REPEATED_COILS);
        if (reason) *reason = std::to_string(loaded.count) + " coils, more than the designer's bound of " +
                              std::to_string(MAX_REPEATED_COILS);
        dynarray_release(loaded);
        return false;
    }
    dynarray_release(coil_set);
    coil_set = loaded;
    repeats = cell.count;
    z_repeat = cell.period;
    return true;
}

bool save_coil_file(const char* path, std::string* reason) { return save_coil_file(path, base_coils(), reason); }

void expand_repeat_cell() {
    if (repeats <= 1 || expanded) return;
    kept_base = coil_set;
    expanded = true;
    coil_set = expand_repeated({dynarray_view<BlockCoil>(kept_base), {repeats, z_repeat}});
}

void restore_repeat_cell() {
    if (!expanded) return;
    dynarray_release(coil_set);
    coil_set = kept_base;
    expanded = false;
}

bool repeat_cell_expanded() { return expanded; }
const DynArray& base_coil_set() { return expanded ? kept_base : coil_set; }
