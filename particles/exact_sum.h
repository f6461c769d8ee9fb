// Exact sums of doubles, for transmission sums that come out the same whatever the order
// or the grouping of the pions: a fixed-point number with a bit for every power of two a
// double can hold, so adding is exact and rounding happens once, at the end. Sums of one
// run split into pieces and added again are bit-identical to the sum of the whole run.
#pragma once
#include <cstddef>
#include <cstdint>

// The number is sum limb[i] * 2^(32 i + EXACT_SUM_LOWEST_BIT): limbs of 32 bits, the
// lowest at 2^-1088 (below the smallest subnormal, 2^-1074), the highest reaching past
// 2^1216 (room for 2^190 sums of the largest double).
constexpr int32_t EXACT_SUM_LIMBS = 72;
constexpr int32_t EXACT_SUM_LOWEST_BIT = -1088;
// The largest power of two the text form may hold a bit of (2^1120).
constexpr int32_t EXACT_SUM_HIGHEST_TEXT_BIT = 1120;
// Room for the text form (exact_sum_text), the terminating zero included.
constexpr size_t EXACT_SUM_TEXT_SIZE = 640;

// Bits of ExactSum::special: an infinity or a NaN was added.
constexpr uint8_t EXACT_SUM_PLUS_INF = 1, EXACT_SUM_MINUS_INF = 2, EXACT_SUM_NAN = 4;

// The sum. A zero-initialised record ({}) is the exact sum 0.
struct ExactSum {
    int64_t limb[EXACT_SUM_LIMBS];
    int64_t adds;     // additions since the limbs were last brought to 0 .. 2^32 - 1
    uint8_t special;  // EXACT_SUM_* bits of non-finite values added
};

// Adds x exactly. An infinity or a NaN is remembered in `special` (the finite part
// stays exact) and makes the value non-finite as IEEE addition would.
void exact_sum_add(ExactSum* sum, double x);
// Adds another exact sum exactly.
void exact_sum_add_sum(ExactSum* sum, const ExactSum& other);
// The sum rounded once to the nearest double (ties to even); +-inf when it is beyond
// the largest double; NaN after a NaN or after both infinities, else the infinity added.
double exact_sum_value(const ExactSum& sum);
// True when both hold the same value (and the same non-finite additions).
bool exact_sum_equal(const ExactSum& a, const ExactSum& b);

// Writes the exact value as a C hexadecimal floating literal, "[-]0x<HEX>p<+-E>" = HEX
// (an integer in hexadecimal) times 2^E, the same text for the same value: "0x0p+0"
// for zero, "0x1p+0" for one, "0x18p-4" for 1.5; "nan", "inf" or "-inf" for a non-finite
// sum. strtod reads it as the rounded double; exact_sum_parse reads it exactly.
void exact_sum_text(const ExactSum& sum, char out[EXACT_SUM_TEXT_SIZE]);
// Reads a whole string "[-]0x<HEX>[.<HEX>]p[+-]<E>" (as written by exact_sum_text or
// printf's %a; at most 1000 hexadecimal digits) or "nan", "inf", "-inf" exactly into
// *out. False, with *out unchanged, for anything else, and for a value with a bit below
// 2^EXACT_SUM_LOWEST_BIT or above 2^EXACT_SUM_HIGHEST_TEXT_BIT.
bool exact_sum_parse(const char* text, ExactSum* out);
