#include "field/optimiser.h"

#include <cmath>

#include "field/chebapprox.h"
#include "field/field_samples.h"
#include "field/onaxis_batch.h"
#include "field/onaxis_field.h"
#include "util/parallel.h"

namespace {

// The radial log of the closed form, ln((R_out + so) / (R_in + si)).
double radial_log(double r_in, double r_out, double d) {
    double d2 = d * d;
    return std::log((r_out + std::sqrt(r_out * r_out + d2)) / (r_in + std::sqrt(r_in * r_in + d2)));
}

// d/dZ of d*L(d) for d = z - Z is -(L(d) + d dL/dd); this is d dL/dd, written with
// the denominators so*R + R^2 + d^2 = so*(R + so).
double end_term(double r_in, double r_out, double d) {
    double d2 = d * d;
    double so = std::sqrt(r_out * r_out + d2), si = std::sqrt(r_in * r_in + d2);
    return d2 / (so * r_out + r_out * r_out + d2) - d2 / (si * r_in + r_in * r_in + d2);
}

double sample_z(double z_min, double h, int32_t i) { return z_min + (i + 0.5) * h; }

// The residuals of the M samples: repeated field minus goal, or 0 where there is no
// goal or the deviation is not finite (a NaN would poison every attribute).
void sample_residuals(CoilSetView set, GoalCurve goal, double z_min, double z_max, double* res) {
    const int32_t M = OPTIMISE_SAMPLES;
    const double h = (z_max - z_min) / M;
    double z[OPTIMISE_SAMPLES];
    for (int32_t i = 0; i < M; i++) z[i] = sample_z(z_min, h, i);
    repeated_field_samples(set, z, M, res);
    for (int32_t i = 0; i < M; i++) res[i] = optimise_residual(res[i], goal, z[i]);
}

// A coil that still has a shape: positive inner radius, positive thickness and length.
bool coil_has_shape(const BlockCoil& c) { return c.R_in > 0 && c.R_out > c.R_in && c.Z_right > c.Z_left; }

}  // namespace

double coil_field_partial(BlockCoil c, double z, int p) {
    const double d1 = z - c.Z_left, d2 = z - c.Z_right;
    switch (p) {
        case PARAM_Z_LEFT:
            return MU0_HALF * c.J * (-radial_log(c.R_in, c.R_out, d1) - end_term(c.R_in, c.R_out, d1));
        case PARAM_Z_RIGHT:
            return MU0_HALF * c.J * (radial_log(c.R_in, c.R_out, d2) + end_term(c.R_in, c.R_out, d2));
        case PARAM_R_IN:
            return MU0_HALF * c.J *
                   (d2 / std::sqrt(c.R_in * c.R_in + d2 * d2) - d1 / std::sqrt(c.R_in * c.R_in + d1 * d1));
        case PARAM_R_OUT:
            return MU0_HALF * c.J *
                   (d1 / std::sqrt(c.R_out * c.R_out + d1 * d1) - d2 / std::sqrt(c.R_out * c.R_out + d2 * d2));
        case PARAM_J:
            return MU0_HALF * (d1 * radial_log(c.R_in, c.R_out, d1) - d2 * radial_log(c.R_in, c.R_out, d2));
        default:
            return 0;
    }
}

double repeated_field_partial(BlockCoil coil, RepeatCell cell, double z, int p) {
    double sum = 0;
    for (int32_t k = cell_count(cell) - 1; k >= 0; --k) sum += coil_field_partial(coil, z - cell.period * k, p);
    return sum;
}

double param_scale(BlockCoil c, int p) {
    switch (p) {
        case PARAM_Z_LEFT:
        case PARAM_Z_RIGHT:
            return 0.01 * (c.Z_right - c.Z_left);
        case PARAM_R_IN:
        case PARAM_R_OUT:
            return 0.01 * (c.R_out - c.R_in);
        case PARAM_J:
            return std::fmax(0.01 * std::fabs(c.J), 1000.0);
        default:
            return 0;
    }
}

void optimise_step(std::span<BlockCoil> coils, RepeatCell cell, GoalCurve goal, double z_min, double z_max,
                   double factor) {
    const int32_t M = OPTIMISE_SAMPLES;
    const double h = (z_max - z_min) / M;
    const CoilSetView set = {coils, cell};

    double* res = vector_alloc(M);
    sample_residuals(set, goal, z_min, z_max, res);

    // The sums of partials times residuals, entry c*5 + p, from the batch kernel.
    int32_t count = int32_t(coils.size());
    double* g = vector_alloc_zero(int32_t(int64_t(count) * COIL_PARAM_COUNT));
    double z[OPTIMISE_SAMPLES];
    for (int32_t i = 0; i < M; i++) z[i] = sample_z(z_min, h, i);
    onaxis_gradient_batch(set, z, res, M, g);
    vector_release(res);
    optimise_step_along(coils, cell, g, factor);
    vector_release(g);
}

double optimise_sample_z(double z_min, double z_max, int32_t i) {
    return sample_z(z_min, (z_max - z_min) / OPTIMISE_SAMPLES, i);
}

double optimise_residual(double field, GoalCurve goal, double z) {
    const double r = field - goal_at(goal, z);
    return std::fabs(r) <= GOAL_NONE_THRESHOLD ? r : 0.0;
}

void optimise_step_along(std::span<BlockCoil> coils, RepeatCell cell, double* g, double factor) {
    const CoilSetView set = {coils, cell};
    // Gradient in scaled coordinates, written for marked attributes only.
    int32_t count = int32_t(coils.size());
    for (int32_t c = 0; c < count; c++)
        for (int p = 0; p < COIL_PARAM_COUNT; p++)
            if (coils[c].optimise_mask & (1u << p)) g[c * COIL_PARAM_COUNT + p] *= param_scale(coils[c], p);

    double G = 0;
    for (int32_t c = count - 1; c >= 0; --c)
        for (int p = COIL_PARAM_COUNT - 1; p >= 0; --p)
            if (coils[c].optimise_mask & (1u << p)) G = std::fmax(G, std::fabs(g[c * COIL_PARAM_COUNT + p]));
    if (G == 0 || !std::isfinite(G)) return;

    // J first, then R_out, R_in, Z_right, Z_left; each scale from the coil as it now stands.
    for (int32_t c = count - 1; c >= 0; --c) {
        for (int p = COIL_PARAM_COUNT - 1; p >= 0; --p) {
            BlockCoil& coil = coils[c];
            if (!(coil.optimise_mask & (1u << p))) continue;
            BlockCoil kept = coil;
            double delta = (-g[c * COIL_PARAM_COUNT + p] / G) * param_scale(coil, p) * factor;
            if (!std::isfinite(delta)) continue;
            coil_param(coil, p) += delta;
            if (p < PARAM_J && (!coil_has_shape(coil) || coils_overlap(set, coil, c))) coil = kept;
        }
    }
}

double optimise_residual_sum(CoilSetView set, GoalCurve goal, double z_min, double z_max) {
    double res[OPTIMISE_SAMPLES];
    sample_residuals(set, goal, z_min, z_max, res);
    double sum = 0;
    for (int32_t i = OPTIMISE_SAMPLES - 1; i >= 0; --i) sum += res[i] * res[i];
    return sum;
}
