// Puts a list of coils in the global coil set, with the repeat settings, for field tests.
#pragma once
#include <initializer_list>

#include "designer/coil_set.h"

inline void set_coils(std::initializer_list<BlockCoil> list, int32_t n = 1, double p = 1.5) {
    if (coil_set.data) dynarray_release(coil_set);
    coil_set = dynarray_create(sizeof(BlockCoil));
    for (const BlockCoil& c : list) dynarray_append(&coil_set, &c);
    repeats = n;
    z_repeat = p;
}
