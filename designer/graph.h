// The on-axis graph: field curve, goal curve, magnified error curve and their readouts
// at the mouse, over the coil view on the same horizontal scale.
#pragma once
#include "model/goal_curve.h"

// Draws the goal curve as one line strip from its last point to its first.
void draw_goal_curve(const GoalCurve& goal, double z_centre, double px_per_m, double b_scale);
// The graph of one frame, with its keys 8, 9 (b_scale) and 6, 7 (error_mag).
void draw_on_axis_graph(const GoalCurve& goal);
