#include "designer/optimise_ahead.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "field/onaxis_batch.h"
#include "field/optimiser.h"
#include "util/dynarray.h"
#include "util/parallel.h"

namespace {

constexpr int32_t M = OPTIMISE_SAMPLES;
// A piece of samples is one stretch of the field kernel's vectors as the batch forms them
// (its pieces are whole multiples of COIL_SOA_PAD samples from the first), so every
// sample is computed among the same neighbours; a piece of coils fills one vector of the
// gradient kernel, whose coils never mix.
constexpr int32_t SAMPLES_PER_PIECE = int32_t(COIL_SOA_PAD);
constexpr int32_t SAMPLE_PIECES = (M + SAMPLES_PER_PIECE - 1) / SAMPLES_PER_PIECE;
constexpr int32_t COILS_PER_PIECE = 8;

// One step's work: its inputs (copies), the samples' field turned into residuals, the
// gradient's sums. Pieces are taken in order, the samples' first; a piece of coils waits
// until every sample's residual is there.
struct Work {
    std::vector<BlockCoil> coils;
    RepeatCell cell = SINGLE_CELL;
    GoalCurve goal = {};
    double z_min = 0, z_max = 0;

    CoilSoA soa;
    double z[M] = {}, res[M] = {};
    std::vector<double> g;
    int32_t pieces = 0;

    std::atomic<int32_t> next{0};
    std::atomic<bool> abandoned{false};
    std::mutex mutex;
    std::condition_variable changed;
    int32_t samples_done = 0;  // under mutex
    int32_t finished = 0;      // pieces done, under mutex

    Work() = default;
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;
    ~Work() { dynarray_release(goal); }
};

// Computes one piece; false when none is left (or the work was abandoned).
bool run_piece(Work& w) {
    const int32_t t = w.next.fetch_add(1);
    if (t >= w.pieces || w.abandoned.load()) return false;
    if (t < SAMPLE_PIECES) {
        const int32_t first = t * SAMPLES_PER_PIECE, n = std::min(SAMPLES_PER_PIECE, M - first);
        onaxis_field_batch(w.soa, w.z + first, n, w.res + first);
        std::lock_guard lock(w.mutex);
        if (++w.samples_done == SAMPLE_PIECES)
            for (int32_t i = 0; i < M; i++) w.res[i] = optimise_residual(w.res[i], w.goal, w.z[i]);
    } else {
        {
            std::unique_lock lock(w.mutex);
            w.changed.wait(lock, [&] { return w.samples_done == SAMPLE_PIECES || w.abandoned.load(); });
            if (w.samples_done < SAMPLE_PIECES) return false;
        }
        const int64_t first = int64_t(t - SAMPLE_PIECES) * COILS_PER_PIECE;
        const int64_t n = std::min<int64_t>(COILS_PER_PIECE, int64_t(w.coils.size()) - first);
        const CoilSetView part = {std::span<const BlockCoil>(w.coils).subspan(size_t(first), size_t(n)), w.cell};
        onaxis_gradient_batch(part, w.z, w.res, M, w.g.data() + first * COIL_PARAM_COUNT);
    }
    std::lock_guard lock(w.mutex);
    w.finished++;
    w.changed.notify_all();
    return true;
}

// Stops the pieces of `w` from being taken; the pieces under way finish on their own.
void abandon(const std::shared_ptr<Work>& w) {
    if (!w) return;
    w->abandoned.store(true);
    w->next.store(w->pieces);
    std::lock_guard lock(w->mutex);
    w->changed.notify_all();
}

// The thread that works ahead: it takes the newest work and computes its pieces until
// none is left, then waits for the next.
struct Ahead {
    std::mutex mutex;
    std::condition_variable wake;
    std::shared_ptr<Work> pending;  // given, not yet taken by the thread
    std::shared_ptr<Work> working;  // taken, its pieces under way
    bool stopping = false;
    std::thread thread;

