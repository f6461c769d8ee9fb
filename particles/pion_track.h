// The pion overlay's tracking rules, shared by the designer's overlay and coiltool:
// where a pion stops, what its end counts as, and the running transmission sums.
#pragma once
#include <cstdint>

#include "model/block_coil.h"
#include "particles/particle.h"
#include "particles/tracking.h"

constexpr int PIONS_PER_FRAME = 10;
constexpr double MAX_FLIGHT_TIME = 3e-8;  // s
constexpr double MAX_PION_STEP = 1e-10;   // s
// Fraction of the screen width light crosses in one step.
constexpr double PION_STEP_SCREEN_FRACTION = 0.005;
// The target cylinder: 0 < z < TARGET_LENGTH, rho < TARGET_RADIUS (m).
constexpr double TARGET_LENGTH = 0.2;
constexpr double TARGET_RADIUS = 0.01;
// Steps after which a track ends as if timed out, whatever its flight time: a step
// made tiny by zooming far in would otherwise take millions of steps per pion.
constexpr int32_t MAX_PION_STEPS = 20000;

// What a tracked pion's end counts as.
enum PionFate { PION_NEITHER = 0, PION_TRANSMITTED = 1, PION_LOST = 2 };

// The step (s) for a screen `screen_width` pixels wide at `px_per_m` pixels per metre:
// the time light needs to cross 0.5 % of the screen width, at most MAX_PION_STEP. A
// scale that gives no positive finite step gives MAX_PION_STEP.
double pion_step_for_screen(int32_t screen_width, double px_per_m);

// True inside the target cylinder (strict bounds) at (z, rho) (m).
bool in_target(double z, double rho);

// The most substeps a tracking step can be divided into.
constexpr int32_t MAX_PION_SUBSTEPS = 1000;

// What a pion is tracked through: the field, the stepping rule, the coils whose
// windings stop it (repeat cell included), and the number of substeps of h / substeps
// each that make one tracking step (1: the step rule takes h whole).
struct PionTracker {
    TrackingField field;
    StepRule step;
    CoilSetView coils;
    int32_t substeps = 1;
};

// Tracks *p in place with steps of h (s) while the flight time is below
// MAX_FLIGHT_TIME, z_first <= z <= z_last, the pion is not inside a coil and, after the
// first step, not back inside the target cylinder, for at most MAX_PION_STEPS steps.
// Each step applies tracker.step tracker.substeps times with h / substeps (a count
// below 1 counts as 1, above MAX_PION_SUBSTEPS as MAX_PION_SUBSTEPS); the stopping
// tests, the flight time, the step count and after_step see whole steps only, so the
// substeps refine the path and nothing else. after_step (if not null) is called with
// the particle after every step. Returns PION_LOST when it ends inside a coil or the
// target, else PION_TRANSMITTED when z >= z_last, else PION_NEITHER.
PionFate track_pion(const PionTracker& tracker, Particle* p, double h, double z_first, double z_last,
                    void (*after_step)(const Particle& p, void* context), void* context);

// The transmission sums: total weight, transmitted weight, transmitted squared weight.
struct PionSums {
    double sum_w;
    double sum_t;
    double sum_t2;
};
// Adds one tracked pion: its weight to sum_w, and to sum_t / sum_t2 when transmitted.
void pion_sums_add(PionSums* sums, double weight, PionFate fate);
// 100 sum_t / sum_w and 100 sqrt(sum_t2) / sum_w (percent); both 0 when sum_w is 0.
void pion_transmission(const PionSums& sums, double* percent, double* error_percent);
