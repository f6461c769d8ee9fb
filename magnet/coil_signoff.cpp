#include "magnet/coil_signoff.h"

#include "magnet/signoff_grids.h"

CoilSignoff coil_signoff(CoilSetView set, int64_t index, const Conductor& c, double b_peak) {
    return coil_signoff(set, index, c, b_peak, nullptr);
}

CoilSignoff coil_signoff(CoilSetView set, int64_t index, const Conductor& c, double b_peak, const WindingField* field) {
    return coil_signoff(set, index, c, b_peak, field, nullptr);
}
