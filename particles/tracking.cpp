#include "particles/tracking.h"

#include <cmath>

#include "field/off_axis_field.h"
#include "particles/mass_table.h"
#include "particles/particle_types.h"

namespace {

constexpr double C = 299792458.0;
constexpr double C_SQUARED = 8.987551787368176e16;

// One stage: the derivative of state s over a step of h, with Q = (q / m) h. The g of
// the stage is returned through *g.
StageDelta derivative(TrackingField field, const Particle& s, double tau, double h, double Q, double* g) {
    *g = inverse_gamma(s.Vx, s.Vy, s.Vz);
    FieldSample F = field_at(field, s, tau);
    StageDelta k;
    k.dx = *g * h * s.Vx;
    k.dy = *g * h * s.Vy;
    k.dz = *g * h * s.Vz;
    k.dVx = Q * (F.Ex + *g * (s.Vy * F.Bz - s.Vz * F.By));
    k.dVy = Q * (F.Ey + *g * (s.Vz * F.Bx - s.Vx * F.Bz));
    k.dVz = Q * (F.Ez + *g * (s.Vx * F.By - s.Vy * F.Bx));
    return k;
}

// (k2 + k1 + k2 + k3 + k3 + k4) / 6, summed in that order.
double rk4_sum(double k1, double k2, double k3, double k4) { return (k2 + k1 + k2 + k3 + k3 + k4) / 6; }

}  // namespace

double inverse_gamma(double Vx, double Vy, double Vz) {
    return C / std::sqrt(Vx * Vx + C_SQUARED + Vy * Vy + Vz * Vz);
}

namespace {
void eval_paraxial(const void* context, double z, double r, double* Bz, double* Br) {
    const ChebApprox& approx = *static_cast<const ChebApprox*>(context);
    if (!approx.breakpoints || approx.breakpoint_count < 2) {
        *Bz = *Br = 0;
        return;
    }
    off_axis_field(approx, z, r, *Bz, *Br);
}
}  // namespace

TrackingField paraxial_tracking_field(const ChebApprox* approx) { return {eval_paraxial, approx}; }

FieldSample field_at(TrackingField field, Particle particle, double t) {
    (void)t;
    FieldSample F = {0, 0, 0, 0, 0, 0};
    if (!field.eval) return F;
    double r = std::sqrt(particle.x * particle.x + particle.y * particle.y);
    double Bz = 0, Br = 0;
    field.eval(field.context, particle.z, r, &Bz, &Br);
    F.Bz = Bz;
    if (r > 0) {
        F.Bx = particle.x * Br / r;
        F.By = particle.y * Br / r;
    }
    return F;
}

Particle particle_shift_half(Particle particle, StageDelta k) {
    particle.x += 0.5 * k.dx;
    particle.y += 0.5 * k.dy;
    particle.z += 0.5 * k.dz;
    particle.Vx += 0.5 * k.dVx;
    particle.Vy += 0.5 * k.dVy;
    particle.Vz += 0.5 * k.dVz;
    return particle;
}

Particle particle_shift(Particle particle, StageDelta k) {
    particle.x += k.dx;
    particle.y += k.dy;
    particle.z += k.dz;
    particle.Vx += k.dVx;
    particle.Vy += k.dVy;
    particle.Vz += k.dVz;
    return particle;
}

void rk4_step(TrackingField field, Particle* p, double t, double h) {
    build_mass_table();
    double Q = 0;
    if (species_valid(p->species) && particle_mass[p->species] > 0)
        Q = charge[p->species] / particle_mass[p->species] * h;
    double g1, g;
    const double v0 = std::sqrt(p->Vx * p->Vx + p->Vy * p->Vy + p->Vz * p->Vz);
    StageDelta k1 = derivative(field, *p, t, h, Q, &g1);
    StageDelta k2 = derivative(field, particle_shift_half(*p, k1), t + 0.5 * h, h, Q, &g);
    StageDelta k3 = derivative(field, particle_shift_half(*p, k2), t + 0.5 * h, h, Q, &g);
    StageDelta k4 = derivative(field, particle_shift(*p, k3), t + h, h, Q, &g);
    p->x += rk4_sum(k1.dx, k2.dx, k3.dx, k4.dx);
    p->y += rk4_sum(k1.dy, k2.dy, k3.dy, k4.dy);
    p->z += rk4_sum(k1.dz, k2.dz, k3.dz, k4.dz);
    p->Vx += rk4_sum(k1.dVx, k2.dVx, k3.dVx, k4.dVx);
    p->Vy += rk4_sum(k1.dVy, k2.dVy, k3.dVy, k4.dVy);
    p->Vz += rk4_sum(k1.dVz, k2.dVz, k3.dVz, k4.dVz);
    p->proper_time += g1 * h;
    // A magnetic force does no work: put |V| back where it started.
    const double v1 = std::sqrt(p->Vx * p->Vx + p->Vy * p->Vy + p->Vz * p->Vz);
    if (v1 > 0 && std::isfinite(v1) && std::isfinite(v0)) {
        const double s = v0 / v1;
        p->Vx *= s;
        p->Vy *= s;
        p->Vz *= s;
    }
}
