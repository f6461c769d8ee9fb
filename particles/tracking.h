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

// The approximation of the on-axis field that field_at expands off the axis. The pion
// overlay copies the frame's approximation here before it tracks; the copy shares the
// frame's arrays and is never released by itself. A zeroed record means no field.
extern ChebApprox tracking_field;

// The stepping rule the overlay calls: (particle, t, h) with t the laboratory time and
// h the step (s). Initially rk4_step.
extern void (*particle_step)(Particle* particle, double t, double h);

// Advances *particle in place from time t to t + h (s): x, y, z, Vx, Vy, Vz by one RK4
// step, proper_time by h / gamma at the start of the step. Nothing else changes. A
// species outside the table, or one without mass, moves in a straight line.
void rk4_step(Particle* particle, double t, double h);

// 1 / gamma = c / sqrt(Vx^2 + c^2 + Vy^2 + Vz^2) for V = gamma times velocity (m/s).
double inverse_gamma(double Vx, double Vy, double Vz);

// The field at the particle's position from tracking_field's paraxial expansion; t (s)
// is accepted but the field does not depend on it. On the axis Bx = By = 0.
FieldSample field_at(Particle particle, double t);

// A copy of the particle with x, y, z, Vx, Vy, Vz increased by half (or all) of k.
Particle particle_shift_half(Particle particle, StageDelta k);
Particle particle_shift(Particle particle, StageDelta k);
