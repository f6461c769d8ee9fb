// The designer's coil set: the coils being edited (a growable array of BlockCoil), the
// repeat settings, the per-frame expansion of the repeat cell, and the coil file keys'
// loading and saving of that state.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "model/block_coil.h"
#include "util/dynarray.h"

// The coil set (elements: BlockCoil) and its repeat settings.
extern DynArray coil_set;
extern int32_t repeats;   // N: the set is cell 0 of N cells along +z when N > 1
extern double z_repeat;   // P: cell period, m

// Makes the coil set a fresh array holding one copy of DEFAULT_COIL, with repeats 1
// and z_repeat 1.5 (the start-up state), releasing the array it held, if any (one
// already released must have been set to {} or replaced).
void coil_set_init();
// The coils as a typed span.
inline std::span<BlockCoil> coils() { return dynarray_view<BlockCoil>(coil_set); }

// The set as it stands, for the physics: the coils with the repeat cell, or the
// expanded structure as one cell while the repeat cell is expanded.
CoilSetView current_coils();
// The base set with its repeat cell, expanded or not (the set the file holds).
CoilSetView base_coils();

// Replaces the coil set by the coils of the file at `path` and sets the repeat
// settings from its repeat line (repeats becomes 1 without one, and is bounded). A
// file that cannot be opened or is refused (see model/coil_file.h), or that holds more
// than MAX_REPEATED_COILS coils, leaves the design as it was, says why through the
// message sink and gives false, with *reason (when not null) saying why.
bool load_coil_file(const char* path, std::string* reason = nullptr);
// Writes the coil set and repeat settings to `path` safely (see model/coil_file.h);
// false with `reason` set when it failed. The coil set never changes.
bool save_coil_file(const char* path, std::string* reason = nullptr);

// Turns the coil set into the explicit structure of `repeats` cells for the rest of
// the frame (only when repeats > 1); restore_repeat_cell puts the base set back.
void expand_repeat_cell();
void restore_repeat_cell();
// True between expand_repeat_cell and restore_repeat_cell.
bool repeat_cell_expanded();
// The base coil set's descriptor kept aside while expanded (its coils are cell 0 in
// reverse order at the start of the expanded set).
const DynArray& base_coil_set();
