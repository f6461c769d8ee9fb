#include "magnet/signoff_grids.h"

#include <limits>

#include "magnet/peak_radial_field.h"
#include "magnet/winding_stress.h"

std::vector<SignoffGrids> signoff_grid_fields(CoilSetView set, const PeakFields& fields,
                                              const ConductorFile& conductors, WindingGridCache* cache) {
    const std::vector<WindingGridLayout> layouts = {peak_search_grid, peak_radial_grid, winding_stress_grid};
    return winding_grid_fields(set, fields, layouts, [&](int64_t coil, int layout) {
        const Conductor c = conductor_for_coil(conductors, coil);
        if (c.kind == CONDUCTOR_NONE) return false;
        if (layout == SIGNOFF_GRID_RADIAL) return c.kind == CONDUCTOR_SUPER && c.surface.form == FORM_REBCO;
        return true;
    }, cache);
}

namespace {

const WindingGridField* grid_of(const SignoffGrids* grids, SignoffGridKind kind) {
    if (!grids || size_t(kind) >= grids->size() || (*grids)[size_t(kind)].bz.empty()) return nullptr;
    return &(*grids)[size_t(kind)];
}

}  // namespace

ConductorPeak signoff_peak(CoilSetView set, int64_t index, const PeakFields* fields, const SignoffGrids* grids,
                           double step_tolerance) {
    return conductor_peak_field(set, index, fields, grid_of(grids, SIGNOFF_GRID_PEAK), step_tolerance);
}

CoilSignoff coil_signoff(CoilSetView set, int64_t index, const Conductor& c, double b_peak, const WindingField* field,
                         const SignoffGrids* grids, double step_tolerance) {
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    CoilSignoff s = {{NaN, NaN, NaN, NaN, NaN}, NaN, {NaN, NaN, NaN, NaN, NaN, NaN}};
    if (index < 0 || index >= int64_t(set.coils.size()) || c.kind == CONDUCTOR_NONE) return s;
    s.margin = coil_margin(c, set.coils[size_t(index)].J, b_peak);
    if (c.kind == CONDUCTOR_SUPER && c.surface.form == FORM_REBCO)
        s.br_peak = peak_radial_field(set, index, field, grid_of(grids, SIGNOFF_GRID_RADIAL), step_tolerance).b;
    s.stress = winding_stress(set, index, c.poisson, field, grid_of(grids, SIGNOFF_GRID_STRESS));
    return s;
}
