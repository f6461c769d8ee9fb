// The vector kernels behind field/onaxis_batch.h, one call per piece of work; the
// threading, validation and bookkeeping live in onaxis_batch.cpp. Each call runs on the
// widest instruction set the processor supports (chosen once, on the first call).
#pragma once
#include <cstdint>

#include "field/onaxis_batch.h"

// Bz (T) at the n points z (m) from coils [0, coils.count), summed in index order per
// point; points whose |z| is not <= ONAXIS_BATCH_MAX_LENGTH give NaN. Handles any n >= 0
// (a last part shorter than a vector is evaluated in a padded copy, with the same
// arithmetic as the rest, so each output depends only on its own z).
void onaxis_field_kernel(const CoilSoA& coils, const double* z, int64_t n, double* Bz);

// For the coils [begin, end) of `coils` (the coils of one cell, no shifts applied), with
// begin a multiple of onaxis_kernel_lanes(): out[(c - begin) * 5 + p] = sum over i =
// m-1 .. 0 of weight[i] * sum over k = cells-1 .. 0 of d Bz_c(z[i] - k period) / d p,
// for all five attributes p. Each coil's sums run in that order in one vector lane.
void onaxis_gradient_kernel(const CoilSoA& coils, int64_t begin, int64_t end, const double* z,
                            const double* weight, int64_t m, int32_t cells, double period, double* out);

// Doubles per vector on the chosen instruction set.
int64_t onaxis_kernel_lanes();

// Name of the chosen instruction set.
const char* onaxis_kernel_target_name();
