#include "magnet/winding_stress.h"

#include <cmath>
#include <limits>

#include "field/exact_field.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// Two-point Gauss-Legendre on [-1, 1]: exact for the cubic integrands of a linear f.
constexpr double GL2 = 0.5773502691896258;

bool finite_coil(const BlockCoil& c) {
    return std::isfinite(c.R_in) && std::isfinite(c.R_out) && std::isfinite(c.Z_left) && std::isfinite(c.Z_right) &&
           std::isfinite(c.J) && c.R_out >= c.R_in && c.Z_right >= c.Z_left && c.R_in >= 0;
}

// The stress profile from the body force sampled at the two Gauss nodes of each interval.
RingStress stress_from_samples(double a, double b, double nu, int intervals, const double* nodes_r,
                               const double* f) {
    RingStress s;
    double h = (b - a) / intervals;
    std::vector<double> F(intervals + 1, 0.0), G(intervals + 1, 0.0);
    for (int k = 0; k < intervals; ++k) {
        double r1 = a + (k + 1) * h, r0 = a + k * h;
        double dF = 0, dG = 0;
        for (int i = 0; i < 2; ++i) {
            double u = nodes_r[2 * k + i], w = 0.5 * h;
            dF += w * f[2 * k + i];
            dG += w * f[2 * k + i] * 0.5 * (r1 * r1 - u * u);
        }
        F[k + 1] = F[k] + dF;
        G[k + 1] = G[k] + F[k] * 0.5 * (r1 * r1 - r0 * r0) + dG;
    }
    double D = (F[intervals] - (1 - nu) * G[intervals] / (b * b)) / (1 / (a * a) - 1 / (b * b));
    double A = D / (a * a);
    for (int k = 0; k <= intervals; ++k) {
        double r = a + k * h, r2 = r * r;
        s.r.push_back(r);
        s.sigma_r.push_back(-F[k] + (1 - nu) * G[k] / r2 + A - D / r2);
        s.sigma_theta.push_back(-nu * F[k] - (1 - nu) * G[k] / r2 + A + D / r2);
    }
    return s;
}

void gauss_nodes(double a, double b, int intervals, std::vector<double>* r) {
    double h = (b - a) / intervals;
    for (int k = 0; k < intervals; ++k) {
        double mid = a + (k + 0.5) * h;
        r->push_back(mid - 0.5 * h * GL2);
        r->push_back(mid + 0.5 * h * GL2);
    }
}

}  // namespace

RingStress ring_stress(double a, double b, double nu, int intervals,
                       const std::function<void(const double* r, int64_t n, double* f)>& force) {
    if (!(a > 0) || !(b > a) || !std::isfinite(b) || !(nu > -1 && nu <= 0.5) || intervals < 1) return {};
    std::vector<double> r;
    gauss_nodes(a, b, intervals, &r);
    std::vector<double> f(r.size());
    force(r.data(), int64_t(r.size()), f.data());
    return stress_from_samples(a, b, nu, intervals, r.data(), f.data());
}

WindingStress winding_stress(CoilSetView set, int64_t index, double nu) { return winding_stress(set, index, nu, nullptr); }

WindingGrid winding_stress_grid(const BlockCoil& c) {
    WindingGrid g;
    if (!finite_coil(c)) return g;
    gauss_nodes(c.R_in, c.R_out, WINDING_STRESS_INTERVALS, &g.r);
    for (int s = 0; s < WINDING_STRESS_SLICES; ++s)
        g.z.push_back(c.Z_left + (c.Z_right - c.Z_left) * s / (WINDING_STRESS_SLICES - 1));
    return g;
}

WindingStress winding_stress(CoilSetView set, int64_t index, double nu, const WindingField* field) {
    return winding_stress(set, index, nu, field, nullptr);
}

WindingStress winding_stress(CoilSetView set, int64_t index, double nu, const WindingField* field,
                             const WindingGridField* grid) {
    WindingStress out = {NaN, NaN, NaN, NaN, NaN, NaN};
    if (index < 0 || index >= int64_t(set.coils.size()) || !(nu > -1 && nu < 0.5)) return out;
    const BlockCoil& c = set.coils[size_t(index)];
    if (!finite_coil(c)) return out;
    double zmid = 0.5 * (c.Z_left + c.Z_right), rmid = 0.5 * (c.R_in + c.R_out);
    if (c.J == 0 || !(c.R_out > c.R_in) || !(c.R_in > 0)) return {0, zmid, rmid, 0, zmid, rmid};

    const WindingGrid g = winding_stress_grid(c);
    const std::vector<double>& rn = g.r;
    size_t per = rn.size();
    std::vector<double> z(per * WINDING_STRESS_SLICES), r(z.size()), bz(z.size());
    for (int s = 0; s < WINDING_STRESS_SLICES; ++s)
        for (size_t i = 0; i < per; ++i) z[s * per + i] = g.z[size_t(s)], r[s * per + i] = rn[i];
    if (grid && grid->grid.z.size() == size_t(WINDING_STRESS_SLICES) && grid->grid.r.size() == per &&
        grid->bz.size() == z.size())
        bz = grid->bz;
    else if (field) winding_field_batch(*field, z.data(), r.data(), int64_t(z.size()), bz.data(), nullptr);
    else exact_field_batch(set, z.data(), r.data(), int64_t(z.size()), bz.data(), nullptr, nullptr);
    out = {-std::numeric_limits<double>::infinity(), zmid, rmid, 0, zmid, rmid};
    std::vector<double> f(per);
    for (int s = 0; s < WINDING_STRESS_SLICES; ++s) {
        for (size_t i = 0; i < per; ++i) f[i] = c.J * bz[s * per + i];
        RingStress st = stress_from_samples(c.R_in, c.R_out, nu, WINDING_STRESS_INTERVALS, rn.data(), f.data());
        for (size_t k = 0; k < st.r.size(); ++k) {
            if (std::isnan(st.sigma_theta[k]) || std::isnan(st.sigma_r[k])) return {NaN, NaN, NaN, NaN, NaN, NaN};
            if (st.sigma_theta[k] > out.hoop_max) out.hoop_max = st.sigma_theta[k], out.hoop_z = z[s * per], out.hoop_r = st.r[k];
            if (st.sigma_r[k] > out.radial_max) out.radial_max = st.sigma_r[k], out.radial_z = z[s * per], out.radial_r = st.r[k];
        }
    }
    return out;
}
