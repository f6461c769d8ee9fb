// The on-axis field at many points in one call: the form every caller that samples the
// field along z uses (the graph, the optimiser, the approximation's passes, coiltool).
#pragma once
#include <cstdint>

#include "field/chebapprox.h"
#include "model/block_coil.h"

// out[i] = repeated_field(set, z[i]) (T) for i < n, on the vector units and all cores
// (field/onaxis_batch.h); each value is summed by one thread in a fixed order, so it does
// not depend on the thread count. Agrees with repeated_field to about 1e-12 of the field's
// scale (the sum runs in another order).
void repeated_field_samples(CoilSetView set, const double* z, int64_t n, double* out);

// The repeated field of *set as a sampled function for chebapprox_build. The set must
// outlive the builds that use it.
SampledFunction repeated_field_function(const CoilSetView* set);
