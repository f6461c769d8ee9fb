// Per-target helpers of the field's vector kernels (current_sheet.cpp, loop_sums_wide.cpp):
// the reciprocal and square root they iterate with, and the loading of one vector of
// terms. Included once per instruction set from inside a kernel's foreach_target pass,
// so it carries Highway's per-target include guard instead of #pragma once.
#if defined(FIELD_TERM_VECTORS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef FIELD_TERM_VECTORS_INL_H_
#undef FIELD_TERM_VECTORS_INL_H_
#else
#define FIELD_TERM_VECTORS_INL_H_
#endif

#include <hwy/highway.h>

#include <type_traits>

HWY_BEFORE_NAMESPACE();
namespace field_simd {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// 1/x, sqrt(x) and 1/sqrt(x) for positive normal x. AVX-512's divider and square-root
// unit take as long per lane as the narrow ones, so there all three start from the
// 14-bit hardware estimates and refine them with fused multiply-adds (error about
// 1 ulp); elsewhere they are the exactly rounded operations (1/sqrt(x) rounded twice).
#if HWY_TARGET <= HWY_AVX3
// With e = 1 - x y0 (|e| < 2^-14), 1/x = y0 (1 + e + e^2 + e^3 + ...); the terms
// through e^3, as t = y0 (1 + e) and t (1 + e^2), leave e^4 < 2^-56 and take three
// dependent operations after the estimate (two Newton steps take four).
template <class D, class V = hn::Vec<D>>
HWY_INLINE V Recip(D d, V x) {
    const V one = hn::Set(d, 1.0);
    const V y{_mm512_rcp14_pd(x.raw)};
    const V e = hn::NegMulAdd(x, y, one);
    const V t = hn::MulAdd(y, e, y);
    return hn::MulAdd(t, hn::Mul(e, e), t);
}
// With e = 1 - x y0^2 (|e| < 2^-13), 1/sqrt(x) = y0 (1 - e)^(-1/2)
// = y0 (1 + e/2 + 3 e^2/8 + 5 e^3/16 + 35 e^4/128 + ...), the series through e^4
// (remainder below 2^-60) evaluated in Estrin's form.
template <class D, class V = hn::Vec<D>>
HWY_INLINE V RSqrt(D d, V x) {
    const V y{_mm512_rsqrt14_pd(x.raw)};
    const V e = hn::NegMulAdd(hn::Mul(x, y), y, hn::Set(d, 1.0));
    const V lo = hn::MulAdd(e, hn::Set(d, 0.375), hn::Set(d, 0.5));
    const V hi = hn::MulAdd(e, hn::Set(d, 0.2734375), hn::Set(d, 0.3125));
    const V poly = hn::Mul(e, hn::MulAdd(hn::Mul(e, e), hi, lo));
    return hn::MulAdd(y, poly, y);
}
template <class D, class V = hn::Vec<D>>
HWY_INLINE V SqrtOf(D d, V x) {
    const V half = hn::Set(d, 0.5);
    const V y{_mm512_rsqrt14_pd(x.raw)};
    V g = hn::Mul(x, y), h = hn::Mul(half, y);  // g -> sqrt(x), h -> 1 / (2 sqrt(x))
    V r = hn::NegMulAdd(g, h, half);
    g = hn::MulAdd(g, r, g);
    h = hn::MulAdd(h, r, h);
    r = hn::NegMulAdd(g, h, half);
    return hn::MulAdd(g, r, g);
}
#else
template <class D, class V = hn::Vec<D>>
HWY_INLINE V Recip(D d, V x) {
    return hn::Div(hn::Set(d, 1.0), x);
}
template <class D, class V = hn::Vec<D>>
HWY_INLINE V SqrtOf(D, V x) {
    return hn::Sqrt(x);
}
template <class D, class V = hn::Vec<D>>
HWY_INLINE V RSqrt(D d, V x) {
    return hn::Div(hn::Set(d, 1.0), hn::Sqrt(x));
}
#endif

// One vector of terms i0 .. i0 + N - 1 of n (three arrays: a per-term variable x, the
// axial offset z and the weight w), the vector's first term and the lanes to store.
// Whole vectors load straight from the arrays. The last, partial vector takes the last
// N terms, its lanes before i0 (already in the previous vector) weighted 0 and not
// stored; with fewer than N terms in all, lanes past n repeat term g with weight 0.
template <class D>
struct TermVector {
    hn::Vec<D> x, z, w;
    hn::Mask<D> keep;
    int start;
};
template <class D>
HWY_INLINE TermVector<D> LoadTerms(D d, const double* x_in, const double* z_in, const double* w_in, int n, int g,
                                   int i0) {
    const int N = int(hn::Lanes(d));
    TermVector<D> t;
    t.keep = hn::FirstN(d, size_t(N));
    t.start = i0;
    if (i0 + N <= n) {
        t.x = hn::LoadU(d, x_in + i0);
        t.z = hn::LoadU(d, z_in + i0);
        t.w = hn::LoadU(d, w_in + i0);
    } else if (n >= N) {
        t.start = n - N;
        t.keep = hn::Not(hn::FirstN(d, size_t(i0 - t.start)));
        t.x = hn::LoadU(d, x_in + t.start);
        t.z = hn::LoadU(d, z_in + t.start);
        t.w = hn::IfThenElseZero(t.keep, hn::LoadU(d, w_in + t.start));
    } else {
        HWY_ALIGN double xbuf[HWY_MAX_BYTES / sizeof(double)], zbuf[HWY_MAX_BYTES / sizeof(double)],
            wbuf[HWY_MAX_BYTES / sizeof(double)];
        for (int l = 0; l < N; ++l) {
            const int i = i0 + l;
            xbuf[l] = i < n ? x_in[i] : x_in[g];
            zbuf[l] = i < n ? z_in[i] : z_in[g];
            wbuf[l] = i < n ? w_in[i] : 0;
        }
        t.keep = hn::FirstN(d, size_t(n - i0));
        t.x = hn::Load(d, xbuf);
        t.z = hn::Load(d, zbuf);
        t.w = hn::Load(d, wbuf);
    }
    return t;
}

// Runs group(std::integral_constant<int, K>(), g) over the terms 0 .. m - 1, each call
// taking the terms g .. g + K N - 1 with K (up to four) vectors in flight, as many as the
// terms left fill.
template <class D, class GroupFn>
HWY_INLINE void ForEachGroup(D d, int m, const GroupFn& group) {
    const int N = int(hn::Lanes(d));
    for (int g = 0; g < m;) {
        const int left = m - g;
        if (left > 3 * N) {
            group(std::integral_constant<int, 4>(), g);
            g += 4 * N;
        } else if (left > 2 * N) {
            group(std::integral_constant<int, 3>(), g);
            g += 3 * N;
        } else if (left > N) {
            group(std::integral_constant<int, 2>(), g);
            g += 2 * N;
        } else {
            group(std::integral_constant<int, 1>(), g);
            g += N;
        }
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace field_simd
HWY_AFTER_NAMESPACE();

#endif  // FIELD_TERM_VECTORS_INL_H_
