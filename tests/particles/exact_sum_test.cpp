// Exact sums of doubles: one rounding at the end, the same value in any order or
// grouping, and a text form that reads back exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "particles/exact_sum.h"

namespace {

ExactSum sum_of(const std::vector<double>& values) {
    ExactSum s = {};
    for (double v : values) exact_sum_add(&s, v);
    return s;
}

std::string text_of(const ExactSum& s) {
    char buffer[EXACT_SUM_TEXT_SIZE];
    exact_sum_text(s, buffer);
    return buffer;
}

// Bit-for-bit equality, NaN included.
bool same_double(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

// Doubles over a wide range of magnitudes and both signs, subnormals included.
std::vector<double> wide_values(unsigned seed, int count) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> mantissa(1.0, 2.0);
    std::uniform_int_distribution<int> exponent(-1074, 1000);
    std::vector<double> values;
    for (int i = 0; i < count; i++) {
        double v = std::ldexp(mantissa(rng), exponent(rng));
        values.push_back(rng() & 1 ? -v : v);
    }
    return values;
}

}  // namespace

TEST(ExactSum, RoundsTheExactValueOnce) {
    // Expected values by exact arithmetic on the binary values (worked by hand), and
    // IEEE round to nearest, ties to even.
    const double two53 = 9007199254740992.0;  // 2^53: above it doubles are 2 apart
    const double tiny = std::ldexp(1.0, -1074);
    struct Case { const char* what; std::vector<double> values; double expected; };
    const Case cases[] = {
        {"nothing", {}, 0.0},
        {"cancellation keeps the small part", {1e100, 1.0, -1e100}, 1.0},
        {"tie 2^53 + 1 goes to the even 2^53", {two53, 1.0}, two53},
        {"tie 2^53 + 3 goes to the even 2^53 + 4", {two53, 3.0}, two53 + 4},
        {"just above the tie rounds up", {two53, 1.0, std::ldexp(1.0, -100)}, two53 + 2},
        {"just below the tie rounds down", {two53, 1.0, -std::ldexp(1.0, -100)}, two53},
        // fl(0.1) = 3602879701896397 2^-55; ten of them are 1 + 2^-54, which rounds to 1
        // (a running double sum gives 0.9999999999999999).
        {"ten tenths", std::vector<double>(10, 0.1), 1.0},
        {"negative", {-1.5, 0.25}, -1.25},
        {"subnormals add exactly", {tiny, tiny, tiny}, 3 * tiny},
        {"normal minus subnormal", {DBL_MIN, -tiny}, std::nextafter(DBL_MIN, 0.0)},
        {"past the largest double", {DBL_MAX, DBL_MAX}, INFINITY},
        {"past the largest double and back", {DBL_MAX, DBL_MAX, -DBL_MAX}, DBL_MAX},
        {"negative past the largest double", {-DBL_MAX, -DBL_MAX}, -INFINITY},
        {"an infinity", {1.0, INFINITY}, INFINITY},
        {"both infinities", {INFINITY, -INFINITY}, NAN},
        {"a NaN", {1.0, NAN, 2.0}, NAN},
    };
    for (const Case& c : cases) {
        const double got = exact_sum_value(sum_of(c.values));
        EXPECT_TRUE(same_double(got, c.expected)) << c.what << ": " << got << " vs " << c.expected;
    }
}

TEST(ExactSum, MatchesIntegerArithmetic) {
    // Multiples of 2^-30 below 2^10: their sum is an exact int64 count of 2^-30, and
    // converting that count to double rounds to nearest, so it is the reference.
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<int64_t> units(-(int64_t(1) << 40), int64_t(1) << 40);
    for (int trial = 0; trial < 20; trial++) {
        ExactSum s = {};
        int64_t exact_units = 0;
        for (int i = 0; i < 5000; i++) {
            const int64_t u = units(rng);
            exact_units += u;
            exact_sum_add(&s, std::ldexp(double(u), -30));
        }
        EXPECT_EQ(exact_sum_value(s), std::ldexp(double(exact_units), -30)) << trial;
    }
}

