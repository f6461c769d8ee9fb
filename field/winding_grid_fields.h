// The field of a set on tensor grids over every coil's winding, for figures that sample
// the same grids on every coil (the peak searches' coarse grids, the stress through the
// winding): each point takes the coil's winding field (field/coil_forces.h), its near
// images summed exactly and its bands by their interpolants, as winding_field_batch
// gives it. A near image's field on a grid depends only on the image's shape, its
// current density, its axial offset from the coil and the coil's shape (a shift along
// the axis changes no field), so terms whose shapes and offsets agree to 1e-13 of the
// pair's size (arrays of equal coils, up to the rounding of their positions) are
// computed once, as the bands of peak_fields share theirs; windings thinner or shorter
// than 1e-3 of that size are computed on their own. The values agree with
// winding_field_batch at the same points to about 1e-13 of the field.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "field/coil_forces.h"
#include "field/winding_grid.h"

// The shared terms of one call kept for the next: a design changed in a few coils finds
// the terms of every pair of windings that did not change here instead of computing them
// again (the same numbers up to the rounding of the coils' positions, as sharing gives).
// Holds at most WINDING_GRID_CACHE_MAX numbers; owned by the caller, one per sequence of
// designs, used by one call at a time.
struct WindingGridTermKey {
    int64_t key[6];
    double radii[4];
    double j;
    bool operator<(const WindingGridTermKey& o) const;
};
struct WindingGridCache {
    std::map<WindingGridTermKey, std::vector<double>> terms;
    // The terms of peak_fields' bands (an image's field at a band's nodes), kept the same
    // way; at most WINDING_GRID_CACHE_MAX numbers too.
    std::map<WindingGridTermKey, std::vector<double>> band_terms;
};
constexpr size_t WINDING_GRID_CACHE_MAX = size_t(1) << 22;  // numbers (32 MB)

// Lays a grid over coil c's cross-section; it must depend on the coil's sides alone and
// shift with the coil along the axis.
using WindingGridLayout = WindingGrid (*)(const BlockCoil& c);

// For each coil of the file (cell 0) and each layout, the field of the set on the grid
// the layout gives for it: out[coil][layout]. wanted(coil, layout) picks the grids to
// compute (null: all); the others are left empty, and so is every grid of a coil
// without a winding field in `fields` (out has no entries at all when fields.coils does
// not hold one per coil). Spreads over the pool of util/parallel.h; a stopped watch
// (parallel_stopped) leaves out empty. cache (may be null) supplies the terms the last
// call computed and keeps this call's for the next (emptied when the work stops).
std::vector<std::vector<WindingGridField>> winding_grid_fields(
    CoilSetView set, const PeakFields& fields, const std::vector<WindingGridLayout>& layouts,
    const std::function<bool(int64_t coil, int layout)>& wanted, WindingGridCache* cache = nullptr);
