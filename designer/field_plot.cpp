// Sections: colour scale; the grid and its computation; drawing.
#include "designer/field_plot.h"

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <future>
#include <vector>

#include "designer/view.h"
#include "field/exact_field.h"
#include "field/multipole_tree.h"
#include "shell/blend.h"
#include "shell/draw_batch.h"
#include "shell/window.h"
#include "text/draw_text.h"
#include "text/font.h"
#include "util/parallel.h"

// ---- Colour scale ----

namespace {

constexpr int STOPS = 6;
constexpr uint32_t STOP_COLOURS[STOPS] = {0x000060, 0x0040ff, 0x00a0a0, 0x00d000, 0xe0e000, 0xff2000};

}  // namespace

uint32_t field_plot_colour(double b, double top) {
    double t = top > 0 ? b / top : 1.0;
    if (!(t <= 1)) t = 1;  // also NaN
    if (t < 0) t = 0;
    const double at = t * (STOPS - 1);
    int k = int(at);
    if (k >= STOPS - 1) k = STOPS - 2;
    const double f = at - k;
    uint32_t out = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const double lo = (STOP_COLOURS[k] >> shift) & 0xff, hi = (STOP_COLOURS[k + 1] >> shift) & 0xff;
        out |= uint32_t(std::lround(lo + f * (hi - lo))) << shift;
    }
    return out;
}

double field_plot_scale_top(double peak) {
    if (!(peak > 1) || !std::isfinite(peak)) return 1.0;
    static const double steps[] = {1, 1.5, 2, 3, 4, 5, 6, 8, 10};
    const double decade = std::pow(10.0, std::floor(std::log10(peak)));
    for (double s : steps)
        if (s * decade >= peak) return s * decade;
    return 10 * decade;
}

// ---- The grid and its computation ----

double field_plot_budget_ms(double rest_ms) {
    if (!(rest_ms >= 0)) return FIELD_PLOT_MS_PER_FRAME;
    return std::clamp(FIELD_PLOT_FRAME_SHARE * rest_ms, FIELD_PLOT_MIN_MS_PER_FRAME, FIELD_PLOT_MS_PER_FRAME);
}

