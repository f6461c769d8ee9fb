// Weighted sums of the closed-form field of circular current loops, each loop with its
// own radius and axial offset, at the full vector width of the processor: the far-field
// path of the exact block-coil field (field/exact_field.h) sums a whole tensor rule over
// a winding's cross-section in one call. The loop terms are those of field/current_loop.h
// (Bulirsch's cel, first Landen step in closed form); times mu0 I / pi they give Bz, Br
// (T) and A_phi (T m).
#pragma once

#include "field/current_loop.h"

// Sums w[i] times the terms of a loop of radius a[i] > 0 at axial offset zeta[i] from a
// point at radius rho >= 0 (common length unit, all finite, the point off every loop),
// over i < n (n <= 0 gives zeros). aphi is summed only when with_aphi (0 otherwise).
// Runs on the widest vector instruction set of the processor (AVX-512, AVX2, SSE4), one
// loop per lane, and adds the terms lane by lane in vector order and the lanes then
// across, so a given input gives the same bits on a given instruction set (the sets
// differ in the last bits).
LoopSums loop_sums_wide(const double* a, const double* zeta, const double* w, int n, double rho, bool with_aphi);
