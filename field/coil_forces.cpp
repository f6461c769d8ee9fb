// Sections: the refusal of unusable sets; the peak search (the winding field with its
// near images and interpolated bands, shared over a set's coils by peak_fields, then the
// grid and compass search); the pair sums for the force and the energy (one pair's
// integrals, far pairs from the multipole tree, pairs of equal geometry shared).
#include "field/coil_forces.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>
#include <vector>

#include "field/cross_section_quadrature.h"
#include "field/current_loop.h"
#include "field/gauss_legendre.h"
#include "field/multipole_tree.h"
#include "field/pair_share.h"
#include "field/winding_grid_fields.h"
#include "util/messages.h"
#include "util/parallel.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double TWO_PI = 6.283185307179586;
constexpr double MU0_OVER_PI = 4e-7;  // mu0 / pi, T m/A

constexpr double PEAK_GRID_POINTS = 400;  // aimed-at coarse grid size
constexpr int PEAK_MIN_SIDE = 5;          // fewest grid points along a side of nonzero length
constexpr int PEAK_MAX_SIDE = 400;        // most grid points along a side
constexpr int PEAK_STARTS = 4;            // local maxima of the grids refined
constexpr int PEAK_PATCH_MAX_SIDE = 64;   // most points along a side of a fine window
constexpr int64_t PEAK_PATCH_MAX_POINTS = 40000;  // most points of all fine windows of one coil
constexpr int PEAK_MAX_MOVES = 10000;     // bound on compass moves per start
constexpr double PEAK_SKIP_BELOW = 1e-6;  // a search ending this far below the best is not summed exactly
constexpr int64_t PEAK_TREE_MIN_IMAGES = 64;  // fewer images are summed without a tree
constexpr size_t PEAK_TERM_CHUNK = size_t(1) << 22;  // numbers of band terms held at once (32 MB)

bool coil_valid(const BlockCoil& c) {
    return std::isfinite(c.Z_left) && std::isfinite(c.Z_right) && std::isfinite(c.R_in) && std::isfinite(c.R_out) &&
           std::isfinite(c.J) && c.R_out >= c.R_in && c.Z_right >= c.Z_left && c.R_in >= 0;
}

bool coil_in_range(const BlockCoil& c) {
    return std::fabs(c.Z_left) <= COIL_FIGURES_MAX_SIZE && std::fabs(c.Z_right) <= COIL_FIGURES_MAX_SIZE &&
           c.R_out <= COIL_FIGURES_MAX_SIZE;
}

// The structure's coil count, or -1 when it is too large or its period is unusable.
int64_t image_count(CoilSetView set) {
    int64_t cells = cell_count(set.cell);
    if (cells > 1 && !(std::fabs(set.cell.period) * double(cells - 1) <= COIL_FIGURES_MAX_SIZE)) return -1;
    int64_t n = cells * int64_t(set.coils.size());
    return n > EXACT_MAX_COIL_IMAGES ? -1 : n;
}

// The gap between the intervals [a0, a1] and [b0, b1]; 0 when they overlap.
double interval_gap(double a0, double a1, double b0, double b1) { return std::max({0.0, b0 - a1, a0 - b1}); }

BlockCoil shifted(BlockCoil c, double dz) {
    c.Z_left += dz;
    c.Z_right += dz;
    return c;
}

}  // namespace

