#include "field/onaxis_field.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "field/onaxis_batch.h"
#include "field/onaxis_far_series.h"

namespace {

// h(u) = u ln((R_out + sqrt(R_out^2 + u^2)) / (R_in + sqrt(R_in^2 + u^2))) for u >= 0 and
// R_out > R_in >= 0: the field over mu0/2 J of the part of a coil between an end and the
// plane u from it. The logarithm is ln(1 + X) with X = (R_out - R_in)(1 + (R_out + R_in) /
// (so + si)) / (R_in + si), which stays exact for a thin winding (no ratio near 1 is
// formed); h(0) = 0, also for R_in = 0, where the logarithm grows without bound.
double end_part(double r_in, double r_out, double u) {
    if (!(u > 0)) return 0;
    const double si = std::sqrt(r_in * r_in + u * u), so = std::sqrt(r_out * r_out + u * u);
    double x = (r_out - r_in) * (1 + (r_out + r_in) / (so + si)) / (r_in + si);
    if (x > DBL_MAX) x = DBL_MAX;  // u below 1e-308 R_out: h is 0 to double precision either way
    return u * std::log1p(x);
}

// The far-field series of field/onaxis_far_series.h: G for the nearer end b >= 4 R_out
// away, the farther at a = b + l.
double far_part(double r_in, double r_out, double b, double l) {
    const double a = b + l;
    const double y = (r_out / b) * (r_out / b), rho = r_in / r_out, x = b / a;
    const double rho2 = rho * rho, x2 = x * x;
    double v = 1 + rho + rho2, u = 1 + x;  // V_1, U_1
    double rho_odd = rho * rho2, x_even = x2;  // rho^(2k-1), x^(2k-2) for k = 2
    double power = y, sum = 0;
    for (int k = 0; k < ONAXIS_FAR_TERMS; k++) {
        if (k > 0 && power < ONAXIS_FAR_NEGLIGIBLE * y) break;
        sum += ONAXIS_FAR_COEF[k] * power * v * u;
        power *= y;
        v += rho_odd * (1 + rho);
        u += x_even * (1 + x);
        rho_odd *= rho2;
        x_even *= x2;
    }
    return (r_out - r_in) * (l / a) * sum;
}

// An image index computed in floating point, clamped to [lo, hi] before it becomes
// an integer, so a zero, huge or non-finite period never overflows the conversion.
int32_t clamp_index(double k, int32_t lo, int32_t hi) {
    if (std::isnan(k)) return lo > 0 ? lo : (hi < 0 ? hi : 0);
    if (k > hi) return hi;
    if (k < lo) return lo;
    return int32_t(k);
}

// True when no image of q (shifted by a whole number of periods p > 0, inv_p = 1 / p)
// can overlap c along z: in exact arithmetic the ends overlap only when the centres lie
// closer than the two half lengths together, and the nearest multiple of p to the
// centres' gap is found with a multiplication and a rounding. The margin (1e-9 of the
// positions involved, c_size = |c.Z_left| + |c.Z_right| + N p) covers every rounding of
// this estimate and of the exact test, so a coil it keeps may still be apart but one it
// rejects never overlaps; anything not finite is kept for the exact test.
bool image_surely_apart(const BlockCoil& c, const BlockCoil& q, double p, double inv_p, double c_size) {
    const double gap = 0.5 * ((c.Z_left + c.Z_right) - (q.Z_left + q.Z_right));
    const double t = gap * inv_p;
    constexpr double ROUNDING = 6755399441055744.0;  // 1.5 * 2^52: t + it - it rounds t to an integer
    if (!(std::fabs(t) < 1e15)) return false;
    const double distance = std::fabs(t - ((t + ROUNDING) - ROUNDING)) * p;
    const double half_lengths = 0.5 * ((q.Z_right - q.Z_left) + (c.Z_right - c.Z_left));
    const double margin = 1e-9 * (c_size + std::fabs(q.Z_left) + std::fabs(q.Z_right));
    return distance > half_lengths + margin;
}

}  // namespace

// The field over mu0/2 J of one coil at z: the sum of the two end parts inside the
// winding's span, the far series beyond FAR_RATIO outer radii from it, else the
// difference of the end parts (which loses at most about 2 digits there). NaN for a
// negative radius and for an end, radius or z beyond ONAXIS_BATCH_MAX_LENGTH.
static double coil_field_integral(double z_left, double z_right, double r_in, double r_out, double z) {
    const double m = ONAXIS_BATCH_MAX_LENGTH;
    if (!(r_in >= 0) || !(r_out >= 0) || !(std::fabs(z) <= m) || !(std::fabs(z_left) <= m) ||
        !(std::fabs(z_right) <= m) || !(r_in <= m) || !(r_out <= m))
        return NAN;
    double sign = 1;
    if (z_left > z_right) std::swap(z_left, z_right), sign = -sign;
    if (r_in > r_out) std::swap(r_in, r_out), sign = -sign;
    const double l = z_right - z_left;
    if (!(l > 0) || !(r_out > r_in)) return l == 0 || r_out == r_in ? 0.0 : NAN;
    const double d1 = z - z_left, d2 = z - z_right;
    if (d1 > 0 && d2 < 0) return sign * (end_part(r_in, r_out, d1) + end_part(r_in, r_out, -d2));
    const double u1 = std::fabs(d1), u2 = std::fabs(d2);
    const double b = std::min(u1, u2);
    if (b >= ONAXIS_FAR_RATIO * r_out) return sign * far_part(r_in, r_out, b, l);
    return sign * std::fabs(end_part(r_in, r_out, std::max(u1, u2)) - end_part(r_in, r_out, b));
}

double coil_field(BlockCoil coil, double z) {
    if (!std::isfinite(coil.J)) return NAN;
    return MU0_HALF * coil.J * coil_field_integral(coil.Z_left, coil.Z_right, coil.R_in, coil.R_out, z);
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
    // With a usable period, coils far from every image of c are rejected before the
    // nearest image is found (a division and a floor per coil).
    const double inv_p = 1.0 / p;
    const bool screen = n > 1 && p > 0 && std::isfinite(p) && std::isfinite(inv_p);
    const double c_size = std::fabs(c.Z_left) + std::fabs(c.Z_right) + n * p;
    for (int64_t i = int64_t(set.coils.size()) - 1; i >= 0; --i) {
        if (i == skip) continue;
        if (!(q[i].R_in < c.R_out && q[i].R_out > c.R_in)) continue;
        if (screen && image_surely_apart(c, q[i], p, inv_p, c_size)) continue;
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
