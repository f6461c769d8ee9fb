// The coil set: block coils held in the global growable array, the repeat settings
// that make the set one cell of a periodic structure, and the coil file.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "util/dynarray.h"

// One block coil: a solid ring of rectangular cross-section around the z axis,
// R_in <= r <= R_out, Z_left <= z <= Z_right, with uniform azimuthal current density.
struct BlockCoil {
    double Z_left;          // m
    double Z_right;         // m
    double R_in;            // m
    double R_out;           // m
    double J;               // A/m^2; sign gives the current's direction, 0 = switched off
    double J_saved;         // A/m^2, put back when a switched-off coil is switched on
    uint8_t optimise_mask;  // bit p: parameter p is varied by the optimiser
};
static_assert(sizeof(BlockCoil) == 56, "coil records are 56 bytes");

// Coil parameter numbers, shared by the optimise mask, the mouse handles and the optimiser.
enum CoilParam { PARAM_Z_LEFT = 0, PARAM_Z_RIGHT = 1, PARAM_R_IN = 2, PARAM_R_OUT = 3, PARAM_J = 4 };
constexpr int COIL_PARAM_COUNT = 5;
// Member names of the parameters, in parameter order.
extern const char* const COIL_PARAM_NAMES[COIL_PARAM_COUNT];
// The parameter p of a coil, by reference.
double& coil_param(BlockCoil& coil, int p);

constexpr BlockCoil DEFAULT_COIL = {-0.1, 0.3, 0.15, 1.0, 5e7, 5e7, 0};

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
