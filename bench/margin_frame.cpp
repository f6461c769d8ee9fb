// links: designer shell_offscreen
// The designer's frame while the margin worker computes: a design of `along` coils along
// z by 4 radial layers, repeat cell of 5, every attribute marked, the field plot on and
// Space held, so that every frame's optimiser step hands the worker a new design and it
// never rests (REBCO throughout, so that |B_r| is searched on every coil). Against the
// same frame with no worker: the frame must not wait for it. The pions are off (the
// scratch directory has no particle file, which the designer says on start).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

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

// How long the figures take to follow an edit while the designer draws: one coil moved
// 0.1 mm along the axis, then frames with nothing held until the worker has finished
// that design; wall time from the edit (manual time) and frames drawn meanwhile.
// Args: coils along z (x 4 layers), cells (5: 40 coils x 5 cells; 1: 200 coils in one),
// frames back to back (0) or paced at 60 per second as a display's vertical sync paces
// them (1).
void BM_MarginAfterAnEditWithFrames(benchmark::State& state) {
    set_up_design(int(state.range(0)), true);
    repeats = int32_t(state.range(1));
    const bool paced = state.range(2) != 0;
    ScriptedInput still;
    still.x = 200;
    still.y = 600;
    auto next_frame = std::chrono::steady_clock::now();
    auto frame = [&] {
        offscreen_queue(still);
        poll_events();
        designer_frame_body();
        if (paced) {
            next_frame += std::chrono::microseconds(16667);
            const auto now = std::chrono::steady_clock::now();
            if (next_frame > now)
                std::this_thread::sleep_until(next_frame);
            else
                next_frame = now;
        }
    };
    // The first design's figures before the first edit.
    for (int i = 0; i < 100000 && !margin_wait_idle(0); ++i) frame();
    int64_t frames = 0;
    for (auto _ : state) {
        BlockCoil& moved = coils()[coils().size() / 2];
        moved.Z_left += 1e-4;
        moved.Z_right += 1e-4;
        const auto start = std::chrono::steady_clock::now();
        frame();  // hands the edited design over
        ++frames;
        while (!margin_wait_idle(0)) {
            frame();
            ++frames;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    margin_stop();
    state.counters["frames_per_edit"] = double(frames) / double(state.iterations());
}
BENCHMARK(BM_MarginAfterAnEditWithFrames)
    ->ArgNames({"along", "cells", "paced"})
    ->Args({10, 5, 0})->Args({50, 1, 0})->Args({10, 5, 1})->Args({50, 1, 1})
    ->Unit(benchmark::kMillisecond)->Iterations(8)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
