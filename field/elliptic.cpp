#include "field/elliptic.h"

#include <limits>

double cel(double kc, double p, double a, double b) {
    if (!std::isfinite(kc) || !std::isfinite(p) || !std::isfinite(a) || !std::isfinite(b) || kc == 0)
        return std::numeric_limits<double>::quiet_NaN();
    double qc = std::fabs(kc), e = qc, em = 1;
    if (p > 0) {
        p = std::sqrt(p);
        b /= p;
    } else {
        // p <= 0: Bulirsch's transformation to an equivalent integral with p > 0.
        double f = qc * qc, g = 1 - p;
        double q = (1 - f) * (b - a * p);
        f -= p;
        p = std::sqrt(f / g);
        a = (a - b) / g;
        b = -q / (g * g * p) + a * p;
    }
    for (int step = 0; step < 64; ++step) {
        double f = a;
        double g = e / p;
        a += b / p;
        b = 2 * (b + f * g);
        p += g;
        double em_old = em;
        em += qc;
        if (std::fabs(em_old - qc) <= em_old * CEL_STEP_TOLERANCE) break;
        qc = 2 * std::sqrt(e);
        e = qc * em;
    }
    return 1.5707963267948966 * (b + a * em) / (em * (em + p));
}
