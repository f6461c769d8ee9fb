// Monotonic clock and sleep.
#pragma once

// The function clock_seconds calls through: first the initialiser, which picks
// the high-resolution counter (or the millisecond tick fallback) and replaces itself.
extern double (*clock_function)();

// Monotonic time in seconds; only differences mean anything. Never goes backwards.
double clock_seconds();

// Sleeps for ms milliseconds; 0 or negative returns at once.
void sleep_ms(int ms);
