#include "particles/exact_sum.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

constexpr int64_t LIMB_BASE = int64_t(1) << 32;
// Additions after which the limbs are brought back to 0 .. 2^32 - 1: each addition
// changes a limb by less than 2^32, so 2^30 of them stay far inside int64_t.
constexpr int64_t ADDS_BEFORE_CARRY = int64_t(1) << 30;
constexpr int32_t MAX_TEXT_DIGITS = 1000;

// Moves each limb's part beyond 32 bits into the next limb: afterwards every limb but
// the top one is in 0 .. 2^32 - 1 and the top one carries the sign.
void carry(ExactSum* s) {
    for (int32_t i = 0; i + 1 < EXACT_SUM_LIMBS; i++) {
        const int64_t c = s->limb[i] >> 32;  // floor(limb / 2^32), also for negative limbs
        s->limb[i] -= c * LIMB_BASE;
        s->limb[i + 1] += c;
    }
    s->adds = 0;
}

// The magnitude of *s as limbs all in 0 .. 2^32 - 1 (the top one possibly larger), and
// whether the value is negative.
ExactSum magnitude(const ExactSum& s, bool* negative) {
    ExactSum m = s;
    carry(&m);
    *negative = m.limb[EXACT_SUM_LIMBS - 1] < 0;
    if (*negative) {
        for (int64_t& l : m.limb) l = -l;
        carry(&m);
    }
    return m;
}

// Bit `rel` (counted from 2^EXACT_SUM_LOWEST_BIT) of a magnitude.
bool bit_at(const ExactSum& m, int32_t rel) { return (uint64_t(m.limb[rel / 32]) >> (rel % 32)) & 1; }

