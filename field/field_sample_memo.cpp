#include "field/field_sample_memo.h"

#include <cstring>

namespace {

uint64_t bits_of(double z) {
    uint64_t b;
    std::memcpy(&b, &z, sizeof b);
    return b;
}

void eval_memo(const void* context, const double* x, int64_t n, double* y) {
    // The function record carries the memo as const; the memo is the build's own scratch.
    auto* memo = static_cast<FieldSampleMemo*>(const_cast<void*>(context));
    memo->asked += n;
    memo->new_z.clear();
    // First pass: kept values out, new points gathered once each (a point may also come
    // twice in one call).
    for (int64_t i = 0; i < n; i++) {
        auto [it, inserted] = memo->values.try_emplace(bits_of(x[i]), 0.0);
        if (inserted) memo->new_z.push_back(x[i]);
    }
    const int64_t m = int64_t(memo->new_z.size());
    if (m > 0) {
        memo->new_b.resize(size_t(m));
        onaxis_field_batch(memo->coils, memo->new_z.data(), m, memo->new_b.data());
        for (int64_t k = 0; k < m; k++) memo->values[bits_of(memo->new_z[size_t(k)])] = memo->new_b[size_t(k)];
        memo->evaluated += m;
    }
    for (int64_t i = 0; i < n; i++) y[i] = memo->values.find(bits_of(x[i]))->second;
}

}  // namespace

void field_sample_memo_start(FieldSampleMemo* memo, CoilSetView set) {
    memo->coils = coil_soa_build(set);
    memo->values.clear();
    memo->new_z.clear();
    memo->new_b.clear();
    memo->asked = 0;
    memo->evaluated = 0;
}

SampledFunction field_sample_memo_function(FieldSampleMemo* memo) { return {eval_memo, memo}; }