    Ahead() {
        // The worker pool exists before this thread does (and so outlives it at exit):
        // a gradient piece may call on it.
        (void)parallel_thread_count();
        thread = std::thread([this] { loop(); });
    }
    // At exit the work under way is abandoned after its piece in progress.
    ~Ahead() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
            abandon(pending);
            abandon(working);
        }
        wake.notify_all();
        thread.join();
    }
    void loop() {
        for (;;) {
            std::shared_ptr<Work> w;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return stopping || pending; });
                if (stopping) return;
                w.swap(pending);
                working = w;
            }
            while (run_piece(*w)) {
            }
            std::lock_guard lock(mutex);
            working.reset();
        }
    }
};

// The thread, started at the first use; null when it cannot be started (the steps are
// then computed as they come).
Ahead* ahead() {
    try {
        static Ahead a;
        return &a;
    } catch (const std::system_error&) {
        return nullptr;
    }
}

// The work last begun (shared with the thread while it computes it).
std::shared_ptr<Work> current;
bool last_step_ahead = false;

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool same_coil(const BlockCoil& a, const BlockCoil& b) {
    return same_bits(a.Z_left, b.Z_left) && same_bits(a.Z_right, b.Z_right) && same_bits(a.R_in, b.R_in) &&
           same_bits(a.R_out, b.R_out) && same_bits(a.J, b.J) && same_bits(a.J_saved, b.J_saved) &&
           a.optimise_mask == b.optimise_mask;
}

bool same_inputs(const Work& w, std::span<const BlockCoil> coils, RepeatCell cell, GoalCurve goal, double z_min,
                 double z_max) {
    if (w.coils.size() != coils.size() || w.cell.count != cell.count || !same_bits(w.cell.period, cell.period) ||
        !same_bits(w.z_min, z_min) || !same_bits(w.z_max, z_max) || w.goal.count != goal.count)
        return false;
    for (size_t i = 0; i < coils.size(); i++)
        if (!same_coil(w.coils[i], coils[i])) return false;
    const auto a = goal_points(w.goal), b = goal_points(goal);
    for (size_t i = 0; i < a.size(); i++)
        if (!same_bits(a[i].z, b[i].z) || !same_bits(a[i].B, b[i].B)) return false;
    return true;
}

}  // namespace

void optimise_ahead_begin(CoilSetView set, GoalCurve goal, double z_min, double z_max) {
    abandon(current);
    current.reset();
    const int64_t count = int64_t(set.coils.size());
    if (count == 0 || count * cell_count(set.cell) > MAX_REPEATED_COILS) return;
    Ahead* a = ahead();
    if (!a) return;
    auto w = std::make_shared<Work>();
    w->coils.assign(set.coils.begin(), set.coils.end());
    w->cell = set.cell;
    w->goal = dynarray_create(sizeof(GoalPoint));
    for (const GoalPoint& p : goal_points(goal)) dynarray_append(&w->goal, &p);
    w->z_min = z_min;
    w->z_max = z_max;
    w->soa = coil_soa_build({w->coils, w->cell});
    for (int32_t i = 0; i < M; i++) w->z[i] = optimise_sample_z(z_min, z_max, i);
    w->g.assign(size_t(count) * COIL_PARAM_COUNT, 0.0);
    w->pieces = SAMPLE_PIECES + int32_t((count + COILS_PER_PIECE - 1) / COILS_PER_PIECE);
    current = w;
    {
        std::lock_guard lock(a->mutex);
        a->pending = w;
    }
    a->wake.notify_all();
}

void optimise_ahead_step(std::span<BlockCoil> coils, RepeatCell cell, GoalCurve goal, double z_min, double z_max,
                         double factor) {
    std::shared_ptr<Work> w;
    w.swap(current);
    last_step_ahead = w && same_inputs(*w, coils, cell, goal, z_min, z_max);
    if (!last_step_ahead) {
        abandon(w);
        optimise_step(coils, cell, goal, z_min, z_max, factor);
        return;
    }
    // The pieces left, then the ones the thread has under way.
    while (run_piece(*w)) {
    }
    {
        std::unique_lock lock(w->mutex);
        w->changed.wait(lock, [&] { return w->finished == w->pieces; });
    }
    optimise_step_along(coils, cell, w->g.data(), factor);
}

void optimise_ahead_cancel() {
    abandon(current);
    current.reset();
}

bool optimise_ahead_last_step_was_ahead() { return last_step_ahead; }
