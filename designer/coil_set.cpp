#include "designer/coil_set.h"

DynArray coil_set = {};
int32_t repeats = 1;
double z_repeat = 1.5;

int32_t max_repeats_for(uint32_t coil_count) {
    int64_t n = coil_count ? MAX_REPEATED_COILS / coil_count : MAX_REPEATED_COILS;
    return n < 1 ? 1 : int32_t(n);
}

void coil_set_init() {
    coil_set = dynarray_create(sizeof(BlockCoil));
    dynarray_append(&coil_set, &DEFAULT_COIL);
    repeats = 1;
    z_repeat = 1.5;
}
