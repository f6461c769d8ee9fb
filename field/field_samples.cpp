#include "field/field_samples.h"

#include "field/onaxis_batch.h"
#include "field/onaxis_field.h"
#include "util/parallel.h"

namespace {

// Points per piece of work: large enough that a piece outweighs handing it out.
constexpr int64_t SAMPLE_GRAIN = 64;

void eval_repeated(const void* context, const double* x, int64_t n, double* y) {
    repeated_field_samples(*static_cast<const CoilSetView*>(context), x, n, y);
}

}  // namespace

void repeated_field_samples(CoilSetView set, const double* z, int64_t n, double* out) {
    if (n <= 0) return;
    // A structure beyond the bound (no edit or file makes one) is summed image by image.
    if (int64_t(set.coils.size()) * cell_count(set.cell) > MAX_REPEATED_COILS) {
        parallel_for(n, SAMPLE_GRAIN, [&](int64_t begin, int64_t end) {
            for (int64_t i = begin; i < end; i++) out[i] = repeated_field(set, z[i]);
        });
        return;
    }
    const CoilSoA soa = coil_soa_build(set);
    onaxis_field_batch(soa, z, n, out);
}

SampledFunction repeated_field_function(const CoilSetView* set) { return {eval_repeated, set}; }
