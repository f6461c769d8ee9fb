// The sheet sums (see current_sheet.h), written once with Highway's portable vector
// operations. Highway compiles this file once per x86 instruction set (it re-includes
// itself through foreach_target.h) and the first call picks the widest set the
// processor supports (SSE4, AVX2, AVX-512), as the on-axis kernel does.
//
// Every end term (a sheet radius and the axial offset of one of its ends) is one vector
// lane; the weighted terms are summed in the vector registers and the lanes added at the
// end, so no term passes through memory. Each vector of terms
// takes Landen steps until all of its own lanes have converged, so terms far from their
// sheet's edge (kc near 1) stop early.
//
// Sections: constants; the A_phi bracket near the axis; one group of vectors; the sum
// over groups; dispatch.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "field/current_sheet.cpp"
#include <hwy/foreach_target.h>  // must precede highway.h
#include <hwy/highway.h>

#include <cfloat>
#include <cmath>

#include "field/current_sheet.h"
#include "field/elliptic.h"
#include "field/term_vectors-inl.h"

#ifndef FIELD_CURRENT_SHEET_CONSTANTS
#define FIELD_CURRENT_SHEET_CONSTANTS
namespace sheet_simd {
constexpr double HALF_PI = 1.5707963267948966;
// sin^2 of j pi / 16, j = 1..7: the inner nodes of the 16-point trapezoidal rule on [0, pi).
constexpr double TRAP_SIN2[7] = {0.038060233744356622, 0.14644660940672624, 0.30865828381745511, 0.5,
                                 0.69134171618254489, 0.85355339059327376, 0.96193976625564338};
}  // namespace sheet_simd
#endif

