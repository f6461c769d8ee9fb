#include "field/off_axis_field.h"

#include <cmath>

#include "field/onaxis_field.h"

ChebApprox frame_field_approx = {};

void off_axis_field(ChebApprox approx, double z, double r, double& Bz, double& Br) {
    const int32_t n = approx.degree;
    double* d = chebapprox_derivatives(approx, z, n);
    // Term i is D[i] times the running factor m: even terms build Bz, odd terms Br.
    double bz = 0, br = 0, lower = 0, upper = 0, m = 1;
    for (int32_t i = 0; i <= n; i++) {
        double term = d[i] * m;
        if (i % 2 == 0) {
            bz += term;
            m *= -r / (i + 2);
        } else {
            br += term;
            m *= r / (i + 1);
        }
        if (i < n / 2)
            lower += std::fabs(term);
        else
            upper += std::fabs(term);
    }
    vector_release(d);
    // The series is trusted only while its upper half stays small against the lower.
    if (0.5 * lower >= upper && std::isfinite(bz) && std::isfinite(br)) {
        Bz = bz;
        Br = br;
    } else {
        Bz = 0;
        Br = 0;
    }
}

void build_frame_field_approx(double z_lo, double z_hi) {
    release_frame_field_approx();
    chebapprox_build(&frame_field_approx, coil_set_field, z_lo, z_hi, FRAME_FIELD_DEGREE, FRAME_FIELD_TOLERANCE, 0, 0.0);
}

void release_frame_field_approx() {
    chebapprox_release(frame_field_approx);
    frame_field_approx = {};
}