namespace {

// A local maximum of |B| on a sampling grid, with the grid's steps (m) as the compass
// search's first steps.
struct PeakStart {
    double b, z, r, hz, hr;
};

// The field of the set over one winding's cross-section, as the peak search evaluates
// it: the images near the winding exactly, and the farther ones in bands by distance,
// each band's sum by a tensor Chebyshev interpolant over the cross-section. Band 0 holds
// the images at least twice the winding's longer side away (`far`), band 1 those from
// far / 2 to far, band 2 those from far / 4 to far / 2. A band's sum is analytic over the Bernstein ellipse of parameter
// rho = t + sqrt(1 + t^2) in each direction, t = the band's nearest distance over the
// half side, so the interpolant's error falls like rho^-n; the node counts aim at 1e-12
// of the band's field with a quarter to spare. A band is interpolated only when its
// images outnumber what their direct sum at the search's points would cost; its images
// are summed directly otherwise.
using PeakInterpolant = WindingBand;
using PeakField = WindingField;

// Chebyshev points of the first kind and their barycentric weights.
void chebyshev_nodes(int n, std::vector<double>& x, std::vector<double>& w) {
    x.resize(size_t(n));
    w.resize(size_t(n));
    for (int k = 0; k < n; ++k) {
        double t = (2 * k + 1) * M_PI / (2 * n);
        x[size_t(k)] = std::cos(t);
        w[size_t(k)] = (k % 2 ? -1 : 1) * std::sin(t);
    }
}

// Barycentric interpolation weights l[k] of the point u (in [-1, 1]) on the nodes.
void lagrange_row(const std::vector<double>& x, const std::vector<double>& w, double u, double* l) {
    size_t n = x.size();
    for (size_t k = 0; k < n; ++k)
        if (u == x[k]) {
            for (size_t m = 0; m < n; ++m) l[m] = m == k ? 1 : 0;
            return;
        }
    double sum = 0;
    for (size_t k = 0; k < n; ++k) {
        l[k] = w[k] / (u - x[k]);
        sum += l[k];
    }
    for (size_t k = 0; k < n; ++k) l[k] /= sum;
}

constexpr double PEAK_FAR_SIDES = 2;  // band 0: at least this many longer sides away
constexpr int PEAK_BANDS = 3;         // bands, each from half the previous one's distance
constexpr int PEAK_MAX_CHEB = 48;     // most interpolation nodes along a side
constexpr int PEAK_BAND_MIN_IMAGES = 8;

// Chebyshev nodes along a side of length len for a band whose images lie at least
// `distance` away; 0 when more than PEAK_MAX_CHEB would be needed.
int band_nodes(double len, double distance) {
    if (!(len > 0)) return 1;
    double t = distance / (0.5 * len), rho = t + std::sqrt(1 + t * t);
    double n = std::ceil(1.25 * std::log(1e12) / std::log(rho)) + 1;
    if (!(n <= PEAK_MAX_CHEB)) return 0;
    return std::max(2, int(n));
}

// The field of the set over coil c's winding, laid out: the near images, and the bands
// interpolated with their nodes (values still zero), their images (with a tree: also
// their indices among its images) and the tree nodes that serve band 0. With a
// multipole tree of the set at hand, band 0 takes the series of the nodes the tree
// offers for the whole cross-section (every image of them at least `far` away, see
// field/multipole_tree.h) besides the exact sum of its other images.
struct PeakPlan {
    PeakField field;
    std::vector<int> band_of_entry;                // band of each field.bands entry
    std::vector<BlockCoil> band_coils[PEAK_BANDS];
    std::vector<int32_t> band_images[PEAK_BANDS];  // with a tree
    std::vector<int32_t> nodes;                    // tree nodes serving band 0
};

// The interpolation nodes of one band in the winding's coordinates (m), z-major.
void band_points(const PeakField& f, const PeakInterpolant& p, std::vector<double>& z, std::vector<double>& r) {
    z.clear();
    r.clear();
    for (double u : p.xz)
        for (double v : p.xr) {
            z.push_back(0.5 * (f.z0 + f.z1) + 0.5 * (f.z1 - f.z0) * u);
            r.push_back(0.5 * (f.r0 + f.r1) + 0.5 * (f.r1 - f.r0) * v);
        }
}

PeakPlan peak_plan(CoilSetView set, const BlockCoil& c, const MultipoleTree* tree) {
    PeakPlan plan;
    PeakField& f = plan.field;
    f.z0 = c.Z_left;
    f.z1 = c.Z_right;
    f.r0 = c.R_in;
    f.r1 = c.R_out;
    double lz = c.Z_right - c.Z_left, lr = c.R_out - c.R_in, far = PEAK_FAR_SIDES * std::max(lz, lr);
    // Images by band (PEAK_BANDS: near), each in the structure's order (cells, then coils).
    std::vector<BlockCoil> band[PEAK_BANDS + 1];
    MultipoleSplit split;
    size_t tree_images = 0;
    auto gap_of = [&](const BlockCoil& o) {
        return std::hypot(interval_gap(c.Z_left, c.Z_right, o.Z_left, o.Z_right),
                          interval_gap(c.R_in, c.R_out, o.R_in, o.R_out));
    };
    auto band_of = [&](double gap) {
        if (!(far > 0)) return PEAK_BANDS;
        double d = far;
        for (int k = 0; k < PEAK_BANDS; ++k, d *= 0.5)
            if (gap >= d) return k;
        return PEAK_BANDS;
    };
    if (tree && !tree->nodes.empty() && far > 0) {
        split = multipole_split(*tree, c.Z_left, c.Z_right, c.R_in, c.R_out, far);
        std::sort(split.exact.begin(), split.exact.end());
        for (int32_t i : split.exact) {
            int k = band_of(gap_of(tree->images[size_t(i)]));
            band[k].push_back(tree->images[size_t(i)]);
            if (k < PEAK_BANDS) plan.band_images[k].push_back(i);
        }
        for (int32_t id : split.nodes) tree_images += size_t(tree->nodes[size_t(id)].end - tree->nodes[size_t(id)].begin);
    } else {
        int32_t cells = cell_count(set.cell);
        for (int32_t k = 0; k < cells; ++k)
            for (const BlockCoil& o0 : set.coils) {
                BlockCoil o = shifted(o0, k * set.cell.period);
                band[band_of(gap_of(o))].push_back(o);
            }
    }
    // The search evaluates about 1000 points (the grid and the compass steps): a band
    // whose interpolant needs more than PEAK_GRID_POINTS + 200 nodes, or with few images,
    // is summed directly.
    bool use[PEAK_BANDS] = {};
    double distance = far;
    int nz[PEAK_BANDS] = {}, nr[PEAK_BANDS] = {};
    for (int k = 0; k < PEAK_BANDS; ++k, distance *= 0.5) {
        nz[k] = band_nodes(lz, distance);
        nr[k] = band_nodes(lr, distance);
        size_t images = band[k].size() + (k == 0 ? tree_images : 0);
        use[k] = far > 0 && nz[k] > 0 && nr[k] > 0 && double(nz[k]) * nr[k] <= PEAK_GRID_POINTS + 200 &&
                 images >= size_t(PEAK_BAND_MIN_IMAGES);
    }
    // Directly summed images in the structure's order, whatever band they came from.
    std::vector<int32_t> direct;
    bool by_index = !split.nodes.empty() || (tree && !tree->nodes.empty() && far > 0);
    if (by_index) {
        for (int32_t i : split.exact) {
            int k = band_of(gap_of(tree->images[size_t(i)]));
            if (k == PEAK_BANDS || !use[k]) direct.push_back(i);
        }
        if (!use[0])
            for (int32_t id : split.nodes) {
                const MultipoleNode& n = tree->nodes[size_t(id)];
                direct.insert(direct.end(), tree->order.begin() + n.begin, tree->order.begin() + n.end);
            }
        std::sort(direct.begin(), direct.end());
        for (int32_t i : direct) f.near.push_back(tree->images[size_t(i)]);
    } else {
        int32_t cells = cell_count(set.cell);
        for (int32_t k = 0; k < cells; ++k)
            for (const BlockCoil& o0 : set.coils) {
                BlockCoil o = shifted(o0, k * set.cell.period);
                int b = band_of(gap_of(o));
                if (b == PEAK_BANDS || !use[b]) f.near.push_back(o);
            }
    }
    for (int k = 0; k < PEAK_BANDS; ++k) {
        if (!use[k]) continue;
        PeakInterpolant p;
        chebyshev_nodes(nz[k], p.xz, p.wz);
        chebyshev_nodes(nr[k], p.xr, p.wr);
        p.fz.assign(size_t(nz[k]) * size_t(nr[k]), 0.0);
        p.fr.assign(p.fz.size(), 0.0);
        f.bands.push_back(std::move(p));
        plan.band_of_entry.push_back(k);
        plan.band_coils[k] = std::move(band[k]);
    }
    if (use[0]) plan.nodes = split.nodes;
    return plan;
}

// Adds the series of the tree nodes serving band 0 at its interpolation nodes.
void add_band_series(const MultipoleTree& tree, const PeakPlan& plan, PeakInterpolant& p) {
    std::vector<double> z, r;
    band_points(plan.field, p, z, r);
    multipole_nodes_field_batch(tree, plan.nodes, z.data(), r.data(), int64_t(z.size()), 0, p.fz.data(), p.fr.data(),
                                0, nullptr);
}

// The winding's field with every band summed directly at its nodes.
PeakField peak_field(CoilSetView set, const BlockCoil& c, const MultipoleTree* tree) {
    PeakPlan plan = peak_plan(set, c, tree);
    for (size_t e = 0; e < plan.field.bands.size(); ++e) {
        PeakInterpolant& p = plan.field.bands[e];
        int k = plan.band_of_entry[e];
        std::vector<double> z, r;
        band_points(plan.field, p, z, r);
        if (!plan.band_coils[k].empty()) {
            CoilSetView images = {plan.band_coils[k], SINGLE_CELL};
            exact_field_batch(images, z.data(), r.data(), int64_t(z.size()), p.fz.data(), p.fr.data(), nullptr);
        }
        if (k == 0 && !plan.nodes.empty()) add_band_series(*tree, plan, p);
    }
    return std::move(plan.field);
}

// Bz, Br (T) of the set at n points of the winding's cross-section.
void peak_field_batch(const PeakField& f, const double* z, const double* r, int64_t n, double* bz, double* br) {
    CoilSetView near = {f.near, SINGLE_CELL};
    if (f.near.empty()) {
        for (int64_t i = 0; i < n; ++i) bz[i] = br[i] = 0;
    } else {
        exact_field_batch(near, z, r, n, bz, br, nullptr);
    }
    for (const PeakInterpolant& p : f.bands) {
        size_t nz = p.xz.size(), nr = p.xr.size();
        std::vector<double> lz(nz), lr(nr);
        for (int64_t i = 0; i < n; ++i) {
            double u = f.z1 > f.z0 ? std::clamp((2 * z[i] - f.z0 - f.z1) / (f.z1 - f.z0), -1.0, 1.0) : 0;
            double v = f.r1 > f.r0 ? std::clamp((2 * r[i] - f.r0 - f.r1) / (f.r1 - f.r0), -1.0, 1.0) : 0;
            lagrange_row(p.xz, p.wz, u, lz.data());
            lagrange_row(p.xr, p.wr, v, lr.data());
            double sz = 0, sr = 0;
            for (size_t a = 0; a < nz; ++a) {
                double tz = 0, tr = 0;
                for (size_t b = 0; b < nr; ++b) {
                    tz += lr[b] * p.fz[a * nr + b];
                    tr += lr[b] * p.fr[a * nr + b];
                }
                sz += lz[a] * tz;
                sr += lz[a] * tr;
            }
            bz[i] += sz;
            br[i] += sr;
        }
    }
}

// nz x nr points over [z0, z1] x [r0, r1], ends included.
WindingGrid tensor_grid(double z0, double z1, double r0, double r1, int nz, int nr) {
    double hz = nz > 1 ? (z1 - z0) / (nz - 1) : 0, hr = nr > 1 ? (r1 - r0) / (nr - 1) : 0;
    WindingGrid g;
    for (int i = 0; i < nz; ++i) g.z.push_back(i == nz - 1 && nz > 1 ? z1 : z0 + hz * i);
    for (int j = 0; j < nr; ++j) g.r.push_back(j == nr - 1 && nr > 1 ? r1 : r0 + hr * j);
    return g;
}

// Appends the local maxima of |B| (no neighbour larger) of a grid sampled as bz, br.
// False when a value is NaN.
bool grid_starts(const WindingGrid& g, const double* bz, const double* br, std::vector<PeakStart>& starts) {
    int nz = int(g.z.size()), nr = int(g.r.size());
    double hz = nz > 1 ? (g.z.back() - g.z.front()) / (nz - 1) : 0;
    double hr = nr > 1 ? (g.r.back() - g.r.front()) / (nr - 1) : 0;
    std::vector<double> b(size_t(nz) * size_t(nr));
    for (size_t k = 0; k < b.size(); ++k) {
        b[k] = std::hypot(bz[k], br[k]);
        if (std::isnan(b[k])) return false;
    }
    for (int i = 0; i < nz; ++i)
        for (int j = 0; j < nr; ++j) {
            size_t k = size_t(i) * nr + j;
            bool top = true;
            for (int di = -1; di <= 1 && top; ++di)
                for (int dj = -1; dj <= 1; ++dj) {
                    int a = i + di, e = j + dj;
                    if ((di || dj) && a >= 0 && a < nz && e >= 0 && e < nr && b[size_t(a) * nr + e] > b[k]) {
                        top = false;
                        break;
                    }
                }
            if (top) starts.push_back({b[k], g.z[size_t(i)], g.r[size_t(j)], hz, hr});
        }
    return true;
}

// Samples |B| of the set on a grid and appends its local maxima (no neighbour larger).
// False when a value is NaN.
bool grid_maxima(const PeakField& field, const WindingGrid& g, std::vector<PeakStart>& starts) {
    std::vector<double> gz, gr;
    for (double z : g.z)
        for (double r : g.r) gz.push_back(z), gr.push_back(r);
    std::vector<double> bz(gz.size()), br(gz.size());
    peak_field_batch(field, gz.data(), gr.data(), int64_t(gz.size()), bz.data(), br.data());
    return grid_starts(g, bz.data(), br.data(), starts);
}

// Points along a side of length len for steps of about h, clamped to lo..hi (1 for a
// side of zero length).
int side_points(double len, double h, int lo, int hi) {
    if (!(len > 0)) return 1;
    return int(std::clamp(std::ceil(len / h) + 1, double(lo), double(hi)));
}

// A window of fine sampling on the target where another winding's field has features
// smaller than the coarse grid.
struct PeakPatch {
    double scale;  // m: the feature size, max(gap, the winding's shorter side)
    double z0, z1, r0, r1;
};

}  // namespace