HWY_BEFORE_NAMESPACE();
namespace sheet_simd {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;
using D = hn::ScalableTag<double>;
using V = hn::Vec<D>;
using M = hn::Mask<D>;

// Division and square root by the hardware's exactly rounded operations on every
// instruction set: the sums of one point run a few vectors at a time, one Landen step
// after another, so the operations' latency sets the time, and there the hardware's
// units beat the refined 14-bit estimates the loop sums use (field/term_vectors-inl.h).
// 1/sqrt, which would take a root and then a division, is formed as the loop sums form
// it (from the estimate on AVX-512, a shorter chain).
HWY_INLINE V Recip(D d, V x) { return hn::Div(hn::Set(d, 1.0), x); }
HWY_INLINE V SqrtOf(D, V x) { return hn::Sqrt(x); }
using field_simd::HWY_NAMESPACE::RSqrt;

// The A_phi bracket near the axis: q * integral of s c / ((1 - q s) sqrt(1 - k2 s)) over
// [0, pi/2] (s = sin^2 t, c = cos^2 t). Analytic in |Im t| < acosh(2) for q, k2 <= 1/4,
// so the 16-point trapezoidal rule on the period is exact to rounding.
HWY_INLINE V AphiBracketNearAxis(D d, V q, V k2) {
    const V one = hn::Set(d, 1.0);
    V sum = hn::Zero(d);
    for (double s : TRAP_SIN2) {
        const V vs = hn::Set(d, s);
        const V num = hn::Set(d, s * (1 - s));
        const V den = hn::Mul(hn::Sub(one, hn::Mul(q, vs)), SqrtOf(d, hn::Sub(one, hn::Mul(k2, vs))));
        sum = hn::Add(sum, hn::Mul(num, Recip(d, den)));
    }
    return hn::Mul(hn::Mul(q, hn::Set(d, M_PI / 16)), sum);
}

// Lane-wise running sums of the weighted terms and of their magnitudes.
struct Acc {
    V bz, br, ap, size_b, size_ap;
};

// Terms g .. g + K N - 1 (N lanes per vector, K independent vectors in flight, each
// iterating until its own lanes have converged). Lanes past n repeat term g with weight
// 0 and are left out. Adds the weighted terms into acc lane by lane, vector by vector.
template <int K, bool WITH_APHI>
HWY_INLINE void Group(D d, const double* u_in, const double* zeta_in, const double* w_in, int n, int g,
                      const SheetPoint& pt, Acc& acc) {
    const int N = int(hn::Lanes(d));
    const V one = hn::Set(d, 1.0), two = hn::Set(d, 2.0), four = hn::Set(d, 4.0), zero = hn::Zero(d);
    const V rho = hn::Set(d, pt.rho), tol = hn::Set(d, CEL_STEP_TOLERANCE);
    const V base = hn::Set(d, pt.base), base_minus_rho = hn::Set(d, pt.base_minus_rho);

    // Per vector: the sheet, its modulus, prefactors, and the first Landen step in closed
    // form. Pairs: 1 = cel(kc, 1, 1, -1), 2 = cel(kc, p, 1, gamma), 3 = cel(kc, 1, 1, 0),
    // 4 = cel(kc, p, 1, 0). For p = 1 the p sequence equals em and e/p equals qc.
    V a[K], wt[K], wfac[K], q[K], k2[K], alpha[K], beta[K], qc[K], e[K], em[K], p2[K];
    V a1[K], b1[K], a2[K], b2[K], a3[K], b3[K], a4[K], b4[K];
    bool done[K];
    M keep[K];      // lanes whose terms are summed
    bool near_axis = false;
    for (int k = 0; k < K; ++k) {
        const field_simd::HWY_NAMESPACE::TermVector<D> tv =
            field_simd::HWY_NAMESPACE::LoadTerms(d, u_in, zeta_in, w_in, n, g, g + k * N);
        const V u = tv.x, zeta = tv.z;
        wt[k] = tv.w;
        keep[k] = tv.keep;
        // The sheet radius and its distance from the point, both from the offset u, so
        // that the distance keeps its digits where it is small.
        a[k] = hn::Add(base, u);
        const V dd = hn::Add(base_minus_rho, u);
        const V s = hn::Add(a[k], rho);
        // The p = gamma^2 sequence starts from sqrt(p) = |gamma| (at least 1e-150): 1/s and
        // 1/|gamma| = s/|d| from one reciprocal. sgn is the sign of gamma (0 for gamma = 0).
        const V abs_d = hn::Max(hn::Abs(dd), hn::Mul(hn::Set(d, 1e-150), s));
        const V rs = Recip(d, hn::Mul(s, abs_d));
        const V inv_s = hn::Mul(abs_d, rs);
        const V inv_p = hn::Mul(hn::Mul(s, s), rs);
        const V p2_0 = hn::Mul(abs_d, inv_s);
        const V sgn = hn::IfThenElseZero(hn::Ne(dd, zero), hn::CopySign(one, dd));
        wfac[k] = hn::Mul(a[k], inv_s);
        // q = 4 a rho / s^2 as a product of two ratios: no underflow for tiny radii.
        q[k] = hn::Mul(hn::Mul(four, wfac[k]), hn::Mul(rho, inv_s));
        if constexpr (WITH_APHI) near_axis = near_axis || !hn::AllFalse(d, hn::Lt(q[k], hn::Set(d, 0.25)));
        const V z2 = hn::Mul(zeta, zeta);
        const V inv_m = RSqrt(d, hn::MulAdd(s, s, z2));  // 1 / m
        // kc = sqrt((a - rho)^2 + zeta^2) / m, its root taken beside 1/m rather than after
        // it; at least 1e-150 (a point on the sheet's edge), the root's argument at least
        // the smallest normal number.
        const V n2 = hn::Max(hn::MulAdd(dd, dd, z2), hn::Set(d, DBL_MIN));
        const V kc = hn::Max(hn::Mul(SqrtOf(d, n2), inv_m), hn::Set(d, 1e-150));
        alpha[k] = hn::Mul(a[k], inv_m);
        beta[k] = hn::Mul(zeta, inv_m);
        // k^2 = 4 a rho / m^2 as a product of two ratios.
        k2[k] = hn::Mul(hn::Mul(four, alpha[k]), hn::Mul(rho, inv_m));
        const V g2 = hn::Mul(kc, inv_p);
        // 1 / (1 + kc) and 1 / (kc + |gamma|) from one reciprocal.
        const V one_kc = hn::Add(one, kc), kc_g = hn::Add(kc, p2_0);
        const V r = Recip(d, hn::Mul(one_kc, kc_g));
        a1[k] = zero;
        b1[k] = hn::Mul(hn::Mul(hn::Set(d, -2.0), k2[k]), hn::Mul(kc_g, r));
        // Pair 2 for gamma < 0 (sheet inside the point's radius): 1 - |gamma| = 2 wfac and
        // kc - |gamma| = (kc^2 - gamma^2) / (kc + |gamma|) = q beta^2 / (kc + |gamma|) in
        // closed form, since both are small where the term itself is.
        const V kc_minus_g = hn::Mul(hn::Mul(q[k], hn::Mul(beta[k], beta[k])), hn::Mul(one_kc, r));
        const M inner = hn::Lt(sgn, zero);
        a2[k] = hn::IfThenElse(inner, hn::Mul(hn::Mul(hn::Set(d, -2.0), wfac[k]), inv_p),
                               hn::Add(one, hn::Mul(sgn, inv_p)));
        b2[k] = hn::IfThenElse(inner, hn::Mul(hn::Mul(two, kc_minus_g), inv_p), hn::Mul(two, hn::Add(sgn, g2)));
        a3[k] = one;
        b3[k] = hn::Mul(two, kc);
        a4[k] = one;
        b4[k] = hn::Mul(two, g2);
        p2[k] = hn::Add(p2_0, g2);
        em[k] = one_kc;
        qc[k] = kc;
        e[k] = kc;
        done[k] = hn::AllTrue(d, hn::Le(hn::Abs(hn::Sub(one, kc)), tol));
    }
    bool all_done = true;
    for (int k = 0; k < K; ++k) all_done = all_done && done[k];
    for (int step = 1; step < 64 && !all_done; ++step) {
        all_done = true;
        for (int k = 0; k < K; ++k) {
            qc[k] = hn::Mul(two, SqrtOf(d, e[k]));
            e[k] = hn::Mul(qc[k], em[k]);
            const V r = Recip(d, hn::Mul(em[k], p2[k]));  // one reciprocal for both
            const V inv1 = hn::Mul(p2[k], r), inv2 = hn::Mul(em[k], r);
            const V g2 = hn::Mul(e[k], inv2);
            V f = a1[k];
            a1[k] = hn::MulAdd(b1[k], inv1, a1[k]);
            b1[k] = hn::Mul(two, hn::MulAdd(f, qc[k], b1[k]));
            f = a2[k];
            a2[k] = hn::MulAdd(b2[k], inv2, a2[k]);
            b2[k] = hn::Mul(two, hn::MulAdd(f, g2, b2[k]));
            if constexpr (WITH_APHI) {
                f = a3[k];
                a3[k] = hn::MulAdd(b3[k], inv1, a3[k]);
                b3[k] = hn::Mul(two, hn::MulAdd(f, qc[k], b3[k]));
                f = a4[k];
                a4[k] = hn::MulAdd(b4[k], inv2, a4[k]);
                b4[k] = hn::Mul(two, hn::MulAdd(f, g2, b4[k]));
            }
            p2[k] = hn::Add(p2[k], g2);
            const V em_old = em[k];
            em[k] = hn::Add(em[k], qc[k]);
            done[k] = hn::AllTrue(d, hn::Le(hn::Abs(hn::Sub(em_old, qc[k])), hn::Mul(em_old, tol)));
            all_done = all_done && done[k];
        }
    }
    // The end terms, weighted.
    for (int k = 0; k < K; ++k) {
        const int i0 = g + k * N;
        if (i0 >= n) break;
        // pi/2 / (2 em^2) and pi/2 / (em (em + p)) from one reciprocal.
        const V twice_em = hn::Mul(two, em[k]), em_p = hn::Add(em[k], p2[k]);
        const V r = hn::Mul(hn::Set(d, HALF_PI), Recip(d, hn::Mul(hn::Mul(twice_em, em_p), em[k])));
        const V p1_scale = hn::Mul(em_p, r);
        const V p2_scale = hn::Mul(twice_em, r);
        const V br = hn::Mul(hn::Mul(alpha[k], hn::Add(b1[k], hn::Mul(a1[k], em[k]))), p1_scale);
        const V bz = hn::Mul(hn::Mul(hn::Mul(wfac[k], beta[k]), hn::Add(b2[k], hn::Mul(a2[k], em[k]))), p2_scale);
        // Into the running sums, the vector's own lanes only.
        const V abs_w = hn::Abs(wt[k]);
        acc.bz = hn::Add(acc.bz, hn::IfThenElseZero(keep[k], hn::Mul(wt[k], bz)));
        acc.br = hn::Add(acc.br, hn::IfThenElseZero(keep[k], hn::Mul(wt[k], br)));
        const V size_b = hn::Mul(abs_w, hn::Add(hn::Abs(bz), hn::Abs(br)));
        acc.size_b = hn::Add(acc.size_b, hn::IfThenElseZero(keep[k], size_b));
        if constexpr (WITH_APHI) {
            V bracket = hn::Sub(hn::Mul(hn::Add(b4[k], hn::Mul(a4[k], em[k])), p2_scale),
                                hn::Mul(hn::Add(b3[k], hn::Mul(a3[k], em[k])), p1_scale));
            if (near_axis) {
                const M small_q = hn::Lt(q[k], hn::Set(d, 0.25));
                if (!hn::AllFalse(d, small_q)) {
                    const V trap = AphiBracketNearAxis(d, hn::IfThenElseZero(small_q, q[k]), k2[k]);
                    bracket = hn::IfThenElse(small_q, trap, bracket);
                }
            }
            const V ap = hn::Mul(hn::Mul(a[k], beta[k]), bracket);
            acc.ap = hn::Add(acc.ap, hn::IfThenElseZero(keep[k], hn::Mul(wt[k], ap)));
            acc.size_ap = hn::Add(acc.size_ap, hn::IfThenElseZero(keep[k], hn::Mul(abs_w, hn::Abs(ap))));
        }
    }
}

// All terms, in chunks of at most SHEET_MAX_TERMS: groups of up to four vectors, as many
// as the terms left fill; the lane-wise sums are added across lanes at the end.
template <bool WITH_APHI>
HWY_INLINE SheetSums SumsImpl(const double* u, const double* zeta, const double* w, int n, const SheetPoint& pt) {
    const D d;
    Acc acc = {hn::Zero(d), hn::Zero(d), hn::Zero(d), hn::Zero(d), hn::Zero(d)};
    for (int c0 = 0; c0 < n; c0 += SHEET_MAX_TERMS) {
        const int m = n - c0 < SHEET_MAX_TERMS ? n - c0 : SHEET_MAX_TERMS;
        field_simd::HWY_NAMESPACE::ForEachGroup(d, m, [&](auto k, int g) {
            Group<decltype(k)::value, WITH_APHI>(d, u + c0, zeta + c0, w + c0, m, g, pt, acc);
        });
    }
    const auto total = [d](V v) { return hn::GetLane(hn::SumOfLanes(d, v)); };
    SheetSums out = {total(acc.bz), total(acc.br), 0, total(acc.size_b), 0};
    if constexpr (WITH_APHI) {
        out.aphi = total(acc.ap);
        out.size_aphi = total(acc.size_ap);
    }
    return out;
}

SheetSums SumsB(const double* u, const double* zeta, const double* w, int n, const SheetPoint& pt) {
    return SumsImpl<false>(u, zeta, w, n, pt);
}
SheetSums SumsBA(const double* u, const double* zeta, const double* w, int n, const SheetPoint& pt) {
    return SumsImpl<true>(u, zeta, w, n, pt);
}
int64_t TargetOf() { return HWY_TARGET; }

}  // namespace HWY_NAMESPACE
}  // namespace sheet_simd
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace sheet_simd {
HWY_EXPORT(SumsB);
HWY_EXPORT(SumsBA);
HWY_EXPORT(TargetOf);
}  // namespace sheet_simd

SheetSums sheet_end_sums(const double* u, const double* zeta, const double* w, int n, const SheetPoint& pt,
                         bool with_aphi) {
    if (n <= 0) return {0, 0, 0, 0, 0};
    return with_aphi ? HWY_DYNAMIC_DISPATCH(sheet_simd::SumsBA)(u, zeta, w, n, pt)
                     : HWY_DYNAMIC_DISPATCH(sheet_simd::SumsB)(u, zeta, w, n, pt);
}

const char* sheet_kernel_target_name() { return hwy::TargetName(HWY_DYNAMIC_DISPATCH(sheet_simd::TargetOf)()); }
#endif  // HWY_ONCE
