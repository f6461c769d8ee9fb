#include "field/onaxis_field.h"

#include <cmath>

namespace {

DynArray kept_base = {};
bool expanded = false;

// ln((R_out + sqrt(R_out^2 + d^2)) / (R_in + sqrt(R_in^2 + d^2)))
inline double radial_log(double r_in, double r_out, double d) {
    double d2 = d * d;
    return std::log((r_out + std::sqrt(r_out * r_out + d2)) / (r_in + std::sqrt(r_in * r_in + d2)));
}

// An image index computed in floating point, clamped to [lo, hi] before it becomes
// an integer, so a zero, huge or non-finite period never overflows the conversion.
int32_t clamp_index(double k, int32_t lo, int32_t hi) {
    if (std::isnan(k)) return lo > 0 ? lo : (hi < 0 ? hi : 0);
    if (k > hi) return hi;
    if (k < lo) return lo;
    return int32_t(k);
}

}  // namespace

double coil_field(BlockCoil coil, double z) {
    double d1 = z - coil.Z_left;
    double d2 = z - coil.Z_right;
    return MU0_HALF * coil.J *
           (d1 * radial_log(coil.R_in, coil.R_out, d1) - d2 * radial_log(coil.R_in, coil.R_out, d2));
}

double coil_set_field(double z) {
    const BlockCoil* c = static_cast<const BlockCoil*>(coil_set.data);
    double sum = 0;
    for (int64_t i = int64_t(coil_set.count) - 1; i >= 0; --i) sum += coil_field(c[i], z);
    return sum;
}

double repeated_field(double z) {
    double sum = 0;
    for (int32_t k = repeats - 1; k >= 0; --k) sum += coil_set_field(z - z_repeat * k);
    return sum;
}

void expand_repeat_cell() {
    if (repeats <= 1 || expanded) return;
    kept_base = coil_set;
    expanded = true;
    coil_set = dynarray_create(sizeof(BlockCoil));
    const BlockCoil* base = static_cast<const BlockCoil*>(kept_base.data);
    for (int32_t k = 0; k < repeats; k++) {
        double shift = z_repeat * k;
        for (int64_t i = int64_t(kept_base.count) - 1; i >= 0; --i) {
            BlockCoil c = base[i];
            c.Z_left += shift;
            c.Z_right += shift;
            dynarray_append(&coil_set, &c);
        }
    }
}

void restore_repeat_cell() {
    if (!expanded) return;
    dynarray_release(coil_set);
    coil_set = kept_base;
    expanded = false;
}

bool repeat_cell_expanded() { return expanded; }
const DynArray& base_coil_set() { return expanded ? kept_base : coil_set; }

bool coils_overlap(BlockCoil c, int32_t skip) {
    const BlockCoil* q = static_cast<const BlockCoil*>(coil_set.data);
    int32_t n = repeats;
    double p = z_repeat;
    for (int64_t i = int64_t(coil_set.count) - 1; i >= 0; --i) {
        if (i == skip) continue;
        if (!(q[i].R_in < c.R_out && q[i].R_out > c.R_in)) continue;
        int32_t k = 0;
        if (n > 1) {
            double centre_gap = 0.5 * ((c.Z_left + c.Z_right) - (q[i].Z_left + q[i].Z_right));
            k = clamp_index(std::floor(0.5 + centre_gap / p), 1 - n, n - 1);
        }
        double s = k * p;
        if (q[i].Z_left + s < c.Z_right && q[i].Z_right + s > c.Z_left) return true;
    }
    return false;
}

bool point_in_coils(double z, double r) {
    const BlockCoil* q = static_cast<const BlockCoil*>(coil_set.data);
    bool use_images = !expanded && repeats > 1;
    for (int64_t i = int64_t(coil_set.count) - 1; i >= 0; --i) {
        if (!(q[i].R_in <= r && r <= q[i].R_out)) continue;
        int32_t k = 0;
        if (use_images) k = clamp_index(std::trunc(0.5 + (z - 0.5 * (q[i].Z_left + q[i].Z_right)) / z_repeat), 0, repeats - 1);
        double s = k * z_repeat;
        if (q[i].Z_left + s <= z && z <= q[i].Z_right + s) return true;
    }
    return false;
}
