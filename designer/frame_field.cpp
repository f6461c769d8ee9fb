#include "designer/frame_field.h"

#include "designer/coil_set.h"
#include "field/off_axis_field.h"

ChebApprox frame_field_approx = {};

void build_frame_field_approx(double z_lo, double z_hi) {
    release_frame_field_approx();
    frame_field_approx = build_field_approx(current_coils(), z_lo, z_hi);
}

void release_frame_field_approx() {
    chebapprox_release(frame_field_approx);
    frame_field_approx = {};
}
