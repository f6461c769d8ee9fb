// A design as the module holds it: the coils of one cell and the repeat cell, with the
// checks that a set built from arrays passes.
#pragma once
#include <string>
#include <vector>

#include "model/block_coil.h"

struct CoilSet {
    std::vector<BlockCoil> coils;
    RepeatCell cell = SINGLE_CELL;
    CoilSetView view() const { return {coils, cell}; }
};

// What is wrong with the set, in a sentence naming the coil (0-based) and the attribute,
// or "" when it is usable: every attribute finite, 0 <= R_in < R_out, Z_left < Z_right
// (m); a repeat count from 1 to max_repeats_for(coil count) and, with more than one
// cell, a period above 0 (m).
std::string coil_set_problem(const CoilSet& set);

// Reads a coil file as coiltool does (model/coil_file.h: the header line skipped, a
// repeat count clamped to the bound). Throws FileError when the file cannot be opened,
// ValueError with coil_set_problem's sentence (naming the file) when a coil in it has
// no usable shape or a non-finite attribute.
CoilSet load_coil_set(const std::string& path);

// Writes the set to `path` in the coil file format (an atomic replace); OSError with
// coiltool's reason when it cannot be written.
void save_coil_set(const CoilSet& set, const std::string& path);

// The coil file's text of the set, as save_coil_set would write it.
std::string coil_set_text(const CoilSet& set);
