#include "magnet/set_signoff.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "field/coil_forces.h"
#include "magnet/signoff_grids.h"

bool set_signoff(CoilSetView set, const ConductorFile& conductors, int threads, const std::function<bool()>& stop,
                 std::vector<CoilSignoff>* out, WindingGridCache* cache) {
    const size_t coils = set.coils.size();
    out->assign(coils, coil_signoff(set, -1, NO_CONDUCTOR, 0));
    const PeakFields fields = peak_fields(set, cache);
    if (stop && stop()) return false;
    const std::vector<SignoffGrids> grids = signoff_grid_fields(set, fields, conductors, cache);
    if (stop && stop()) return false;
    std::atomic<size_t> next{0};
    std::atomic<bool> stopped{false};
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < coils;) {
            if (stopped.load() || (stop && stop())) {
                stopped.store(true);
                return;
            }
            Conductor c = conductor_for_coil(conductors, int64_t(i));
            if (c.kind == CONDUCTOR_NONE) continue;
            const SignoffGrids* g = i < grids.size() ? &grids[i] : nullptr;
            double b = signoff_peak(set, int64_t(i), &fields, g, SET_SIGNOFF_STEP_TOLERANCE).b;
            const WindingField* field = i < fields.coils.size() ? &fields.coils[i] : nullptr;
            (*out)[i] = coil_signoff(set, int64_t(i), c, b, field, g, SET_SIGNOFF_STEP_TOLERANCE);
        }
    };
    {
        std::vector<std::jthread> helpers;
        for (int t = 1; t < std::clamp(threads, 1, 8); ++t) helpers.emplace_back(work);
        work();
    }
    return !stopped.load();
}
