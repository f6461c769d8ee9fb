// What a design is made of: the block coil, its attribute numbers, and the repeat
// cell that makes a set of coils one cell of a periodic structure.
#pragma once
#include <cstdint>
#include <span>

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

// The repeat cell: the coils are cell 0 of `count` cells along +z, `period` m apart.
// A count of 1 or less means one cell (the plain set).
struct RepeatCell {
    int32_t count;  // N
    double period;  // P, m
};
constexpr RepeatCell SINGLE_CELL = {1, 1.5};

// A coil set as the physics functions take it: the coils of one cell and the repeat cell.
struct CoilSetView {
    std::span<const BlockCoil> coils;
    RepeatCell cell;
};

// The repeated structure (cells x coils) is bounded to this many coils, so that a frame
// of the designer with everything on stays interactive and every computation on a set
// stays bounded; larger repeat counts are clamped wherever a count is set.
constexpr int64_t MAX_REPEATED_COILS = 2000;
// The largest repeat count allowed for a set of `coil_count` coils (at least 1).
int32_t max_repeats_for(uint64_t coil_count);
// The cell with its count clamped to 1 .. max_repeats_for(coil_count).
RepeatCell bounded_cell(RepeatCell cell, uint64_t coil_count);

// The number of cells actually used: N, or 1 when N <= 1.
inline int32_t cell_count(RepeatCell cell) { return cell.count > 1 ? cell.count : 1; }
