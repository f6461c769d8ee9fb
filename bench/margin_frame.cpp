// links: designer shell_offscreen
// The designer's frame while the margin worker computes: a design of `along` coils along
// z by 4 radial layers, repeat cell of 5, every attribute marked, the field plot on and
// Space held, so that every frame's optimiser step hands the worker a new design and it
// never rests (REBCO throughout, so that |B_r| is searched on every coil). Against the
// same frame with no worker: the frame must not wait for it. The pions are off (the
// scratch directory has no particle file, which the designer says on start).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench/frame_design.h"
#include "designer/coil_set.h"
#include "designer/main_loop.h"
#include "designer/margin_worker.h"
#include "designer/view.h"
#include "magnet/conductor_file.h"
#include "shell/input.h"
#include "shell/offscreen.h"
#include "shell/window.h"

namespace {

void set_up_design(int along, bool worker) {
    static bool window_open = false;
    if (!window_open) {
        auto dir = std::filesystem::temp_directory_path() / "coil_designer_margin_bench";
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
        offscreen_reset();
        create_gl_window(0, 0, WINDOW_TITLE);
        window_open = true;
    }
    designer_startup();
    put_frame_design(along);
    loop_start();
    margin_stop();
    if (worker) {
        ConductorFile conductors;
        std::string error;
        parse_conductor_text("h\n* REBCO 4.2 0.015 10000\n", "bench", int64_t(4 * along), &conductors, &error);
        margin_start(conductors);
    }
}

// Args: coils along z (x 4 layers x 5 cells), the worker on (1) or off (0).
void BM_FrameWithMarginWorker(benchmark::State& state) {
    set_up_design(int(state.range(0)), state.range(1) != 0);
    ScriptedInput in;
    in.keys = {VK_SPACE};
    in.x = 200;
    in.y = 600;
    for (auto _ : state) {
        offscreen_queue(in);
        poll_events();
        designer_frame_body();
    }
    margin_stop();
    state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameWithMarginWorker)
    ->ArgNames({"along", "worker"})
    ->Args({10, 0})->Args({10, 1})->Args({10, 0})->Args({10, 1})
    ->Args({50, 0})->Args({50, 1})
    ->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