namespace {

// What a grid is computed for: the coils, the window and the view.
struct GridKey {
    std::vector<BlockCoil> coils;
    RepeatCell cell = SINGLE_CELL;
    int32_t width = 0, height = 0;
    double z_centre = 0, px_per_m = 0;
};

bool same_key(const GridKey& k, CoilSetView set) {
    return k.width == screen_width && k.height == screen_height && k.z_centre == z_centre &&
           k.px_per_m == px_per_m && k.cell.count == set.cell.count && k.cell.period == set.cell.period &&
           k.coils.size() == set.coils.size() &&
           (set.coils.empty() || std::memcmp(k.coils.data(), set.coils.data(), set.coils.size_bytes()) == 0);
}

// Grid points at pixel (col, H/2 + row) for row = dr, 2 dr, ... below H/2 and col = 0,
// dz, 2 dz, ... below W, with dz = W/100 and dr = H/100 (at least 1 pixel each).
struct Grid {
    GridKey key;
    std::vector<int32_t> col, row;  // pixels
    std::vector<double> z, r;       // m
    std::vector<double> bz, br;     // T
    int64_t done = 0;               // points computed
    double top = 0;                 // colour scale top (T), once complete
    bool started = false;
    // Structures of many images take the far field from a multipole tree, built on a
    // thread of its own when the grid starts; the grid waits for it.
    bool by_tree = false;
    std::future<MultipoleTree> tree_build;
    MultipoleTree tree;
};

// Structures of at least this many images take their far field from the tree: below it
// nearly every image is near every grid point and the exact sum is as quick.
constexpr int64_t TREE_MIN_IMAGES = 32;
// The nice value of the thread that builds the tree: below the frames.
constexpr int TREE_BUILD_NICE = 10;

// Whether the tree gives the same field as the exact sum: every coil finite with
// R_in >= 0 (the exact field of any other is NaN, which the tree would leave out), a
// finite period for a repeated cell, and no more images than the exact sum takes.
bool tree_serves(CoilSetView set) {
    const int64_t images = int64_t(set.coils.size()) * cell_count(set.cell);
    if (images < TREE_MIN_IMAGES || images > EXACT_MAX_COIL_IMAGES) return false;
    if (cell_count(set.cell) > 1 && !std::isfinite(set.cell.period)) return false;
    for (const BlockCoil& c : set.coils)
        if (!std::isfinite(c.Z_left) || !std::isfinite(c.Z_right) || !std::isfinite(c.R_in) ||
            !std::isfinite(c.R_out) || !std::isfinite(c.J) || c.R_in < 0)
            return false;
    return true;
}

Grid shown, pending;
// Counts the grids that became the one shown (and resets), so that the segments drawn
// for a grid in a view are gathered once.
uint64_t shown_generation = 0;
// Grids finished (never reset).
uint64_t grids_finished = 0;

void start_grid(Grid* g, CoilSetView set) {
    g->key.coils.assign(set.coils.begin(), set.coils.end());
    g->key.cell = set.cell;
    g->key.width = screen_width, g->key.height = screen_height;
    g->key.z_centre = z_centre, g->key.px_per_m = px_per_m;
    g->col.clear(), g->row.clear(), g->z.clear(), g->r.clear();
    const int32_t W = screen_width, H = screen_height;
    const int32_t dz = W / 100 < 1 ? 1 : W / 100, dr = H / 100 < 1 ? 1 : H / 100;
    for (int32_t row = dr; row < H / 2; row += dr)
        for (int32_t col = 0; col < W; col += dz) {
            g->col.push_back(col);
            g->row.push_back(row);
            g->z.push_back((col - W / 2) / px_per_m + z_centre);
            g->r.push_back(row / px_per_m);
        }
    g->bz.assign(g->z.size(), 0.0);
    g->br.assign(g->z.size(), 0.0);
    g->done = 0;
    g->top = 0;
    g->started = true;
    g->tree = MultipoleTree{};
    g->by_tree = tree_serves(set);
    if (!g->by_tree) return;
    try {
        g->tree_build = std::async(std::launch::async, [coils = g->key.coils, cell = g->key.cell] {
            setpriority(PRIO_PROCESS, pid_t(gettid()), TREE_BUILD_NICE);
            return multipole_tree({coils, cell}, {}, 1);
        });
    } catch (const std::exception&) {
        g->by_tree = false;  // no thread to build it on: the exact sum, as for few images
    }
}

// The main thread's CPU time (ms), NaN without the clock.
double thread_cpu_ms() {
    timespec t{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return NAN;
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}
// The main thread's CPU clock when the plot last finished its part of a frame.
double cpu_at_last_part = NAN;

// Computes parts of the pending grid until the frame's time is spent or it is complete;
// a complete grid becomes the one shown.
void advance(CoilSetView set) {
    const double budget = field_plot_budget_ms(thread_cpu_ms() - cpu_at_last_part);
    struct NoteEnd {
        ~NoteEnd() { cpu_at_last_part = thread_cpu_ms(); }
    } note_end;
    if (!pending.started) {
        if (shown.started && same_key(shown.key, set)) return;
        start_grid(&pending, set);
    }
    if (pending.tree_build.valid()) {
        if (pending.tree_build.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        try {
            pending.tree = pending.tree_build.get();
        } catch (const std::exception&) {
            pending.by_tree = false;  // the build ran out of memory: the exact sum instead
        }
    }
    const CoilSetView snapshot = {pending.key.coils, pending.key.cell};
    const int64_t n = int64_t(pending.z.size());
    const int64_t images = int64_t(snapshot.coils.size()) * cell_count(snapshot.cell);
    // Parts of about 1000 coil-points' exact field, a few tenths of a millisecond on each
    // core (two points at least, one for each core, however many coils); with the tree a
    // point costs a third to two thirds of its images' exact fields (taken as a third).
    const int64_t cost = pending.by_tree ? images / 3 : images;
    int64_t part = cost > 0 ? 1000 / cost : n;
    if (part < 2) part = 2;
    // Another part starts only when the last one's time still fits the frame's budget.
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    double spent = 0, last = 0;  // ms
    do {
        const int64_t m = n - pending.done < part ? n - pending.done : part;
        const size_t at = size_t(pending.done);
        // One point per piece, so that both cores share even a part of two points (each
        // point is computed alone, as exact_field gives it).
        parallel_for(m, 1, [&](int64_t begin, int64_t end) {
            if (!pending.by_tree) {
                exact_field_batch(snapshot, pending.z.data() + at + begin, pending.r.data() + at + begin,
                                  end - begin, pending.bz.data() + at + begin, pending.br.data() + at + begin, nullptr);
                return;
            }
            for (int64_t i = int64_t(at) + begin; i < int64_t(at) + end; ++i) {
                const FieldRZ f = multipole_tree_field(pending.tree, pending.z[size_t(i)], pending.r[size_t(i)]);
                pending.bz[size_t(i)] = f.Bz;
                pending.br[size_t(i)] = f.Br;
            }
        });
        pending.done += m;
        const double now = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        last = now - spent;
        spent = now;
    } while (pending.done < n && spent + last <= budget);
    if (pending.done < n) return;
    double peak = 0;
    for (int64_t i = 0; i < n; i++) {
        const double b = std::hypot(pending.bz[size_t(i)], pending.br[size_t(i)]);
        if (b > peak) peak = b;
    }
    pending.top = field_plot_scale_top(peak);
    std::swap(shown, pending);
    shown.tree = MultipoleTree{};  // drawing needs only the values
    pending.started = false;
    shown_generation++;
    grids_finished++;
}

// ---- Drawing ----

DrawBatch segments, legend_bar;

// What `segments` were gathered for: the grid shown and the view.
struct SegmentsKey {
    uint64_t generation = 0;
    int32_t width = 0, height = 0;
    double z_centre = 0, px_per_m = 0;
    bool valid = false;
};
SegmentsKey segments_key;

bool segments_current() {
    const SegmentsKey& k = segments_key;
    return k.valid && k.generation == shown_generation && k.width == screen_width && k.height == screen_height &&
           k.z_centre == z_centre && k.px_per_m == px_per_m;
}

void draw_legend(bool updating) {
    const int32_t W = screen_width, H = screen_height;
    const int32_t bar_w = 150, bar_h = 8, x0 = W - bar_w - 20, y0 = H - 2 * line_height - bar_h - 6;
    batch_clear(&legend_bar);
    for (int32_t i = 0; i < bar_w; i++)
        batch_rect(&legend_bar, x0 + i, y0, 1, bar_h, field_plot_colour((i + 0.5) / bar_w * shown.top, shown.top));
    draw_rect_batch(legend_bar);
    char text[96];
    std::snprintf(text, sizeof text, "|B| of the exact field (T)%s", updating ? ", updating..." : "");
    draw_text(x0, y0 - line_height - 2, 0, text, 0xc0c0c0);
    draw_text(x0, y0 + bar_h + 2, 0, "0", 0xc0c0c0);
    std::snprintf(text, sizeof text, "%g", shown.top);
    draw_text(x0 + bar_w - text_width(text), y0 + bar_h + 2, 0, text, 0xc0c0c0);
}

}  // namespace

void draw_field_plot(CoilSetView set) {
    advance(set);
    if (!shown.started || shown.done < int64_t(shown.z.size())) {
        // Nothing finished yet: say how far the first grid is.
        char text[96];
        const double share = pending.z.empty() ? 0 : 100.0 * double(pending.done) / double(pending.z.size());
        std::snprintf(text, sizeof text, "Exact field plot: computing, %.0f %%", share);
        draw_text(screen_width - 170, screen_height - 3 * line_height - 14, 0, text, 0xc0c0c0);
        return;
    }
    const bool here = same_key(shown.key, set);
    const bool same_view = shown.key.width == screen_width && shown.key.height == screen_height &&
                           shown.key.z_centre == z_centre && shown.key.px_per_m == px_per_m;
    const int32_t yc = screen_height / 2;
    if (!segments_current()) {
        batch_clear(&segments);
        for (size_t i = 0; i < shown.z.size(); i++) {
            const double bz = shown.bz[i], br = shown.br[i];
            if (!std::isfinite(bz) || !std::isfinite(br) || (bz == 0 && br == 0)) continue;
            // A grid of an earlier view is drawn where its points lie in this one.
            const double x = same_view ? shown.col[i] : screen_width / 2 + (shown.z[i] - z_centre) * px_per_m;
            const double y = same_view ? yc + shown.row[i] : yc + shown.r[i] * px_per_m;
            batch_line(&segments, x, y, x + 2 * bz, y + 2 * br, field_plot_colour(std::hypot(bz, br), shown.top));
        }
        segments_key = {shown_generation, screen_width, screen_height, z_centre, px_per_m, true};
    }
    blend_begin_brighten();
    draw_line_batch(segments);
    blend_end();
    draw_legend(!here || pending.started);
}

bool field_plot_point(int32_t col, int32_t row, double* bz, double* br) {
    if (!shown.started || shown.done < int64_t(shown.z.size())) return false;
    for (size_t i = 0; i < shown.col.size(); i++)
        if (shown.col[i] == col && shown.row[i] == row) {
            *bz = shown.bz[i];
            *br = shown.br[i];
            return true;
        }
    return false;
}

bool field_plot_current(CoilSetView set) {
    return shown.started && shown.done == int64_t(shown.z.size()) && same_key(shown.key, set);
}

uint64_t field_plot_grids_finished() { return grids_finished; }

double field_plot_top() { return shown.started && shown.done == int64_t(shown.z.size()) ? shown.top : 0.0; }

void field_plot_reset() {
    shown = Grid{};
    pending = Grid{};
    shown_generation++;
    cpu_at_last_part = NAN;
}
