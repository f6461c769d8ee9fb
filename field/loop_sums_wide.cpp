// The loop sums (see loop_sums_wide.h), written once with Highway's portable vector
// operations and compiled per x86 instruction set; the first call picks the widest the
// processor supports, as the sheet kernel (current_sheet.cpp) does.
//
// Sections: one group of vectors; the sum; dispatch (the reciprocal, square root and
// term loading are shared with the sheet kernel: term_vectors-inl.h).
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "field/loop_sums_wide.cpp"
#include <hwy/foreach_target.h>  // must precede highway.h
#include <hwy/highway.h>

#include "field/elliptic.h"
#include "field/term_vectors-inl.h"
#include "field/loop_sums_wide.h"

#ifndef FIELD_LOOP_SUMS_WIDE_CONSTANTS
#define FIELD_LOOP_SUMS_WIDE_CONSTANTS
namespace loop_simd {
constexpr double HALF_PI = 1.5707963267948966;
// Terms per chunk (the vectors of a chunk are grouped together).
constexpr int CHUNK = 64;
}  // namespace loop_simd
#endif

HWY_BEFORE_NAMESPACE();
namespace loop_simd {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;
using D = hn::ScalableTag<double>;
using V = hn::Vec<D>;
using M = hn::Mask<D>;

using field_simd::HWY_NAMESPACE::Recip;
using field_simd::HWY_NAMESPACE::SqrtOf;

// Lane-wise running sums of the weighted terms.
struct Acc {
    V bz, br, ap;
};

// Terms g .. g + K N - 1 into acc (K vectors in flight). The last, partial vector takes
// the last N terms with the lanes before its own start weighted 0 and left out; with
// fewer than N terms in all, lanes past n repeat term g with weight 0.
template <int K, bool WITH_APHI>
HWY_INLINE void Group(D d, const double* a_in, const double* z_in, const double* w_in, int n, int g, double rho_s,
                      Acc& acc) {
    const int N = int(hn::Lanes(d));
    const V one = hn::Set(d, 1.0), two = hn::Set(d, 2.0), rho = hn::Set(d, rho_s), zero = hn::Zero(d);
    const V tol = hn::Set(d, CEL_STEP_TOLERANCE);
    V wt[K], pre_z[K], pre_r[K], pre_a[K], qc[K], e[K], em[K];
    V az[K], bz[K], ar[K], br[K], a1[K], b1[K];
    M keep[K];
    bool done = true;
    for (int k = 0; k < K; ++k) {
        const field_simd::HWY_NAMESPACE::TermVector<D> tv =
            field_simd::HWY_NAMESPACE::LoadTerms(d, a_in, z_in, w_in, n, g, g + k * N);
        const V a = tv.x, zeta = tv.z;
        wt[k] = tv.w;
        keep[k] = tv.keep;
        // The first Landen step in closed form (p = 1: the p sequence equals em):
        // pair z (bz), pair r (br), pair 1 = cel(kc, 1, 1, -1).
        const V s = hn::Add(a, rho), dd = hn::Sub(a, rho), z2 = hn::Mul(zeta, zeta);
        const V m2 = hn::Add(hn::Mul(s, s), z2), n2 = hn::Add(hn::Mul(dd, dd), z2);
        const V inv_m = Recip(d, SqrtOf(d, m2));
        const V kc = hn::Max(hn::Mul(SqrtOf(d, n2), inv_m), hn::Set(d, 1e-300));
        const V inv_kc2 = hn::Mul(m2, Recip(d, n2));
        const V k2 = hn::Mul(hn::Mul(hn::Mul(hn::Set(d, 4.0), a), rho), hn::Mul(inv_m, inv_m));
        const V inv_m3 = hn::Mul(hn::Mul(inv_m, inv_m), inv_m);
        pre_z[k] = hn::Mul(a, inv_m3);
        pre_r[k] = hn::Mul(hn::Mul(a, zeta), inv_m3);
        pre_a[k] = hn::Neg(hn::Mul(a, inv_m));
        const V lo = hn::Mul(dd, inv_kc2);  // coefficient of cos^2 in the bz integrand
        az[k] = hn::Add(lo, s);
        bz[k] = hn::Mul(two, hn::Add(s, hn::Mul(lo, kc)));
        ar[k] = hn::Mul(k2, inv_kc2);
        // 1 / (kc (1 + kc)) and 1 / (1 + kc) from one reciprocal.
        const V one_kc = hn::Add(one, kc);
        const V r = Recip(d, hn::Mul(kc, one_kc));
        br[k] = hn::Mul(hn::Mul(two, k2), r);
        a1[k] = zero;
        b1[k] = hn::Mul(hn::Mul(hn::Set(d, -2.0), k2), hn::Mul(kc, r));
        em[k] = one_kc;
        qc[k] = kc;
        e[k] = kc;
        done = done && hn::AllTrue(d, hn::Le(hn::Abs(hn::Sub(one, kc)), tol));
    }
    for (int step = 1; step < 64 && !done; ++step) {
        done = true;
        for (int k = 0; k < K; ++k) {
            qc[k] = hn::Mul(two, SqrtOf(d, e[k]));
            e[k] = hn::Mul(qc[k], em[k]);
            const V inv = Recip(d, em[k]);
            V f = az[k];
            az[k] = hn::MulAdd(bz[k], inv, az[k]);
            bz[k] = hn::Mul(two, hn::MulAdd(f, qc[k], bz[k]));
            f = ar[k];
            ar[k] = hn::MulAdd(br[k], inv, ar[k]);
            br[k] = hn::Mul(two, hn::MulAdd(f, qc[k], br[k]));
            if constexpr (WITH_APHI) {
                f = a1[k];
                a1[k] = hn::MulAdd(b1[k], inv, a1[k]);
                b1[k] = hn::Mul(two, hn::MulAdd(f, qc[k], b1[k]));
            }
            const V em_old = em[k];
            em[k] = hn::Add(em[k], qc[k]);
            done = done && hn::AllTrue(d, hn::Le(hn::Abs(hn::Sub(em_old, qc[k])), hn::Mul(em_old, tol)));
        }
    }
    for (int k = 0; k < K; ++k) {
        const V scale = hn::Mul(hn::Set(d, HALF_PI), Recip(d, hn::Mul(two, hn::Mul(em[k], em[k]))));
        const V ws = hn::Mul(wt[k], scale);
        const V tz = hn::Mul(hn::Mul(ws, pre_z[k]), hn::MulAdd(az[k], em[k], bz[k]));
        const V tr = hn::Mul(hn::Mul(ws, pre_r[k]), hn::MulAdd(ar[k], em[k], br[k]));
        acc.bz = hn::Add(acc.bz, hn::IfThenElseZero(keep[k], tz));
        acc.br = hn::Add(acc.br, hn::IfThenElseZero(keep[k], tr));
        if constexpr (WITH_APHI) {
            const V ta = hn::Mul(hn::Mul(ws, pre_a[k]), hn::MulAdd(a1[k], em[k], b1[k]));
            acc.ap = hn::Add(acc.ap, hn::IfThenElseZero(keep[k], ta));
        }
    }
}

// All terms in chunks of CHUNK, groups of up to four vectors; the lane-wise sums are
// added across lanes at the end.
template <bool WITH_APHI>
HWY_INLINE LoopSums SumsImpl(const double* a, const double* zeta, const double* w, int n, double rho) {
    const D d;
    Acc acc = {hn::Zero(d), hn::Zero(d), hn::Zero(d)};
    for (int c0 = 0; c0 < n; c0 += CHUNK) {
        const int m = n - c0 < CHUNK ? n - c0 : CHUNK;
        field_simd::HWY_NAMESPACE::ForEachGroup(d, m, [&](auto k, int g) {
            Group<decltype(k)::value, WITH_APHI>(d, a + c0, zeta + c0, w + c0, m, g, rho, acc);
        });
    }
    LoopSums out = {hn::GetLane(hn::SumOfLanes(d, acc.bz)), hn::GetLane(hn::SumOfLanes(d, acc.br)), 0};
    if constexpr (WITH_APHI) out.aphi = hn::GetLane(hn::SumOfLanes(d, acc.ap));
    return out;
}

LoopSums SumsB(const double* a, const double* zeta, const double* w, int n, double rho) {
    return SumsImpl<false>(a, zeta, w, n, rho);
}
LoopSums SumsBA(const double* a, const double* zeta, const double* w, int n, double rho) {
    return SumsImpl<true>(a, zeta, w, n, rho);
}

}  // namespace HWY_NAMESPACE
}  // namespace loop_simd
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace loop_simd {
HWY_EXPORT(SumsB);
HWY_EXPORT(SumsBA);
}  // namespace loop_simd

LoopSums loop_sums_wide(const double* a, const double* zeta, const double* w, int n, double rho, bool with_aphi) {
    if (n <= 0) return {0, 0, 0};
    return with_aphi ? HWY_DYNAMIC_DISPATCH(loop_simd::SumsBA)(a, zeta, w, n, rho)
                     : HWY_DYNAMIC_DISPATCH(loop_simd::SumsB)(a, zeta, w, n, rho);
}
#endif  // HWY_ONCE
