// The on-axis field of one coil set as sampled by one approximation build, whose passes
// ask for some points more than once: the coil arrays are formed once for all passes, and
// a point asked for again takes the value it got the first time instead of a new
// evaluation. The batch kernel computes every point's value from that point alone (its
// vector neighbours never change a bit of it), so a kept value is the very value a new
// evaluation would give and a build gives the same approximation, bit for bit.
#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "field/chebapprox.h"
#include "field/onaxis_batch.h"
#include "model/block_coil.h"

struct FieldSampleMemo {
    CoilSoA coils;
    std::unordered_map<uint64_t, double> values;  // by the bits of z
    std::vector<double> new_z, new_b;              // one call's points not seen before
    int64_t asked = 0;                             // points asked for
    int64_t evaluated = 0;                         // points evaluated
};

// Prepares *memo for the repeated field of `set` (as repeated_field_samples gives it),
// with no point kept. The set may change afterwards; the memo keeps its own arrays.
void field_sample_memo_start(FieldSampleMemo* memo, CoilSetView set);

// The memo as a sampled function for chebapprox_build: y[i] = repeated_field(set, x[i])
// (T) for x in m, each distinct x (bit for bit, so -0 and 0 differ) evaluated once per
// memo, all new points of a call in one batch on the vector units and all cores. NaN and
// far points give what repeated_field_samples gives. The memo must outlive the build.
SampledFunction field_sample_memo_function(FieldSampleMemo* memo);
