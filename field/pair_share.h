// When two pair terms (a target winding and a source image) count as equal geometry and
// share one computation: shapes and axial offsets equal to PAIR_SHARE_QUANTUM of the
// pair's size (both lengths plus both outer radii), and no winding thinner or shorter
// than PAIR_SHARE_MIN_SIDE of it, which keeps a shared term within 1e-10 of its own.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "model/block_coil.h"

constexpr double PAIR_SHARE_QUANTUM = 1e-13;
constexpr double PAIR_SHARE_MIN_SIDE = 1e-3;

// The key under which the pair of a target winding a and a source winding b shares its
// terms: both lengths and the axial offset of b's middle from a's, in quanta of
// PAIR_SHARE_QUANTUM of the pair's size (the radii are compared as they are, by the
// caller). False (key untouched) for a pair that shares with none: a winding thinner or
// shorter than PAIR_SHARE_MIN_SIDE of the pair's size, or not finite.
inline bool pair_share_key(const BlockCoil& a, const BlockCoil& b, int64_t key[3]) {
    const double la = a.Z_right - a.Z_left, lb = b.Z_right - b.Z_left;
    const double size = la + a.R_out + lb + b.R_out, quantum = PAIR_SHARE_QUANTUM * size;
    const double smallest = std::min({la, lb, a.R_out - a.R_in, b.R_out - b.R_in});
    if (!(smallest >= PAIR_SHARE_MIN_SIDE * size)) return false;
    const double offset = 0.5 * (b.Z_left + b.Z_right) - 0.5 * (a.Z_left + a.Z_right);
    key[0] = std::llround(la / quantum);
    key[1] = std::llround(lb / quantum);
    key[2] = std::llround(offset / quantum);
    return true;
}
