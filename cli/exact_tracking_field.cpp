#include "cli/exact_tracking_field.h"

bool make_exact_tracking_field(CoilSetView structure, double z0, double z1, TrackingField* out, std::string* error) {
    (void)structure;
    (void)z0;
    (void)z1;
    *out = NO_FIELD;
    if (error) *error = "the exact field is not available in this build";
    return false;
}

void release_exact_tracking_field(TrackingField* field) { *field = NO_FIELD; }