void winding_field_batch(const WindingField& f, const double* z, const double* r, int64_t n, double* bz, double* br) {
    if (n <= 0) return;
    std::vector<double> tz(static_cast<size_t>(n)), tr(static_cast<size_t>(n));
    peak_field_batch(f, z, r, n, tz.data(), tr.data());
    if (bz) std::copy(tz.begin(), tz.end(), bz);
    if (br) std::copy(tr.begin(), tr.end(), br);
}

void winding_bands_on_grid(const WindingField& f, const WindingGrid& g, double* bz, double* br) {
    size_t gz = g.z.size(), gr = g.r.size();
    for (const PeakInterpolant& p : f.bands) {
        size_t nz = p.xz.size(), nr = p.xr.size();
        // The rows of every grid line, then the sum over r for each z node and grid r,
        // then over z: the sums of peak_field_batch in the same order.
        std::vector<double> lz(gz * nz), lr(gr * nr), tz(nz * gr), tr(nz * gr);
        for (size_t i = 0; i < gz; ++i) {
            double u = f.z1 > f.z0 ? std::clamp((2 * g.z[i] - f.z0 - f.z1) / (f.z1 - f.z0), -1.0, 1.0) : 0;
            lagrange_row(p.xz, p.wz, u, &lz[i * nz]);
        }
        for (size_t j = 0; j < gr; ++j) {
            double v = f.r1 > f.r0 ? std::clamp((2 * g.r[j] - f.r0 - f.r1) / (f.r1 - f.r0), -1.0, 1.0) : 0;
            lagrange_row(p.xr, p.wr, v, &lr[j * nr]);
        }
        for (size_t a = 0; a < nz; ++a)
            for (size_t j = 0; j < gr; ++j) {
                double sz = 0, sr = 0;
                for (size_t b = 0; b < nr; ++b) {
                    sz += lr[j * nr + b] * p.fz[a * nr + b];
                    sr += lr[j * nr + b] * p.fr[a * nr + b];
                }
                tz[a * gr + j] = sz;
                tr[a * gr + j] = sr;
            }
        for (size_t i = 0; i < gz; ++i)
            for (size_t j = 0; j < gr; ++j) {
                double sz = 0, sr = 0;
                for (size_t a = 0; a < nz; ++a) {
                    sz += lz[i * nz + a] * tz[a * gr + j];
                    sr += lz[i * nz + a] * tr[a * gr + j];
                }
                if (bz) bz[i * gr + j] += sz;
                if (br) br[i * gr + j] += sr;
            }
    }
}

WindingGrid peak_search_grid(const BlockCoil& c) {
    double lz = c.Z_right - c.Z_left, lr = c.R_out - c.R_in;
    if (!std::isfinite(lz) || !std::isfinite(lr)) return {};
    double h = lz > 0 && lr > 0 ? std::sqrt(lz * lr / PEAK_GRID_POINTS) : std::max(lz, lr) / PEAK_GRID_POINTS;
    int nz = side_points(lz, h, PEAK_MIN_SIDE, PEAK_MAX_SIDE), nr = side_points(lr, h, PEAK_MIN_SIDE, PEAK_MAX_SIDE);
    return tensor_grid(c.Z_left, c.Z_right, c.R_in, c.R_out, nz, nr);
}

const char* coil_figures_refusal(CoilSetView set, int64_t* coil) {
    if (coil) *coil = -1;
    for (size_t i = 0; i < set.coils.size(); ++i) {
        if (coil) *coil = int64_t(i);
        if (!coil_valid(set.coils[i]))
            return "a coil needs finite numbers with R_in >= 0, R_out >= R_in and Z_right >= Z_left";
        if (!coil_in_range(set.coils[i])) return "a coil reaches beyond 1e4 m, which no magnet does";
    }
    if (coil) *coil = -1;
    int64_t cells = cell_count(set.cell);
    if (cells > 1 && !std::isfinite(set.cell.period)) return "the repeat period is not a finite number";
    if (cells * int64_t(set.coils.size()) > EXACT_MAX_COIL_IMAGES) return "the repeated structure has too many coils";
    if (image_count(set) < 0) return "the repeat cell carries the coils beyond 1e4 m, which no magnet does";
    return nullptr;
}

ConductorPeak conductor_peak_field(CoilSetView set, int64_t index) {
    if (index < 0 || index >= int64_t(set.coils.size()) || coil_figures_refusal(set, nullptr)) return {NaN, NaN, NaN};
    if (image_count(set) < PEAK_TREE_MIN_IMAGES) return conductor_peak_field(set, index, nullptr);
    PeakFields fields;
    fields.tree = multipole_tree(set, {}, 1);
    return conductor_peak_field(set, index, &fields);
}

