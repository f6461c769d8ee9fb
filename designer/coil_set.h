// The coil set: block coils held in the global growable array, the repeat settings
// that make the set one cell of a periodic structure, and the coil file.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "model/block_coil.h"
#include "util/dynarray.h"


// The global coil set (elements: BlockCoil) and its repeat settings.
extern DynArray coil_set;
extern int32_t repeats;   // N: the set is cell 0 of N cells along +z when N > 1
extern double z_repeat;   // P: cell period, m

// The repeated structure is bounded to this many coils (repeats x coils) so that it
// always fits in memory; larger repeat counts are clamped.
constexpr int64_t MAX_REPEATED_COILS = 100000;
// The largest repeat count allowed for a set of `coil_count` coils (at least 1).
int32_t max_repeats_for(uint32_t coil_count);

// Makes the coil set a fresh array holding one copy of DEFAULT_COIL, with repeats 1
// and z_repeat 1.5 (the start-up state).
void coil_set_init();
// The coils as a typed span.
inline std::span<BlockCoil> coils() { return dynarray_view<BlockCoil>(coil_set); }

// Replaces the coil set by the coils of the file at `path` and sets the repeat
// settings from its repeat line (repeats becomes 1 without one). A file that cannot
// be opened leaves an empty set. Lines that are neither coil lines nor a repeat line
// are skipped; the first line is always skipped as the header.
void load_coil_file(const char* path);

// Writes the coil file's text (header, coil lines, repeat line when repeats > 1) to an
// open stream; false when a write failed.
bool write_coil_file(FILE* file);

// Writes the coil set and repeat settings to `path`. The file is written beside the
// target under a temporary name and renamed over it only after a complete, flushed
// write, so a failed save never destroys the previous file. Returns false (with
// `reason` set, if given) when the file could not be written; the coil set never changes.
bool save_coil_file(const char* path, std::string* reason = nullptr);
