#include "designer/coil_set.h"

DynArray coil_set = {};
int32_t repeats = 1;
double z_repeat = 1.5;

const char* const COIL_PARAM_NAMES[COIL_PARAM_COUNT] = {"Z_left", "Z_right", "R_in", "R_out", "J"};

double& coil_param(BlockCoil& coil, int p) {
    switch (p) {
        case PARAM_Z_LEFT: return coil.Z_left;
        case PARAM_Z_RIGHT: return coil.Z_right;
        case PARAM_R_IN: return coil.R_in;
        case PARAM_R_OUT: return coil.R_out;
        default: return coil.J;
    }
}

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
