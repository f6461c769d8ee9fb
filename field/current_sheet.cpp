#include "field/current_sheet.h"

#include "field/elliptic.h"
#include "field/vec2.h"

namespace {

// Radii go through the Landen steps in groups of GROUP = 2 K: K two-lane vectors per
// sheet end, both ends together, so 2 K independent vectors are in flight.
constexpr int K = 2;
constexpr int GROUP = 2 * K;
constexpr int CHAINS = 2 * K;  // chain j: end j / K (0 left, 1 right), vector j % K
constexpr double HALF_PI = 1.5707963267948966;

// sin^2 of j pi / 16, j = 1..7: the inner nodes of the 16-point trapezoidal rule on [0, pi).
constexpr double TRAP_SIN2[7] = {0.038060233744356622, 0.14644660940672624, 0.30865828381745511, 0.5,
                                 0.69134171618254489, 0.85355339059327376, 0.96193976625564338};

// The A_phi bracket near the axis: q * integral of s c / ((1 - q s) sqrt(1 - k2 s)) over
// [0, pi/2] (s = sin^2 t, c = cos^2 t). Analytic in |Im t| < acosh(2) for q, k2 <= 1/4,
// so the 16-point trapezoidal rule on the period is exact to rounding.
inline Vec2 aphi_bracket_near_axis(Vec2 q, Vec2 k2) {
    Vec2 sum = vec2(0);
    for (double s : TRAP_SIN2) sum += s * (1 - s) / ((1 - q * s) * vec2_sqrt(1 - k2 * s));
    return q * (M_PI / 16) * sum;
}

template <bool WITH_APHI>
SheetSums sums(const double* a_in, const double* w_in, int n, double rho, double zeta_l, double zeta_r) {
    Vec2 acc_bz = vec2(0), acc_br = vec2(0), acc_ap = vec2(0), size_b = vec2(0), size_ap = vec2(0);
    for (int g = 0; g < n; g += GROUP) {
        // Radii of the group; missing ones repeat a valid radius with weight 0.
        Vec2 a[K] = {}, wt[K] = {};
        for (int k = 0; k < K; ++k)
            for (int l = 0; l < 2; ++l) {
                int i = g + 2 * k + l;
                a[k][l] = i < n ? a_in[i] : a_in[g];
                wt[k][l] = i < n ? w_in[i] : 0;
            }
        // Per radius: gamma; the p = gamma^2 sequence starts from sqrt(p) = |gamma|.
        Vec2 d[K], s[K], wfac[K], q[K], p2_0[K], sgn[K];
        bool near_axis = false;
        for (int k = 0; k < K; ++k) {
            s[k] = a[k] + rho;
            d[k] = a[k] - rho;
            Vec2 inv_s = 1 / s[k];
            Vec2 gamma = d[k] * inv_s;
            p2_0[k] = vec2_max(vec2_abs(gamma), vec2(1e-150));
            sgn[k] = gamma / p2_0[k];
            wfac[k] = a[k] * inv_s;
            q[k] = 4 * a[k] * rho * inv_s * inv_s;
            if constexpr (WITH_APHI) near_axis = near_axis || vec2_any(q[k] < 0.25);
        }
        // Per chain: modulus, prefactors, and the first Landen step in closed form.
        // Pairs: 1 = cel(kc, 1, 1, -1), 2 = cel(kc, p, 1, gamma), 3 = cel(kc, 1, 1, 0),
        // 4 = cel(kc, p, 1, 0). For p = 1 the p sequence equals em and e/p equals qc.
        Vec2 k2[CHAINS], alpha[CHAINS], beta[CHAINS], qc[CHAINS], e[CHAINS], em[CHAINS], p2[CHAINS];
        Vec2 a1[CHAINS], b1[CHAINS], a2[CHAINS], b2[CHAINS], a3[CHAINS], b3[CHAINS], a4[CHAINS], b4[CHAINS];
        bool done = true;
        for (int j = 0; j < CHAINS; ++j) {
            int k = j % K;
            double zeta = j < K ? zeta_l : zeta_r;
            Vec2 m2 = s[k] * s[k] + zeta * zeta;
            Vec2 m = vec2_sqrt(m2), inv_m = 1 / m;
            Vec2 nn = vec2_sqrt(d[k] * d[k] + zeta * zeta);
            Vec2 kc = vec2_max(nn * inv_m, vec2(1e-300));
            k2[j] = 4 * a[k] * rho * inv_m * inv_m;
            alpha[j] = a[k] * inv_m;
            beta[j] = zeta * inv_m;
            Vec2 inv2 = 1 / p2_0[k], g2 = kc * inv2;
            a1[j] = vec2(0);
            b1[j] = -2 * k2[j] / (1 + kc);
            // Pair 2 for gamma < 0 (sheet inside the point's radius): 1 - |gamma| = 2 wfac and
            // kc - |gamma| = 4 a rho zeta^2 / ((n (a + rho) + m |a - rho|) m (a + rho)) in
            // closed form, since both are small where the term itself is.
            Vec2 kc_minus_g = 4 * a[k] * rho * (zeta * zeta) / ((nn * s[k] + m * vec2_abs(d[k])) * m * s[k]);
            a2[j] = sgn[k] < 0 ? -2 * wfac[k] * inv2 : 1 + sgn[k] * inv2;
            b2[j] = sgn[k] < 0 ? 2 * kc_minus_g * inv2 : 2 * (sgn[k] + g2);
            a3[j] = vec2(1);
            b3[j] = 2 * kc;
            a4[j] = vec2(1);
            b4[j] = 2 * g2;
            p2[j] = p2_0[k] + g2;
            em[j] = 1 + kc;
            qc[j] = kc;
            e[j] = kc;
            done = done && vec2_all(vec2_abs(1 - kc) <= CEL_STEP_TOLERANCE);
        }
        for (int step = 1; step < 64 && !done; ++step) {
            for (int j = 0; j < CHAINS; ++j) {
                qc[j] = 2 * vec2_sqrt(e[j]);
                e[j] = qc[j] * em[j];
            }
            done = true;
            for (int j = 0; j < CHAINS; ++j) {
                Vec2 r = 1 / (em[j] * p2[j]);  // one division for both reciprocals
                Vec2 inv1 = p2[j] * r, inv2 = em[j] * r;
                Vec2 g2 = e[j] * inv2;
                Vec2 f = a1[j];
                a1[j] += b1[j] * inv1;
                b1[j] = 2 * (b1[j] + f * qc[j]);
                f = a2[j];
                a2[j] += b2[j] * inv2;
                b2[j] = 2 * (b2[j] + f * g2);
                if constexpr (WITH_APHI) {
                    f = a3[j];
                    a3[j] += b3[j] * inv1;
                    b3[j] = 2 * (b3[j] + f * qc[j]);
                    f = a4[j];
                    a4[j] += b4[j] * inv2;
                    b4[j] = 2 * (b4[j] + f * g2);
                }
                p2[j] += g2;
                Vec2 em_old = em[j];
                em[j] += qc[j];
                done = done && vec2_all(vec2_abs(em_old - qc[j]) <= em_old * CEL_STEP_TOLERANCE);
            }
        }
        // The end terms; the sheet's is left minus right.
        Vec2 bz[CHAINS], br[CHAINS], ap[CHAINS];
        for (int j = 0; j < CHAINS; ++j) {
            int k = j % K;
            Vec2 p1_scale = HALF_PI / (2 * em[j] * em[j]);
            Vec2 p2_scale = HALF_PI / (em[j] * (em[j] + p2[j]));
            br[j] = alpha[j] * (b1[j] + a1[j] * em[j]) * p1_scale;
            bz[j] = wfac[k] * beta[j] * (b2[j] + a2[j] * em[j]) * p2_scale;
            if constexpr (WITH_APHI) {
                Vec2 bracket = (b4[j] + a4[j] * em[j]) * p2_scale - (b3[j] + a3[j] * em[j]) * p1_scale;
                if (near_axis) {
                    Vec2 trap = aphi_bracket_near_axis(q[k] < 0.25 ? q[k] : vec2(0), k2[j]);
                    bracket = q[k] < 0.25 ? trap : bracket;
                }
                ap[j] = a[k] * beta[j] * bracket;
            }
        }
        for (int k = 0; k < K; ++k) {
            acc_bz += wt[k] * (bz[k] - bz[k + K]);
            acc_br += wt[k] * (br[k] - br[k + K]);
            size_b += wt[k] * (vec2_abs(bz[k]) + vec2_abs(bz[k + K]) + vec2_abs(br[k]) + vec2_abs(br[k + K]));
            if constexpr (WITH_APHI) {
                acc_ap += wt[k] * (ap[k] - ap[k + K]);
                size_ap += wt[k] * (vec2_abs(ap[k]) + vec2_abs(ap[k + K]));
            }
        }
    }
    return {vec2_sum(acc_bz), vec2_sum(acc_br), vec2_sum(acc_ap), vec2_sum(size_b), vec2_sum(size_ap)};
}

}  // namespace

SheetSums sheet_sums(const double* a, const double* w, int n, double rho, double zeta_l, double zeta_r,
                     bool with_aphi) {
    return with_aphi ? sums<true>(a, w, n, rho, zeta_l, zeta_r) : sums<false>(a, w, n, rho, zeta_l, zeta_r);
}
