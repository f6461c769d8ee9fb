// Exact sums of the transmission weights: the cost of adding one weight exactly, beside
// a plain double sum, and of rounding, writing and reading one sum.
// links: particles field model util
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "particles/exact_sum.h"

namespace {

// Weights like those of a particle file: about 1, varying in the last digits.
std::vector<double> weights(int n) {
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> w(0.3, 1.2);
    std::vector<double> v(size_t(n), 0.0);
    for (double& x : v) x = w(rng);
    return v;
}

void BM_ExactSumAdd(benchmark::State& state) {
    const std::vector<double> v = weights(4096);
    for (auto _ : state) {
        ExactSum s = {};
        for (double x : v) exact_sum_add(&s, x);
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_ExactSumAdd);

void BM_DoubleSumAdd(benchmark::State& state) {
    const std::vector<double> v = weights(4096);
    for (auto _ : state) {
        double s = 0;
        for (double x : v) s += x;
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_DoubleSumAdd);

void BM_ExactSumRoundWriteRead(benchmark::State& state) {
    ExactSum s = {};
    for (double x : weights(4096)) exact_sum_add(&s, x);
    char text[EXACT_SUM_TEXT_SIZE];
    for (auto _ : state) {
        benchmark::DoNotOptimize(exact_sum_value(s));
        exact_sum_text(s, text);
        ExactSum back;
        benchmark::DoNotOptimize(exact_sum_parse(text, &back));
    }
}
BENCHMARK(BM_ExactSumRoundWriteRead);

}  // namespace

BENCHMARK_MAIN();