PeakFields peak_fields(CoilSetView set, WindingGridCache* cache) {
    PeakFields out;
    if (coil_figures_refusal(set, nullptr) || image_count(set) < PEAK_TREE_MIN_IMAGES) return out;
    out.tree = multipole_tree(set, {}, 1);
    int64_t coils = int64_t(set.coils.size());
    if (coils > PEAK_SHARED_MAX_COILS || out.tree.nodes.empty()) return out;
    // Every coil's plan.
    std::vector<PeakPlan> plans(static_cast<size_t>(coils));
    parallel_for(coils, 1, [&](int64_t begin, int64_t end) {
        for (int64_t i = begin; i < end; ++i) plans[size_t(i)] = peak_plan(set, set.coils[size_t(i)], &out.tree);
    });
    if (parallel_stopped()) return {};
    // One term per (target shape, band, source shape, offset): an image's field at a
    // band's nodes depends on nothing else (a shift along the axis changes no field).
    // Shapes and offsets agreeing to PAIR_SHARE_QUANTUM of the pair's size count as
    // equal; windings thinner than PAIR_SHARE_MIN_SIDE of it are kept apart.
    struct Term {
        WindingGridTermKey k;  // key: target length, source length, offset (quanta); band, its nodes
        int64_t target, entry, image;  // coil, band entry, source image
    };
    std::vector<Term> terms;
    for (int64_t t = 0; t < coils; ++t) {
        const PeakPlan& plan = plans[size_t(t)];
        const BlockCoil& a = set.coils[size_t(t)];
        for (size_t e = 0; e < plan.field.bands.size(); ++e)
            for (int32_t i : plan.band_images[plan.band_of_entry[e]]) {
                const BlockCoil& b = out.tree.images[size_t(i)];
                const PeakInterpolant& p = plan.field.bands[e];
                Term term = {{{0, 0, 0, plan.band_of_entry[e], int64_t(p.xz.size()), int64_t(p.xr.size())},
                              {a.R_in, a.R_out, b.R_in, b.R_out},
                              b.J},
                             t,
                             int64_t(e),
                             i};
                // A pair that shares with none is never equal to another term.
                if (!pair_share_key(a, b, term.k.key)) term.k.key[0] = -1 - int64_t(terms.size());
                terms.push_back(term);
            }
    }
    std::vector<int64_t> sorted(terms.size());
    for (size_t k = 0; k < sorted.size(); ++k) sorted[k] = int64_t(k);
    auto less = [&](int64_t a, int64_t b) { return terms[size_t(a)].k < terms[size_t(b)].k; };
    auto tied = [&](int64_t a, int64_t b) { return !less(a, b) && !less(b, a); };
    std::sort(sorted.begin(), sorted.end(), [&](int64_t a, int64_t b) { return less(a, b) || (tied(a, b) && a < b); });
    // Equal terms are contiguous in `sorted`. Each group's values are computed once, a
    // chunk of groups at a time (at most PEAK_TERM_CHUNK numbers held), and added to
    // every member's band in the order of `sorted`, which fixes the order of the sums for
    // any number of threads.
    std::vector<size_t> starts;
    for (size_t k = 0; k < sorted.size(); ++k)
        if (k == 0 || !tied(sorted[k], sorted[k - 1])) starts.push_back(k);
    size_t groups = starts.size();
    starts.push_back(sorted.size());
    std::map<WindingGridTermKey, std::vector<double>> next;  // this call's terms, for the next
    size_t kept = 0;
    for (size_t g = 0; g < groups;) {
        size_t g_end = g, held = 0;
        while (g_end < groups && (g_end == g || held < PEAK_TERM_CHUNK)) {
            const Term& t = terms[size_t(sorted[starts[g_end]])];
            held += 2 * plans[size_t(t.target)].field.bands[size_t(t.entry)].fz.size();
            ++g_end;
        }
        std::vector<std::vector<double>> values(g_end - g);
        std::vector<int64_t> missing;  // groups of the chunk the cache does not hold
        for (size_t q = g; q < g_end; ++q) {
            const Term& term = terms[size_t(sorted[starts[q]])];
            if (cache && term.k.key[0] >= 0) {
                auto hit = cache->band_terms.find(term.k);
                if (hit != cache->band_terms.end()) {
                    values[q - g] = std::move(hit->second);  // the cache is replaced at the end
                    continue;
                }
            }
            missing.push_back(int64_t(q - g));
        }
        parallel_for(int64_t(missing.size()), 16, [&](int64_t begin, int64_t end) {
            std::vector<double> z, r;
            for (int64_t m = begin; m < end; ++m) {
                const int64_t k = missing[size_t(m)];
                const Term& term = terms[size_t(sorted[starts[g + size_t(k)]])];
                const PeakPlan& plan = plans[size_t(term.target)];
                band_points(plan.field, plan.field.bands[size_t(term.entry)], z, r);
                std::vector<double>& v = values[size_t(k)];
                v.assign(2 * z.size(), 0.0);
                CoilSetView one = {std::span<const BlockCoil>(&out.tree.images[size_t(term.image)], 1), SINGLE_CELL};
                exact_field_batch(one, z.data(), r.data(), int64_t(z.size()), v.data(), v.data() + z.size(), nullptr);
            }
        });
        if (parallel_stopped()) {
            if (cache) cache->band_terms.clear();
            return {};
        }
        for (size_t q = g; q < g_end; ++q) {
            std::vector<double>& v = values[q - g];
            for (size_t k = starts[q]; k < starts[q + 1]; ++k) {
                const Term& term = terms[size_t(sorted[k])];
                PeakInterpolant& p = plans[size_t(term.target)].field.bands[size_t(term.entry)];
                size_t n = p.fz.size();
                for (size_t m = 0; m < n; ++m) {
                    p.fz[m] += v[m];
                    p.fr[m] += v[n + m];
                }
            }
            const Term& first = terms[size_t(sorted[starts[q]])];
            if (cache && first.k.key[0] >= 0 && kept + v.size() <= WINDING_GRID_CACHE_MAX) {
                kept += v.size();
                next.emplace(first.k, std::move(v));
            }
        }
        g = g_end;
    }
    if (cache) cache->band_terms = std::move(next);
    // The farthest bands' series, each coil's by one thread.
    parallel_for(coils, 1, [&](int64_t begin, int64_t end) {
        for (int64_t t = begin; t < end; ++t) {
            PeakPlan& plan = plans[size_t(t)];
            for (size_t e = 0; e < plan.field.bands.size(); ++e)
                if (plan.band_of_entry[e] == 0 && !plan.nodes.empty())
                    add_band_series(out.tree, plan, plan.field.bands[e]);
        }
    });
    if (parallel_stopped()) return {};
    out.coils.resize(static_cast<size_t>(coils));
    for (int64_t t = 0; t < coils; ++t) out.coils[size_t(t)] = std::move(plans[size_t(t)].field);
    return out;
}

ConductorPeak conductor_peak_field(CoilSetView set, int64_t index, const PeakFields* fields) {
    return conductor_peak_field(set, index, fields, nullptr);
}

