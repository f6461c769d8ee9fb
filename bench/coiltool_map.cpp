// The whole of `coiltool map` on the example coils over z -1.5..3.5 m, r 0..0.75 m with
// 5 mm steps, as a user runs it: the program started, the exact field on 151 000 grid
// points and the bilinear error at 450 000 more on all cores, the G4beamline map written.
// links:
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

void BM_CoiltoolMapExample(benchmark::State& state) {
    const std::string out = (std::filesystem::temp_directory_path() / ("bench_map_" + std::to_string(getpid()) + ".txt")).string();
    const std::string command = std::string("'") + COILTOOL_PATH + "' map '" + EXAMPLES_DIR +
                                "/coils.txt' --z -1.5:3.5:0.005 --r 0.75:0.005 --format g4beamline -o '" + out +
                                "' 2>/dev/null";
    for (auto _ : state) {
        int raw = std::system(command.c_str());
        if (!WIFEXITED(raw) || WEXITSTATUS(raw) != 0) {
            state.SkipWithError("coiltool map failed");
            break;
        }
    }
    std::filesystem::remove(out);
}
BENCHMARK(BM_CoiltoolMapExample)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
