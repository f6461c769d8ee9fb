#include "field/coil_forces.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "field/gauss_legendre.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double TWO_PI = 6.283185307179586;

constexpr int MAX_PANELS = 64;      // panels along one side before grading
constexpr int GRADING_LEVELS = 3;   // extra cuts toward each edge, by GRADING_FACTOR
constexpr double GRADING_FACTOR = 4;
constexpr double PEAK_GRID_POINTS = 400;  // aimed-at coarse grid size
constexpr int PEAK_MIN_SIDE = 5;          // fewest grid points along a side of nonzero length
constexpr int PEAK_MAX_SIDE = 400;        // most grid points along a side
constexpr int PEAK_STARTS = 3;            // local maxima of the grid refined
constexpr double PEAK_STEP_TOL = 1e-9;    // final step, in units of the cross-section's size
constexpr int PEAK_MAX_MOVES = 10000;     // bound on compass moves per start

bool coil_valid(const BlockCoil& c) {
    return std::isfinite(c.Z_left) && std::isfinite(c.Z_right) && std::isfinite(c.R_in) && std::isfinite(c.R_out) &&
           std::isfinite(c.J) && c.R_out >= c.R_in && c.Z_right >= c.Z_left && c.R_in >= 0;
}

// The structure's coil count, or -1 when it is too large or its period is unusable.
int64_t image_count(CoilSetView set) {
    int64_t cells = cell_count(set.cell);
    if (cells > 1 && !std::isfinite(set.cell.period)) return -1;
    int64_t n = cells * int64_t(set.coils.size());
    return n > EXACT_MAX_COIL_IMAGES ? -1 : n;
}

// Nodes and weights over [lo, hi]: `panels` equal panels, the first and last cut
// GRADING_LEVELS more times toward the ends, `nodes` Gauss-Legendre nodes on each.
void graded_rule(double lo, double hi, int panels, int nodes, std::vector<double>& x, std::vector<double>& w) {
    x.clear();
    w.clear();
    std::vector<double> cuts;
    double h = (hi - lo) / panels;
    for (int i = 0; i <= panels; ++i) cuts.push_back(i == panels ? hi : lo + h * i);
    double piece = std::min(h, 0.5 * (hi - lo));
    for (int k = 0; k < GRADING_LEVELS; ++k) {
        piece /= GRADING_FACTOR;
        cuts.push_back(lo + piece);
        cuts.push_back(hi - piece);
    }
    std::sort(cuts.begin(), cuts.end());
    GaussLegendreRule g = gauss_legendre_rule(nodes);
    for (size_t p = 0; p + 1 < cuts.size(); ++p) {
        double mid = 0.5 * (cuts[p] + cuts[p + 1]), half = 0.5 * (cuts[p + 1] - cuts[p]);
        if (!(half > 0)) continue;
        for (int i = 0; i < g.n; ++i) {
            x.push_back(mid + half * g.x[i]);
            w.push_back(half * g.w[i]);
        }
    }
}

// Tensor rule over the coil's cross-section: points (z, r) and weights dz dr (m^2).
struct CrossSection {
    std::vector<double> z, r, w;
};
CrossSection cross_section_rule(const BlockCoil& c, int nodes) {
    nodes = std::clamp(nodes, 2, GAUSS_LEGENDRE_MAX_NODES);
    double lz = c.Z_right - c.Z_left, lr = c.R_out - c.R_in;
    double shorter = std::min(lz, lr);
    auto panels = [&](double len) {
        return shorter > 0 ? int(std::clamp(std::ceil(len / shorter - 1e-9), 1.0, double(MAX_PANELS))) : 1;
    };
    std::vector<double> xz, wz, xr, wr;
    graded_rule(c.Z_left, c.Z_right, panels(lz), nodes, xz, wz);
    graded_rule(c.R_in, c.R_out, panels(lr), nodes, xr, wr);
    CrossSection q;
    for (size_t i = 0; i < xz.size(); ++i)
        for (size_t j = 0; j < xr.size(); ++j) {
            q.z.push_back(xz[i]);
            q.r.push_back(xr[j]);
            q.w.push_back(wz[i] * wr[j]);
        }
    return q;
}

BlockCoil shifted(BlockCoil c, double dz) {
    c.Z_left += dz;
    c.Z_right += dz;
    return c;
}

double field_norm(CoilSetView set, double z, double r) {
    FieldRZ f = exact_field(set, z, r);
    return std::hypot(f.Bz, f.Br);
}

}  // namespace

