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
