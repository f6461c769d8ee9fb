// The optimiser's work done ahead, on a thread of its own, while the frame goes on: with
// Space held, the next frame's step usually starts from the coils, cell, range and goal as
// this frame's step left them, so the field at its samples, the residuals and the sums of
// the gradient are computed from a copy of them while the main thread draws (a core that
// was otherwise idle then). The step itself stays on the main thread: when it comes, the
// work done ahead is taken only if it was begun from the very inputs of the step, and the
// main thread computes the pieces still left alongside the thread (it never waits for
// more than the pieces under way). The pieces are those of the batch kernels (8 samples,
// 8 coils), each computed as optimise_step computes it, so the step is bit for bit the
// one optimise_step takes.
#pragma once
#include <span>

#include "model/block_coil.h"
#include "model/goal_curve.h"

// Begins the work for a step on `set` over [z_min, z_max] (m) toward `goal` (all copied),
// abandoning any work still under way. Nothing is begun for a set beyond the repeated
// coils' bound (the step then gives NaN sums, computed as they come).
void optimise_ahead_begin(CoilSetView set, GoalCurve goal, double z_min, double z_max);

// One optimiser step: the same as optimise_step(coils, cell, goal, z_min, z_max, factor),
// from the work begun ahead when its inputs equal these bit for bit (the main thread
// joining in for the pieces left), else computed here. Either way nothing is left under way.
void optimise_ahead_step(std::span<BlockCoil> coils, RepeatCell cell, GoalCurve goal, double z_min, double z_max,
                         double factor);

// Abandons the work begun, if any: no further piece of it is taken (the one the thread
// has under way ends on its own, on its copy of the inputs). For frames without Space.
void optimise_ahead_cancel();

// Whether the last optimise_ahead_step took the work begun ahead (tests).
bool optimise_ahead_last_step_was_ahead();
