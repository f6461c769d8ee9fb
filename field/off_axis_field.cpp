#include "field/off_axis_field.h"

#include <cmath>
#include <vector>

#include "field/field_sample_memo.h"

void off_axis_field(ChebApprox approx, double z, double r, double& Bz, double& Br) {
    const int32_t n = approx.degree;
    // The derivatives on the stack for the usual degrees (the frame's is 8).
    double stack[33];
    std::vector<double> heap;
    double* d = stack;
    if (n + 1 > 33) {
        heap.resize(size_t(n) + 1);
        d = heap.data();
    }
    chebapprox_derivatives_into(approx, z, n < 0 ? 0 : n, d);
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
    // The series is trusted only while its upper half stays small against the lower.
    if (0.5 * lower >= upper && std::isfinite(bz) && std::isfinite(br)) {
        Bz = bz;
        Br = br;
    } else {
        Bz = 0;
        Br = 0;
    }
}

double field_approx_tolerance(CoilSetView set) {
    // An upper bound of |Bz| anywhere: each coil's field is below that of the infinite
    // solenoid of its winding, mu0 |J| (R_out - R_in).
    double scale = 0;
    for (const BlockCoil& c : set.coils) scale += 1.2566370614359173e-06 * std::fabs(c.J) * std::fabs(c.R_out - c.R_in);
    scale *= cell_count(set.cell);
    double tol = FIELD_RELATIVE_TOLERANCE * scale;
    return tol > FRAME_FIELD_TOLERANCE ? tol : FRAME_FIELD_TOLERANCE;  // also for a NaN scale
}

ChebApprox build_field_approx(CoilSetView set, double z_lo, double z_hi) {
    ChebApprox approx = {};
    // The passes ask for some points again; those take their first value.
    FieldSampleMemo memo;
    field_sample_memo_start(&memo, set);
    chebapprox_build(&approx, field_sample_memo_function(&memo), z_lo, z_hi, FRAME_FIELD_DEGREE,
                     field_approx_tolerance(set), 0, 0.0);
    return approx;
}
