#include "magnet/peak_radial_field.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "field/exact_field.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr int GRID_SIDE = 20;        // grid points along each side of the cross-section
constexpr int MAX_MOVES = 10000;

}  // namespace

ConductorPeak peak_radial_field(CoilSetView set, int64_t index) { return peak_radial_field(set, index, nullptr); }

WindingGrid peak_radial_grid(const BlockCoil& c) {
    WindingGrid g;
    double dz = c.Z_right - c.Z_left, dr = c.R_out - c.R_in;
    for (int i = 0; i < GRID_SIDE; ++i) {
        g.z.push_back(c.Z_left + dz * i / (GRID_SIDE - 1));
        g.r.push_back(c.R_in + dr * i / (GRID_SIDE - 1));
    }
    return g;
}

ConductorPeak peak_radial_field(CoilSetView set, int64_t index, const WindingField* field) {
    return peak_radial_field(set, index, field, nullptr);
}

ConductorPeak peak_radial_field(CoilSetView set, int64_t index, const WindingField* field,
                                const WindingGridField* grid, double step_tolerance) {
    if (index < 0 || index >= int64_t(set.coils.size())) return {NaN, NaN, NaN};
    const BlockCoil& c = set.coils[size_t(index)];
    if (!std::isfinite(c.R_in) || !std::isfinite(c.R_out) || !std::isfinite(c.Z_left) ||
        !std::isfinite(c.Z_right) || c.R_out < c.R_in || c.Z_right < c.Z_left || c.R_in < 0)
        return {NaN, NaN, NaN};
    double dz = c.Z_right - c.Z_left, dr = c.R_out - c.R_in;
    const WindingGrid g = peak_radial_grid(c);
    std::vector<double> z, r;
    for (double zi : g.z)
        for (double rj : g.r) z.push_back(zi), r.push_back(rj);
    std::vector<double> br(z.size());
    if (grid && grid->grid.z.size() == GRID_SIDE && grid->grid.r.size() == GRID_SIDE && grid->br.size() == z.size())
        br = grid->br;
    else if (field) winding_field_batch(*field, z.data(), r.data(), int64_t(z.size()), nullptr, br.data());
    else exact_field_batch(set, z.data(), r.data(), int64_t(z.size()), nullptr, br.data(), nullptr);
    size_t best = 0;
    for (size_t k = 1; k < br.size(); ++k)
        if (std::fabs(br[k]) > std::fabs(br[best])) best = k;
    double bz_ = z[best], br_ = r[best], value = std::fabs(br[best]);
    if (std::isnan(value)) return {NaN, NaN, NaN};
    // Compass search clamped to the cross-section (the coarser searches also try the
    // parabolas' vertex before they shrink, peak_vertex_offset).
    double step_z = dz / (GRID_SIDE - 1), step_r = dr / (GRID_SIDE - 1);
    double tol = std::max(step_tolerance, PEAK_STEP_TOLERANCE) * std::max(dz, dr);
    const double shrink = peak_step_shrink(step_tolerance);
    const bool vertex_steps = step_tolerance > PEAK_STEP_TOLERANCE;
    auto br_at = [&](double zt, double rt) {
        double v;
        if (field) winding_field_batch(*field, &zt, &rt, 1, nullptr, &v);
        else v = exact_field(set, zt, rt).Br;
        return std::fabs(v);
    };
    // The point the last move came from and its value: known to be below the present one.
    double from_z = NaN, from_r = NaN, from_val = NaN;
    for (int moves = 0; moves < MAX_MOVES && (step_z > tol || step_r > tol);) {
        bool gained = false;
        const double dirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        double f[4] = {NaN, NaN, NaN, NaN};  // |B_r| at the steps, where known
        bool inside[4];                      // the step was not clamped
        for (int q = 0; q < 4 && !gained; ++q) {
            const auto& d = dirs[q];
            double zt = std::clamp(bz_ + d[0] * step_z, c.Z_left, c.Z_right);
            double rt = std::clamp(br_ + d[1] * step_r, c.R_in, c.R_out);
            inside[q] = zt == bz_ + d[0] * step_z && rt == br_ + d[1] * step_r;
            if (zt == from_z && rt == from_r) f[q] = from_val;
            // A step clamped back onto the present point, or onto the one just left,
            // cannot gain.
            if ((zt == bz_ && rt == br_) || (zt == from_z && rt == from_r)) continue;
            double v = br_at(zt, rt);
            f[q] = v;
            if (v > value) {
                from_z = bz_, from_r = br_, from_val = value;
                value = v, bz_ = zt, br_ = rt, gained = true;
                ++moves;
            }
        }
        if (gained) continue;
        if (vertex_steps) {
            double vz = inside[0] && inside[1] ? bz_ + peak_vertex_offset(f[1], value, f[0], step_z) : bz_;
            double vr = inside[2] && inside[3] ? br_ + peak_vertex_offset(f[3], value, f[2], step_r) : br_;
            if (vz != bz_ || vr != br_) {
                double v = br_at(vz, vr);
                if (v > value) {
                    from_z = bz_, from_r = br_, from_val = value;
                    value = v, bz_ = vz, br_ = vr;
                }
            }
            const double k = peak_vertex_shrink(std::max(step_z, step_r), tol);
            step_z *= k, step_r *= k;
        } else {
            step_z *= shrink, step_r *= shrink;
        }
    }
    // The figure summed as exact_field sums it, where the search used the winding field
    // (the coarser searches keep the winding field's value, the same to about 1e-12).
    if (field && !vertex_steps) value = std::fabs(exact_field(set, bz_, br_).Br);
    return {value, bz_, br_};
}