ConductorPeak conductor_peak_field(CoilSetView set, int64_t index) {
    const ConductorPeak bad = {NaN, NaN, NaN};
    if (index < 0 || index >= int64_t(set.coils.size()) || image_count(set) < 0) return bad;
    const BlockCoil& c = set.coils[size_t(index)];
    if (!coil_valid(c)) return bad;
    double lz = c.Z_right - c.Z_left, lr = c.R_out - c.R_in;
    // Grid spacing for about PEAK_GRID_POINTS points with square cells.
    double h = lz > 0 && lr > 0 ? std::sqrt(lz * lr / PEAK_GRID_POINTS) : std::max(lz, lr) / PEAK_GRID_POINTS;
    auto side = [&](double len) {
        if (!(len > 0)) return 1;
        return int(std::clamp(std::ceil(len / h) + 1, double(PEAK_MIN_SIDE), double(PEAK_MAX_SIDE)));
    };
    int nz = side(lz), nr = side(lr);
    double hz = nz > 1 ? lz / (nz - 1) : 0, hr = nr > 1 ? lr / (nr - 1) : 0;
    std::vector<double> gz(size_t(nz) * nr), gr(gz.size()), bz(gz.size()), br(gz.size()), b(gz.size());
    for (int i = 0; i < nz; ++i)
        for (int j = 0; j < nr; ++j) {
            size_t k = size_t(i) * nr + j;
            gz[k] = i == nz - 1 && nz > 1 ? c.Z_right : c.Z_left + hz * i;
            gr[k] = j == nr - 1 && nr > 1 ? c.R_out : c.R_in + hr * j;
        }
    exact_field_batch(set, gz.data(), gr.data(), int64_t(gz.size()), bz.data(), br.data(), nullptr);
    for (size_t k = 0; k < b.size(); ++k) b[k] = std::hypot(bz[k], br[k]);
    // Local maxima of the grid (no neighbour larger), best first.
    std::vector<size_t> starts;
    for (int i = 0; i < nz; ++i)
        for (int j = 0; j < nr; ++j) {
            size_t k = size_t(i) * nr + j;
            if (std::isnan(b[k])) return bad;
            bool top = true;
            for (int di = -1; di <= 1 && top; ++di)
                for (int dj = -1; dj <= 1; ++dj) {
                    int a = i + di, e = j + dj;
                    if ((di || dj) && a >= 0 && a < nz && e >= 0 && e < nr && b[size_t(a) * nr + e] > b[k]) {
                        top = false;
                        break;
                    }
                }
            if (top) starts.push_back(k);
        }
    std::stable_sort(starts.begin(), starts.end(), [&](size_t x, size_t y) { return b[x] > b[y]; });
    if (starts.size() > size_t(PEAK_STARTS)) starts.resize(PEAK_STARTS);

    ConductorPeak best = {-1, NaN, NaN};
    double tol_z = PEAK_STEP_TOL * std::max(lz, lr), tol_r = tol_z;
    for (size_t s : starts) {
        double z = gz[s], r = gr[s], val = b[s];
        double sz = hz, sr = hr;
        for (int moves = 0; moves < PEAK_MAX_MOVES && (sz > tol_z || sr > tol_r); ++moves) {
            double cz[4] = {std::min(z + sz, c.Z_right), std::max(z - sz, c.Z_left), z, z};
            double cr[4] = {r, r, std::min(r + sr, c.R_out), std::max(r - sr, c.R_in)};
            int pick = -1;
            double pick_val = val;
            for (int q = 0; q < 4; ++q) {
                if (cz[q] == z && cr[q] == r) continue;
                double v = field_norm(set, cz[q], cr[q]);
                if (v > pick_val) {
                    pick_val = v;
                    pick = q;
                }
            }
            if (pick >= 0) {
                z = cz[pick];
                r = cr[pick];
                val = pick_val;
            } else {
                sz *= 0.5;
                sr *= 0.5;
            }
        }
        if (val > best.b) best = {val, z, r};
    }
    return best.b >= 0 ? best : bad;
}

double coil_axial_force(CoilSetView set, int64_t index, int nodes) {
    if (index < 0 || index >= int64_t(set.coils.size()) || image_count(set) < 0) return NaN;
    const BlockCoil& c = set.coils[size_t(index)];
    if (!coil_valid(c)) return NaN;
    if (c.J == 0 || c.R_out == c.R_in || c.Z_right == c.Z_left) return 0;
    // Every coil of the repeated structure but this one, as one cell.
    std::vector<BlockCoil> others;
    int32_t cells = cell_count(set.cell);
    for (int32_t k = 0; k < cells; ++k)
        for (size_t j = 0; j < set.coils.size(); ++j)
            if (k != 0 || int64_t(j) != index) others.push_back(shifted(set.coils[j], k * set.cell.period));
    CrossSection q = cross_section_rule(c, nodes);
    std::vector<double> br(q.z.size());
    exact_field_batch({others, SINGLE_CELL}, q.z.data(), q.r.data(), int64_t(q.z.size()), nullptr, br.data(), nullptr);
    double sum = 0;
    for (size_t i = 0; i < br.size(); ++i) sum += q.w[i] * br[i] * q.r[i];
    return -TWO_PI * c.J * sum;
}

double stored_energy(CoilSetView set, int nodes) {
    if (image_count(set) < 0) return NaN;
    double total = 0;
    int32_t cells = cell_count(set.cell);
    for (const BlockCoil& c0 : set.coils) {
        if (c0.J == 0) continue;
        if (!coil_valid(c0)) return NaN;
        if (c0.R_out == c0.R_in || c0.Z_right == c0.Z_left) continue;
        CrossSection q = cross_section_rule(c0, nodes);
        std::vector<double> zk(q.z.size()), a(q.z.size());
        for (int32_t k = 0; k < cells; ++k) {
            double dz = k * set.cell.period;
            for (size_t i = 0; i < zk.size(); ++i) zk[i] = q.z[i] + dz;
            exact_field_batch(set, zk.data(), q.r.data(), int64_t(zk.size()), nullptr, nullptr, a.data());
            double sum = 0;
            for (size_t i = 0; i < a.size(); ++i) sum += q.w[i] * a[i] * q.r[i];
            total += 0.5 * c0.J * TWO_PI * sum;
        }
    }
    return total;
}
