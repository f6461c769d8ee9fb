// Least-squares coil optimiser: one normalised steepest-descent step of the marked
// coil attributes toward the goal curve, with the analytic gradient of the on-axis field.
#pragma once
#include <span>

#include "model/block_coil.h"
#include "model/goal_curve.h"

// Number of equally spaced samples over the window.
constexpr int32_t OPTIMISE_SAMPLES = 250;

// Partial derivative of coil_field(coil, z) with respect to attribute p (0 Z_left,
// 1 Z_right, 2 R_in, 3 R_out: T/m; 4 J: T per A/m^2); 0 for p outside 0..4.
double coil_field_partial(BlockCoil coil, double z, int p);
// The same summed over the repeat images at z - kP, k = N-1 down to 0.
double repeated_field_partial(BlockCoil coil, RepeatCell cell, double z, int p);
// Step scale of attribute p for the coil's current values: 1 % of its length for an
// end, 1 % of its radial thickness for a radius, max(1 % of |J|, 1000 A/m^2) for J;
// 0 for p outside 0..4.
double param_scale(BlockCoil coil, int p);

// One descent step on the coils of one cell (repeat cell `cell`) over the 250 bin
// midpoints of [z_min, z_max] (m): each attribute whose optimise_mask bit is set moves
// against its scaled gradient of the squared deviation from the goal (repeat images
// included), the largest by exactly factor * its scale. A radius or end change that
// makes the coil overlap another, or leaves it without a shape (R_in <= 0,
// R_out <= R_in or Z_right <= Z_left), is undone for that attribute. Samples without
// a goal, or whose deviation is not finite, are left out; an attribute whose step is
// not finite does not move. Nothing changes when nothing is marked or no sample has a
// goal. The samples and the gradient are computed on all cores.
void optimise_step(std::span<BlockCoil> coils, RepeatCell cell, GoalCurve goal, double z_min, double z_max,
                   double factor);

// The parts of optimise_step, for a caller that computes the gradient itself (in pieces,
// ahead of the step): sample i (0..249) of [z_min, z_max] (m); the residual at a sample
// from the repeated field there (T), 0 where there is no goal or the deviation is not
// finite; and the step itself from g, the sums onaxis_gradient_batch gives for the coils
// and those residuals (entry c*5 + p; overwritten). optimise_step is the three in turn.
double optimise_sample_z(double z_min, double z_max, int32_t i);
double optimise_residual(double field, GoalCurve goal, double z);
void optimise_step_along(std::span<BlockCoil> coils, RepeatCell cell, double* g, double factor);

// The sum over the same 250 samples of the squared deviation of the repeated field from
// the goal, left-out samples counting 0 (T^2): the figure optimise_step reduces.
double optimise_residual_sum(CoilSetView set, GoalCurve goal, double z_min, double z_max);
