#include "field/onaxis_field.h"

#include <cmath>

namespace {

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

double coil_set_field(std::span<const BlockCoil> coils, double z) {
    double sum = 0;
    for (size_t i = coils.size(); i-- > 0;) sum += coil_field(coils[i], z);
    return sum;
}

double repeated_field(CoilSetView set, double z) {
    double sum = 0;
    for (int32_t k = cell_count(set.cell) - 1; k >= 0; --k) sum += coil_set_field(set.coils, z - set.cell.period * k);
    return sum;
}

DynArray expand_repeated(CoilSetView set) {
    DynArray out = dynarray_create(sizeof(BlockCoil));
    const int32_t n = cell_count(set.cell);
    if (n == 1) {
        for (const BlockCoil& c : set.coils) dynarray_append(&out, &c);
        return out;
    }
    for (int32_t k = 0; k < n; k++) {
        double shift = set.cell.period * k;
        for (size_t i = set.coils.size(); i-- > 0;) {
            BlockCoil c = set.coils[i];
            c.Z_left += shift;
            c.Z_right += shift;
            dynarray_append(&out, &c);
        }
    }
    return out;
}

bool coils_overlap(CoilSetView set, BlockCoil c, int32_t skip) {
    const BlockCoil* q = set.coils.data();
    int32_t n = cell_count(set.cell);
    double p = set.cell.period;
    for (int64_t i = int64_t(set.coils.size()) - 1; i >= 0; --i) {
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

bool point_in_coils(CoilSetView set, double z, double r) {
    const BlockCoil* q = set.coils.data();
    const int32_t n = cell_count(set.cell);
    const double p = set.cell.period;
    for (int64_t i = int64_t(set.coils.size()) - 1; i >= 0; --i) {
        if (!(q[i].R_in <= r && r <= q[i].R_out)) continue;
        int32_t k = 0;
        if (n > 1) k = clamp_index(std::trunc(0.5 + (z - 0.5 * (q[i].Z_left + q[i].Z_right)) / p), 0, n - 1);
        double s = k * p;
        if (q[i].Z_left + s <= z && z <= q[i].Z_right + s) return true;
    }
    return false;
}
