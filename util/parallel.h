// Work spread over the machine's cores: a small pool of worker threads that runs the
// pieces of an index range. Every piece is computed by exactly one thread and pieces
// never share outputs, so results never depend on the number of threads.
#pragma once
#include <cstdint>
#include <functional>

// Calls body(begin, end) for consecutive pieces [begin, end) that cover [0, n), at most
// `grain` indices each (grain < 1 counts as 1), on the pool's threads and the calling
// thread, and returns when all pieces are done. Runs inline when n <= grain or the pool
// has one thread. Calls from inside a body run inline (no nested parallelism). The body
// must not throw.
void parallel_for(int64_t n, int64_t grain, const std::function<void(int64_t begin, int64_t end)>& body);

// Threads used by parallel_for (the calling thread included); at least 1. The default is
// the hardware's thread count, or COIL_THREADS from the environment when set (1..256).
int parallel_thread_count();
// Sets the thread count for later calls (1..256; values outside are clamped); tests and
// benchmarks use it to compare one thread with many.
void parallel_set_thread_count(int threads);
