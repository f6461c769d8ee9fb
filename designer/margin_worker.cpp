#include "designer/margin_worker.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "magnet/set_signoff.h"
#include "util/parallel.h"

namespace {

struct Design {
    std::vector<BlockCoil> coils;
    RepeatCell cell = SINGLE_CELL;
};

// The worker's shared state, guarded by `mutex`.
struct MarginState {
    std::mutex mutex;
    std::condition_variable_any wake, idle;
    ConductorFile conductors;
    Design requested;           // the last design handed over
    uint64_t requested_generation = 0;
    bool pending = false;       // `requested` not yet taken by the worker
    Design computed;            // the design the published figures belong to
    std::vector<CoilSignoff> figures;
    uint64_t computed_generation = 0;
};

// The nice value of the threads the figures of a design are computed on (as many as
// the pool of util/parallel.h has).
constexpr int MARGIN_NICE = 10;

MarginState state;
std::unique_ptr<std::jthread> worker;

bool same_design(const Design& d, CoilSetView set) {
    if (d.coils.size() != set.coils.size() || d.cell.count != set.cell.count) return false;
    if (cell_count(set.cell) > 1 && d.cell.period != set.cell.period) return false;
    for (size_t i = 0; i < d.coils.size(); ++i) {
        const BlockCoil &a = d.coils[i], &b = set.coils[i];
        if (a.Z_left != b.Z_left || a.Z_right != b.Z_right || a.R_in != b.R_in || a.R_out != b.R_out || a.J != b.J)
            return false;
    }
    return true;
}

void work(std::stop_token stop) {
    // Below the frames: the worker and its helpers (which inherit the nice value) take
    // what the main thread and the pool leave of the cores.
    setpriority(PRIO_PROCESS, pid_t(gettid()), MARGIN_NICE);
    // The grids' terms of the last design: an edit of one coil recomputes only its pairs.
    WindingGridCache cache;
    for (;;) {
        Design design;
        ConductorFile conductors;
        uint64_t generation;
        {
            std::unique_lock lock(state.mutex);
            state.wake.wait(lock, stop, [] { return state.pending; });
            if (stop.stop_requested()) return;
            design = state.requested;
            conductors = state.conductors;
            generation = state.requested_generation;
            state.pending = false;
        }
        CoilSetView view = {design.coils, design.cell};
        // A design handed over meanwhile waits for this one to finish, so that figures
        // keep coming while a coil is dragged; stopping ends the work between coils.
        std::vector<CoilSignoff> figures;
        auto stopped = [&] { return stop.stop_requested(); };
        if (!set_signoff(view, conductors, parallel_thread_count(), stopped, &figures, &cache)) return;
        std::lock_guard lock(state.mutex);
        state.computed = std::move(design);
        state.figures = std::move(figures);
        state.computed_generation = generation;
        state.idle.notify_all();
    }
}

}  // namespace

bool read_designer_conductors(const char* path, ConductorFile* out, std::string* error) {
    return read_conductor_file(path, std::numeric_limits<int64_t>::max(), out, error);
}

void margin_start(const ConductorFile& conductors) {
    margin_stop();
    {
        std::lock_guard lock(state.mutex);
        state.conductors = conductors;
    }
    worker = std::make_unique<std::jthread>(work);
}

void margin_stop() {
    worker.reset();  // requests stop and joins
    std::lock_guard lock(state.mutex);
    state.conductors = ConductorFile{};
    state.requested = state.computed = Design{};
    state.figures.clear();
    state.pending = false;
    state.requested_generation = state.computed_generation = 0;
}

bool margin_active() { return worker != nullptr; }

void margin_update(CoilSetView set) {
    if (!worker) return;
    std::lock_guard lock(state.mutex);
    if (state.requested_generation > 0 && same_design(state.requested, set)) return;
    state.requested.coils.assign(set.coils.begin(), set.coils.end());
    state.requested.cell = set.cell;
    state.requested_generation++;
    state.pending = true;
    state.wake.notify_all();
}

bool margin_figures(int64_t index, CoilSignoff* figures, Conductor* conductor) {
    if (!worker) return false;
    std::lock_guard lock(state.mutex);
    if (index < 0 || size_t(index) >= state.figures.size()) return false;
    *figures = state.figures[size_t(index)];
    *conductor = conductor_for_coil(state.conductors, index);
    return true;
}

bool margin_wait_idle(double seconds) {
    if (!worker) return false;
    std::unique_lock lock(state.mutex);
    return state.idle.wait_for(lock, std::chrono::duration<double>(seconds), [] {
        return !state.pending && state.computed_generation == state.requested_generation;
    });
}
