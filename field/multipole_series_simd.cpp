// The multipole tree's series summed at many points at once (multipole_nodes_field_batch,
// field/multipole_tree.h), the points across the vector lanes. Highway compiles this file
// once per x86 instruction set (it re-includes itself through foreach_target.h) and the
// first call picks the widest set the processor supports.
//
// Each lane does what the one-point sum (multipole_nodes_field) does, operation for
// operation and in the same order: no fused multiply-adds (the file is compiled without
// contraction), IEEE division, the distance and the order of each point taken as the
// one-point sum takes them, and a lane adds no term beyond its own order. Every point's
// sums are therefore the one-point sums bit for bit, whatever the vector width.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "field/multipole_series_simd.cpp"
#include <hwy/foreach_target.h>  // must precede highway.h
#include <hwy/highway.h>

#include <algorithm>
#include <cmath>

#include "field/multipole_inverses.h"
#include "field/multipole_tree.h"

#ifndef FIELD_MULTIPOLE_SERIES_SIMD_ONCE
#define FIELD_MULTIPOLE_SERIES_SIMD_ONCE
namespace series_simd {
// Points per block: a multiple of every target's lane count (at most 8 doubles).
constexpr int BLOCK = 64;
// One node's series over a block of points: per point its axial offset from the node's
// centre, its radius, its distance from the centre and the order to sum (as a double);
// points from `count` on are padding. The sums are added into bz, br and ap.
struct NodeBlock {
    const double* coef_field;  // the node's coefficients of the field set (scaled by rho^-l)
    const double* coef_aphi;   // and of the A_phi set
    double rho;
    int count;  // points, a multiple of BLOCK's lanes
    int max_order;
    bool want_field, want_aphi;
    const double *zeta, *r, *dist, *order;
    double *bz, *br, *ap;
};
}  // namespace series_simd
#endif

