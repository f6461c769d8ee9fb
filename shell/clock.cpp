// Monotonic clock through a function slot: the first call picks the
// high-resolution counter, or the millisecond tick count when there is none.
#include "shell/clock.h"

#include <time.h>

#include <cerrno>

#include "shell/platform.h"

static double seconds_per_count = 0.0;

static double counter_reader() { return double(platform_counter()) * seconds_per_count; }

// Milliseconds as a 32-bit count, like a tick counter: wraps after about 49.7 days.
static double tick_reader() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    uint32_t ms = uint32_t(uint64_t(t.tv_sec) * 1000u + uint64_t(t.tv_nsec) / 1000000u);
    return ms * 0.001;
}

static double clock_initialiser() {
    const uint64_t frequency = platform_counter_frequency();
    if (frequency != 0) {
        seconds_per_count = 1.0 / double(frequency);
        clock_function = counter_reader;
    } else {
        clock_function = tick_reader;
    }
    return clock_function();
}

double (*clock_function)() = clock_initialiser;

double clock_seconds() { return clock_function(); }

void sleep_ms(int ms) {
    if (ms <= 0) return;
    timespec t{ms / 1000, long(ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}