ConductorPeak conductor_peak_field(CoilSetView set, int64_t index, const PeakFields* fields,
                                   const WindingGridField* grid_field, double step_tolerance) {
    const ConductorPeak bad = {NaN, NaN, NaN};
    if (index < 0 || index >= int64_t(set.coils.size()) || coil_figures_refusal(set, nullptr)) return bad;
    const BlockCoil& c = set.coils[size_t(index)];
    double lz = c.Z_right - c.Z_left, lr = c.R_out - c.R_in;
    if (!std::isfinite(lz) || !std::isfinite(lr)) return bad;
    // Coarse grid: about PEAK_GRID_POINTS points with square cells.
    const WindingGrid grid = peak_search_grid(c);
    const size_t nz = grid.z.size(), nr = grid.r.size();
    const MultipoleTree* tree = fields && !fields->tree.nodes.empty() ? &fields->tree : nullptr;
    PeakField own;
    const PeakField& field = fields && size_t(index) < fields->coils.size() ? fields->coils[size_t(index)]
                                                                             : (own = peak_field(set, c, tree));
    std::vector<PeakStart> starts;
    const WindingGridField* g = grid_field;
    if (g && g->grid.z.size() == nz && g->grid.r.size() == nr && g->bz.size() == nz * nr &&
        g->br.size() == g->bz.size()) {
        if (!grid_starts(g->grid, g->bz.data(), g->br.data(), starts)) return bad;
    } else if (!grid_maxima(field, grid, starts)) {
        return bad;
    }
    double coarse = std::max(nz > 1 ? lz / (nz - 1) : 0, nr > 1 ? lr / (nr - 1) : 0);
    // Another winding closer to the target than a coarse cell and smaller than one makes
    // |B| there vary faster than the grid can see (two maxima a millimetre apart in one
    // cell): sample a window around it, within two feature sizes, at a quarter of one.
    std::vector<PeakPatch> patches;
    int32_t cells = cell_count(set.cell);
    for (int32_t k = 0; k < cells; ++k)
        for (size_t j = 0; j < set.coils.size(); ++j) {
            if (k == 0 && int64_t(j) == index) continue;
            BlockCoil o = shifted(set.coils[j], k * set.cell.period);
            if (o.J == 0 || !(o.R_out > o.R_in) || !(o.Z_right > o.Z_left)) continue;
            double gap = std::hypot(interval_gap(c.Z_left, c.Z_right, o.Z_left, o.Z_right),
                                    interval_gap(c.R_in, c.R_out, o.R_in, o.R_out));
            double scale = std::max(gap, std::min(o.Z_right - o.Z_left, o.R_out - o.R_in));
            if (!(scale < coarse)) continue;
            double reach = gap + 2 * scale;
            PeakPatch p = {scale, std::max(c.Z_left, o.Z_left - reach), std::min(c.Z_right, o.Z_right + reach),
                           std::max(c.R_in, o.R_in - reach), std::min(c.R_out, o.R_out + reach)};
            if (p.z0 <= p.z1 && p.r0 <= p.r1) patches.push_back(p);
        }
    std::stable_sort(patches.begin(), patches.end(),
                     [](const PeakPatch& a, const PeakPatch& b) { return a.scale < b.scale; });
    int64_t patch_points = 0;
    for (const PeakPatch& p : patches) {
        int pz = side_points(p.z1 - p.z0, 0.25 * p.scale, 2, PEAK_PATCH_MAX_SIDE);
        int pr = side_points(p.r1 - p.r0, 0.25 * p.scale, 2, PEAK_PATCH_MAX_SIDE);
        if (patch_points + int64_t(pz) * pr > PEAK_PATCH_MAX_POINTS) break;
        patch_points += int64_t(pz) * pr;
        if (!grid_maxima(field, tensor_grid(p.z0, p.z1, p.r0, p.r1, pz, pr), starts)) return bad;
    }
    std::stable_sort(starts.begin(), starts.end(), [](const PeakStart& a, const PeakStart& b) { return a.b > b.b; });
    if (starts.size() > size_t(PEAK_STARTS)) starts.resize(PEAK_STARTS);

    // Compass search from each start: the four steps along z and r (clamped to the
    // cross-section) evaluated together; the best gain is taken, else the steps shrink
    // (peak_step_shrink; the coarser searches first try the parabolas' vertex,
    // peak_vertex_offset).
    ConductorPeak best = {-1, NaN, NaN};
    double tol = std::max(step_tolerance, PEAK_STEP_TOLERANCE) * std::max(lz, lr);
    const double shrink = peak_step_shrink(step_tolerance);
    const bool vertex_steps = step_tolerance > PEAK_STEP_TOLERANCE;
    double end_z[PEAK_STARTS], end_r[PEAK_STARTS];  // where the searches summed exactly ended
    size_t ends = 0;
    for (const PeakStart& s : starts) {
        double z = s.z, r = s.r, val = s.b;
        // The point the last move came from and its value, known to be below val.
        double from_z = NaN, from_r = NaN, from_val = NaN;
        double sz = s.hz, sr = s.hr;
        for (int moves = 0; moves < PEAK_MAX_MOVES && (sz > tol || sr > tol); ++moves) {
            double cz[4] = {std::min(z + sz, c.Z_right), std::max(z - sz, c.Z_left), z, z};
            double cr[4] = {r, r, std::min(r + sr, c.R_out), std::max(r - sr, c.R_in)};
            double qz[4], qr[4], bz[4], br[4];
            double f[4] = {NaN, NaN, NaN, NaN};  // |B| at the steps, where known
            int slot[4], n = 0;
            for (int q = 0; q < 4; ++q) {
                if (cz[q] == from_z && cr[q] == from_r) f[q] = from_val;
                if ((cz[q] == z && cr[q] == r) || (cz[q] == from_z && cr[q] == from_r)) continue;
                qz[n] = cz[q];
                qr[n] = cr[q];
                slot[n++] = q;
            }
            peak_field_batch(field, qz, qr, n, bz, br);
            int pick = -1;
            double pick_val = val;
            for (int q = 0; q < n; ++q) {
                double v = std::hypot(bz[q], br[q]);
                f[slot[q]] = v;
                if (v > pick_val) {
                    pick_val = v;
                    pick = slot[q];
                }
            }
            if (pick >= 0) {
                from_z = z;
                from_r = r;
                from_val = val;
                z = cz[pick];
                r = cr[pick];
                val = pick_val;
                continue;
            }
            if (vertex_steps) {
                // Along an axis whose two steps both lie inside the cross-section.
                double vz = cz[0] == z + sz && cz[1] == z - sz ? z + peak_vertex_offset(f[1], val, f[0], sz) : z;
                double vr = cr[2] == r + sr && cr[3] == r - sr ? r + peak_vertex_offset(f[3], val, f[2], sr) : r;
                if (vz != z || vr != r) {
                    peak_field_batch(field, &vz, &vr, 1, bz, br);
                    double v = std::hypot(bz[0], br[0]);
                    if (v > val) {
                        from_z = z;
                        from_r = r;
                        from_val = val;
                        z = vz;
                        r = vr;
                        val = v;
                    }
                }
                const double k = peak_vertex_shrink(std::max(sz, sr), tol);
                sz *= k;
                sr *= k;
            } else {
                sz *= shrink;
                sr *= shrink;
            }
        }
        // The figure is |B| of the whole set at the point found, summed as exact_field sums
        // it; the coarser searches keep the winding field's value there (the same to about
        // 1e-12 of it) rather than sum every image again. A search that ended where an
        // earlier one did, or below the best figure by far more than the winding field's
        // error, cannot raise the figure and is not summed again.
        if (vertex_steps) {
            if (val > best.b) best = {val, z, r};
            continue;
        }
        bool seen = false;
        for (size_t k = 0; k < ends; ++k) seen = seen || (end_z[k] == z && end_r[k] == r);
        if (seen || val < best.b * (1 - PEAK_SKIP_BELOW)) continue;
        end_z[ends] = z;
        end_r[ends++] = r;
        FieldRZ at = exact_field(set, z, r);
        val = std::hypot(at.Bz, at.Br);
        if (val > best.b) best = {val, z, r};
    }
    return best.b >= 0 ? best : bad;
}

// ---- Pair sums for the force and the energy --------------------------------------------

