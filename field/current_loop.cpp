#include "field/current_loop.h"

#include "field/elliptic.h"
#include "field/vec2.h"

namespace {

constexpr int K = 2;           // two-lane vectors in flight
constexpr int GROUP = 2 * K;   // radii per group
constexpr double HALF_PI = 1.5707963267948966;

template <bool WITH_APHI>
LoopSums sums(const double* a_in, const double* w_in, int n, double rho, double zeta) {
    Vec2 acc_bz = vec2(0), acc_br = vec2(0), acc_ap = vec2(0);
    double z2 = zeta * zeta;
    for (int g = 0; g < n; g += GROUP) {
        Vec2 a[K] = {}, wt[K] = {};
        for (int k = 0; k < K; ++k)
            for (int l = 0; l < 2; ++l) {
                int i = g + 2 * k + l;
                a[k][l] = i < n ? a_in[i] : a_in[g];
                wt[k][l] = i < n ? w_in[i] : 0;
            }
        // The first Landen step in closed form (p = 1: the p sequence equals em):
        // pair z (bz), pair r (br), pair 1 = cel(kc, 1, 1, -1).
        Vec2 pre_z[K], pre_r[K], pre_a[K], qc[K], e[K], em[K];
        Vec2 az[K], bz[K], ar[K], br[K], a1[K], b1[K];
        bool done = true;
        for (int k = 0; k < K; ++k) {
            Vec2 s = a[k] + rho, d = a[k] - rho;
            Vec2 m2 = s * s + z2, n2 = d * d + z2;
            Vec2 inv_m = 1 / vec2_sqrt(m2);
            Vec2 kc = vec2_max(vec2_sqrt(n2) * inv_m, vec2(1e-300));
            Vec2 inv_kc2 = m2 / n2;
            Vec2 k2 = 4 * a[k] * rho * inv_m * inv_m;
            Vec2 inv_m3 = inv_m * inv_m * inv_m;
            pre_z[k] = a[k] * inv_m3;
            pre_r[k] = a[k] * zeta * inv_m3;
            pre_a[k] = -a[k] * inv_m;
            Vec2 lo = d * inv_kc2;  // coefficient of cos^2 in the bz integrand
            az[k] = lo + s;
            bz[k] = 2 * (s + lo * kc);
            ar[k] = k2 * inv_kc2;
            br[k] = 2 * k2 / (kc * (1 + kc));
            a1[k] = vec2(0);
            b1[k] = -2 * k2 / (1 + kc);
            em[k] = 1 + kc;
            qc[k] = kc;
            e[k] = kc;
            done = done && vec2_all(vec2_abs(1 - kc) <= CEL_STEP_TOLERANCE);
        }
        for (int step = 1; step < 64 && !done; ++step) {
            for (int k = 0; k < K; ++k) {
                qc[k] = 2 * vec2_sqrt(e[k]);
                e[k] = qc[k] * em[k];
            }
            done = true;
            for (int k = 0; k < K; ++k) {
                Vec2 inv = 1 / em[k];
                Vec2 f = az[k];
                az[k] += bz[k] * inv;
                bz[k] = 2 * (bz[k] + f * qc[k]);
                f = ar[k];
                ar[k] += br[k] * inv;
                br[k] = 2 * (br[k] + f * qc[k]);
                if constexpr (WITH_APHI) {
                    f = a1[k];
                    a1[k] += b1[k] * inv;
                    b1[k] = 2 * (b1[k] + f * qc[k]);
                }
                Vec2 em_old = em[k];
                em[k] += qc[k];
                done = done && vec2_all(vec2_abs(em_old - qc[k]) <= em_old * CEL_STEP_TOLERANCE);
            }
        }
        for (int k = 0; k < K; ++k) {
            Vec2 scale = HALF_PI / (2 * em[k] * em[k]);
            acc_bz += wt[k] * pre_z[k] * (bz[k] + az[k] * em[k]) * scale;
            acc_br += wt[k] * pre_r[k] * (br[k] + ar[k] * em[k]) * scale;
            if constexpr (WITH_APHI) acc_ap += wt[k] * pre_a[k] * (b1[k] + a1[k] * em[k]) * scale;
        }
    }
    return {vec2_sum(acc_bz), vec2_sum(acc_br), vec2_sum(acc_ap)};
}

}  // namespace

LoopSums loop_sums(const double* a, const double* w, int n, double rho, double zeta, bool with_aphi) {
    return with_aphi ? sums<true>(a, w, n, rho, zeta) : sums<false>(a, w, n, rho, zeta);
}