int32_t highest_nonzero_limb(const ExactSum& m) {
    for (int32_t i = EXACT_SUM_LIMBS - 1; i >= 0; i--)
        if (m.limb[i] != 0) return i;
    return -1;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

void exact_sum_add(ExactSum* sum, double x) {
    if (std::isnan(x)) {
        sum->special |= EXACT_SUM_NAN;
        return;
    }
    if (std::isinf(x)) {
        sum->special |= x > 0 ? EXACT_SUM_PLUS_INF : EXACT_SUM_MINUS_INF;
        return;
    }
    if (x == 0) return;
    if (sum->adds >= ADDS_BEFORE_CARRY) carry(sum);
    // |x| = m 2^low with m odd and at most 53 bits; low >= -1074.
    int e = 0;
    const double f = std::frexp(std::fabs(x), &e);
    uint64_t m = uint64_t(std::ldexp(f, 53));
    int32_t low = e - 53;
    const int tz = std::countr_zero(m);
    m >>= tz;
    low += tz;
    const int32_t rel = low - EXACT_SUM_LOWEST_BIT;
    const int32_t q = rel / 32, r = rel % 32;
    const uint64_t lo = m << r;
    const uint64_t hi = r ? m >> (64 - r) : 0;
    const int64_t sign = x < 0 ? -1 : 1;
    sum->limb[q] += sign * int64_t(lo & 0xffffffffu);
    sum->limb[q + 1] += sign * int64_t(lo >> 32);
    sum->limb[q + 2] += sign * int64_t(hi);
    sum->adds++;
}

void exact_sum_add_sum(ExactSum* sum, const ExactSum& other) {
    ExactSum b = other;
    carry(&b);
    carry(sum);
    for (int32_t i = 0; i < EXACT_SUM_LIMBS; i++) sum->limb[i] += b.limb[i];
    carry(sum);
    sum->special |= other.special;
}

double exact_sum_value(const ExactSum& sum) {
    if (sum.special) {
        if ((sum.special & EXACT_SUM_NAN) || sum.special == (EXACT_SUM_PLUS_INF | EXACT_SUM_MINUS_INF)) return NAN;
        return sum.special == EXACT_SUM_PLUS_INF ? INFINITY : -INFINITY;
    }
    bool negative = false;
    const ExactSum m = magnitude(sum, &negative);
    const int32_t top = highest_nonzero_limb(m);
    if (top < 0) return 0.0;
    const double inf = negative ? -INFINITY : INFINITY;
    if (top == EXACT_SUM_LIMBS - 1) return inf;  // at least 2^1184
    // The highest bit, the lowest bit a double keeps (53 bits, none below 2^-1074), and
    // the bits below it for the rounding.
    const int32_t high_rel = 32 * top + (63 - std::countl_zero(uint64_t(m.limb[top])));
    const int32_t high = high_rel + EXACT_SUM_LOWEST_BIT;
    if (high > 1023) return inf;
    const int32_t keep = high - 52 > -1074 ? high - 52 : -1074;
    const int32_t keep_rel = keep - EXACT_SUM_LOWEST_BIT;  // >= 14
    uint64_t mantissa = 0;
    for (int32_t j = high_rel; j >= keep_rel; j--) mantissa = 2 * mantissa + (bit_at(m, j) ? 1 : 0);
    const bool half = bit_at(m, keep_rel - 1);
    bool below_half = false;
    for (int32_t j = 0; j < keep_rel - 1 && !below_half; j++) below_half = bit_at(m, j);
    if (half && (below_half || (mantissa & 1))) mantissa++;
    const double v = std::ldexp(double(mantissa), keep);  // exact, or +inf past the largest double
    return negative ? -v : v;
}

bool exact_sum_equal(const ExactSum& a, const ExactSum& b) {
    if (a.special != b.special) return false;
    ExactSum x = a, y = b;
    carry(&x);
    carry(&y);
    return std::memcmp(x.limb, y.limb, sizeof x.limb) == 0;
}

void exact_sum_text(const ExactSum& sum, char out[EXACT_SUM_TEXT_SIZE]) {
    if (sum.special) {
        const double v = exact_sum_value(sum);
        std::snprintf(out, EXACT_SUM_TEXT_SIZE, "%s", std::isnan(v) ? "nan" : v > 0 ? "inf" : "-inf");
        return;
    }
    bool negative = false;
    const ExactSum m = magnitude(sum, &negative);
    const int32_t top = highest_nonzero_limb(m);
    if (top < 0) {
        std::snprintf(out, EXACT_SUM_TEXT_SIZE, "0x0p+0");
        return;
    }
    int32_t bottom = 0;
    while (m.limb[bottom] == 0) bottom++;
    // The hexadecimal digits of the limbs top .. bottom, the top one without leading
    // zeros; then trailing zero digits go into the exponent.
    char digits[600];  // at most 16 + 71 * 8 digits
    int n = std::snprintf(digits, sizeof digits, "%llx", (unsigned long long)m.limb[top]);
    for (int32_t i = top - 1; i >= bottom; i--)
        n += std::snprintf(digits + n, sizeof digits - size_t(n), "%08llx", (unsigned long long)m.limb[i]);
    int32_t exponent = 32 * bottom + EXACT_SUM_LOWEST_BIT;
    while (n > 1 && digits[n - 1] == '0') {
        digits[--n] = 0;
        exponent += 4;
    }
    std::snprintf(out, EXACT_SUM_TEXT_SIZE, "%s0x%sp%+d", negative ? "-" : "", digits, int(exponent));
}

bool exact_sum_parse(const char* text, ExactSum* out) {
    if (!text) return false;
    for (const char* special : {"nan", "inf", "-inf"})
        if (std::strcmp(text, special) == 0) {
            *out = {};
            out->special = special[0] == 'n' ? EXACT_SUM_NAN : special[0] == 'i' ? EXACT_SUM_PLUS_INF : EXACT_SUM_MINUS_INF;
            return true;
        }
    const char* p = text;
    const bool negative = *p == '-';
    if (negative) p++;
    if (p[0] != '0' || (p[1] != 'x' && p[1] != 'X')) return false;
    p += 2;
    int8_t digits[MAX_TEXT_DIGITS];
    int32_t n = 0, fraction_digits = 0;
    bool point = false;
    for (;; p++) {
        const int d = hex_digit(*p);
        if (d >= 0) {
            if (n == MAX_TEXT_DIGITS) return false;
            digits[n++] = int8_t(d);
            if (point) fraction_digits++;
        } else if (*p == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (n == 0 || (*p != 'p' && *p != 'P')) return false;
    p++;
    const bool exponent_negative = *p == '-';
    if (*p == '+' || *p == '-') p++;
    int32_t exponent = 0, exponent_digits = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        if (++exponent_digits > 6) return false;
        exponent = 10 * exponent + (*p - '0');
    }
    if (exponent_digits == 0 || *p != 0) return false;
    if (exponent_negative) exponent = -exponent;
    // Digit j from the right holds bits 2^(low + 4 j) .. 2^(low + 4 j + 3).
    const int32_t low = exponent - 4 * fraction_digits;
    ExactSum s = {};
    for (int32_t j = 0; j < n; j++) {
        const int d = digits[n - 1 - j];
        for (int k = 0; k < 4; k++) {
            if (!((d >> k) & 1)) continue;
            const int32_t b = low + 4 * j + k;
            if (b < EXACT_SUM_LOWEST_BIT || b > EXACT_SUM_HIGHEST_TEXT_BIT) return false;
            const int32_t rel = b - EXACT_SUM_LOWEST_BIT;
            s.limb[rel / 32] += int64_t(1) << (rel % 32);
        }
    }
    if (negative)
        for (int64_t& l : s.limb) l = -l;
    carry(&s);
    *out = s;
    return true;
}
