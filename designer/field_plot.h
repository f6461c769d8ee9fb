// The two-dimensional field plot: short segments along the local field (Bz, Br) on a
// grid over the half-plane below the axis, at 2 pixels per tesla.
#pragma once
#include "field/chebapprox.h"

void draw_field_plot(const ChebApprox& approx);
