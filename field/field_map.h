// A map of the exact field on a regular r-z grid, built once on all cores, and its
// interpolation: the field the tracker uses when it moves pions through the exact field
// of a coil set rather than the paraxial expansion.
//
// Interpolation is the tensor product of four-point (cubic) Lagrange interpolation in z
// and in r. Across the axis the grid is continued by symmetry (Bz even in r, Br odd), so
// points near the axis are interpolated as well as any other. The error is of order
// h^4 times the field's fourth derivatives: with 4 mm steps it stays below 1e-6 of the
// peak field wherever the field is smooth over the stencil (everywhere outside the
// windings and away from their corners). Points outside the grid take the exact field
// directly.
#pragma once
#include <cstdint>
#include <vector>

#include "field/exact_field.h"
#include "model/block_coil.h"

struct FieldMap {
    CoilSetView set;         // the set mapped (for points outside the grid); must outlive the map
    double z0, dz;           // first z and step (m)
    double dr;               // r step (m); r runs from 0
    int32_t nz, nr;          // grid points along z and r (at least 4 each)
    std::vector<double> Bz;  // T, index j * nr + i for z0 + j dz, i dr
    std::vector<double> Br;  // T
};

// Points of a map beyond which build_field_map refuses (memory, time).
constexpr int64_t FIELD_MAP_MAX_POINTS = 20000000;

// The exact field of `set` at the points (z0 + j dz, i dr), j = 0 .. nz-1, i = 0 .. nr-1
// (m), on all cores, into bz[k] and br[k] (T) with k = j nr + i (z-major: all r of the
// first z first). The arrays hold nz nr values.
void exact_field_on_grid(CoilSetView set, double z0, double dz, int64_t nz, double dr, int64_t nr, double* bz,
                         double* br);

// Maps the exact field of `set` over z in [z0, z1] and r in [0, r1] (m) with steps of
// about `step` m (the grid is widened by a cell beyond each end). False (and an empty
// map) when the range or step is not positive and finite or the grid would exceed
// FIELD_MAP_MAX_POINTS.
bool build_field_map(CoilSetView set, double z0, double z1, double r1, double step, FieldMap* out);

// The interpolated field (T) at (z, r >= 0) (m); the exact field outside the grid.
FieldRZ field_map_eval(const FieldMap& map, double z, double r);
