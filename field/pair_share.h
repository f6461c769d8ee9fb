// When two pair terms (a target winding and a source image) count as equal geometry and
// share one computation: shapes and axial offsets equal to PAIR_SHARE_QUANTUM of the
// pair's size (both lengths plus both outer radii), and no winding thinner or shorter
// than PAIR_SHARE_MIN_SIDE of it, which keeps a shared term within 1e-10 of its own.
#pragma once

constexpr double PAIR_SHARE_QUANTUM = 1e-13;
constexpr double PAIR_SHARE_MIN_SIDE = 1e-3;
