// Sections: a winding's coefficients about its centre; re-expansion about another
// centre; building the tree; choosing nodes for a rectangle; summing the series.
#include "field/multipole_tree.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <map>

#include "field/coil_multipole.h"
#include "field/multipole_inverses.h"

namespace {

constexpr int L = MULTIPOLE_TREE_ORDER;
constexpr int STRIDE = L + 1;
constexpr double HALF_PI = 1.5707963267948966;
constexpr double MU0_OVER_PI = 4e-7;  // T m/A
constexpr double INF = std::numeric_limits<double>::infinity();

bool usable(const BlockCoil& c) {
    return std::isfinite(c.Z_left) && std::isfinite(c.Z_right) && std::isfinite(c.R_in) && std::isfinite(c.R_out) &&
           std::isfinite(c.J) && c.J != 0 && c.R_in >= 0 && c.R_out > c.R_in && c.Z_right > c.Z_left;
}

double enclosing_radius(const BlockCoil& c, double centre) {
    double far_end = std::max(std::fabs(c.Z_left - centre), std::fabs(c.Z_right - centre));
    return std::hypot(far_end, c.R_out);
}

// ---- A winding's coefficients about its own centre ---------------------------------
// The on-axis coefficients c_l (T m^(l+2)) of a winding of current density J about its
// middle, scaled by rho^-l (rho: its enclosing radius), into out[0..L]. For a loop of
// unit current at radius a and height z0 from the centre, with h_n = s^n P_n(z0 / s),
// s^2 = a^2 + z0^2, the on-axis field is (mu0 / 2) sum -n (h_n - z0 h_(n-1)) z^-(n+1);
// integrated over the winding by Gauss-Legendre nodes exact for the degree L + 1
// polynomials the moments are. Lengths are measured in units of rho so that no power
// under- or overflows. The winding is symmetric about its middle: only odd l remain,
// and the even-degree moments are twice their sum over z0 > 0.
void own_coefficients(const BlockCoil& c, double* out) {
    std::fill(out, out + STRIDE, 0.0);
    double half = 0.5 * (c.Z_right - c.Z_left), rho = std::hypot(half, c.R_out);
    double base = c.R_in / rho, width = (c.R_out - c.R_in) / rho, hl = half / rho;
    winding_axis_moments(base, width, hl, L, out);
    // Back to T m^(l+2) / rho^l: the moments above are in units of rho^(l+3) and of
    // mu0 J / pi.
    double scale = MU0_OVER_PI * c.J * rho * rho * rho;
    for (int l = 0; l <= L; ++l) out[l] *= scale;
}

// ---- Re-expansion about another centre ----------------------------------------------
// Adds to parent[] (scaled by rho_p^-l) the series child[] (scaled by rho_c^-l) about a
// centre `shift` = parent centre - child centre away: with w = z - parent centre,
// (w + shift)^-(l+2) = sum_k (-1)^k C(l + 1 + k, k) shift^k w^-(l+2+k), so
//     c'_m = sum_{l <= m} c_l (-1)^(m-l) C(m + 1, m - l) shift^(m-l).
// Exact order by order; terms stay within about (sqrt 2)^m of the result, as the child's
// sphere lies within sqrt 2 of the parent's radius (rings about the axis).
struct Binomials {
    double c[STRIDE + 1][STRIDE + 1];
};
const Binomials& binomials() {
    static const Binomials b = [] {
        Binomials t{};
        for (int n = 0; n <= STRIDE; ++n) {
            t.c[n][0] = 1;
            for (int k = 1; k <= n; ++k) t.c[n][k] = t.c[n - 1][k - 1] + (k < n ? t.c[n - 1][k] : 0);
        }
        return t;
    }();
    return b;
}

void add_translated(const double* child, double rho_c, double shift, double rho_p, double* parent) {
    const Binomials& b = binomials();
    double ratio[STRIDE], step[STRIDE];
    ratio[0] = step[0] = 1;
    double q = rho_c / rho_p, s = -shift / rho_p;
    for (int k = 1; k <= L; ++k) {
        ratio[k] = ratio[k - 1] * q;
        step[k] = step[k - 1] * s;
    }
    for (int m = 1; m <= L; ++m) {
        double sum = 0;
        for (int l = 1; l <= m; ++l) sum += child[l] * ratio[l] * b.c[m + 1][m - l] * step[m - l];
        parent[m] += sum;
    }
}

double interval_gap(double a0, double a1, double b0, double b1) { return std::max({0.0, b0 - a1, a0 - b1}); }

// sqrt(x^2 + y^2) by the plain root where neither square can overflow or underflow (a
// few times quicker than std::hypot; the walk over the tree asks it of every node it
// visits), std::hypot elsewhere.
double distance(double x, double y) {
    const double ax = std::fabs(x), ay = std::fabs(y);
    if (ax < 1e150 && ay < 1e150 && (ax > 1e-150 || ax == 0) && (ay > 1e-150 || ay == 0))
        return std::sqrt(x * x + y * y);
    return std::hypot(x, y);
}

}  // namespace

