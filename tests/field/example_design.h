// The example design (examples/coils.txt) for the field map tests, and its peak on-axis
// field, the scale their tolerances are set against.
#pragma once
#include <cmath>
#include <vector>

#include "field/exact_field.h"
#include "model/block_coil.h"

// Five coils around a 0.15 m bore.
inline const std::vector<BlockCoil> EXAMPLE = {
    {-0.45, 0.55, 0.15, 0.75, 37074965.6, 0, 0}, {0.6, 1.1, 0.15, 0.45, 39662957.3, 0, 0},
    {1.15, 1.75, 0.15, 0.35, 35508637.5, 0, 0},  {1.8, 2.6, 0.15, 0.3, 30900993.1, 0, 0},
    {2.65, 3.7, 0.15, 0.3, 27319053, 0, 0}};

// The largest |Bz| (T) of the exact field on the axis, sampled every centimetre over
// z in [-1.5, 3.5] m.
inline double example_axis_peak(CoilSetView set) {
    double peak = 0;
    for (double z = -1.5; z <= 3.5; z += 0.01) peak = std::fmax(peak, std::fabs(exact_field(set, z, 0).Bz));
    return peak;
}
