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

// Adaptive tensor Gauss-Legendre integral of f(z, r) r over the coil's cross-section.
// The cross-section is cut into panels about as square as the coil allows (at most
// MAX_PANELS along a side); each panel gets PANEL_NODES x PANEL_NODES nodes. A panel whose
// four quarters sum to within its share (by area) of `tolerance` times the integral of
// |f| r of its value is done, with the quarters' sum; otherwise the quarters are refined
// in turn, down to MAX_DEPTH halvings. eval(z, r, n, out) fills out[i] = f(z[i], r[i]).
constexpr int PANEL_NODES = 8;
constexpr int MAX_DEPTH = 10;

struct Panel {
    double z0, z1, r0, r1;
    double value;
};

template <class Eval>
void panel_values(std::vector<Panel>& panels, int nodes, const Eval& eval, double* abs_sum) {
    GaussLegendreRule g = gauss_legendre_rule(nodes);
    size_t per = size_t(g.n) * g.n;
    std::vector<double> z(panels.size() * per), r(z.size()), f(z.size());
    for (size_t p = 0; p < panels.size(); ++p)
        for (int i = 0; i < g.n; ++i)
            for (int j = 0; j < g.n; ++j) {
                const Panel& q = panels[p];
                size_t k = p * per + size_t(i) * g.n + j;
                z[k] = 0.5 * (q.z0 + q.z1) + 0.5 * (q.z1 - q.z0) * g.x[i];
                r[k] = 0.5 * (q.r0 + q.r1) + 0.5 * (q.r1 - q.r0) * g.x[j];
            }
    eval(z.data(), r.data(), int64_t(z.size()), f.data());
    for (size_t p = 0; p < panels.size(); ++p) {
        Panel& q = panels[p];
        double jac = 0.25 * (q.z1 - q.z0) * (q.r1 - q.r0), sum = 0, abs = 0;
        for (int i = 0; i < g.n; ++i)
            for (int j = 0; j < g.n; ++j) {
                size_t k = p * per + size_t(i) * g.n + j;
                double term = g.w[i] * g.w[j] * f[k] * r[k];
                sum += term;
                abs += std::fabs(term);
            }
        q.value = jac * sum;
        if (abs_sum) *abs_sum += jac * abs;
    }
}

template <class Eval>
double cross_section_integral(const BlockCoil& c, double tolerance, const Eval& eval) {
    const int nodes = PANEL_NODES;
    if (!(tolerance >= 1e-15)) tolerance = 1e-15;
    double lz = c.Z_right - c.Z_left, lr = c.R_out - c.R_in, shorter = std::min(lz, lr);
    auto count = [&](double len) { return int(std::clamp(std::ceil(len / shorter - 1e-9), 1.0, double(MAX_PANELS))); };
    int pz = count(lz), pr = count(lr);
    std::vector<Panel> active;
    for (int i = 0; i < pz; ++i)
        for (int j = 0; j < pr; ++j)
            active.push_back({i == 0 ? c.Z_left : c.Z_left + lz * i / pz, i == pz - 1 ? c.Z_right : c.Z_left + lz * (i + 1) / pz,
                              j == 0 ? c.R_in : c.R_in + lr * j / pr, j == pr - 1 ? c.R_out : c.R_in + lr * (j + 1) / pr, 0});
    double abs_sum = 0;
    panel_values(active, nodes, eval, &abs_sum);
    double area = lz * lr, total = 0;
    tolerance *= abs_sum;
    for (int depth = 0; !active.empty(); ++depth) {
        if (depth == MAX_DEPTH) {
            for (const Panel& q : active) total += q.value;
            break;
        }
        std::vector<Panel> quarters;
        for (const Panel& q : active) {
            double zm = 0.5 * (q.z0 + q.z1), rm = 0.5 * (q.r0 + q.r1);
            quarters.push_back({q.z0, zm, q.r0, rm, 0});
            quarters.push_back({q.z0, zm, rm, q.r1, 0});
            quarters.push_back({zm, q.z1, q.r0, rm, 0});
            quarters.push_back({zm, q.z1, rm, q.r1, 0});
        }
        panel_values(quarters, nodes, eval, nullptr);
        std::vector<Panel> next;
        for (size_t p = 0; p < active.size(); ++p) {
            const Panel& q = active[p];
            double sum = quarters[4 * p].value + quarters[4 * p + 1].value + quarters[4 * p + 2].value +
                         quarters[4 * p + 3].value;
            double share = tolerance * (q.z1 - q.z0) * (q.r1 - q.r0) / area;
            if (std::fabs(sum - q.value) <= share || std::isnan(sum)) {
                total += sum;
            } else {
                for (int k = 0; k < 4; ++k) next.push_back(quarters[4 * p + k]);
            }
        }
        active.swap(next);
    }
    return total;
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
        // The point the last move came from: its value is known to be below val.
        double from_z = NaN, from_r = NaN;
        double sz = hz, sr = hr;
        for (int moves = 0; moves < PEAK_MAX_MOVES && (sz > tol_z || sr > tol_r); ++moves) {
            double cz[4] = {std::min(z + sz, c.Z_right), std::max(z - sz, c.Z_left), z, z};
            double cr[4] = {r, r, std::min(r + sr, c.R_out), std::max(r - sr, c.R_in)};
            int pick = -1;
            double pick_val = val;
            for (int q = 0; q < 4; ++q) {
                if ((cz[q] == z && cr[q] == r) || (cz[q] == from_z && cr[q] == from_r)) continue;
                double v = field_norm(set, cz[q], cr[q]);
                if (v > pick_val) {
                    pick_val = v;
                    pick = q;
                }
            }
            if (pick >= 0) {
                from_z = z;
                from_r = r;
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

double coil_axial_force(CoilSetView set, int64_t index, double tolerance) {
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
    CoilSetView rest = {others, SINGLE_CELL};
    double sum = cross_section_integral(c, tolerance, [&](const double* z, const double* r, int64_t n, double* out) {
        exact_field_batch(rest, z, r, n, nullptr, out, nullptr);
    });
    return -TWO_PI * c.J * sum;
}

double stored_energy(CoilSetView set, double tolerance) {
    if (image_count(set) < 0) return NaN;
    double total = 0;
    int32_t cells = cell_count(set.cell);
    for (const BlockCoil& c0 : set.coils) {
        if (c0.J == 0) continue;
        if (!coil_valid(c0)) return NaN;
        if (c0.R_out == c0.R_in || c0.Z_right == c0.Z_left) continue;
        for (int32_t k = 0; k < cells; ++k) {
            BlockCoil image = shifted(c0, k * set.cell.period);
            double sum = cross_section_integral(image, tolerance, [&](const double* z, const double* r, int64_t n, double* out) {
                exact_field_batch(set, z, r, n, nullptr, nullptr, out);
            });
            total += 0.5 * c0.J * TWO_PI * sum;
        }
    }
    return total;
}