namespace {

// One pair integral: target coil i of cell 0 against source coil j of cell d (j == i,
// d == 0: the winding's own potential).
struct PairTask {
    int32_t i, j, d;
};
struct PairTerms {
    double force;   // N on the target from the source
    double energy;  // J: P(target, source)
    bool capped;
    int64_t points;
};

CrossSection section(const BlockCoil& c) { return {c.Z_left, c.Z_right, c.R_in, c.R_out}; }

// Gauss-Legendre nodes along a side of half-length `half` for an integrand whose nearest
// complex singularity lies `delta` from the side: the Bernstein ellipse through it has
// rho = t + sqrt(1 + t^2), t = delta / half (a singularity off the side's middle, the
// worst place), and the error falls like rho^(-2n); a quarter more nodes cover the
// growth of the integrand toward the singularity. 0 when more than MAX_FIXED_NODES would
// be needed.
constexpr int MAX_FIXED_NODES = 24;
constexpr int LOOP_RULE_MAX = 24;  // most loops a source is summed as (about its sheet ends)
int fixed_nodes(double half, double delta, double ln_target) {
    if (!(half > 0)) return 1;
    if (!(delta > 0)) return 0;
    double t = delta / half, rho = t + std::sqrt(1 + t * t);
    double n = std::ceil(1.25 * ln_target / (2 * std::log(rho))) + 1;
    if (!(n <= MAX_FIXED_NODES)) return 0;
    return std::max(2, int(n));
}

// A pair too close for one fixed rule but not touching: the target's sides cut into
// pieces no longer than the gap (each piece then sees the source at least its own half
// length away, rho >= 1 + sqrt 2), each piece with its Bernstein count. False (nothing
// done) when that would take more points than the adaptive rule's first pass usually
// does.
constexpr int64_t MAX_COMPOSITE_POINTS = 2048;
bool composite_fixed(CrossSection s, double delta, double ln_target, const CrossSectionEval& eval,
                     CrossSectionResult& q) {
    if (!(delta > 0)) return false;
    double lz = s.z1 - s.z0, lr = s.r1 - s.r0;
    double pz = std::max(1.0, std::ceil(lz / delta)), pr = std::max(1.0, std::ceil(lr / delta));
    if (pz * pr > MAX_COMPOSITE_POINTS) return false;
    int nz = fixed_nodes(0.5 * lz / pz, delta, ln_target), nr = fixed_nodes(0.5 * lr / pr, delta, ln_target);
    if (nz <= 0 || nr <= 0 || pz * pr * nz * nr > MAX_COMPOSITE_POINTS) return false;
    q = {{0, 0}, 0, false};
    for (int i = 0; i < int(pz); ++i)
        for (int j = 0; j < int(pr); ++j) {
            CrossSection piece = {i == 0 ? s.z0 : s.z0 + lz * i / pz, i == int(pz) - 1 ? s.z1 : s.z0 + lz * (i + 1) / pz,
                                  j == 0 ? s.r0 : s.r0 + lr * j / pr, j == int(pr) - 1 ? s.r1 : s.r0 + lr * (j + 1) / pr};
            CrossSectionResult part = cross_section_fixed(piece, 2, nz, nr, eval);
            q.value[0] += part.value[0];
            q.value[1] += part.value[1];
            q.points += part.points;
        }
    return true;
}

// Windings that overlap (a file may hold them; the loaders say so): the source's field
// has kinks along its faces inside the target, which the adaptive rule over the whole
// cross-section chases to its work cap. The target is cut along the source's faces that
// run through it, so that each piece lies wholly inside or outside the source and the
// kinks lie on piece edges, as for touching windings; each piece is integrated to the
// same relative tolerance (so the sum keeps it) within its share of the work cap.
CrossSectionResult adaptive_cut_at_faces(CrossSection s, const BlockCoil& source, double tolerance,
                                         const CrossSectionEval& eval) {
    double zc[4], rc[4];
    int nzc = 0, nrc = 0;
    zc[nzc++] = s.z0;
    for (double z : {source.Z_left, source.Z_right})
        if (z > s.z0 && z < s.z1) zc[nzc++] = z;
    zc[nzc++] = s.z1;
    rc[nrc++] = s.r0;
    for (double r : {source.R_in, source.R_out})
        if (r > s.r0 && r < s.r1) rc[nrc++] = r;
    rc[nrc++] = s.r1;
    const int pieces = (nzc - 1) * (nrc - 1);
    if (pieces == 1) return cross_section_adaptive(s, 2, tolerance, STOP_TOTAL_BUDGET, eval);
    CrossSectionResult q = {{0, 0}, 0, false};
    for (int i = 0; i + 1 < nzc; ++i)
        for (int j = 0; j + 1 < nrc; ++j) {
            CrossSection piece = {zc[i], zc[i + 1], rc[j], rc[j + 1]};
            CrossSectionResult part = cross_section_adaptive(piece, 2, tolerance, STOP_TOTAL_BUDGET, eval,
                                                             CROSS_SECTION_MAX_POINTS / pieces);
            q.value[0] += part.value[0];
            q.value[1] += part.value[1];
            q.points += part.points;
            q.capped = q.capped || part.capped;
        }
    return q;
}

PairTerms pair_terms(const BlockCoil& target, const BlockCoil& source, bool self, double tolerance) {
    PairTerms out = {0, 0, false, 0};
    if (target.J == 0 || source.J == 0 || target.R_out == target.R_in || target.Z_right == target.Z_left) return out;
    CoilSetView one = {std::span<const BlockCoil>(&source, 1), SINGLE_CELL};
    CrossSection s = section(target);
    CrossSectionResult q;
    if (self) {
        q = cross_section_adaptive(s, 1, tolerance, STOP_TOTAL_BUDGET, [&](const double* z, const double* r, int64_t n, double* f) {
            exact_field_batch(one, z, r, n, nullptr, nullptr, f);
        });
        out.energy = TWO_PI * target.J * q.value[0];
        out.capped = q.capped;
        out.points = q.points;
        return out;
    }
    auto eval = [&](const double* z, const double* r, int64_t n, double* f) {
        exact_field_batch(one, z, r, n, nullptr, f, f + n);
    };
    // The source's field is analytic outside its own rectangle; its singularities in
    // either coordinate of the target lie at least the rectangles' distance away, and
    // those of the mirror image through the axis (r -> -r) farther still.
    double gz = interval_gap(target.Z_left, target.Z_right, source.Z_left, source.Z_right);
    double gr = interval_gap(target.R_in, target.R_out, source.R_in, source.R_out);
    double delta = std::hypot(gz, gr);
    double ln_target = std::log(100 / std::max(tolerance, 1e-300));
    if (!(ln_target > 0)) ln_target = 1;
    int nz = fixed_nodes(0.5 * (target.Z_right - target.Z_left), delta, ln_target);
    int nr = fixed_nodes(0.5 * (target.R_out - target.R_in), delta, ln_target);
    // The source as loops filling its cross-section: seen from the separated target its
    // field is as smooth in the source's coordinates as the target's field is in its own,
    // so the same Bernstein count serves; each loop's closed form (field/current_loop.h)
    // costs about as much as one sheet end of the sheet stack, so the loops pay while
    // they are fewer than the stack's sheet ends.
    int mz = fixed_nodes(0.5 * (source.Z_right - source.Z_left), delta, ln_target);
    int mr = fixed_nodes(0.5 * (source.R_out - source.R_in), delta, ln_target);
    if (nz > 0 && nr > 0 && mz > 0 && mr > 0 && mz * mr <= LOOP_RULE_MAX && source.R_in > 0 && source.R_out > source.R_in &&
        source.Z_right > source.Z_left) {
        GaussLegendreRule gz = gauss_legendre_rule(mz), gr = gauss_legendre_rule(mr);
        double a[GAUSS_LEGENDRE_MAX_NODES], w[GAUSS_LEGENDRE_MAX_NODES], zs[GAUSS_LEGENDRE_MAX_NODES];
        double hz = 0.5 * (source.Z_right - source.Z_left), hr = 0.5 * (source.R_out - source.R_in);
        for (int k = 0; k < gz.n; ++k) zs[k] = 0.5 * (source.Z_left + source.Z_right) + hz * gz.x[k];
        for (int k = 0; k < gr.n; ++k) a[k] = 0.5 * (source.R_in + source.R_out) + hr * gr.x[k];
        const double scale = MU0_OVER_PI * source.J * hz * hr;
        q = cross_section_fixed(s, 2, nz, nr, [&](const double* z, const double* r, int64_t n, double* f) {
            for (int64_t i = 0; i < n; ++i) {
                double br = 0, ap = 0;
                for (int k = 0; k < gz.n; ++k) {
                    for (int m = 0; m < gr.n; ++m) w[m] = gz.w[k] * gr.w[m];
                    LoopSums t = loop_sums(a, w, gr.n, r[i], z[i] - zs[k], true);
                    br += t.br;
                    ap += t.aphi;
                }
                f[i] = scale * br;
                f[n + i] = scale * ap;
            }
        });
    } else if (nz > 0 && nr > 0) {
        q = cross_section_fixed(s, 2, nz, nr, eval);
    } else if (!composite_fixed(s, delta, ln_target, eval, q)) {
        q = adaptive_cut_at_faces(s, source, tolerance, eval);
    }
    out.force = -TWO_PI * target.J * q.value[0];
    out.energy = TWO_PI * target.J * q.value[1];
    out.capped = q.capped;
    out.points = q.points;
    return out;
}

// The pair tasks of the set: own terms, pairs within cell 0 once (i < j), and every
// ordered pair at cell distance d >= 1.
std::vector<PairTask> pair_tasks(int32_t coils, int32_t cells) {
    std::vector<PairTask> tasks;
    for (int32_t i = 0; i < coils; ++i) {
        tasks.push_back({i, i, 0});
        for (int32_t j = i + 1; j < coils; ++j) tasks.push_back({i, j, 0});
    }
    for (int32_t d = 1; d < cells; ++d)
        for (int32_t i = 0; i < coils; ++i)
            for (int32_t j = 0; j < coils; ++j) tasks.push_back({i, j, d});
    return tasks;
}

bool set_has_bad_coil(CoilSetView set) { return coil_figures_refusal(set, nullptr) != nullptr; }

// Structures with at least this many images sum their far pairs through a multipole
// tree; smaller ones pair by pair.
constexpr int64_t FORCES_TREE_MIN_IMAGES = 64;

// What one target (coil i of cell 0) takes from the tree: the images left to exact pair
// integrals (by index k * coils + j in the structure, ascending, the target itself left
// out), and the far part, integrated over the target's cross-section from the series of
// the nodes that serve it whole: the force (N) from their field (set 0) and the energy
// term J_i int A_phi 2 pi r dr dz of their weighted potential (set 1).
struct TargetPlan {
    std::vector<int32_t> near;
    double far_force = 0, far_energy = 0;
    int64_t points = 0;
};

TargetPlan plan_target(const MultipoleTree& tree, const BlockCoil& target, int32_t self, double tolerance) {
    TargetPlan plan;
    MultipoleSplit split = multipole_split(tree, target.Z_left, target.Z_right, target.R_in, target.R_out, 0);
    plan.near = split.exact;
    if (!split.nodes.empty()) {
        // A fixed rule whose node counts follow from the nearest served node's sphere, or
        // pieces no longer than that distance; a target too long for either takes those
        // images pair by pair.
        double ln_target = std::log(100 / std::max(tolerance, 1e-300));
        if (!(ln_target > 0)) ln_target = 1;
        CrossSection s = section(target);
        auto eval = [&](const double* z, const double* r, int64_t n, double* f) {
            std::fill(f, f + 2 * n, 0.0);
            multipole_nodes_field_batch(tree, split.nodes, z, r, n, 0, nullptr, f, tree.sets - 1, f + n);
        };
        int nz = fixed_nodes(0.5 * (target.Z_right - target.Z_left), split.far_delta, ln_target);
        int nr = fixed_nodes(0.5 * (target.R_out - target.R_in), split.far_delta, ln_target);
        CrossSectionResult q;
        bool done = true;
        if (nz > 0 && nr > 0) q = cross_section_fixed(s, 2, nz, nr, eval);
        else done = composite_fixed(s, split.far_delta, ln_target, eval, q);
        if (done) {
            plan.far_force = -TWO_PI * target.J * q.value[0];
            plan.far_energy = TWO_PI * target.J * q.value[1];
            plan.points = q.points;
        } else {
            for (int32_t id : split.nodes) {
                const MultipoleNode& n = tree.nodes[size_t(id)];
                plan.near.insert(plan.near.end(), tree.order.begin() + n.begin, tree.order.begin() + n.end);
            }
        }
    }
    std::sort(plan.near.begin(), plan.near.end());
    plan.near.erase(std::remove(plan.near.begin(), plan.near.end(), self), plan.near.end());
    return plan;
}

// The energy weight of a source in cell d for a target in cell 0 (see the header's sum):
// N / 2 within the cell (each unordered pair seen from both coils), N - d beyond.
std::vector<double> energy_cell_weights(int32_t cells) {
    std::vector<double> w(2 * size_t(cells));
    for (int32_t d = 0; d < cells; ++d) {
        w[size_t(d)] = 1;
        w[size_t(cells + d)] = d == 0 ? 0.5 * cells : double(cells - d);
    }
    return w;
}

// Forces and energy with the far pairs through the tree: every target's plan, then the
// exact pairs (a pair within cell 0 that both coils leave to exact integrals is
// integrated once and serves both, by symmetry and Newton's third law), then the sums in
// a fixed order.
void tree_forces_and_energy(CoilSetView set, double tolerance, SetForces& out) {
    int32_t coils = int32_t(set.coils.size()), cells = cell_count(set.cell);
    std::vector<double> weights = energy_cell_weights(cells);
    MultipoleTree tree = multipole_tree(set, weights, 2);
    std::vector<TargetPlan> plans(static_cast<size_t>(coils));
    parallel_for(coils, 1, [&](int64_t begin, int64_t end) {
        for (int64_t i = begin; i < end; ++i) {
            const BlockCoil& c = set.coils[size_t(i)];
            if (!coil_valid(c) || c.J == 0 || c.R_out == c.R_in || c.Z_right == c.Z_left) continue;
            plans[size_t(i)] = plan_target(tree, c, int32_t(i), tolerance);
        }
    });
    if (parallel_stopped()) return;
    // Exact pair tasks: (i, j, d) with the weight of its energy and whether j feels the
    // opposite force.
    struct Task {
        int32_t i, j, d;
        double energy_weight;
        bool both;
    };
    std::vector<Task> tasks;
    for (int32_t i = 0; i < coils; ++i) {
        if (!coil_valid(set.coils[size_t(i)])) continue;
        tasks.push_back({i, i, 0, 0.5 * cells, false});
        for (int32_t k : plans[size_t(i)].near) {
            int32_t j = k % coils, d = k / coils;
            if (d > 0) {
                tasks.push_back({i, j, d, double(cells - d), false});
                continue;
            }
            const std::vector<int32_t>& other = plans[size_t(j)].near;
            bool mutual = coil_valid(set.coils[size_t(j)]) && std::binary_search(other.begin(), other.end(), i);
            if (!mutual) tasks.push_back({i, j, 0, 0.5 * cells, false});
            else if (i < j) tasks.push_back({i, j, 0, double(cells), true});
        }
    }
    // Pairs of the same geometry: a pair's terms depend only on the two windings' shapes
    // and their axial offset (the field does not change under a shift along the axis),
    // and scale with J_target J_source. Tasks whose shapes and offset agree to
    // PAIR_SHARE_QUANTUM of the pair's size (their positions differ only by rounding)
    // share the integrals of the first of them; the terms change by less than about that
    // fraction of themselves over such a span. Windings thinner or shorter than
    // PAIR_SHARE_MIN_SIDE of that size are integrated on their own.
    std::vector<int64_t> representative(tasks.size());
    {
        struct Key {
            int64_t target_len, source_len, offset;
            double target_ri, target_ro, source_ri, source_ro;
            bool self;
            bool operator==(const Key&) const = default;
        };
        std::vector<std::pair<Key, int64_t>> keys;
        keys.reserve(tasks.size());
        for (size_t k = 0; k < tasks.size(); ++k) {
            representative[k] = int64_t(k);
            const Task& t = tasks[k];
            const BlockCoil& a = set.coils[size_t(t.i)];
            BlockCoil b = shifted(set.coils[size_t(t.j)], t.d * set.cell.period);
            if (a.J == 0 || b.J == 0) continue;
            int64_t share[3];
            if (!pair_share_key(a, b, share)) continue;
            keys.push_back({{share[0], share[1], share[2], a.R_in, a.R_out, b.R_in, b.R_out, t.i == t.j && t.d == 0},
                            int64_t(k)});
        }
        auto less = [](const std::pair<Key, int64_t>& x, const std::pair<Key, int64_t>& y) {
            const Key &a = x.first, &b = y.first;
            return std::tie(a.target_len, a.source_len, a.offset, a.target_ri, a.target_ro, a.source_ri, a.source_ro,
                            a.self, x.second) < std::tie(b.target_len, b.source_len, b.offset, b.target_ri, b.target_ro,
                                                         b.source_ri, b.source_ro, b.self, y.second);
        };
        std::sort(keys.begin(), keys.end(), less);
        for (size_t k = 1; k < keys.size(); ++k)
            if (keys[k].first == keys[k - 1].first) representative[size_t(keys[k].second)] = representative[size_t(keys[k - 1].second)];
    }
    std::vector<PairTerms> terms(tasks.size());
    parallel_for(int64_t(tasks.size()), 1, [&](int64_t begin, int64_t end) {
        for (int64_t k = begin; k < end; ++k) {
            if (representative[size_t(k)] != k) continue;
            const Task& t = tasks[size_t(k)];
            BlockCoil source = shifted(set.coils[size_t(t.j)], t.d * set.cell.period);
            terms[size_t(k)] = pair_terms(set.coils[size_t(t.i)], source, t.i == t.j && t.d == 0, tolerance);
        }
    });
    for (size_t k = 0; k < tasks.size(); ++k) {
        const Task& t = tasks[k];
        PairTerms p = terms[k];
        if (representative[k] != int64_t(k)) {
            const Task& r = tasks[size_t(representative[k])];
            double scale = set.coils[size_t(t.i)].J * set.coils[size_t(t.j)].J /
                           (set.coils[size_t(r.i)].J * set.coils[size_t(r.j)].J);
            p = terms[size_t(representative[k])];
            p.force *= scale;
            p.energy *= scale;
            p.capped = false;
            p.points = 0;
        }
        if (p.capped) ++out.capped;
        out.points += p.points;
        out.energy += t.energy_weight * p.energy;
        if (t.i == t.j && t.d == 0) continue;
        out.axial_force[size_t(t.i)] += p.force;
        if (t.both) out.axial_force[size_t(t.j)] -= p.force;
    }
    for (int32_t i = 0; i < coils; ++i) {
        if (!coil_valid(set.coils[size_t(i)])) continue;
        out.axial_force[size_t(i)] += plans[size_t(i)].far_force;
        out.energy += plans[size_t(i)].far_energy;
        out.points += plans[size_t(i)].points;
    }
}

// Says on the message sink how many pair integrals of `what` stopped at the work cap.
void warn_capped(const char* what, int64_t capped) {
    if (capped > 0)
        messagef(MESSAGE_WARNING,
                 "%s: %lld pair integrals stopped at the work cap (%lld points or 30 halvings); "
                 "their terms may miss the tolerance",
                 what, (long long)capped, (long long)CROSS_SECTION_MAX_POINTS);
}

}  // namespace