// ---- Building the tree ----------------------------------------------------------------

MultipoleTree multipole_tree(CoilSetView set, std::span<const double> cell_weights, int sets) {
    MultipoleTree t;
    sets = std::clamp(sets, 1, MULTIPOLE_MAX_SETS);
    t.sets = sets;
    int32_t cells = cell_count(set.cell), coils = int32_t(set.coils.size());
    if (cells > 1 && !std::isfinite(set.cell.period)) return t;
    auto weight = [&](int s, int32_t k) {
        return cell_weights.size() >= size_t(sets) * size_t(cells) ? cell_weights[size_t(s) * cells + k] : 1.0;
    };
    t.images.reserve(size_t(cells) * coils);
    for (int32_t k = 0; k < cells; ++k)
        for (const BlockCoil& c0 : set.coils) {
            BlockCoil c = c0;
            c.Z_left += k * set.cell.period;
            c.Z_right += k * set.cell.period;
            t.images.push_back(c);
        }
    // Each coil's own coefficients once; its images differ only by the shift. Coils whose
    // half-length, radii and current density agree bit for bit (arrays of equal coils)
    // have the same coefficients: those are computed once and copied.
    std::vector<double> own(size_t(coils) * STRIDE, 0.0);
    std::map<std::array<uint64_t, 4>, int32_t> first_of_shape;
    for (int32_t j = 0; j < coils; ++j) {
        const BlockCoil& c = set.coils[size_t(j)];
        if (!usable(c)) continue;
        const auto [it, inserted] = first_of_shape.try_emplace(
            {std::bit_cast<uint64_t>(0.5 * (c.Z_right - c.Z_left)), std::bit_cast<uint64_t>(c.R_in),
             std::bit_cast<uint64_t>(c.R_out), std::bit_cast<uint64_t>(c.J)},
            j);
        if (inserted)
            own_coefficients(c, &own[size_t(j) * STRIDE]);
        else
            std::copy_n(&own[size_t(it->second) * STRIDE], STRIDE, &own[size_t(j) * STRIDE]);
    }
    for (int32_t i = 0; i < int32_t(t.images.size()); ++i)
        if (usable(t.images[size_t(i)])) t.order.push_back(i);
    if (t.order.empty()) return t;
    auto centre = [&](int32_t i) { return 0.5 * (t.images[size_t(i)].Z_left + t.images[size_t(i)].Z_right); };
    std::stable_sort(t.order.begin(), t.order.end(), [&](int32_t a, int32_t b) { return centre(a) < centre(b); });

    // Nodes in depth-first order: a node, its left subtree, its right subtree.
    t.nodes.reserve(2 * t.order.size());
    struct Build {
        MultipoleTree& t;
        int32_t make(int32_t begin, int32_t end) {
            int32_t id = int32_t(t.nodes.size());
            MultipoleNode n = {0, 0, INF, -INF, INF, -INF, begin, end, -1, -1};
            for (int32_t k = begin; k < end; ++k) {
                const BlockCoil& c = t.images[size_t(t.order[size_t(k)])];
                n.z0 = std::min(n.z0, c.Z_left);
                n.z1 = std::max(n.z1, c.Z_right);
                n.r0 = std::min(n.r0, c.R_in);
                n.r1 = std::max(n.r1, c.R_out);
            }
            n.centre = 0.5 * (n.z0 + n.z1);
            for (int32_t k = begin; k < end; ++k)
                n.rho = std::max(n.rho, enclosing_radius(t.images[size_t(t.order[size_t(k)])], n.centre));
            t.nodes.push_back(n);
            if (end - begin > 1) {
                int32_t mid = begin + (end - begin) / 2;
                int32_t left = make(begin, mid);
                int32_t right = make(mid, end);
                t.nodes[size_t(id)].left = left;
                t.nodes[size_t(id)].right = right;
            }
            return id;
        }
    } build{t};
    build.make(0, int32_t(t.order.size()));

    // Coefficients from the leaves up: children come after their parent, so a reverse
    // sweep sees every child before its parent.
    t.coef.assign(t.nodes.size() * size_t(sets) * STRIDE, 0.0);
    for (size_t id = t.nodes.size(); id-- > 0;) {
        const MultipoleNode& n = t.nodes[id];
        for (int s = 0; s < sets; ++s) {
            double* out = &t.coef[(id * size_t(sets) + size_t(s)) * STRIDE];
            if (n.left < 0) {
                int32_t image = t.order[size_t(n.begin)];
                int32_t cell = image / coils, coil = image % coils;
                double w = weight(s, cell);
                const double* c = &own[size_t(coil) * STRIDE];
                for (int l = 0; l <= L; ++l) out[l] = w * c[l];
                continue;
            }
            for (int32_t child : {n.left, n.right}) {
                const MultipoleNode& c = t.nodes[size_t(child)];
                add_translated(&t.coef[(size_t(child) * size_t(sets) + size_t(s)) * STRIDE], c.rho,
                               n.centre - c.centre, n.rho, out);
            }
        }
    }
    return t;
}

