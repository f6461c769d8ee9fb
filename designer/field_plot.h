// The two-dimensional field plot: short segments along the exact field (Bz, Br) of the
// coils on a grid over the half-plane below the axis, 2 pixels per tesla, coloured by
// |B| on a colour scale whose legend sits at the bottom right.
//
// The exact field (field/exact_field.h) is true everywhere, inside the windings too, but
// costs about a fifth of a microsecond per coil and point: 4900 grid points of a
// 2000-coil structure take seconds. Structures of many images take the far images' field
// from a multipole tree (field/multipole_tree.h; the same field to about 1e-13, in two
// thirds of the time at 200 images and a third at 2000), built on a thread of its own
// when a grid starts. The grid is
// computed a part per frame, within a share of the frame (field_plot_budget_ms), and the
// last finished grid is what is drawn; while a newer one is under way (the design or the
// view changed) the legend says so. A design or view that changes during a computation
// is taken up when it ends.
#pragma once
#include <cstdint>

#include "model/block_coil.h"

// Milliseconds of a frame spent on the grid's field (wall time, both cores): a part of
// the grid is begun only while the time spent plus the last part's time stays within
// them (the first part of a frame always runs). They are a tenth of the main thread's
// CPU time for the rest of the frame (the time since the plot last ran), between
// FIELD_PLOT_MIN_MS_PER_FRAME and FIELD_PLOT_MS_PER_FRAME: the plot's background work
// grows with the frame's own, and a light frame stays light.
constexpr double FIELD_PLOT_MS_PER_FRAME = 2.0;
constexpr double FIELD_PLOT_MIN_MS_PER_FRAME = 0.5;
constexpr double FIELD_PLOT_FRAME_SHARE = 0.1;
// The budget for a frame whose rest took rest_ms of main-thread CPU (ms); NaN or a
// negative time (no clock) gives the most.
double field_plot_budget_ms(double rest_ms);

// The plot's colour (0xRRGGBB) for |B| = b (T) on a scale from 0 to top (T): dark blue,
// blue, teal, green, yellow, red, linear between stops at 0, 0.2, 0.4, 0.6, 0.8 and 1 of
// top; below 0 as 0, above top (and NaN) as top.
uint32_t field_plot_colour(double b, double top);
// The top of the colour scale for a peak |B| (T): the smallest of 1, 1.5, 2, 3, 4, 5, 6,
// 8 times a power of ten at or above it; 1 T for a peak below 1 T or not finite.
double field_plot_scale_top(double peak);

// One frame of the plot for the coils `set` (the repeated structure or its cell) in the
// view of designer/view.h: computes a part of the grid, then draws the last finished
// grid (at the points it was computed for, mapped into the current view) and the legend.
void draw_field_plot(CoilSetView set);

// The field (T) at the grid point (col, H/2 + row) pixels of the grid drawn, in its
// view; false when no grid is drawn or no point lies there (tests).
bool field_plot_point(int32_t col, int32_t row, double* bz, double* br);
// Whether the grid drawn is the one of `set` in the current view (tests).
bool field_plot_current(CoilSetView set);
// The top of the colour scale of the grid drawn (T; 0 before the first grid).
double field_plot_top();
// How many grids the plot has finished and shown since the program started (benchmarks:
// frames per new grid).
uint64_t field_plot_grids_finished();
// Forgets every grid (tests; a fresh start).
void field_plot_reset();