SetForces set_forces_and_energy(CoilSetView set, double tolerance) {
    SetForces out = {std::vector<double>(set.coils.size(), 0.0), 0.0, 0, 0};
    if (!(tolerance >= 1e-15)) tolerance = 1e-15;
    if (image_count(set) < 0 || set_has_bad_coil(set)) {
        for (double& f : out.axial_force) f = NaN;
        out.energy = NaN;
        return out;
    }
    for (size_t i = 0; i < set.coils.size(); ++i)
        if (!coil_valid(set.coils[i])) out.axial_force[i] = NaN;
    int32_t coils = int32_t(set.coils.size()), cells = cell_count(set.cell);
    if (image_count(set) >= FORCES_TREE_MIN_IMAGES) {
        tree_forces_and_energy(set, tolerance, out);
        warn_capped("forces and energy", out.capped);
        return out;
    }
    std::vector<PairTask> tasks = pair_tasks(coils, cells);
    std::vector<PairTerms> terms(tasks.size());
    parallel_for(int64_t(tasks.size()), 1, [&](int64_t begin, int64_t end) {
        for (int64_t k = begin; k < end; ++k) {
            const PairTask& t = tasks[size_t(k)];
            const BlockCoil& target = set.coils[size_t(t.i)];
            if (!coil_valid(target)) continue;
            BlockCoil source = shifted(set.coils[size_t(t.j)], t.d * set.cell.period);
            terms[size_t(k)] = pair_terms(target, source, t.i == t.j && t.d == 0, tolerance);
        }
    });
    // Sums in task order, so the figures never depend on the thread count.
    for (size_t k = 0; k < tasks.size(); ++k) {
        const PairTask& t = tasks[k];
        const PairTerms& p = terms[k];
        if (p.capped) ++out.capped;
        out.points += p.points;
        if (t.d == 0 && t.i == t.j) {
            out.energy += 0.5 * cells * p.energy;
            continue;
        }
        out.axial_force[size_t(t.i)] += p.force;
        if (t.d == 0) {
            out.axial_force[size_t(t.j)] -= p.force;
            out.energy += double(cells) * p.energy;
        } else {
            out.energy += double(cells - t.d) * p.energy;
        }
    }
    warn_capped("forces and energy", out.capped);
    return out;
}