HWY_BEFORE_NAMESPACE();
namespace series_simd {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

void NodeSeries(const NodeBlock& b) {
    using D = hn::ScalableTag<double>;
    const D d;
    const int N = int(hn::Lanes(d));
    const MultipoleInverses& inv = multipole_inverses();
    const auto one = hn::Set(d, 1.0), zero = hn::Zero(d);
    for (int i = 0; i < b.count; i += N) {
        const auto zeta = hn::LoadU(d, b.zeta + i), r = hn::LoadU(d, b.r + i), R = hn::LoadU(d, b.dist + i);
        const auto order = hn::LoadU(d, b.order + i);
        const auto q = hn::Div(hn::Set(d, b.rho), R);
        const auto ct = hn::Div(zeta, R), st = hn::Div(r, R);
        auto p_prev = one, p = ct, dp_prev = zero, dp = one, power = q;
        auto b_r = zero, b_t = zero, ap = zero;
        for (int l = 1; l <= b.max_order; ++l) {
            const auto active = hn::Le(hn::Set(d, double(l)), order);
            if (b.want_field) {
                const auto t = hn::Mul(hn::Set(d, b.coef_field[l]), power);
                b_r = hn::IfThenElse(active, hn::Add(b_r, hn::Mul(t, p)), b_r);
                b_t = hn::IfThenElse(active, hn::Add(b_t, hn::Mul(hn::Mul(t, hn::Set(d, inv.one[l + 1])), dp)), b_t);
            }
            if (b.want_aphi) {
                const auto term =
                    hn::Mul(hn::Mul(hn::Mul(hn::Set(d, b.coef_aphi[l]), power), hn::Set(d, inv.pair[l])), dp);
                ap = hn::IfThenElse(active, hn::Add(ap, term), ap);
            }
            const auto p_next = hn::Mul(
                hn::Sub(hn::Mul(hn::Mul(hn::Set(d, double(2 * l + 1)), ct), p), hn::Mul(hn::Set(d, double(l)), p_prev)),
                hn::Set(d, inv.one[l + 1]));
            const auto dp_next = hn::Add(dp_prev, hn::Mul(hn::Set(d, double(2 * l + 1)), p));
            p_prev = p;
            p = p_next;
            dp_prev = dp;
            dp = dp_next;
            power = hn::Mul(power, q);
        }
        const auto inv_r2 = hn::Div(one, hn::Mul(R, R));
        b_r = hn::Mul(b_r, inv_r2);
        b_t = hn::Mul(b_t, hn::Mul(inv_r2, st));
        hn::StoreU(hn::Add(hn::LoadU(d, b.bz + i), hn::Sub(hn::Mul(b_r, ct), hn::Mul(b_t, st))), d, b.bz + i);
        hn::StoreU(hn::Add(hn::LoadU(d, b.br + i), hn::Add(hn::Mul(b_r, st), hn::Mul(b_t, ct))), d, b.br + i);
        hn::StoreU(hn::Add(hn::LoadU(d, b.ap + i), hn::Div(hn::Mul(ap, st), R)), d, b.ap + i);
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace series_simd
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace series_simd {
HWY_EXPORT(NodeSeries);
}  // namespace series_simd

void multipole_nodes_field_batch(const MultipoleTree& tree, std::span<const int32_t> nodes, const double* z,
                                 const double* r, int64_t n, int field_set, double* bz, double* br, int aphi_set,
                                 double* aphi) {
    using series_simd::BLOCK;
    const bool want_field = bz || br, want_aphi = aphi != nullptr;
    if (n <= 0 || nodes.empty() || (!want_field && !want_aphi)) return;
    constexpr int L = MULTIPOLE_TREE_ORDER;
    constexpr size_t STRIDE = L + 1;
    alignas(64) double zeta[BLOCK], rr[BLOCK], dist[BLOCK], order[BLOCK];
    alignas(64) double sum_bz[BLOCK], sum_br[BLOCK], sum_ap[BLOCK];
    for (int64_t b0 = 0; b0 < n; b0 += BLOCK) {
        const int m = int(std::min<int64_t>(BLOCK, n - b0));
        const int count = (m + 7) / 8 * 8;
        std::fill(sum_bz, sum_bz + count, 0.0);
        std::fill(sum_br, sum_br + count, 0.0);
        std::fill(sum_ap, sum_ap + count, 0.0);
        // Padding lanes: a point one unit from the centre that sums no term.
        for (int i = m; i < count; ++i) zeta[i] = 1, rr[i] = 0, dist[i] = 1, order[i] = 0;
        for (int32_t id : nodes) {
            const MultipoleNode& node = tree.nodes[size_t(id)];
            int max_order = 0;
            for (int i = 0; i < m; ++i) {
                // As the one-point sum takes them: the distance by hypot, the order where
                // (rho / R)^(l+1) falls below 1e-16.
                zeta[i] = z[b0 + i] - node.centre;
                rr[i] = std::fabs(r[b0 + i]);
                dist[i] = std::hypot(zeta[i], rr[i]);
                const double q = node.rho / dist[i];
                int o = L;
                if (q < 0.5) o = std::min(L, std::max(1, int(std::ceil(-36.84 / std::log(q))) - 1));
                order[i] = o;
                max_order = std::max(max_order, o);
            }
            const series_simd::NodeBlock block = {
                &tree.coef[(size_t(id) * size_t(tree.sets) + size_t(field_set)) * STRIDE],
                &tree.coef[(size_t(id) * size_t(tree.sets) + size_t(aphi_set)) * STRIDE],
                node.rho, count, max_order, want_field, want_aphi, zeta, rr, dist, order, sum_bz, sum_br, sum_ap};
            HWY_DYNAMIC_DISPATCH(series_simd::NodeSeries)(block);
        }
        for (int i = 0; i < m; ++i) {
            if (bz) bz[b0 + i] += sum_bz[i];
            if (br) br[b0 + i] += sum_br[i];
            if (aphi) aphi[b0 + i] += sum_ap[i];
        }
    }
}
#endif  // HWY_ONCE
