#include <gtest/gtest.h>

#include <cmath>

#include "field/chebapprox.h"
#include "field/onaxis_field.h"
#include "particles/mass_table.h"
#include "particles/pion_track.h"
#include "particles/particle_types.h"
#include "particles/tracking.h"

namespace {

constexpr double C = 299792458.0;
int steps_taken = 0;
void counting_step(TrackingField field, Particle* p, double t, double h) {
    steps_taken++;
    rk4_step(field, p, t, h);
}

double default_coil_field(double z) { return coil_field(DEFAULT_COIL, z); }

// The default coil's field over the initial view, tracked through the counting rule.
struct Scene {
    ChebApprox approx = {};
    PionTracker tracker = {};
    Scene() {
        build_mass_table();
        chebapprox_build(&approx, default_coil_field, -1.5, 3.5, 8, 1e-6, 0, 0);
        tracker = {paraxial_tracking_field(&approx), counting_step, {std::span(&DEFAULT_COIL, 1), SINGLE_CELL}};
        steps_taken = 0;
    }
    ~Scene() { chebapprox_release(approx); }
};

Particle at(double x, double y, double z, double Vx, double Vy, double Vz, int32_t species = SPECIES_PI_PLUS) {
    Particle p = particle_init(species);
    p.x = x, p.y = y, p.z = z, p.Vx = Vx, p.Vy = Vy, p.Vz = Vz;
    return p;
}

}  // namespace

TEST(PionTrack, StepFollowsTheScreen) {
    // Initial view: 5 m across 1151 pixels; 0.5 % of it is 0.025 m, about 0.083 ns of light.
    EXPECT_DOUBLE_EQ(pion_step_for_screen(1151, 1151 / 5.0), 0.025 / C);
    EXPECT_NEAR(pion_step_for_screen(1151, 1151 / 5.0), 0.0834e-9, 0.0001e-9);
    EXPECT_EQ(pion_step_for_screen(1151, 1151 / 7.0), MAX_PION_STEP);  // zoomed out: capped
    EXPECT_DOUBLE_EQ(pion_step_for_screen(1151, 1151 / 0.5), 0.0025 / C);
    for (double scale : {0.0, -10.0, double(NAN), double(INFINITY)}) EXPECT_EQ(pion_step_for_screen(1151, scale), MAX_PION_STEP) << scale;
}

TEST(PionTrack, StartingPositions) {
    Scene scene;
    const double h = 0.025 / C;
    // steps: the exact number of steps expected, or -1 for "at least one".
    struct Row { const char* what; Particle p; PionFate fate; int steps; };
    const Row rows[] = {
        {"inside the coil winding", at(0, 0.5, 0.1, 0, 0, C), PION_LOST, 0},
        {"beyond the view", at(0, 0.05, 3.6, 0, 0, C), PION_TRANSMITTED, 0},
        {"before the view", at(0, 0.05, -1.6, 0, 0, C), PION_NEITHER, 0},
        // At t = 0 a pion inside the target is stepped; this slow one is still inside
        // after its first step and is stopped there.
        {"inside the target, slow", at(0, 0.002, 0.1, 0, 0, 1e5), PION_LOST, 1},
        // Fast along the axis through the default coil's bore to the downstream edge.
        {"along the axis", at(0, 0, 0.2, 0, 0, 5 * C), PION_TRANSMITTED, -1},
        // Backwards out of the target face: leaves the view upstream.
        {"backwards", at(0, 0.005, 0, 0, 0, -5 * C), PION_NEITHER, -1},
    };
    for (const Row& r : rows) {
        Particle p = r.p;
        steps_taken = 0;
        EXPECT_EQ(track_pion(scene.tracker, &p, h, -1.5, 3.5, nullptr, nullptr), r.fate) << r.what;
        if (r.steps >= 0)
            EXPECT_EQ(steps_taken, r.steps) << r.what;
        else
            EXPECT_GT(steps_taken, 0) << r.what;
    }
}

TEST(PionTrack, StopsAtTheCoilAndTimesOut) {
    Scene scene;
    const double h = 0.025 / C;
    // Radially outward from the target at z = 0.1: into the winding (R_in 0.15 m).
    Particle p = at(0, 0.011, 0.1, 0, 50 * C, 0);
    int after = 0;
    auto count = [](const Particle&, void* n) { ++*static_cast<int*>(n); };
    EXPECT_EQ(track_pion(scene.tracker, &p, h, -1.5, 3.5, count, &after), PION_LOST);
    EXPECT_EQ(after, steps_taken);
    EXPECT_GE(std::hypot(p.x, p.y), 0.15);
    EXPECT_LT(std::hypot(p.x, p.y), 0.15 + 0.03);  // stopped within one step of the coil face
    // Slow and away from everything: flies until 30 ns, neither lost nor transmitted.
    Particle slow = at(0, 0.05, 1.5, 0, 0, 1e6);
    steps_taken = 0;
    EXPECT_EQ(track_pion(scene.tracker, &slow, 1e-10, -1.5, 3.5, nullptr, nullptr), PION_NEITHER);
    EXPECT_EQ(steps_taken, 300);
    // A step far below the flight time is bounded by the step count.
    Particle still = at(0, 0.05, 1.5, 0, 0, 0);
    steps_taken = 0;
    EXPECT_EQ(track_pion(scene.tracker, &still, 1e-20, -1.5, 3.5, nullptr, nullptr), PION_NEITHER);
    EXPECT_EQ(steps_taken, MAX_PION_STEPS);
}

TEST(PionTrack, TransmissionFigure) {
    // N transmitted pions of equal weight: 100 (+/- 100 / sqrt(N)) percent.
    PionSums sums = {0, 0, 0};
    for (int i = 0; i < 25; i++) pion_sums_add(&sums, 0.5, PION_TRANSMITTED);
    double percent, error;
    pion_transmission(sums, &percent, &error);
    EXPECT_DOUBLE_EQ(percent, 100);
    EXPECT_DOUBLE_EQ(error, 100 / 5.0);
    pion_sums_add(&sums, 0.5, PION_LOST);
    pion_sums_add(&sums, 1.0, PION_NEITHER);
    pion_transmission(sums, &percent, &error);
    EXPECT_DOUBLE_EQ(percent, 100 * 12.5 / 14.0);
    EXPECT_DOUBLE_EQ(error, 100 * std::sqrt(25 * 0.25) / 14.0);
    PionSums empty = {0, 0, 0};
    pion_transmission(empty, &percent, &error);
    EXPECT_EQ(percent, 0.0);
    EXPECT_EQ(error, 0.0);
}
