// The tracking step: one classical fourth-order Runge-Kutta step of the relativistic
// equations of motion of a charged particle in the magnet's field (no electric field).
#pragma once

#include "field/chebapprox.h"
#include "particles/particle.h"

// The field a particle sees: electric (V/m, always 0 here) and magnetic (T) parts.
struct FieldSample {
    double Ex, Ey, Ez;
    double Bx, By, Bz;
};

// The six derivatives of one Runge-Kutta stage: position (m) then V (m/s), per step.
struct StageDelta {
    double dx, dy, dz, dVx, dVy, dVz;
};

// The static magnetic field a particle moves through: eval sets Bz and Br (T) at axial
// position z and radius r >= 0 (m). The context belongs to the caller and must outlive
// the tracking.
struct TrackingField {
    void (*eval)(const void* context, double z, double r, double* Bz, double* Br);
    const void* context;
};
// No field at all.
constexpr TrackingField NO_FIELD = {nullptr, nullptr};
// The paraxial expansion (off_axis_field) of the on-axis approximation *approx; a
// zeroed record, or one with fewer than two breakpoints, means no field.
TrackingField paraxial_tracking_field(const ChebApprox* approx);

// A stepping rule: advances the particle from laboratory time t by h (s) in the field.
using StepRule = void (*)(TrackingField field, Particle* particle, double t, double h);

// Advances *particle in place from time t to t + h (s): x, y, z, Vx, Vy, Vz by one RK4
// step, proper_time by h / gamma at the start of the step. In this purely magnetic
// field |V| (so |p| and gamma) cannot change, so V is rescaled to its start-of-step
// magnitude after the step: the path stays fourth order and the momentum exact.
// Nothing else changes. A species outside the table, or one without mass, moves in a
// straight line.
void rk4_step(TrackingField field, Particle* particle, double t, double h);

// 1 / gamma = c / sqrt(Vx^2 + c^2 + Vy^2 + Vz^2) for V = gamma times velocity (m/s).
double inverse_gamma(double Vx, double Vy, double Vz);

// The field at the particle's position; t (s) is accepted but the field does not
// depend on it. On the axis Bx = By = 0.
FieldSample field_at(TrackingField field, Particle particle, double t);

// A copy of the particle with x, y, z, Vx, Vy, Vz increased by half (or all) of k.
Particle particle_shift_half(Particle particle, StageDelta k);
Particle particle_shift(Particle particle, StageDelta k);
