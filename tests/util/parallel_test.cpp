#include "util/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

// Every index of the range is visited exactly once, whatever the thread count, grain
// and range size, and nested calls run inline.
TEST(ParallelFor, CoversEveryIndexOnce) {
    struct Case { int threads; int64_t n; int64_t grain; };
    const Case cases[] = {{1, 1000, 7}, {2, 1000, 7}, {2, 1, 100}, {2, 3, 1}, {4, 10007, 64}, {2, 0, 5}, {2, 50, 0}};
    for (const Case& c : cases) {
        parallel_set_thread_count(c.threads);
        std::vector<std::atomic<int>> hits(size_t(c.n));
        for (int rep = 0; rep < 20; rep++) {
            parallel_for(c.n, c.grain, [&](int64_t b, int64_t e) {
                ASSERT_LE(b, e);
                for (int64_t i = b; i < e; i++) hits[size_t(i)]++;
            });
        }
        for (int64_t i = 0; i < c.n; i++) ASSERT_EQ(hits[size_t(i)].load(), 20) << "threads " << c.threads << " i " << i;
    }
    parallel_set_thread_count(2);
    std::atomic<int64_t> inner{0};
    parallel_for(8, 1, [&](int64_t b, int64_t e) {
        for (int64_t i = b; i < e; i++) parallel_for(100, 10, [&](int64_t ib, int64_t ie) { inner += ie - ib; });
    });
    EXPECT_EQ(inner.load(), 800);
}
