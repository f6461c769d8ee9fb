#include "field/exact_field.h"

#include <algorithm>
#include <cmath>
#include <cfloat>
#include <limits>

#include "field/coil_multipole.h"
#include "field/current_sheet.h"
#include "field/gauss_legendre.h"
#include "field/loop_sums_wide.h"
#include "util/parallel.h"

namespace {

constexpr double MU0_OVER_PI = 4e-7;  // mu0 / pi, T m/A (mu0 = 4 pi 1e-7)
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Quadrature control, in units of the coil's outer radius.
constexpr double LN_TOLERANCE = 30.0;   // ln(1 / target relative error of a piece)
constexpr int MIN_NODES = 4;            // fewest nodes on a piece
constexpr int NODE_MARGIN = 1;          // nodes added to the Bernstein estimate
constexpr int MAX_NODES = 32;           // more needed than this: the piece is split
constexpr double SPLIT_FRACTION = 0.25; // near part of a split piece, towards the singularity
constexpr double MIN_PIECE = 1e-13;     // pieces narrower than this part of the winding are not split
constexpr double TINY_PIECE = 1e-30;    // radial parts narrower than this are summed in their own units
constexpr double FAR_LIMIT = 1e100;     // points farther than this (coil radii) see no field
constexpr double CANCEL_LIMIT = 1e3;    // sheet ends cancelling by more than this: sum loops instead

// The point in units of the coil's outer radius: its radius and its axial offsets from
// the coil's left and right ends and from its middle, and the coil's half-length (taken
// from the coil itself, not from the difference of the offsets, which far away would
// lose digits). Sheet radii are a = base + u with u in [0, width] measured from the
// inner radius; base, width and base - rho come from the unscaled coil and point, so
// that a thin winding keeps its thickness and the point its distance to it.
struct ScaledPoint {
    double rho, zeta_left, zeta_right, zeta_mid, half_length;
    double base, width, base_minus_rho;
};

// The three sums the quadrature accumulates: sheet Bz, Br and A_phi terms.
struct Terms {
    double bz = 0, br = 0, aphi = 0;
    double size_b = 0, size_aphi = 0;  // sums of the end terms' magnitudes
};

// The quadrature nodes of one point, gathered over both sheet ends and all radial pieces
// and summed by the sheet kernel in one call (full vectors rather than one short rule at
// a time); a full buffer is summed and emptied before it takes more. Each node is one
// end term: a sheet offset u, the end's axial offset zeta and a weight (negated for
// right ends).
constexpr int NODE_BUFFER = 512;
struct Nodes {
    double u[NODE_BUFFER], zeta[NODE_BUFFER], w[NODE_BUFFER];
    int n = 0;
};

// One sheet end: its axial offset from the point and the sign of its term (left end +1,
// right end -1).
struct SheetEnd {
    double zeta, sign;
};

// Sums the gathered nodes into t and empties the buffer.
template <bool WITH_APHI>
void flush_nodes(const ScaledPoint& pt, Nodes& nodes, Terms& t) {
    if (nodes.n == 0) return;
    SheetPoint sp = {pt.rho, pt.base, pt.base_minus_rho};
    SheetSums s = sheet_end_sums(nodes.u, nodes.zeta, nodes.w, nodes.n, sp, WITH_APHI);
    nodes.n = 0;
    t.bz += s.bz;
    t.br += s.br;
    t.size_b += s.size_b;
    if constexpr (WITH_APHI) {
        t.aphi += s.aphi;
        t.size_aphi += s.size_aphi;
    }
}

// Gauss-Legendre rule with n nodes over the sheet offsets u in [lo, hi] for one end,
// added to the nodes (and t, when the buffer fills).
template <bool WITH_APHI>
void integrate_piece(const ScaledPoint& pt, const SheetEnd& end, double lo, double hi, int n, Nodes& nodes,
                     Terms& t) {
    GaussLegendreRule rule = gauss_legendre_rule(n);
    if (nodes.n + rule.n > NODE_BUFFER) flush_nodes<WITH_APHI>(pt, nodes, t);
    double mid = 0.5 * (lo + hi), half = 0.5 * (hi - lo);
    for (int i = 0; i < rule.n; ++i) {
        nodes.u[nodes.n + i] = mid + half * rule.x[i];
        nodes.zeta[nodes.n + i] = end.zeta;
        nodes.w[nodes.n + i] = end.sign * (half * rule.w[i]);
    }
    nodes.n += rule.n;
}

// Bernstein ellipse of the singularity (x, y) for the interval [lo, hi]: the ellipse
// with foci lo, hi through the singularity has semi-major axis A (returned, in units of
// the half-width) and parameter rho_b = A + sqrt(A^2 - 1); the Gauss-Legendre error with
// n nodes falls as rho_b^(-2n).
// The axis is the sum of the singularity's distances to the foci over the distance
// between them (the division beside the roots rather than before them).
double bernstein_major(double lo, double hi, double x, double y) {
    double inv_width = 1 / (hi - lo);
    double d_lo = std::sqrt((x - lo) * (x - lo) + y * y), d_hi = std::sqrt((x - hi) * (x - hi) + y * y);
    return (d_lo + d_hi) * inv_width;
}

// Semi-major axes from which j nodes (before the margin) reach an error of
// exp(-LN_TOLERANCE): rho_b^(2 j) >= exp(LN_TOLERANCE), i.e. A >= (rho_j + 1 / rho_j) / 2
// with rho_j = exp(LN_TOLERANCE / (2 j)), for j = 1 .. MAX_NODES - NODE_MARGIN.
struct NodeThresholds {
    double major[MAX_NODES - NODE_MARGIN + 1];
};
NodeThresholds make_node_thresholds() {
    NodeThresholds t{};
    for (int j = 1; j <= MAX_NODES - NODE_MARGIN; ++j) {
        double rho_j = std::exp(LN_TOLERANCE / (2 * j));
        t.major[j] = 0.5 * (rho_j + 1 / rho_j);
    }
    return t;
}
const NodeThresholds& node_thresholds() {
    static const NodeThresholds t = make_node_thresholds();
    return t;
}

// Nodes for an error of exp(-LN_TOLERANCE) with the ellipse of semi-major axis `major`
// (> 1), or MAX_NODES + 1 when more than MAX_NODES would be needed.
int nodes_for(double major) {
    const NodeThresholds& t = node_thresholds();
    for (int j = MIN_NODES - NODE_MARGIN; j <= MAX_NODES - NODE_MARGIN; ++j)
        if (major >= t.major[j]) return j + NODE_MARGIN;
    return MAX_NODES + 1;
}

// The sum of one end's terms over sheet offsets u in [lo, hi] (with the point's radius
// not inside the open interval), split geometrically towards the nearest singularity of
// the end's integrand (a = +-rho +- i zeta) while one rule would need more than MAX_NODES
// nodes. The part away from the singularity is cut off and summed (one level deeper);
// the loop goes on with the near part until it is narrower than min_piece or a cut no
// longer shortens it. Each end gets the nodes its own distance asks for: the end farther
// from the point needs fewer.
template <bool WITH_APHI>
void integrate_radii(const ScaledPoint& pt, const SheetEnd& end, double lo, double hi, double min_piece,
                     Nodes& nodes, Terms& t, int depth = 0) {
    double dz = std::fabs(end.zeta);
    // The singularity at a = rho, as the offset u = a - base. Its mirror at a = -rho is
    // never nearer: every sheet radius a >= 0 is at least as close to rho as to -rho.
    const double sing_x = -pt.base_minus_rho;
    for (int guard = 0; guard < 200; ++guard) {
        const bool toward_lo = sing_x < 0.5 * (lo + hi);
        int n = nodes_for(bernstein_major(lo, hi, sing_x, dz));
        double cut = SPLIT_FRACTION * (hi - lo);
        double split = toward_lo ? lo + cut : hi - cut;
        if (n <= MAX_NODES || hi - lo <= min_piece || depth >= 4 || !(lo < split && split < hi)) {
            integrate_piece<WITH_APHI>(pt, end, lo, hi, std::min(n, MAX_NODES), nodes, t);
            return;
        }
        if (toward_lo) {
            integrate_radii<WITH_APHI>(pt, end, split, hi, min_piece, nodes, t, depth + 1);
            hi = split;
        } else {
            integrate_radii<WITH_APHI>(pt, end, lo, split, min_piece, nodes, t, depth + 1);
            lo = split;
        }
    }
    integrate_piece<WITH_APHI>(pt, end, lo, hi, MAX_NODES, nodes, t);
}

// integrate_radii for the usual case of one rule on the whole piece, without its call:
// the same nodes, and the split pieces by integrate_radii itself; n is the one rule's node
// count (nodes_for of the piece's ellipse).
template <bool WITH_APHI>
inline void integrate_radii_counted(const ScaledPoint& pt, const SheetEnd& end, double lo, double hi, int n,
                                    double min_piece, Nodes& nodes, Terms& t) {
    if (n <= MAX_NODES)
        integrate_piece<WITH_APHI>(pt, end, lo, hi, n, nodes, t);
    else
        integrate_radii<WITH_APHI>(pt, end, lo, hi, min_piece, nodes, t);
}
// The same, with the node count found here.
template <bool WITH_APHI>
inline void integrate_radii_first(const ScaledPoint& pt, const SheetEnd& end, double lo, double hi,
                                  double min_piece, Nodes& nodes, Terms& t) {
    int n = nodes_for(bernstein_major(lo, hi, -pt.base_minus_rho, std::fabs(end.zeta)));
    integrate_radii_counted<WITH_APHI>(pt, end, lo, hi, n, min_piece, nodes, t);
}

// One end's terms over the whole radial interval [0, width] when the point's radius lies
// inside it (at u_pt) and the point is off the end's plane, by one rule rather than a rule
// on either side of u_pt. An end term is not smooth at the point's radius: its Bz jumps
// there by sign(zeta) pi/2 (the semi-infinite sheet passing through the point) and its
// A_phi has a kink, and besides these the term is analytic at a = rho (its nearest
// singularities are a = rho +- i zeta). The jump and the kink are those of the infinite
// sheet shared out between the two ends, in scaled units
//     Bz:    sign(zeta) (pi/4) sign(a - rho)
//     A_phi: -sign(zeta) (pi/8) |a - rho| (a + rho) / rho
// so the rule sums the end terms less these parts (its own sum of them is taken off) and
// their integrals are added in closed form. Used for an end when its one rule needs fewer
// nodes than the two pieces' rules, which is so for the end farther from the point; only
// where rho >= WHOLE_RULE_MIN_RHO, where the A_phi part stays the size of the terms.
constexpr double WHOLE_RULE_MIN_RHO = 0.25;
template <bool WITH_APHI>
void integrate_across_point(const ScaledPoint& pt, const SheetEnd& end, int n, Nodes& nodes, Terms& t) {
    integrate_piece<WITH_APHI>(pt, end, 0, pt.width, n, nodes, t);
    const double sign_zeta = end.zeta > 0 ? 1.0 : -1.0;
    // The rule's sums of the two parts over the nodes just added (x = a - rho, as the
    // sheet kernel forms it; the stored weights carry the end's sign) and their integrals
    // over x in [-left, right].
    double above = 0, below = 0, kink_rule = 0;  // weights of the nodes beyond and short of rho
    for (int i = nodes.n - n; i < nodes.n; ++i) {
        const double x = pt.base_minus_rho + nodes.u[i];
        const double w = end.sign * nodes.w[i];
        above += x > 0 ? w : 0.0;
        below += x < 0 ? w : 0.0;
        if constexpr (WITH_APHI) kink_rule += w * (std::fabs(x) * (x + 2 * pt.rho));
    }
    const double step_rule = above - below;
    const double left = -pt.base_minus_rho, right = pt.width - left;
    const double step_exact = right - left;
    const double b_scale = end.sign * sign_zeta * (M_PI / 4);
    t.bz += b_scale * (step_exact - step_rule);
    t.size_b += std::fabs(b_scale) * (pt.width + std::fabs(step_exact));
    if constexpr (WITH_APHI) {
        const double kink_exact = (right * right * right - left * left * left) / 3 + pt.rho * (right * right + left * left);
        const double a_scale = -end.sign * sign_zeta * (M_PI / 8) / pt.rho;
        t.aphi += a_scale * (kink_exact - kink_rule);
        t.size_aphi += std::fabs(a_scale) * (std::fabs(kink_exact) + kink_rule);
    }
}

// Nodes of a single Gauss-Legendre rule on [lo, hi] for singularities at (+-x, y), or
// MAX_NODES + 1 when one rule would need more.
int rule_nodes(double lo, double hi, double x, double y) {
    double major = bernstein_major(lo, hi, x, y);
    if (x != 0) major = std::min(major, bernstein_major(lo, hi, -x, y));
    return nodes_for(major);
}

// Far from the coil the two ends of every sheet nearly cancel. There the field is
// summed instead over loops filling the cross-section (loop radii a in [lo, 1], axial
// offsets zeta in [zeta_right, zeta_left]) by one tensor Gauss-Legendre rule, whose
// integrand is smooth there. Returns false (t untouched) when the rule would need more
// than MAX_NODES nodes in either direction. Replaces t's B terms when far_b and its
// A_phi term when far_aphi.
bool far_field_by_loops(const ScaledPoint& pt, bool far_b, bool far_aphi, Terms& t) {
    double dz = std::min(std::fabs(pt.zeta_left), std::fabs(pt.zeta_right));
    double dr = pt.base_minus_rho > 0 ? pt.base_minus_rho : (pt.rho > 1 ? pt.rho - 1 : 0);
    // Loop terms are singular at a = +-rho +- i zeta and at zeta = +-i |a -+ rho|; in the
    // offsets u = a - base those are u = -(base - rho), -(base + rho).
    int na = nodes_for(std::min(bernstein_major(0, pt.width, -pt.base_minus_rho, dz),
                                bernstein_major(0, pt.width, -pt.rho - pt.base, dz)));
    int nz = rule_nodes(pt.zeta_mid - pt.half_length, pt.zeta_mid + pt.half_length, 0, dr);
    if (na > MAX_NODES || nz > MAX_NODES) return false;
    GaussLegendreRule ra = gauss_legendre_rule(na), rz = gauss_legendre_rule(nz);
    // The whole tensor rule in one call of the loop kernel.
    constexpr int MAX_LOOPS = MAX_NODES * MAX_NODES;
    double a[MAX_LOOPS], zeta[MAX_LOOPS], w[MAX_LOOPS];
    double u_half = 0.5 * pt.width;
    int n = 0;
    for (int j = 0; j < rz.n; ++j) {
        double zj = pt.zeta_mid + pt.half_length * rz.x[j], wz = pt.half_length * rz.w[j];
        for (int i = 0; i < ra.n; ++i, ++n) {
            a[n] = pt.base + (u_half + u_half * ra.x[i]);
            zeta[n] = zj;
            w[n] = wz * (u_half * ra.w[i]);
        }
    }
    LoopSums sum = loop_sums_wide(a, zeta, w, n, pt.rho, far_aphi);
    if (far_b) {
        t.bz = sum.bz;
        t.br = sum.br;
    }
    if (far_aphi) t.aphi = sum.aphi;
    return true;
}

// Kinds of coil for the early exits.
enum class CoilCase { ZERO, BAD, NORMAL };

CoilCase classify(const BlockCoil& c) {
    if (c.J == 0) return CoilCase::ZERO;
    if (!std::isfinite(c.J) || !std::isfinite(c.R_in) || !std::isfinite(c.R_out) || !std::isfinite(c.Z_left) ||
        !std::isfinite(c.Z_right))
        return CoilCase::BAD;
    if (!(c.R_out > c.R_in) || !(c.Z_right > c.Z_left)) return CoilCase::ZERO;
    if (c.R_in < 0) return CoilCase::BAD;
    return CoilCase::NORMAL;
}

// The sheets inside the point's radius when the point is within TINY_PIECE (of the
// outer radius) of the inner radius, as near the axis of a coil with R_in = 0: the sheet
// terms do not change when all lengths are scaled, so the part is summed in units of
// the point's radius (where squares of the sizes neither underflow nor lose the
// r ln r behaviour of B_r on an end plane) and scaled back. When an end plane is more
// than 1e150 point radii away, the part's sheets see the point far outside them and
// give nothing double precision can hold.
template <bool WITH_APHI>
void integrate_tiny_inner_part(const ScaledPoint& pt, Terms& t) {
    double rho = pt.rho, u_pt = -pt.base_minus_rho;
    if (!(std::max(std::fabs(pt.zeta_left), std::fabs(pt.zeta_right)) < 1e150 * rho)) return;
    ScaledPoint unit = {1.0,           pt.zeta_left / rho, pt.zeta_right / rho, pt.zeta_mid / rho,
                        pt.half_length / rho, pt.base / rho, u_pt / rho,          pt.base_minus_rho / rho};
    Terms part;
    Nodes nodes;
    for (const SheetEnd& end : {SheetEnd{unit.zeta_left, 1.0}, SheetEnd{unit.zeta_right, -1.0}})
        integrate_radii<WITH_APHI>(unit, end, 0, unit.width, MIN_PIECE * unit.width, nodes, part);
    flush_nodes<WITH_APHI>(unit, nodes, part);
    t.bz += rho * part.bz;
    t.br += rho * part.br;
    t.size_b += rho * part.size_b;
    t.aphi += rho * rho * part.aphi;
    t.size_aphi += rho * rho * part.size_aphi;
}

// The field near the coil: sheets summed over the radius, or loops over the
// cross-section where the sheets' ends cancel; into t (scaled terms).
template <bool WITH_APHI>
void sheets_and_loops(const BlockCoil& c, double r, const ScaledPoint& pt, Terms& t) {
    // Sheet offsets u in [0, width]; the point's radius, when inside, is at u_pt.
    double width = pt.width, u_pt = -pt.base_minus_rho;
    double min_piece = MIN_PIECE * width;
    Nodes nodes;
    const SheetEnd ends[2] = {{pt.zeta_left, 1.0}, {pt.zeta_right, -1.0}};
    if (0 < u_pt && u_pt < width) {
        // Node counts of the pieces either side of the point's radius, per end; an end is
        // summed instead by one rule across that radius where this takes fewer nodes.
        const bool inner = u_pt > TINY_PIECE, outer = width - u_pt > TINY_PIECE;
        int n_inner[2] = {0, 0}, n_outer[2] = {0, 0};
        bool whole[2] = {false, false};
        for (int e = 0; e < 2; ++e) {
            // The three ellipses (bernstein_major) from the singularity's distances to
            // the interval's ends and to the point's radius (dz itself).
            const double dz = std::fabs(ends[e].zeta);
            const double d_in = std::sqrt(u_pt * u_pt + dz * dz);
            const double d_out = std::sqrt((u_pt - width) * (u_pt - width) + dz * dz);
            if (inner) n_inner[e] = nodes_for((d_in + dz) * (1 / u_pt));
            if (outer) n_outer[e] = nodes_for((dz + d_out) * (1 / (width - u_pt)));
            if (inner && outer && pt.rho >= WHOLE_RULE_MIN_RHO && dz > 0) {
                const int n = nodes_for((d_in + d_out) * (1 / width));
                if (n <= MAX_NODES && n < n_inner[e] + n_outer[e]) {
                    whole[e] = true;
                    integrate_across_point<WITH_APHI>(pt, ends[e], n, nodes, t);
                }
            }
        }
        if (inner) {
            for (int e = 0; e < 2; ++e)
                if (!whole[e])
                    integrate_radii_counted<WITH_APHI>(pt, ends[e], 0, u_pt, n_inner[e], min_piece, nodes, t);
        } else {
            integrate_tiny_inner_part<WITH_APHI>(pt, t);
        }
        // A part this narrow beside the outer radius carries nothing the sum can hold.
        if (outer)
            for (int e = 0; e < 2; ++e)
                if (!whole[e])
                    integrate_radii_counted<WITH_APHI>(pt, ends[e], u_pt, width, n_outer[e], min_piece, nodes, t);
    } else {
        for (const SheetEnd& end : ends) integrate_radii_first<WITH_APHI>(pt, end, 0, width, min_piece, nodes, t);
    }
    flush_nodes<WITH_APHI>(pt, nodes, t);
    bool outside = !(c.R_in <= r && r <= c.R_out && pt.zeta_right <= 0 && pt.zeta_left >= 0);
    bool far_b = t.size_b * t.size_b > CANCEL_LIMIT * CANCEL_LIMIT * (t.bz * t.bz + t.br * t.br);
    bool far_aphi = WITH_APHI && t.size_aphi > CANCEL_LIMIT * std::fabs(t.aphi);
    if (outside && (far_b || far_aphi)) far_field_by_loops(pt, far_b, far_aphi, t);
}

// The field (and A_phi when WITH_APHI) of one coil at (z, r); out = {Bz, Br, Aphi}.
template <bool WITH_APHI>
Terms coil_terms(const BlockCoil& c, double z, double r) {
    Terms out;
    if (std::isnan(z) || std::isnan(r)) return {NaN, NaN, NaN};
    CoilCase kind = classify(c);
    if (kind == CoilCase::ZERO) return out;
    if (kind == CoilCase::BAD) return {NaN, NaN, NaN};
    double side = r < 0 ? -1 : 1;
    r = std::fabs(r);
    if (std::isinf(z) || std::isinf(r)) return out;
    double scale = c.R_out;
    double half_length = 0.5 * (c.Z_right - c.Z_left);
    // By the reciprocal where it and the products stay normal: one division, not eight.
    const double inv_scale = 1 / scale;
    const bool by_reciprocal = scale > 1e-290 && scale < 1e290;
    const auto scaled = [&](double x) { return by_reciprocal ? x * inv_scale : x / scale; };
    ScaledPoint pt = {scaled(r),
                      scaled(z - c.Z_left),
                      scaled(z - c.Z_right),
                      scaled(z - (c.Z_left + half_length)),
                      scaled(half_length),
                      scaled(c.R_in),
                      scaled(c.R_out - c.R_in),
                      scaled(c.R_in - r)};
    if (!(pt.rho <= FAR_LIMIT) || !(std::min(std::fabs(pt.zeta_left), std::fabs(pt.zeta_right)) <= FAR_LIMIT))
        return out;
    Terms t;
    // distance >= MULTIPOLE_MIN_DISTANCE * sqrt(1 + half_length^2), in squares.
    const double distance2 = pt.rho * pt.rho + pt.zeta_mid * pt.zeta_mid;
    if (distance2 >= MULTIPOLE_MIN_DISTANCE * MULTIPOLE_MIN_DISTANCE * (1 + pt.half_length * pt.half_length)) {
        // Far away: the multipole expansion, exact to double precision there.
        MultipoleField f = coil_multipole_field(pt.base, pt.width, pt.half_length, pt.zeta_mid, pt.rho, WITH_APHI);
        t.bz = f.bz;
        t.br = f.br;
        t.aphi = f.aphi;
    } else {
        sheets_and_loops<WITH_APHI>(c, r, pt, t);
    }
    if (r == 0) t.br = t.aphi = 0;  // on the axis by symmetry
    double b_scale = MU0_OVER_PI * c.J * scale;
    out.bz = b_scale * t.bz;
    out.br = side * b_scale * t.br;
    if constexpr (WITH_APHI) out.aphi = side * b_scale * scale * t.aphi;
    return out;
}

// The set sum over cells and coils, in the fixed order cell 0, 1, ... and coils in
// their order within each cell.
template <bool WITH_APHI>
Terms set_terms(CoilSetView set, double z, double r) {
    int64_t cells = cell_count(set.cell);
    int64_t coils = int64_t(set.coils.size());
    if (coils == 0) return {};
    if (cells * coils > EXACT_MAX_COIL_IMAGES || (cells > 1 && !std::isfinite(set.cell.period)))
        return {NaN, NaN, NaN};
    Terms sum;
    for (int64_t k = 0; k < cells; ++k) {
        double zk = k == 0 ? z : z - double(k) * set.cell.period;
        for (const BlockCoil& c : set.coils) {
            Terms t = coil_terms<WITH_APHI>(c, zk, r);
            sum.bz += t.bz;
            sum.br += t.br;
            sum.aphi += t.aphi;
        }
    }
    return sum;
}

}  // namespace

