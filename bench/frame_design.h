// The design both frame benchmarks draw: `along` coils along z by 4 radial layers (short
// coils of 85 % of their pitch over 1.4 m, layers 0.15 m thick every 0.18 m from 0.2 m),
// every attribute marked, J = 2e7 A/m^2, in a repeat cell of 5 with a 1.5 m period; the
// field plot on. Replaces the designer's coil set.
#pragma once
#include "designer/coil_set.h"
#include "designer/view.h"

inline void put_frame_design(int along) {
    dynarray_release(coil_set);
    coil_set = dynarray_create(sizeof(BlockCoil));
    const double pitch = 1.4 / along;
    for (int i = 0; i < along; i++)
        for (int layer = 0; layer < 4; layer++) {
            BlockCoil c = DEFAULT_COIL;
            c.Z_left = -0.5 + pitch * i;
            c.Z_right = c.Z_left + 0.85 * pitch;
            c.R_in = 0.2 + 0.18 * layer;
            c.R_out = c.R_in + 0.15;
            c.J = 2e7;
            c.optimise_mask = 0x1f;
            dynarray_append(&coil_set, &c);
        }
    repeats = 5;
    z_repeat = 1.5;
    show_field_plot = true;
}
