// The program's one source of random numbers: a 15-bit generator that is never
// seeded, so every run draws the same sequence.
#pragma once
#include <cstdint>

// Next draw, 0..32767.
int random_draw();
// Two draws a, b joined into ((a / 32768) + b) / 32768 * x: in [0, x) for positive x.
double random_real(double x);
// Uniform integer 0..n-1 for n >= 1; 0 for n <= 0.
int32_t random_index(int32_t n);
// Puts the generator back to its start-of-run state (tests only).
void random_restart();
