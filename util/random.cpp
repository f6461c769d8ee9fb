#include "util/random.h"

#include <cmath>

#include "util/numbers.h"

namespace {
// Linear congruential generator with the classic 15-bit output of the C library's rand.
uint32_t random_state = 1;
}

int random_draw() {
    random_state = random_state * 214013u + 2531011u;
    return int((random_state >> 16) & 0x7fff);
}

double random_real(double x) {
    double a = random_draw();
    double b = random_draw();
    return ((a / 32768.0) + b) / 32768.0 * x;
}

int32_t random_index(int32_t n) {
    double r = std::floor(random_real(n));
    if (r < n) return int32_t(r);
    return nonnegative_int(n - 1);
}

void random_restart() { random_state = 1; }
