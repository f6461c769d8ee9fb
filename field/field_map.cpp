#include "field/field_map.h"

#include <cmath>

#include "util/parallel.h"

namespace {

// Weights of four-point Lagrange interpolation at t (in units of the step, t in [0, 1]
// between the second and third of the points -1, 0, 1, 2).
void cubic_weights(double t, double w[4]) {
    w[0] = -t * (t - 1) * (t - 2) / 6;
    w[1] = (t + 1) * (t - 1) * (t - 2) / 2;
    w[2] = -(t + 1) * t * (t - 2) / 2;
    w[3] = (t + 1) * t * (t - 1) / 6;
}

}  // namespace

bool build_field_map(CoilSetView set, double z0, double z1, double r1, double step, FieldMap* out) {
    *out = FieldMap{};
    out->set = set;
    if (!(std::isfinite(z0) && std::isfinite(z1) && std::isfinite(r1) && std::isfinite(step))) return false;
    if (!(z1 > z0) || !(r1 > 0) || !(step > 0)) return false;
    const double cells_z = std::ceil((z1 - z0) / step), cells_r = std::ceil(r1 / step);
    // One more cell beyond each end, so the stencil of an interior point stays on the grid.
    const double nz = cells_z + 3, nr = cells_r + 3;
    if (nz * nr > double(FIELD_MAP_MAX_POINTS)) return false;
    out->nz = int32_t(nz);
    out->nr = int32_t(nr);
    out->dz = (z1 - z0) / cells_z;
    out->dr = r1 / cells_r;
    out->z0 = z0 - out->dz;
    const size_t n = size_t(out->nz) * size_t(out->nr);
    out->Bz.resize(n);
    out->Br.resize(n);
    exact_field_on_grid(set, out->z0, out->dz, out->nz, out->dr, out->nr, out->Bz.data(), out->Br.data());
    return true;
}

void exact_field_on_grid(CoilSetView set, double z0, double dz, int64_t nz, double dr, int64_t nr, double* bz,
                         double* br) {
    if (nz <= 0 || nr <= 0) return;
    const size_t n = size_t(nz) * size_t(nr);
    std::vector<double> z(n), r(n);
    for (int64_t j = 0; j < nz; j++)
        for (int64_t i = 0; i < nr; i++) {
            z[size_t(j) * size_t(nr) + size_t(i)] = z0 + double(j) * dz;
            r[size_t(j) * size_t(nr) + size_t(i)] = double(i) * dr;
        }
    exact_field_batch(set, z.data(), r.data(), int64_t(n), bz, br, nullptr);
}

FieldRZ field_map_eval(const FieldMap& map, double z, double r) {
    if (map.nz < 4 || map.nr < 4) return exact_field(map.set, z, r);
    const double u = (z - map.z0) / map.dz, v = r / map.dr;
    // The stencil must lie on the grid: in z, points 1 .. nz - 2 cells; in r up to nr - 2.
    if (!(u >= 1 && u <= map.nz - 2 && v >= 0 && v <= map.nr - 2)) return exact_field(map.set, z, r);
    int32_t j = int32_t(u), i = int32_t(v);
    if (j > map.nz - 3) j = map.nz - 3;
    if (i > map.nr - 3) i = map.nr - 3;
    double wz[4], wr[4];
    cubic_weights(u - j, wz);
    cubic_weights(v - i, wr);
    double bz = 0, br = 0;
    for (int a = 0; a < 4; a++) {
        const size_t row = size_t(j - 1 + a) * size_t(map.nr);
        double rz = 0, rr = 0;
        for (int b = 0; b < 4; b++) {
            int32_t k = i - 1 + b;
            // Across the axis: Bz(-r) = Bz(r), Br(-r) = -Br(r).
            double sign = 1;
            if (k < 0) {
                k = -k;
                sign = -1;
            }
            rz += wr[b] * map.Bz[row + size_t(k)];
            rr += wr[b] * sign * map.Br[row + size_t(k)];
        }
        bz += wz[a] * rz;
        br += wz[a] * rr;
    }
    return {bz, br};
}
