// The reciprocal and square roots the field's vector kernels iterate with
// (field/term_vectors-inl.h), on every instruction set this build carries: against the
// exactly rounded values of long-double arithmetic over the whole range of positive
// normal numbers, within the error the kernels' header states (about 1 ulp). And the
// sheet kernel's end term for a point on the sheet's edge, which must stay finite.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "tests/field/term_vectors_test.cpp"
#include <hwy/foreach_target.h>  // must precede highway.h
#include <hwy/highway.h>

#include "field/term_vectors-inl.h"

HWY_BEFORE_NAMESPACE();
namespace term_vectors_test {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// recip[i] = 1/x[i], root[i] = sqrt(x[i]), rroot[i] = 1/sqrt(x[i]) for i < n, n a
// multiple of the widest vector (8 doubles).
void Apply(const double* x, int n, double* recip, double* root, double* rroot) {
    const hn::ScalableTag<double> d;
    const int N = int(hn::Lanes(d));
    for (int i = 0; i < n; i += N) {
        const auto v = hn::LoadU(d, x + i);
        hn::StoreU(field_simd::HWY_NAMESPACE::Recip(d, v), d, recip + i);
        hn::StoreU(field_simd::HWY_NAMESPACE::SqrtOf(d, v), d, root + i);
        hn::StoreU(field_simd::HWY_NAMESPACE::RSqrt(d, v), d, rroot + i);
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace term_vectors_test
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "field/current_sheet.h"

namespace term_vectors_test {
HWY_EXPORT(Apply);
}

namespace {

// Error of y against the exact value in units in the last place of the exact value
// rounded to double.
double ulps(double y, long double exact) {
    double rounded = double(exact);
    double ulp = std::nextafter(rounded, INFINITY) - rounded;
    return double(std::fabs((long double)y - exact) / ulp);
}

}  // namespace

TEST(TermVectors, ReciprocalAndRootsWithinAboutOneUlpOnEveryInstructionSet) {
    // Mantissas across [1, 2) (both ends and points where a 14-bit estimate is worst
    // placed) times powers of two over the normal range, the smallest and largest normal
    // numbers and their neighbours.
    std::vector<double> x;
    for (int e = -1020; e <= 1020; e += 7)
        for (double f : {1.0, 1.0 + 1e-16 * 2.2, 1.0 + 1.0 / 4096, 1.1, 1.2345678901234567, 1.4142135623730951,
                         1.5, 1.7320508075688772, 1.9, 1.9999999999999998})
            x.push_back(std::ldexp(f, e));
    // And 4000 mantissas from a fixed pseudo-random sequence, exponents across the range.
    uint64_t state = 12345;
    for (int i = 0; i < 4000; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        double f = 1.0 + double(state >> 11) * 0x1.0p-53;
        x.push_back(std::ldexp(f, int((state >> 3) % 2040) - 1020));
    }
    for (double v : {DBL_MIN, std::nextafter(DBL_MIN, 1.0), 1e-300, 1e-150, 1.0, 1e150, 1e300, DBL_MAX,
                     std::nextafter(DBL_MAX, 0.0)})
        x.push_back(v);
    while (x.size() % 8 != 0) x.push_back(1.0);
    const int n = int(x.size());
    std::vector<double> recip(n), root(n), rroot(n);
    for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
        hwy::SetSupportedTargetsForTest(target);
        HWY_DYNAMIC_DISPATCH(term_vectors_test::Apply)(x.data(), n, recip.data(), root.data(), rroot.data());
        double worst_recip = 0, worst_root = 0, worst_rroot = 0;
        for (int i = 0; i < n; ++i) {
            long double xi = x[i];
            // 1/DBL_MAX and 1/sqrt of it are below the normal range: their ulp is that of
            // subnormals, and the kernels never take reciprocals that small.
            if (xi <= 0.25L / DBL_MIN) worst_recip = std::max(worst_recip, ulps(recip[i], 1.0L / xi));
            worst_root = std::max(worst_root, ulps(root[i], std::sqrt(xi)));
            worst_rroot = std::max(worst_rroot, ulps(rroot[i], 1.0L / std::sqrt(xi)));
        }
        // Exactly rounded operations are within half an ulp, and 1/sqrt rounded twice
        // within 2^-52 relative (up to two ulps of a result just below a power of two);
        // the refined estimates of AVX-512 within about one. A refinement one order short
        // would be off by millions of ulps.
        EXPECT_LE(worst_recip, 1.5) << hwy::TargetName(target);
        EXPECT_LE(worst_root, 1.5) << hwy::TargetName(target);
        EXPECT_LE(worst_rroot, 2.0) << hwy::TargetName(target);
    }
    hwy::SetSupportedTargetsForTest(0);
}

// A point on a sheet's edge (rho = a, zeta = 0) and points within 1e-160 of it: the end
// terms are large but finite on every instruction set, as current_sheet.h states.
TEST(TermVectors, SheetEdgeTermsStayFinite) {
    // Eight end terms of sheets of radius 0.5 + u at offsets zeta from a point at rho = 0.5.
    const double u[8] = {0.0, 0.0, 1e-160, -1e-160, 0.0, 0.25, 0.0, 1e-300};
    const double zeta[8] = {0.0, 1e-160, 0.0, 0.0, -1e-160, 0.0, 0.3, 0.0};
    const double w[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    const SheetPoint pt = {0.5, 0.5, 0.0};
    for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
        hwy::SetSupportedTargetsForTest(target);
        for (int i = 0; i < 8; ++i) {
            SheetSums s = sheet_end_sums(u + i, zeta + i, w + i, 1, pt, true);
            EXPECT_TRUE(std::isfinite(s.bz) && std::isfinite(s.br) && std::isfinite(s.aphi))
                << hwy::TargetName(target) << " term " << i << ": " << s.bz << " " << s.br << " " << s.aphi;
        }
    }
    hwy::SetSupportedTargetsForTest(0);
}
#endif  // HWY_ONCE
