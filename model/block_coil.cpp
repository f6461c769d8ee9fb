#include "model/block_coil.h"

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

int32_t max_repeats_for(uint64_t coil_count) {
    int64_t n = coil_count ? MAX_REPEATED_COILS / int64_t(coil_count) : MAX_REPEATED_COILS;
    return n < 1 ? 1 : int32_t(n);
}

RepeatCell bounded_cell(RepeatCell cell, uint64_t coil_count) {
    int32_t limit = max_repeats_for(coil_count);
    if (cell.count < 1) cell.count = 1;
    if (cell.count > limit) cell.count = limit;
    return cell;
}
