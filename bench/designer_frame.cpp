// links: designer shell_offscreen
// The designer's frame with everything on, on the offscreen platform: 40, 200 or 400 coils
// with every attribute marked, the repeat cell of 5, the goal and error curves, the field
// plot, the pions counting, and Space held (one optimiser step per frame). Besides the whole frame, the
// pieces of its computation are timed alone on the same design, to show where the
// time goes; the rest of the frame is drawing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "designer/coil_display.h"
#include "bench/frame_design.h"
#include "designer/coil_set.h"
#include "designer/field_plot.h"
#include "designer/frame_field.h"
#include "designer/graph_samples.h"
#include "field/exact_field.h"
#include "field/multipole_tree.h"
#include "model/goal_curve.h"
#include "field/field_samples.h"
#include "designer/main_loop.h"
#include "designer/pion_overlay.h"
#include "designer/view.h"
#include "field/off_axis_field.h"
#include "field/onaxis_field.h"
#include "field/optimiser.h"
#include "particles/particle_file.h"
#include "particles/pion_track.h"
#include "shell/input.h"
#include "shell/offscreen.h"
#include "shell/window.h"
#include "util/parallel.h"
#include "util/random.h"

namespace {

// Opens the window once, starts the designer in a scratch directory with a goal and the
// example particle file, and puts the design in place: `along` coils along z by 4 radial
// layers, all marked, pions counting.
void set_up_design(int along = 10) {
    static bool window_open = false;
    if (!window_open) {
        auto dir = std::filesystem::temp_directory_path() / "coil_designer_bench";
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
        FILE* goal = std::fopen("goal.txt", "w");
        std::fprintf(goal, "z B\n");
        for (int i = 0; i <= 100; i++) std::fprintf(goal, "%g %g\n", -1.5 + 0.1 * i, 10.0 + 5.0 * (i % 3));
        std::fclose(goal);
        std::filesystem::create_directories("data");
        std::filesystem::copy_file(EXAMPLES_DIR "/data/E=10.GeV.txt", "data/E=10.GeV.txt",
                                   std::filesystem::copy_options::overwrite_existing);
        offscreen_reset();
        create_gl_window(0, 0, WINDOW_TITLE);
        window_open = true;
    }
    designer_startup();
    put_frame_design(along);
    pion_mode = PION_MODE_COUNTING;
    loop_start();
}

ScriptedInput space_held() {
    ScriptedInput in;
    in.keys = {VK_SPACE};
    in.x = 200;
    in.y = 600;
    return in;
}

// Arg: coils along z (x 4 layers x 5 cells; 100 along is the designer's bound of 2000
// coils in the repeated structure).
void BM_WholeFrame(benchmark::State& state) {
    set_up_design(int(state.range(0)));
    const uint64_t grids_before = field_plot_grids_finished();
    for (auto _ : state) {
        offscreen_queue(space_held());
        poll_events();
        designer_frame_body();
    }
    state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // How often the field plot shows a new grid while the design changes every frame.
    const uint64_t grids = field_plot_grids_finished() - grids_before;
    state.counters["frames_per_plot_grid"] = grids > 0 ? double(state.iterations()) / double(grids) : 0.0;
}
BENCHMARK(BM_WholeFrame)->ArgName("along")->Arg(10)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The same frame with nothing held: the design and the view stay as they are, so the
// frame takes the last approximation again (the pions and the field plot still work).
void BM_WholeFrameStill(benchmark::State& state) {
    set_up_design(int(state.range(0)));
    ScriptedInput still = space_held();
    still.keys.clear();
    for (auto _ : state) {
        offscreen_queue(still);
        poll_events();
        designer_frame_body();
    }
}
BENCHMARK(BM_WholeFrameStill)->ArgName("along")->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The optimiser step of the frame (base set, images summed).
void BM_PieceOptimiserStep(benchmark::State& state) {
    set_up_design(int(state.range(0)));
    for (auto _ : state) optimise_step(coils(), {repeats, z_repeat}, goal_curve, view_z_lo(), view_z_hi(), 1.0);
}
BENCHMARK(BM_PieceOptimiserStep)->ArgName("along")->Arg(10)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// The graph's field and error curves, one value per sample shared by both curves: from
// the frame's approximation where it draws the same pixels (the frame's way, after the
// approximation is built), or the field of the expanded set at every sample (Arg 1).
void BM_PieceGraphFieldSamples(benchmark::State& state) {
    set_up_design(int(state.range(0)));
    expand_repeat_cell();
    const CoilSetView set = current_coils();
    ChebApprox approx = build_field_approx(set, view_z_lo(), view_z_hi());
    std::vector<double> z(static_cast<size_t>(screen_width)), b(static_cast<size_t>(screen_width)), goal;
    for (int x = 0; x < screen_width; x++) z[size_t(x)] = (x - screen_width / 2) / px_per_m + z_centre;
    for (double zx : z) goal.push_back(goal_at(goal_curve, zx));
    for (auto _ : state) {
        if (state.range(1))
            repeated_field_samples(set, z.data(), screen_width, b.data());
        else
            graph_field_samples(set, approx, field_approx_tolerance(set), z.data(), goal.data(), error_mag,
                                screen_width, b.data());
        benchmark::DoNotOptimize(b.data());
    }
    chebapprox_release(approx);
    restore_repeat_cell();
}
BENCHMARK(BM_PieceGraphFieldSamples)
    ->ArgNames({"along", "field_everywhere"})
    ->ArgsProduct({{10, 50, 100}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The frame's field approximation of the expanded set over the visible range, built anew
// (a frame keeps the last build while the design and view stay as they are).
void BM_PieceFieldApproximation(benchmark::State& state) {
    set_up_design(int(state.range(0)));
    expand_repeat_cell();
    for (auto _ : state) chebapprox_release(build_field_approx(current_coils(), view_z_lo(), view_z_hi()));
    restore_repeat_cell();
}
BENCHMARK(BM_PieceFieldApproximation)->ArgName("along")->Arg(10)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// The field plot's off-axis evaluations, without drawing.
void BM_PieceFieldPlotEvaluations(benchmark::State& state) {
    set_up_design(int(state.range(0)));
    expand_repeat_cell();
    build_frame_field_approx(view_z_lo(), view_z_hi());
    const int W = screen_width, H = screen_height;
    for (auto _ : state) {
        double sum = 0;
        for (int row = H / 100; row < H / 2; row += H / 100)
            for (int col = 0; col < W; col += W / 100) {
                double bz, br;
                off_axis_field(frame_field_approx, (col - W / 2) / px_per_m + z_centre, row / px_per_m, bz, br);
                sum += bz + br;
            }
        benchmark::DoNotOptimize(sum);
    }
    release_frame_field_approx();
    restore_repeat_cell();
}
BENCHMARK(BM_PieceFieldPlotEvaluations)->ArgName("along")->Arg(10)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// The field plot's grid (m) for the design of `along` (expanded: the caller restores
// it): every W/100 pixels along, every H/100 pixels below the axis over the lower half of
// the window, with room for the field at each point.
struct PlotGrid {
    std::vector<double> z, r, bz, br;
};
PlotGrid expanded_plot_grid(int along) {
    set_up_design(along);
    expand_repeat_cell();
    PlotGrid g;
    const int W = screen_width, H = screen_height;
    for (int row = H / 100; row < H / 2; row += H / 100)
        for (int col = 0; col < W; col += W / 100) {
            g.z.push_back((col - W / 2) / px_per_m + z_centre);
            g.r.push_back(row / px_per_m);
        }
    g.bz.resize(g.z.size());
    g.br.resize(g.z.size());
    return g;
}

// The exact field at every point of the field plot's grid (W/100 by H/100 pixels over
// the lower half of the window) for the expanded set, on all cores: what the plot spreads
// over frames for fewer than 32 images.
void BM_PieceExactFieldPlotGrid(benchmark::State& state) {
    PlotGrid g = expanded_plot_grid(int(state.range(0)));
    for (auto _ : state) {
        exact_field_batch(current_coils(), g.z.data(), g.r.data(), int64_t(g.z.size()), g.bz.data(), g.br.data(), nullptr);
        benchmark::DoNotOptimize(g.bz.data());
    }
    state.counters["points"] = double(g.z.size());
    restore_repeat_cell();
}
BENCHMARK(BM_PieceExactFieldPlotGrid)->ArgName("along")->Arg(10)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same grid as the plot computes it for many images: the multipole tree built on one
// thread, then the far images by its series and the near ones exact, on all cores.
void BM_PieceFieldPlotGridByTree(benchmark::State& state) {
    PlotGrid g = expanded_plot_grid(int(state.range(0)));
    for (auto _ : state) {
        const MultipoleTree tree = multipole_tree(current_coils(), {}, 1);
        parallel_for(int64_t(g.z.size()), 1, [&](int64_t begin, int64_t end) {
            for (int64_t i = begin; i < end; ++i) {
                const FieldRZ f = multipole_tree_field(tree, g.z[size_t(i)], g.r[size_t(i)]);
                g.bz[size_t(i)] = f.Bz;
                g.br[size_t(i)] = f.Br;
            }
        });
        benchmark::DoNotOptimize(g.bz.data());
    }
    state.counters["points"] = double(g.z.size());
    restore_repeat_cell();
}
BENCHMARK(BM_PieceFieldPlotGridByTree)->ArgName("along")->Arg(10)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// The pion overlay's computation: ten random pions of the example file tracked through
// the frame's approximation on all cores, without drawing.
void BM_PiecePionTracking(benchmark::State& state) {
    set_up_design(int(state.range(0)));
    expand_repeat_cell();
    build_frame_field_approx(view_z_lo(), view_z_hi());
    ParticleSet pions = load_particle_file("data/E=10.GeV.txt", 0);
    const ScreenMap map = {screen_width / 2, screen_height / 2, z_centre, px_per_m};
    for (auto _ : state) {
        std::vector<int32_t> chosen(PIONS_PER_FRAME);
        for (int32_t& k : chosen) k = random_index(particle_set_live_count(pions));
        benchmark::DoNotOptimize(track_frame_pions(chosen, pions, frame_field_approx, current_coils(), map));
    }
    particle_set_release(&pions);
    release_frame_field_approx();
    restore_repeat_cell();
}
BENCHMARK(BM_PiecePionTracking)->ArgName("along")->Arg(10)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole pion overlay in counting mode: the tracking above, and the tracks drawn
// (each track one batch of segments and one of points).
void BM_PiecePionOverlay(benchmark::State& state) {
    set_up_design(int(state.range(0)));
    expand_repeat_cell();
    build_frame_field_approx(view_z_lo(), view_z_hi());
    ParticleSet pions = load_particle_file("data/E=10.GeV.txt", 0);
    PionSums sums = {};
    int mode = PION_MODE_COUNTING;
    for (auto _ : state) pion_overlay(&mode, pions, &sums, frame_field_approx, current_coils(), z_centre, px_per_m);
    particle_set_release(&pions);
    release_frame_field_approx();
    restore_repeat_cell();
}
BENCHMARK(BM_PiecePionOverlay)->ArgName("along")->Arg(10)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// Drawing the repeat cell's images (the fills and outlines of every image on screen and
// the cell markers), the frame ended after it as the designer ends it: the GL work of the
// largest batch of the frame.
void BM_PieceRepeatCellDrawing(benchmark::State& state) {
    set_up_design(int(state.range(0)));
    const uint32_t base_count = coil_set.count;
    expand_repeat_cell();
    for (auto _ : state) {
        draw_repeat_cell(base_count);
        end_frame(0);
    }
    restore_repeat_cell();
}
BENCHMARK(BM_PieceRepeatCellDrawing)->ArgName("along")->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