// ---- Choosing nodes for a rectangle ---------------------------------------------------

MultipoleSplit multipole_split(const MultipoleTree& tree, double z0, double z1, double r0, double r1, double min_gap) {
    MultipoleSplit out = {{}, {}, INF};
    if (tree.nodes.empty()) return out;
    int32_t stack[128];
    int depth = 0;
    stack[depth++] = 0;
    while (depth > 0) {
        const MultipoleNode& n = tree.nodes[size_t(stack[--depth])];
        int32_t id = int32_t(&n - tree.nodes.data());
        double near_r = std::max(0.0, r0);
        double dz = interval_gap(n.centre, n.centre, z0, z1);
        double dist = distance(dz, near_r);
        double gap = min_gap > 0 ? distance(interval_gap(z0, z1, n.z0, n.z1), interval_gap(r0, r1, n.r0, n.r1)) : 0;
        if (dist >= MULTIPOLE_ACCEPT * n.rho && gap >= min_gap) {
            out.nodes.push_back(id);
            out.far_delta = std::min(out.far_delta, std::hypot(dz, near_r) - n.rho);
        } else if (n.left < 0) {
            out.exact.push_back(tree.order[size_t(n.begin)]);
        } else {
            // Right first, so the left subtree is handled first (images in z order).
            stack[depth++] = n.right;
            stack[depth++] = n.left;
        }
    }
    return out;
}

// ---- Summing the series ---------------------------------------------------------------

void multipole_nodes_field(const MultipoleTree& tree, std::span<const int32_t> nodes, double z, double r,
                           int field_set, double* bz, double* br, int aphi_set, double* aphi) {
    r = std::fabs(r);
    double sum_bz = 0, sum_br = 0, sum_ap = 0;
    bool want_field = bz || br, want_aphi = aphi != nullptr;
    const MultipoleInverses& inv = multipole_inverses();
    for (int32_t id : nodes) {
        const MultipoleNode& n = tree.nodes[size_t(id)];
        double zeta = z - n.centre, R = std::hypot(zeta, r);
        double q = n.rho / R;
        // Order: (rho / R)^(l+1) below 1e-16.
        int order = L;
        if (q < 0.5) order = std::min(L, std::max(1, int(std::ceil(-36.84 / std::log(q))) - 1));
        const double* cf = &tree.coef[(size_t(id) * size_t(tree.sets) + size_t(field_set)) * STRIDE];
        const double* ca = &tree.coef[(size_t(id) * size_t(tree.sets) + size_t(aphi_set)) * STRIDE];
        double ct = zeta / R, st = r / R;
        double p_prev = 1, p = ct, dp_prev = 0, dp = 1, power = q;
        double b_r = 0, b_t = 0, ap = 0;
        for (int l = 1; l <= order; ++l) {
            if (want_field) {
                double t = cf[l] * power;
                b_r += t * p;
                b_t += t * inv.one[l + 1] * dp;
            }
            if (want_aphi) ap += ca[l] * power * inv.pair[l] * dp;
            double p_next = ((2 * l + 1) * ct * p - l * p_prev) * inv.one[l + 1];
            double dp_next = dp_prev + (2 * l + 1) * p;
            p_prev = p;
            p = p_next;
            dp_prev = dp;
            dp = dp_next;
            power *= q;
        }
        double inv_r2 = 1 / (R * R);
        b_r *= inv_r2;
        b_t *= inv_r2 * st;
        sum_bz += b_r * ct - b_t * st;
        sum_br += b_r * st + b_t * ct;
        sum_ap += ap * st / R;
    }
    if (bz) *bz += sum_bz;
    if (br) *br += sum_br;
    if (aphi) *aphi += sum_ap;
}

FieldRZ multipole_tree_field(const MultipoleTree& tree, double z, double r) {
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    if (std::isnan(z) || std::isnan(r)) return {NaN, NaN};
    const MultipoleSplit split = multipole_split(tree, z, z, r, r, 0.0);
    FieldRZ sum = {0, 0};
    multipole_nodes_field(tree, split.nodes, z, r, 0, &sum.Bz, &sum.Br, 0, nullptr);
    for (int32_t image : split.exact) {
        const FieldRZ f = exact_coil_field(tree.images[size_t(image)], z, r);
        sum.Bz += f.Bz;
        sum.Br += f.Br;
    }
    return sum;
}
