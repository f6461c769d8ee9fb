#include "util/numbers.h"

#include <cmath>

int32_t max_int(int32_t a, int32_t b) { return a > b ? a : b; }
int32_t min_int(int32_t a, int32_t b) { return a < b ? a : b; }
uint32_t max_unsigned(uint32_t a, uint32_t b) { return a > b ? a : b; }
double max_real(double a, double b) { return b >= a ? b : a; }
double min_real(double a, double b) { return a < b ? a : b; }
int32_t nonnegative_int(int32_t a) { return a < 0 ? 0 : a; }

uint32_t next_power_of_two(uint32_t n) {
    if ((n & (n - 1)) == 0) return n;  // 0 or a power of two
    n |= n >> 1;
    n |= n >> 2;
    n |= n >> 4;
    n |= n >> 8;
    n |= n >> 16;
    return n + 1;
}

int32_t saturate_pixel(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return int32_t(x);
}
