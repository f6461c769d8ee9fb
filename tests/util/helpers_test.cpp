#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "util/numbers.h"
#include "util/random.h"
#include "util/strings.h"

TEST(Numbers, NextPowerOfTwo) {
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 0}, {1, 1}, {5, 8}, {256, 256}, {257, 512},
                                                   {0x80000000u, 0x80000000u}, {0x80000001u, 0}};
    for (auto [n, expected] : cases) EXPECT_EQ(next_power_of_two(n), expected) << n;
}

TEST(Numbers, MinMaxRealWithNaNKeepTheirDocumentedSide) {
    double nan = std::nan("");
    EXPECT_EQ(max_real(1.0, nan), 1.0);
    EXPECT_TRUE(std::isnan(max_real(nan, 1.0)));
    EXPECT_TRUE(std::isnan(min_real(1.0, nan)));
    EXPECT_EQ(min_real(nan, 1.0), 1.0);
    EXPECT_EQ(max_real(2.0, 3.0), 3.0);
    EXPECT_EQ(min_real(2.0, 3.0), 2.0);
    EXPECT_EQ(max_int(-1, 4), 4);
    EXPECT_EQ(min_int(-1, 4), -1);
    EXPECT_EQ(max_unsigned(7u, 3u), 7u);
    EXPECT_EQ(nonnegative_int(-5), 0);
    EXPECT_EQ(nonnegative_int(5), 5);
}

TEST(Numbers, SaturatePixelTruncatesAndNeverOverflows) {
    EXPECT_EQ(saturate_pixel(12.9), 12);
    EXPECT_EQ(saturate_pixel(-12.9), -12);
    EXPECT_EQ(saturate_pixel(1e300), INT32_MAX);
    EXPECT_EQ(saturate_pixel(-1e300), INT32_MIN);
    EXPECT_EQ(saturate_pixel(std::numeric_limits<double>::infinity()), INT32_MAX);
    EXPECT_EQ(saturate_pixel(std::nan("")), 0);
}

TEST(Strings, CaseFoldingAndCharCodes) {
    EXPECT_EQ(lower_ascii('A'), 'a');
    EXPECT_EQ(lower_ascii('Z'), 'z');
    EXPECT_EQ(lower_ascii('@'), '@');  // 64
    EXPECT_EQ(lower_ascii('['), '[');  // 91
    EXPECT_EQ(lower_ascii(char(0xC9)), char(0xC9));
    EXPECT_EQ(char_code(char(0xE9)), 233);
    EXPECT_EQ(char_code('A'), 65);
}

TEST(Strings, DuplicateAndAssignOwnCopies) {
    char* s = nullptr;
    EXPECT_EQ(string_duplicate(&s, "coil"), 4u);
    EXPECT_STREQ(s, "coil");
    EXPECT_EQ(string_assign(&s, "goal curve"), 10u);
    EXPECT_STREQ(s, "goal curve");
    free(s);
}

// records_equal compares every byte, so the record here has no padding: its bytes
// are exactly its fields, and the outcome does not depend on whatever the stack
// held before (a padded record's padding is unspecified in each temporary).
TEST(Strings, RecordsEqualComparesTheFieldsBytes) {
    struct Rec {
        int32_t a;
        int32_t c;
        double b;
    };
    static_assert(sizeof(Rec) == 2 * sizeof(int32_t) + sizeof(double), "Rec must have no padding");
    struct Case {
        Rec x, y;
        bool equal;
    } cases[] = {
        {{1, 7, 2.0}, {1, 7, 2.0}, true},
        {{1, 7, 2.0}, {1, 7, 2.5}, false},
        {{1, 7, 2.0}, {2, 7, 2.0}, false},
        {{1, 7, 2.0}, {1, 8, 2.0}, false},
        // Bytes, not values: +0 and -0 differ, the same NaN equals itself.
        {{1, 7, 0.0}, {1, 7, -0.0}, false},
        {{1, 7, std::nan("")}, {1, 7, std::nan("")}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(records_equal(c.x, c.y), c.equal) << c.x.a << " " << c.x.c << " " << c.x.b;
        EXPECT_EQ(records_equal(c.y, c.x), c.equal);
    }
}

TEST(Random, DrawsAreFifteenBitAndRepeatFromTheStart) {
    random_restart();
    std::vector<int> first;
    for (int i = 0; i < 1000; i++) {
        int d = random_draw();
        ASSERT_GE(d, 0);
        ASSERT_LE(d, 32767);
        first.push_back(d);
    }
    random_restart();
    for (int i = 0; i < 1000; i++) ASSERT_EQ(random_draw(), first[i]);
}

TEST(Random, RealsAndIndicesStayInRange) {
    random_restart();
    for (int i = 0; i < 2000; i++) {
        double r = random_real(3.0);
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 3.0);
        double neg = random_real(-2.0);
        ASSERT_LE(neg, 0.0);
        ASSERT_GT(neg, -2.0);
        int32_t k = random_index(7);
        ASSERT_GE(k, 0);
        ASSERT_LT(k, 7);
        ASSERT_EQ(random_index(1), 0);
        ASSERT_EQ(random_index(0), 0);
        ASSERT_EQ(random_index(-3), 0);
    }
    EXPECT_EQ(random_real(0.0), 0.0);
}