double coil_axial_force(CoilSetView set, int64_t index, double tolerance) {
    if (index < 0 || index >= int64_t(set.coils.size()) || image_count(set) < 0) return NaN;
    const BlockCoil& c = set.coils[size_t(index)];
    if (!coil_valid(c)) return NaN;
    if (c.J == 0 || c.R_out == c.R_in || c.Z_right == c.Z_left) return 0;
    if (set_has_bad_coil(set)) return NaN;
    if (!(tolerance >= 1e-15)) tolerance = 1e-15;
    int32_t cells = cell_count(set.cell), coils = int32_t(set.coils.size());
    std::vector<PairTask> tasks;
    double far_force = 0;
    if (image_count(set) >= FORCES_TREE_MIN_IMAGES) {
        // The far images through the series of a tree of the structure's field.
        MultipoleTree tree = multipole_tree(set, {}, 1);
        TargetPlan plan = plan_target(tree, c, int32_t(index), tolerance);
        far_force = plan.far_force;
        for (int32_t k : plan.near) tasks.push_back({int32_t(index), k % coils, k / coils});
    } else {
        for (int32_t d = 0; d < cells; ++d)
            for (int32_t j = 0; j < coils; ++j)
                if (d != 0 || j != index) tasks.push_back({int32_t(index), j, d});
    }
    std::vector<PairTerms> terms(tasks.size());
    parallel_for(int64_t(tasks.size()), 1, [&](int64_t begin, int64_t end) {
        for (int64_t k = begin; k < end; ++k) {
            const PairTask& t = tasks[size_t(k)];
            terms[size_t(k)] = pair_terms(c, shifted(set.coils[size_t(t.j)], t.d * set.cell.period), false, tolerance);
        }
    });
    double force = 0;
    int64_t capped = 0;
    for (const PairTerms& p : terms) {
        force += p.force;
        capped += p.capped;
    }
    force += far_force;
    warn_capped("axial force", capped);
    return force;
}

double stored_energy(CoilSetView set, double tolerance) { return set_forces_and_energy(set, tolerance).energy; }
