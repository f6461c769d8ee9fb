#include "particles/pion_track.h"

#include <cmath>

#include "field/onaxis_field.h"
#include "particles/tracking.h"

double pion_step_for_screen(int32_t screen_width, double px_per_m) {
    double h = PION_STEP_SCREEN_FRACTION * screen_width / px_per_m / 299792458.0;
    if (!(h > 0)) return MAX_PION_STEP;  // also NaN
    return h < MAX_PION_STEP ? h : MAX_PION_STEP;
}

bool in_target(double z, double rho) { return 0 < z && z < TARGET_LENGTH && rho < TARGET_RADIUS; }

namespace {
double rho_of(const Particle& p) { return std::sqrt(p.x * p.x + p.y * p.y); }
}  // namespace

PionFate track_pion(const PionTracker& tracker, Particle* p, double h, double z_first, double z_last,
                    void (*after_step)(const Particle& p, void* context), void* context) {
    int32_t substeps = tracker.substeps < 1 ? 1 : tracker.substeps;
    if (substeps > MAX_PION_SUBSTEPS) substeps = MAX_PION_SUBSTEPS;
    const double sub_h = h / substeps;
    double t = 0;
    for (int32_t steps = 0; steps < MAX_PION_STEPS; steps++) {
        if (!(t < MAX_FLIGHT_TIME)) break;
        if (!(z_first <= p->z && p->z <= z_last)) break;
        if (point_in_coils(tracker.coils, p->z, rho_of(*p))) break;
        if (t > 0 && in_target(p->z, rho_of(*p))) break;
        for (int32_t j = 0; j < substeps; j++) tracker.step(tracker.field, p, t + j * sub_h, sub_h);
        if (after_step) after_step(*p, context);
        t += h;
    }
    double rho = rho_of(*p);
    if (point_in_coils(tracker.coils, p->z, rho) || in_target(p->z, rho)) return PION_LOST;
    if (p->z >= z_last) return PION_TRANSMITTED;
    return PION_NEITHER;
}

void pion_sums_add(PionSums* sums, double weight, PionFate fate) {
    if (fate == PION_TRANSMITTED) {
        sums->sum_t += weight;
        sums->sum_t2 += weight * weight;
    }
    sums->sum_w += weight;
}

void pion_transmission(const PionSums& sums, double* percent, double* error_percent) {
    if (sums.sum_w == 0) {
        *percent = 0;
        *error_percent = 0;
        return;
    }
    *percent = 100 * sums.sum_t / sums.sum_w;
    *error_percent = 100 * std::sqrt(sums.sum_t2) / sums.sum_w;
}
