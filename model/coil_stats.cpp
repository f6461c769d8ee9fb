#include "model/coil_stats.h"

CoilStats coil_stats(const BlockCoil& c) {
    CoilStats s;
    s.volume = PI * (c.Z_right - c.Z_left) * (c.R_out * c.R_out - c.R_in * c.R_in);
    s.power = RHO_COPPER * s.volume * c.J * c.J;
    s.b_infty = MU0 * c.J * (c.R_out - c.R_in);
    s.hoop_stress = (s.b_infty * s.b_infty / 2.5132741228718346e-06) * 0.5 * (c.R_out + c.R_in) / (c.R_out - c.R_in);
    return s;
}
