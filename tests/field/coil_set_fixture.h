// A coil set of the test's own, with its repeat cell, for field tests.
#pragma once
#include <initializer_list>
#include <vector>

#include "model/block_coil.h"
#include "util/dynarray.h"

inline std::vector<BlockCoil> fixture_coils;
inline RepeatCell fixture_cell = SINGLE_CELL;

inline void set_coils(std::initializer_list<BlockCoil> list, int32_t n = 1, double p = 1.5) {
    fixture_coils.assign(list.begin(), list.end());
    fixture_cell = {n, p};
}
// The set as the field functions take it.
inline CoilSetView test_set() { return {fixture_coils, fixture_cell}; }
// The explicit structure of an array made by expand_repeated, as one cell.
inline CoilSetView as_one_cell(const DynArray& expanded) { return {dynarray_view<BlockCoil>(expanded), SINGLE_CELL}; }
