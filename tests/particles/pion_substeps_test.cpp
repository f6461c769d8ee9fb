// Substeps of the pion tracking step: each step of h is K steps of h / K, the stopping
// rules and limits count whole steps, and the path converges to the closed-form helix.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "particles/mass_table.h"
#include "particles/particle_types.h"
#include "particles/pion_track.h"
#include "particles/tracking.h"

namespace {

constexpr double C = 299792458.0;

// A step rule that records its calls: the count, the sum of the h it is given, and the
// last t + h; it moves the particle straight along z at Vz.
struct StepLog {
    long calls;
    double h_sum;
    double last_end;
};
StepLog step_log;
void logging_step(TrackingField, Particle* p, double t, double h) {
    step_log.calls++;
    step_log.h_sum += h;
    step_log.last_end = t + h;
    p->z += p->Vz * h;
}

// A uniform field Bz = 1 T everywhere.
constexpr double UNIFORM_B = 1.0;
void uniform_eval(const void*, double, double, double* Bz, double* Br) {
    *Bz = UNIFORM_B;
    *Br = 0;
}

Particle pion_at(double x, double y, double z, double Vx, double Vy, double Vz) {
    Particle p = particle_init(SPECIES_PI_PLUS);
    p.x = x, p.y = y, p.z = z, p.Vx = Vx, p.Vy = Vy, p.Vz = Vz;
    return p;
}

void count_step(const Particle&, void* n) { ++*static_cast<long*>(n); }

}  // namespace

TEST(PionSubsteps, StepsAreDividedAndLimitsCountWholeSteps) {
    // A slow pion far from everything times out after 3e-8 s: 300 whole steps of 1e-10 s
    // whatever K; the rule sees K calls per step, of h / K each. Counts outside
    // 1 .. MAX_PION_SUBSTEPS are clamped.
    struct Case { int32_t substeps; long calls_per_step; };
    const Case cases[] = {{1, 1}, {2, 2}, {3, 3}, {7, 7}, {MAX_PION_SUBSTEPS, MAX_PION_SUBSTEPS},
                          {0, 1}, {-4, 1}, {MAX_PION_SUBSTEPS + 1, MAX_PION_SUBSTEPS}};
    const double h = 1e-10;
    for (const Case& c : cases) {
        const PionTracker tracker = {NO_FIELD, logging_step, {}, c.substeps};
        Particle p = pion_at(0, 0.05, 1.5, 0, 0, 1e6);
        step_log = {0, 0, 0};
        long whole_steps = 0;
        EXPECT_EQ(track_pion(tracker, &p, h, -1.5, 3.5, count_step, &whole_steps), PION_NEITHER) << c.substeps;
        EXPECT_EQ(whole_steps, 300) << c.substeps;
        EXPECT_EQ(step_log.calls, 300 * c.calls_per_step) << c.substeps;
        // (300 000 additions of 1e-13 s round to about 1e-11 of the total)
        EXPECT_NEAR(step_log.h_sum, 300 * h, 1e-9 * 300 * h) << c.substeps;
        EXPECT_NEAR(step_log.last_end, 300 * h, 1e-9 * 300 * h) << c.substeps;
        EXPECT_NEAR(p.z, 1.5 + 1e6 * 300 * h, 1e-9) << c.substeps;
    }
    // The step count bound is in whole steps too.
    const PionTracker tracker = {NO_FIELD, logging_step, {}, 3};
    Particle still = pion_at(0, 0.05, 1.5, 0, 0, 0);
    step_log = {0, 0, 0};
    EXPECT_EQ(track_pion(tracker, &still, 1e-20, -1.5, 3.5, nullptr, nullptr), PION_NEITHER);
    EXPECT_EQ(step_log.calls, 3L * MAX_PION_STEPS);
}

TEST(PionSubsteps, ConvergeToTheHelixAtFourthOrder) {
    // Closed form in a uniform Bz: with Omega = q B / (gamma m) the transverse velocity
    // w = vx + i vy turns as w0 exp(-i Omega t) and the position moves by
    // w0 (1 - exp(-i Omega t)) / (i Omega); z moves at vz. With about 0.3 rad per step
    // the RK4 error at the end falls by 2^4 = 16 for each halving of the substep (seen:
    // 4.3e-4, 2.3e-5, 1.3e-6, 7.9e-8 m for K = 1, 2, 4, 8). (z
    // has an error too: the step's rescaling of |V| spreads the transverse error of V
    // over Vz as well.)
    build_mass_table();
    const TrackingField field = {uniform_eval, nullptr};
    const double m = particle_mass[SPECIES_PI_PLUS];
    const double Vx = 0.8 * C, Vy = 0.3 * C, Vz = 1.5 * C;
    const double g = inverse_gamma(Vx, Vy, Vz);
    const double omega = ELEMENTARY_CHARGE * UNIFORM_B * g / m;
    const double h = 1e-9;
    ASSERT_GT(omega * h, 0.2);
    double previous_error = 0;
    long steps_at_one = 0;
    for (int32_t substeps : {1, 2, 4, 8}) {
        const PionTracker tracker = {field, rk4_step, {}, substeps};
        Particle p = pion_at(0.5, 0, 1.0, Vx, Vy, Vz);
        long steps = 0;
        EXPECT_EQ(track_pion(tracker, &p, h, -1e3, 1e3, count_step, &steps), PION_NEITHER) << substeps;
        if (substeps == 1) steps_at_one = steps;
        EXPECT_EQ(steps, steps_at_one) << substeps;  // the same whole steps whatever K
        const double t = steps * h;
        const std::complex<double> w0(Vx * g, Vy * g), i(0, 1);
        const std::complex<double> u = std::complex<double>(0.5, 0) + w0 * (1.0 - std::exp(-i * omega * t)) / (i * omega);
        const double error = std::hypot(p.x - u.real(), p.y - u.imag(), p.z - (1.0 + Vz * g * t));
        EXPECT_NEAR(std::sqrt(p.Vx * p.Vx + p.Vy * p.Vy + p.Vz * p.Vz), std::sqrt(Vx * Vx + Vy * Vy + Vz * Vz),
                    1e-12 * C)
            << substeps;
        if (substeps == 1) {
            EXPECT_GT(error, 1e-4) << "one step per h is coarse enough to show its error";
        } else {
            const double ratio = previous_error / error;
            EXPECT_GT(ratio, 12) << substeps << ": " << previous_error << " -> " << error;
            EXPECT_LT(ratio, 24) << substeps << ": " << previous_error << " -> " << error;
        }
        previous_error = error;
    }
}