FieldRZ exact_coil_field(const BlockCoil& coil, double z, double r) {
    Terms t = coil_terms<false>(coil, z, r);
    return {t.bz, t.br};
}

double exact_coil_aphi(const BlockCoil& coil, double z, double r) { return coil_terms<true>(coil, z, r).aphi; }

FieldRZ exact_field(CoilSetView set, double z, double r) {
    Terms t = set_terms<false>(set, z, r);
    return {t.bz, t.br};
}

double exact_aphi(CoilSetView set, double z, double r) { return set_terms<true>(set, z, r).aphi; }

void exact_field_batch(CoilSetView set, const double* z, const double* r, int64_t n, double* Bz, double* Br,
                       double* Aphi) {
    if (n <= 0 || (!Bz && !Br && !Aphi)) return;
    parallel_for(n, 8, [&](int64_t begin, int64_t end) {
        for (int64_t i = begin; i < end; ++i) {
            if (Aphi) {
                Terms t = set_terms<true>(set, z[i], r[i]);
                Aphi[i] = t.aphi;
                if (Bz) Bz[i] = t.bz;
                if (Br) Br[i] = t.br;
            } else {
                Terms t = set_terms<false>(set, z[i], r[i]);
                if (Bz) Bz[i] = t.bz;
                if (Br) Br[i] = t.br;
            }
        }
    });
}
