// Two-lane double vectors (the GCC/Clang vector extension; SSE2 on x86-64) and the few
// lane-wise functions the field kernels need. Every lane is computed with the same IEEE
// operations as scalar code, so results do not depend on how lanes are grouped.
#pragma once
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

typedef double Vec2 __attribute__((vector_size(16)));
typedef decltype(Vec2{} < Vec2{}) Mask2;

inline Vec2 vec2(double x) { return Vec2{x, x}; }
inline Vec2 vec2_sqrt(Vec2 x) {
#if defined(__SSE2__)
    return Vec2(_mm_sqrt_pd(__m128d(x)));
#else
    return Vec2{std::sqrt(x[0]), std::sqrt(x[1])};
#endif
}
inline Vec2 vec2_abs(Vec2 x) { return x < 0 ? -x : x; }
inline Vec2 vec2_max(Vec2 x, Vec2 y) { return x > y ? x : y; }
inline bool vec2_all(Mask2 m) { return m[0] && m[1]; }
inline bool vec2_any(Mask2 m) { return m[0] || m[1]; }
inline double vec2_sum(Vec2 x) { return x[0] + x[1]; }