TEST(ExactSum, OrderAndGroupingDoNotMatter) {
    const std::vector<double> values = wide_values(11, 3000);
    const ExactSum whole = sum_of(values);
    std::mt19937_64 rng(3);
    for (int trial = 0; trial < 5; trial++) {
        std::vector<double> shuffled = values;
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        // Split into pieces of random sizes, summed apart and then added.
        ExactSum merged = {};
        for (size_t at = 0; at < shuffled.size();) {
            const size_t size = 1 + rng() % 500;
            ExactSum piece = {};
            for (size_t i = at; i < std::min(shuffled.size(), at + size); i++) exact_sum_add(&piece, shuffled[i]);
            exact_sum_add_sum(&merged, piece);
            at += size;
        }
        EXPECT_TRUE(exact_sum_equal(merged, whole)) << trial;
        EXPECT_TRUE(same_double(exact_sum_value(merged), exact_sum_value(whole))) << trial;
        EXPECT_EQ(text_of(merged), text_of(whole)) << trial;
    }
    // Adding x and -x for every x gives exactly zero.
    ExactSum s = whole;
    for (double v : values) exact_sum_add(&s, -v);
    EXPECT_TRUE(exact_sum_equal(s, ExactSum{}));
    EXPECT_EQ(exact_sum_value(s), 0.0);
}

TEST(ExactSum, FullLimbsCarry) {
    // 3 2^20 additions of (2^32 - 1) 2^-20, each filling a whole limb: the sum is
    // 3 (2^32 - 1) exactly (closed form), which needs the carries between limbs.
    ExactSum s = {};
    const double v = std::ldexp(4294967295.0, -20);
    const int64_t n = int64_t(3) << 20;
    for (int64_t i = 0; i < n; i++) exact_sum_add(&s, v);
    EXPECT_EQ(exact_sum_value(s), 3 * 4294967295.0);
    EXPECT_EQ(text_of(s), "0x2fffffffdp+0");
}

TEST(ExactSum, TextIsExactAndReadsBack) {
    struct Case { std::vector<double> values; const char* text; };
    const Case cases[] = {
        {{}, "0x0p+0"},
        {{1.0}, "0x1p+0"},
        {{1.5}, "0x18p-4"},
        {{-0.75}, "-0xcp-4"},
        {{std::ldexp(1.0, -1074)}, "0x4p-1076"},
        {{1e100, 1.0}, nullptr},  // long: checked by reading back
        {{INFINITY}, "inf"},
        {{-INFINITY}, "-inf"},
        {{NAN}, "nan"},
    };
    for (const Case& c : cases) {
        const ExactSum s = sum_of(c.values);
        const std::string text = text_of(s);
        if (c.text) {
            EXPECT_EQ(text, c.text);
        }
        ExactSum back = {};
        ASSERT_TRUE(exact_sum_parse(text.c_str(), &back)) << text;
        EXPECT_TRUE(exact_sum_equal(back, s)) << text;
    }
    // The C library's reading of the hexadecimal literal rounds the same exact value
    // independently: it agrees with exact_sum_value, subnormal and huge sums included.
    for (unsigned seed = 1; seed <= 40; seed++) {
        std::vector<double> values = wide_values(seed, 1 + int(seed) * 7);
        if (seed % 4 == 0)
            for (double& v : values) v = std::ldexp(v, -1200);  // mostly subnormal or zero
        const ExactSum s = sum_of(values);
        const std::string text = text_of(s);
        EXPECT_TRUE(same_double(std::strtod(text.c_str(), nullptr), exact_sum_value(s))) << seed << " " << text;
        ExactSum back = {};
        ASSERT_TRUE(exact_sum_parse(text.c_str(), &back)) << text;
        EXPECT_TRUE(exact_sum_equal(back, s)) << seed;
    }
}

TEST(ExactSum, ParseTakesPrintfHexAndRefusesTheRest) {
    struct Good { const char* text; double value; };
    const Good good[] = {{"0x1.8p+0", 1.5}, {"-0x1p-2", -0.25}, {"0X10P0", 16.0}, {"0x.8p1", 1.0},
                         {"0x0p+0", 0.0}, {"0x1p-1088", 0.0 /* below half the smallest double */}};
    for (const Good& g : good) {
        ExactSum s = {};
        ASSERT_TRUE(exact_sum_parse(g.text, &s)) << g.text;
        EXPECT_EQ(exact_sum_value(s), g.value) << g.text;
    }
    char long_digits[1100] = "0x";
    std::fill(long_digits + 2, long_digits + 1003, '1');
    std::strcpy(long_digits + 1003, "p0");
    const char* bad[] = {"", "0x", "0xp1", "1.5", "0x1", "0x1p", "0x1p+", "0x1p1x", " 0x1p0", "0x1p0 ",
                         "0x1.2.3p0", "0xgp0", "+inf", "NaN", "0x1p-1089", "0x1p+1121", "0x1p1234567",
                         "--0x1p0", long_digits};
    for (const char* text : bad) {
        ExactSum s = sum_of({42.0});
        EXPECT_FALSE(exact_sum_parse(text, &s)) << text;
        EXPECT_EQ(exact_sum_value(s), 42.0) << text;  // untouched
    }
    EXPECT_FALSE(exact_sum_parse(nullptr, nullptr));
}
