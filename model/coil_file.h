// The coil file: a header line, then one line per coil "R_in R_out Z_left Z_right J"
// (m, A/m^2, white-space separated), and optionally a line "repeat N P" (N cells of
// period P m; the keyword in any letter case).
#pragma once
#include <cstdio>
#include <string>

#include "model/block_coil.h"
#include "util/dynarray.h"

// Reads the coil file at `path` into *coils (a fresh array of BlockCoil the caller
// releases; any old contents are not released) and *cell (count 1 and period 1.5
// without a repeat line). The first line is always skipped as the header; lines that
// are neither coil lines nor a repeat line are skipped. A file that cannot be opened
// gives an empty set and false with *error saying why.
bool read_coil_file(const char* path, DynArray* coils, RepeatCell* cell, std::string* error);

// Writes the coil file's text (header, coil lines, repeat line when N > 1) to an open
// stream; false when a write failed.
bool write_coil_file(FILE* file, CoilSetView set);

// Writes the set to `path`. The file is written beside the target under a temporary
// name and renamed over it only after a complete, flushed write, so a failed save
// never destroys the previous file. Returns false (with `reason` set, if given) when
// the file could not be written.
bool save_coil_file(const char* path, CoilSetView set, std::string* reason = nullptr);
