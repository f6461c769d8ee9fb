// Small number helpers shared by the whole program.
#pragma once
#include <cstdint>

int32_t max_int(int32_t a, int32_t b);
int32_t min_int(int32_t a, int32_t b);
uint32_t max_unsigned(uint32_t a, uint32_t b);
// b if b >= a, else a: a NaN in either argument gives a.
double max_real(double a, double b);
// a if a < b, else b: a tie or a NaN in either argument gives b.
double min_real(double a, double b);
// 0 for negative a, else a.
int32_t nonnegative_int(int32_t a);
// n for 0 or a power of two, else the next power of two above n (0 above 2^31).
uint32_t next_power_of_two(uint32_t n);

// Converts a real (pixels) to an integer pixel coordinate, truncating toward zero
// and saturating at the limits of int32; NaN gives 0. Used wherever a computed
// screen position becomes an integer, so huge or non-finite values never overflow.
int32_t saturate_pixel(double x);
