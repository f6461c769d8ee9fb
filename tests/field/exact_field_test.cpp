#include "field/exact_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "exact_field_references.h"
#include "field/onaxis_field.h"
#include "util/parallel.h"

namespace {

using namespace exact_field_references;

constexpr double MU0 = 4e-7 * M_PI;  // T m/A, as in field/onaxis_field.h
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();

BlockCoil coil(double zl, double zr, double ri, double ro, double j) { return {zl, zr, ri, ro, j, j, 0}; }
double norm(FieldRZ f) { return std::hypot(f.Bz, f.Br); }

// The five coils of examples/coils.txt.
const BlockCoil EXAMPLE[] = {coil(-0.45, 0.55, 0.15, 0.75, 37074965.6), coil(0.6, 1.1, 0.15, 0.45, 39662957.3),
                             coil(1.15, 1.75, 0.15, 0.35, 35508637.5), coil(1.8, 2.6, 0.15, 0.3, 30900993.1),
                             coil(2.65, 3.7, 0.15, 0.3, 27319053)};

// Fourth-order central difference of f at x with step h.
template <class F>
double derivative(F&& f, double x, double h) {
    return (-f(x + 2 * h) + 8 * f(x + h) - 8 * f(x - h) + f(x - 2 * h)) / (12 * h);
}

}  // namespace

// ---- On the axis ----------------------------------------------------------------------

// On the axis Bz is the closed form of the thick solenoid,
//   Bz = mu0 J / 2 [d ln((R_out + sqrt(R_out^2 + d^2)) / (R_in + sqrt(R_in^2 + d^2)))]
// evaluated between d = z - Z_left and d = z - Z_right (written out here in long double),
// Br = 0 and A_phi = 0. Within the coil's length it also equals coil_field from
// field/onaxis_field.h (farther out that double-precision form loses digits to its two
// end terms' cancellation; and for R_in = 0 on an end plane it is 0 * log(inf)).
TEST(ExactField, OnTheAxisItIsTheThickSolenoidClosedForm) {
    const BlockCoil coils[] = {coil(-0.1, 0.3, 0.15, 1.0, 5e7), coil(0, 0.01, 0.5, 0.5005, 1e8),
                               coil(-2, 2, 0.1, 0.12, -1e7), coil(0, 0.2, 0.0, 0.3, 1e7), EXAMPLE[2]};
    for (const BlockCoil& c : coils) {
        double span = c.Z_right - c.Z_left;
        for (double f : {-3.0, -0.5, 0.0, 0.001, 0.3, 0.5, 0.97, 1.0, 1.5, 4.0}) {
            long double z = c.Z_left + f * span;
            auto term = [&](long double d) {
                if (d == 0) return 0.0L;
                return d * std::log((c.R_out + std::sqrt((long double)c.R_out * c.R_out + d * d)) /
                                    (c.R_in + std::sqrt((long double)c.R_in * c.R_in + d * d)));
            };
            double closed = double(MU0 / 2 * c.J * (term(z - c.Z_left) - term(z - c.Z_right)));
            FieldRZ b = exact_coil_field(c, double(z), 0);
            EXPECT_NEAR(b.Bz, closed, 1e-12 * std::fabs(closed)) << c.R_in << " " << c.Z_left << " f " << f;
            if (f > 0 && f < 1) {
                EXPECT_NEAR(b.Bz, coil_field(c, double(z)), 1e-12 * std::fabs(closed)) << c.R_in << " f " << f;
            }
            EXPECT_EQ(b.Br, 0.0);
            EXPECT_EQ(exact_coil_aphi(c, double(z), 0), 0.0);
        }
    }
}

// Just off the axis the field is paraxial: A_phi = (r/2) Bz(z) and Br = -(r/2) dBz/dz
// up to terms of relative size (r / coil size)^2, with Bz and its derivative from the
// closed form above: d/dd of d ln((R + sqrt(R^2 + d^2))) is
// ln(R + sqrt(R^2 + d^2)) + d^2 / (sqrt(R^2 + d^2) (R + sqrt(R^2 + d^2))).
TEST(ExactField, JustOffTheAxisTheFieldIsParaxial) {
    const BlockCoil c = EXAMPLE[0];
    auto g = [&](long double d, long double R) { return std::log(R + std::sqrt(R * R + d * d)); };
    auto dg = [&](long double d, long double R) {
        long double s = std::sqrt(R * R + d * d);
        return g(d, R) + d * d / (s * (R + s));
    };
    for (double z : {-1.0, -0.45, 0.1, 0.55, 2.0}) {
        long double d1 = z - c.Z_left, d2 = z - c.Z_right;
        long double bz = MU0 / 2 * c.J * (d1 * (g(d1, c.R_out) - g(d1, c.R_in)) - d2 * (g(d2, c.R_out) - g(d2, c.R_in)));
        long double dbz = MU0 / 2 * c.J * ((dg(d1, c.R_out) - dg(d1, c.R_in)) - (dg(d2, c.R_out) - dg(d2, c.R_in)));
        for (double r : {1e-7, 1e-9, 1e-30, 1e-200}) {
            FieldRZ b = exact_coil_field(c, z, r);
            double a = exact_coil_aphi(c, z, r);
            EXPECT_NEAR(a / r, double(bz / 2), 1e-11 * std::fabs(double(bz))) << z << " " << r;
            EXPECT_NEAR(b.Br / r, double(-dbz / 2), 1e-11 * std::fabs(double(bz))) << z << " " << r;
            EXPECT_NEAR(b.Bz, double(bz), 1e-12 * std::fabs(double(bz))) << z << " " << r;
        }
    }
}

// ---- Against independent quadratures ---------------------------------------------------

// A coil of 1 mm x 1 mm cross-section at radius 1 m is a current loop of current
// I = J x area for points well away from it (textbook loop, Jackson / Smythe); the
// finite cross-section changes the field by about (1 mm / distance)^2 / 12.
TEST(ExactField, ThinShortCoilIsACurrentLoop) {
    BlockCoil c = coil(-0.0005, 0.0005, 0.9995, 1.0005, 2e9);
    double current = c.J * 1e-6;
    const double points[][2] = {{0, 0.5}, {0.3, 1.0}, {-0.2, 1.2}, {1.0, 0.2}, {0.05, 0.9}, {2.0, 3.0}, {-0.1, 0.01}};
    for (const auto& p : points) {
        Reference loop = loop_field(1.0, current, p[0], p[1]);
        FieldRZ b = exact_coil_field(c, p[0], p[1]);
        double scale = std::hypot(loop.bz, loop.br);
        EXPECT_NEAR(b.Bz, loop.bz, 2e-5 * scale) << p[0] << " " << p[1];
        EXPECT_NEAR(b.Br, loop.br, 2e-5 * scale) << p[0] << " " << p[1];
        EXPECT_NEAR(exact_coil_aphi(c, p[0], p[1]), loop.aphi, 2e-5 * std::fabs(loop.aphi)) << p[0] << " " << p[1];
    }
}

// Outside the winding: the textbook loop field integrated over the cross-section by
// tensor Gauss-Legendre quadrature (an independent formulation) agrees to 1e-11 of |B|,
// and to 1e-12 far away, where the per-coil field is small against each sheet end's.
// A_phi is compared to 1e-11, or 1e-9 far away, where the textbook A_phi, which loses
// about 1/k^4 to cancellation, is the limit.
TEST(ExactField, OutsideTheWindingMatchesLoopsIntegratedOverTheCrossSection) {
    struct Case {
        BlockCoil c;
        double z, r;
        int cells_r, cells_z;
        double tol = 1e-11, tol_aphi = 1e-11;
    };
    const BlockCoil solid = coil(0, 0.2, 0.0, 0.3, 1e7), long_thin = coil(-2, 2, 0.1, 0.12, -1e7);
    const Case cases[] = {
        {EXAMPLE[0], 0.05, 0.05, 8, 8},   // bore, mid-plane
        {EXAMPLE[0], 0.5, 0.1, 8, 8},     // bore near an end
        {EXAMPLE[0], 0.9, 0.4, 8, 8},     // beyond the right end face
        {EXAMPLE[0], -0.2, 0.95, 8, 8},   // beside the outer face
        {EXAMPLE[0], 2.0, 1.5, 8, 8},     // farther out
        {EXAMPLE[1], 0.0, 0.3, 8, 8},     // beyond the left end face
        // Beyond an end at radii within the winding's, where one end's terms are summed
        // across the point's radius in one rule: at the middle radius (a node of an odd
        // rule falls on the point's radius), near the inner and the outer radius, from
        // close by to far.
        {EXAMPLE[0], 0.6, 0.45, 16, 32},
        {EXAMPLE[0], 1.0, 0.45, 8, 8},
        {EXAMPLE[0], 1.7, 0.45, 8, 8},
        {EXAMPLE[0], -1.6, 0.2, 8, 8},
        {EXAMPLE[0], 2.5, 0.7, 8, 8},
        {solid, 0.3, 0.1, 8, 8},          // solid cylinder, beyond an end
        {long_thin, 2.5, 0.11, 4, 32},    // long thin coil, beyond an end
        {long_thin, 0.0, 0.2, 4, 64},     // long thin coil, beside it
        {EXAMPLE[0], 30.0, 2.0, 2, 2, 1e-12, 1e-9},   // 30 m away: the ends of each sheet nearly cancel
        {EXAMPLE[4], -40.0, 0.1, 2, 2, 1e-12, 1e-9},  // far out along the axis
        {long_thin, 392.0, 79.5, 2, 8, 1e-12, 1e-9},  // far, well outside the sheets' radii
        {EXAMPLE[0], 8.0, 6.0, 2, 4, 1e-12, 1e-9},    // far, off the axis
        {coil(0.5, 0.5005, 0.0, 0.01, 1e8), 30.0, 2.0, 1, 1, 1e-12, 1e-9},  // 3000 sizes away
    };
    for (const Case& k : cases) {
        Reference ref = loop_cross_section(k.c, k.z, k.r, k.cells_r, k.cells_z);
        FieldRZ b = exact_coil_field(k.c, k.z, k.r);
        double scale = std::hypot(ref.bz, ref.br);
        EXPECT_NEAR(b.Bz, ref.bz, k.tol * scale) << k.z << " " << k.r;
        EXPECT_NEAR(b.Br, ref.br, k.tol * scale) << k.z << " " << k.r;
        EXPECT_NEAR(exact_coil_aphi(k.c, k.z, k.r), ref.aphi, k.tol_aphi * std::fabs(ref.aphi)) << k.z << " " << k.r;
    }
}

// Everywhere, including inside the winding, on its faces and at its corners: direct
// Biot-Savart quadrature of the sheets over the azimuth and the radius (no elliptic
// integrals) agrees to 1e-9 of |B| (the accuracy asked inside a winding is 1e-8).
TEST(ExactField, InsideAndOnTheWindingMatchesBiotSavartQuadrature) {
    const BlockCoil c = coil(-0.1, 0.3, 0.15, 1.0, 5e7);
    const BlockCoil thin = coil(0, 0.01, 0.5, 0.5005, 1e8);
    struct Case {
        const BlockCoil* c;
        double z, r;
        bool aphi;
    };
    const Case cases[] = {
        {&c, 0.1, 0.5, true},         // inside, mid-plane
        {&c, 0.25, 0.575, true},      // inside, at the winding's middle radius
        {&c, -0.05, 0.3, true},       // inside, near the inner radius
        {&c, 0.299, 0.6, true},       // inside, 1 mm from the right end face
        {&c, 0.0, 0.15, false},       // on the inner face
        {&c, 0.2, 1.0, true},         // on the outer face
        {&c, -0.1, 0.5, false},       // on the left end face
        {&c, -0.1, 0.15, true},       // corner
        {&c, 0.3, 1.0, false},        // corner
        {&c, 0.3001, 0.5, false},     // 0.1 mm beyond the end face
        {&c, 0.05, 0.149, false},     // 1 mm inside the bore
        {&thin, 0.005, 0.5002, true}, // inside a thin winding
        {&thin, 0.0, 0.5, false},     // its corner
        {&thin, 0.01, 0.50035, false} // its end face
    };
    for (const Case& k : cases) {
        Reference ref = biot_savart(*k.c, k.z, k.r, k.aphi);
        FieldRZ b = exact_coil_field(*k.c, k.z, k.r);
        double scale = std::hypot(ref.bz, ref.br);
        EXPECT_NEAR(b.Bz, ref.bz, 1e-9 * scale) << k.z << " " << k.r;
        EXPECT_NEAR(b.Br, ref.br, 1e-9 * scale) << k.z << " " << k.r;
        if (k.aphi) {
            EXPECT_NEAR(exact_coil_aphi(*k.c, k.z, k.r), ref.aphi, 1e-9 * std::fabs(ref.aphi)) << k.z;
        }
    }
}

// ---- Limits and conservation laws -----------------------------------------------------

// A coil 100 m long and 0.2..0.5 m in radius is an infinite thick solenoid near its
// centre: Bz = mu0 J (R_out - R_in) in the bore, falling linearly across the winding to
// 0 at R_out, zero outside, and Br = 0 (by symmetry exactly at the mid-plane). The ends
// change the field by about (R / L)^2 relative.
TEST(ExactField, LongThickCoilIsTheInfiniteSolenoid) {
    const BlockCoil c = coil(-50, 50, 0.2, 0.5, 1e7);
    double full = MU0 * c.J * (c.R_out - c.R_in);
    for (double z : {0.0, 10.0}) {
        for (double r : {0.0, 0.1, 0.2, 0.25, 0.35, 0.45, 0.5, 0.7, 2.0}) {
            double expected = MU0 * c.J * (c.R_out - std::clamp(r, c.R_in, c.R_out));
            FieldRZ b = exact_coil_field(c, z, r);
            EXPECT_NEAR(b.Bz, expected, 1e-4 * full) << z << " " << r;
            EXPECT_NEAR(b.Br, 0.0, z == 0 ? 1e-12 * full : 1e-4 * full) << z << " " << r;
        }
    }
}

// Ampere's law: the circulation of B around a rectangle in the r-z plane (counter-
// clockwise with z to the right and r up, normal +phi) equals mu0 J times the area of
// the winding it encloses. Edges are integrated by composite Gauss-Legendre, split
// where they cross the winding's boundary lines.
TEST(ExactField, AmpereCirculationEqualsEnclosedCurrent) {
    const BlockCoil c = EXAMPLE[0];  // z -0.45..0.55, r 0.15..0.75
    struct Rect {
        double z0, z1, r0, r1;
    };
    const Rect rects[] = {
        {-0.8, 0.9, 0.05, 1.0},   // encloses the whole cross-section
        {-0.2, 0.3, 0.3, 0.6},    // entirely inside the winding
        {-0.7, 0.1, 0.4, 1.1},    // cuts the left end and the outer face
        {0.2, 0.9, 0.05, 0.5},    // cuts the right end and the inner face
        {-0.3, 0.4, 0.01, 0.12},  // in the bore: encloses nothing
        {0.7, 1.2, 0.2, 0.9},     // beyond the right end: nothing
    };
    auto along_z = [&](double r, double z0, double z1) {  // integral of Bz dz
        std::vector<double> cuts = {z0, z1};
        for (double b : {c.Z_left, c.Z_right})
            if (b > std::min(z0, z1) && b < std::max(z0, z1)) cuts.push_back(b);
        std::sort(cuts.begin(), cuts.end());
        long double sum = 0;
        for (size_t i = 0; i + 1 < cuts.size(); ++i)
            composite(cuts[i], cuts[i + 1], true, 0, 4, 20,
                      [&](long double z, long double w) { sum += w * exact_coil_field(c, double(z), r).Bz; });
        return double(z1 > z0 ? sum : -sum);
    };
    auto along_r = [&](double z, double r0, double r1) {  // integral of Br dr
        std::vector<double> cuts = {r0, r1};
        for (double b : {c.R_in, c.R_out})
            if (b > std::min(r0, r1) && b < std::max(r0, r1)) cuts.push_back(b);
        std::sort(cuts.begin(), cuts.end());
        long double sum = 0;
        for (size_t i = 0; i + 1 < cuts.size(); ++i)
            composite(cuts[i], cuts[i + 1], true, 0, 4, 20,
                      [&](long double r, long double w) { sum += w * exact_coil_field(c, z, double(r)).Br; });
        return double(r1 > r0 ? sum : -sum);
    };
    double total = MU0 * c.J * (c.R_out - c.R_in) * (c.Z_right - c.Z_left);
    for (const Rect& q : rects) {
        double circulation = along_z(q.r0, q.z0, q.z1) + along_r(q.z1, q.r0, q.r1) + along_z(q.r1, q.z1, q.z0) +
                             along_r(q.z0, q.r1, q.r0);
        double dz = std::max(0.0, std::min(q.z1, c.Z_right) - std::max(q.z0, c.Z_left));
        double dr = std::max(0.0, std::min(q.r1, c.R_out) - std::max(q.r0, c.R_in));
        EXPECT_NEAR(circulation, MU0 * c.J * dz * dr, 1e-10 * total) << q.z0 << " " << q.r0;
    }
}

// Stokes for the vector potential: the flux of Bz through the disk of radius r at z,
// integrated over r' by composite Gauss-Legendre (split at R_in and R_out), equals the
// circulation 2 pi r A_phi.
TEST(ExactField, FluxThroughADiskEqualsTheCirculationOfA) {
    const BlockCoil c = EXAMPLE[0];
    const double points[][2] = {{0.05, 0.1}, {0.05, 0.4}, {0.54, 0.7}, {-0.45, 0.3}, {0.05, 1.2}, {1.5, 0.5}};
    for (const auto& p : points) {
        double z = p[0], r = p[1];
        std::vector<double> cuts = {0, r};
        for (double b : {c.R_in, c.R_out})
            if (b < r) cuts.push_back(b);
        std::sort(cuts.begin(), cuts.end());
        long double flux = 0;
        for (size_t i = 0; i + 1 < cuts.size(); ++i)
            composite(cuts[i], cuts[i + 1], true, 0, 4, 20, [&](long double x, long double w) {
                flux += w * 2 * M_PIl * x * exact_coil_field(c, z, double(x)).Bz;
            });
        double circulation = 2 * M_PI * r * exact_coil_aphi(c, z, r);
        EXPECT_NEAR(circulation, double(flux), 1e-10 * std::fabs(double(flux))) << z << " " << r;
    }
}

// div B = dBz/dz + (1/r) d(r Br)/dr = 0 and curl A = B (Bz = (1/r) d(r A)/dr,
// Br = -dA/dz), by fourth-order central differences with a step of 0.1 mm, in the bore,
// inside the winding and outside; truncation and rounding stay below 1e-7 of |B|/m.
TEST(ExactField, DivergenceFreeAndCurlOfAIsB) {
    const BlockCoil c = coil(-0.1, 0.3, 0.15, 1.0, 5e7);
    const double points[][2] = {{0.1, 0.05}, {0.28, 0.12}, {0.1, 0.5}, {0.0, 0.9}, {0.25, 0.2},
                                {0.5, 0.6},  {-0.3, 1.1},  {1.0, 0.3}, {0.1, 1.3}};
    const double h = 1e-4;
    for (const auto& p : points) {
        double z = p[0], r = p[1];
        double b = norm(exact_coil_field(c, z, r));
        double dbz_dz = derivative([&](double x) { return exact_coil_field(c, x, r).Bz; }, z, h);
        double drbr_dr = derivative([&](double x) { return x * exact_coil_field(c, z, x).Br; }, r, h);
        EXPECT_NEAR(dbz_dz + drbr_dr / r, 0.0, 1e-7 * b) << z << " " << r;
        FieldRZ f = exact_coil_field(c, z, r);
        double curl_z = derivative([&](double x) { return x * exact_coil_aphi(c, z, x); }, r, h) / r;
        double curl_r = -derivative([&](double x) { return exact_coil_aphi(c, x, r); }, z, h);
        EXPECT_NEAR(curl_z, f.Bz, 1e-7 * b) << z << " " << r;
        EXPECT_NEAR(curl_r, f.Br, 1e-7 * b) << z << " " << r;
    }
}

// ---- Sets, images and the batch -------------------------------------------------------

// The set sums its coils; N cells of period P equal the explicitly shifted coils; a
// count of 1 or less is the plain set.
TEST(ExactField, RepeatImagesEqualTheExplicitlyShiftedSet) {
    const BlockCoil base[] = {EXAMPLE[1], EXAMPLE[3]};
    struct Case {
        int32_t n;
        double period;
    };
    const Case cases[] = {{3, 2.5}, {4, -1.1}, {2, 0.3}};
    const double points[][2] = {{0.0, 0.0}, {0.9, 0.2}, {1.0, 0.4}, {3.5, 0.25}, {-1.0, 0.8}, {6.0, 0.1}};
    for (const Case& k : cases) {
        std::vector<BlockCoil> explicit_set;
        for (int i = 0; i < k.n; ++i)
            for (BlockCoil b : base) {
                b.Z_left += i * k.period;
                b.Z_right += i * k.period;
                explicit_set.push_back(b);
            }
        CoilSetView repeated = {base, {k.n, k.period}}, plain = {explicit_set, SINGLE_CELL};
        for (const auto& p : points) {
            FieldRZ a = exact_field(repeated, p[0], p[1]), b = exact_field(plain, p[0], p[1]);
            double scale = 0;
            for (const BlockCoil& e : explicit_set) scale += norm(exact_coil_field(e, p[0], p[1]));
            EXPECT_NEAR(a.Bz, b.Bz, 1e-12 * scale) << k.n << " " << p[0] << " " << p[1];
            EXPECT_NEAR(a.Br, b.Br, 1e-12 * scale) << k.n << " " << p[0] << " " << p[1];
            double aa = exact_aphi(repeated, p[0], p[1]), ab = exact_aphi(plain, p[0], p[1]);
            EXPECT_NEAR(aa, ab, 1e-12 * (std::fabs(ab) + 1e-300)) << k.n << " " << p[0];
        }
    }
    for (int32_t n : {1, 0, -3}) {
        CoilSetView one = {base, {n, 7.0}};
        FieldRZ s = exact_field(one, 0.9, 0.2);
        FieldRZ sum = {exact_coil_field(base[0], 0.9, 0.2).Bz + exact_coil_field(base[1], 0.9, 0.2).Bz,
                       exact_coil_field(base[0], 0.9, 0.2).Br + exact_coil_field(base[1], 0.9, 0.2).Br};
        EXPECT_EQ(s.Bz, sum.Bz) << n;
        EXPECT_EQ(s.Br, sum.Br) << n;
    }
}

// The batch gives the point functions' bits for every point, with one thread or two,
// and with any choice of outputs.
TEST(ExactField, BatchEqualsThePointFormForOneAndTwoThreads) {
    CoilSetView set = {EXAMPLE, {2, 4.0}};
    std::vector<double> z, r;
    for (int i = 0; i < 37; ++i)
        for (int j = 0; j < 9; ++j) {
            z.push_back(-1.0 + 9.0 * i / 36);
            r.push_back(j == 0 ? 0.0 : 0.1 * j);
        }
    z.push_back(-0.45);  // a corner
    r.push_back(0.15);
    int64_t n = int64_t(z.size());
    std::vector<double> bz_point(n), br_point(n), a_point(n);
    for (int64_t i = 0; i < n; ++i) {
        FieldRZ f = exact_field(set, z[i], r[i]);
        bz_point[i] = f.Bz;
        br_point[i] = f.Br;
        a_point[i] = exact_aphi(set, z[i], r[i]);
    }
    for (int threads : {1, 2}) {
        parallel_set_thread_count(threads);
        std::vector<double> bz(n, -1), br(n, -1), ap(n, -1), only_bz(n, -1), only_a(n, -1);
        exact_field_batch(set, z.data(), r.data(), n, bz.data(), br.data(), ap.data());
        exact_field_batch(set, z.data(), r.data(), n, only_bz.data(), nullptr, nullptr);
        exact_field_batch(set, z.data(), r.data(), n, nullptr, nullptr, only_a.data());
        exact_field_batch(set, z.data(), r.data(), n, nullptr, nullptr, nullptr);
        for (int64_t i = 0; i < n; ++i) {
            ASSERT_EQ(bz[i], bz_point[i]) << threads << " " << i;
            ASSERT_EQ(br[i], br_point[i]) << threads << " " << i;
            ASSERT_EQ(ap[i], a_point[i]) << threads << " " << i;
            ASSERT_EQ(only_bz[i], bz_point[i]) << threads << " " << i;
            ASSERT_EQ(only_a[i], a_point[i]) << threads << " " << i;
        }
    }
    parallel_set_thread_count(2);
    exact_field_batch(set, nullptr, nullptr, 0, nullptr, nullptr, nullptr);  // nothing to do
}

// ---- Bad and extreme input ------------------------------------------------------------

// NaN in gives NaN out; negative r is the mirror point (Br and A_phi change sign);
// infinite coordinates give 0; switched-off and degenerate coils give 0; a non-finite
// coil parameter or R_in < 0 gives NaN.
TEST(ExactField, BadInputIsDefined) {
    const BlockCoil c = EXAMPLE[0];
    for (const auto& p : {std::pair{NaN, 0.3}, std::pair{0.1, NaN}, std::pair{NaN, NaN}}) {
        FieldRZ b = exact_coil_field(c, p.first, p.second);
        EXPECT_TRUE(std::isnan(b.Bz) && std::isnan(b.Br)) << p.first << " " << p.second;
        EXPECT_TRUE(std::isnan(exact_coil_aphi(c, p.first, p.second)));
    }
    for (const auto& p : {std::pair{0.1, 0.3}, std::pair{0.1, 0.5}, std::pair{-0.45, 0.15}, std::pair{2.0, 1.0}}) {
        FieldRZ plus = exact_coil_field(c, p.first, p.second), minus = exact_coil_field(c, p.first, -p.second);
        EXPECT_EQ(minus.Bz, plus.Bz);
        EXPECT_EQ(minus.Br, -plus.Br);
        EXPECT_EQ(exact_coil_aphi(c, p.first, -p.second), -exact_coil_aphi(c, p.first, p.second));
    }
    for (const auto& p : {std::pair{INF, 0.3}, std::pair{-INF, 0.0}, std::pair{0.1, INF}, std::pair{0.1, -INF},
                          std::pair{1e300, 1e300}, std::pair{0.0, 1e200}}) {
        FieldRZ b = exact_coil_field(c, p.first, p.second);
        EXPECT_EQ(b.Bz, 0.0) << p.first << " " << p.second;
        EXPECT_EQ(b.Br, 0.0) << p.first << " " << p.second;
        EXPECT_EQ(exact_coil_aphi(c, p.first, p.second), 0.0);
    }
    BlockCoil off = c, flat = c, short_coil = c, nan_geometry = c, inf_j = c, through_axis = c;
    off.J = 0;
    off.R_out = NaN;  // switched off: nothing is evaluated
    flat.R_out = flat.R_in;
    short_coil.Z_right = short_coil.Z_left - 0.1;
    nan_geometry.Z_left = NaN;
    inf_j.J = INF;
    through_axis.R_in = -0.1;
    for (const BlockCoil& zero : {off, flat, short_coil}) {
        FieldRZ b = exact_coil_field(zero, 0.1, 0.3);
        EXPECT_EQ(b.Bz, 0.0);
        EXPECT_EQ(b.Br, 0.0);
        EXPECT_EQ(exact_coil_aphi(zero, 0.1, 0.3), 0.0);
    }
    for (const BlockCoil& bad : {nan_geometry, inf_j, through_axis}) {
        EXPECT_TRUE(std::isnan(exact_coil_field(bad, 0.1, 0.3).Bz));
        EXPECT_TRUE(std::isnan(exact_coil_aphi(bad, 0.1, 0.3)));
    }
}

// Extreme but valid geometry stays finite and scales: the field of a coil scaled by s
// at the scaled point is unchanged when J is divided by s (B ~ mu0 J length), from
// microscopic to astronomical sizes, and at points exactly on faces and corners.
TEST(ExactField, ExtremeSizesScaleAndFacesStayFinite) {
    const BlockCoil c = coil(-0.1, 0.3, 0.15, 1.0, 5e7);
    const double points[][2] = {{0.1, 0.5}, {0.3, 1.0}, {-0.1, 0.15}, {2.0, 0.7}, {0.1, 0.0}};
    for (double s : {1e-150, 1e-6, 1e6, 1e150}) {
        BlockCoil k = coil(c.Z_left * s, c.Z_right * s, c.R_in * s, c.R_out * s, c.J / s);
        for (const auto& p : points) {
            FieldRZ a = exact_coil_field(c, p[0], p[1]), b = exact_coil_field(k, p[0] * s, p[1] * s);
            EXPECT_NEAR(b.Bz, a.Bz, 1e-12 * norm(a)) << s << " " << p[0] << " " << p[1];
            EXPECT_NEAR(b.Br, a.Br, 1e-12 * norm(a)) << s << " " << p[0] << " " << p[1];
        }
    }
    // Every face, edge and corner of a few shapes, and points a hair off them.
    const BlockCoil shapes[] = {c, coil(0, 1e-9, 1.0, 1.0 + 1e-9, 1e7), coil(0, 0.2, 0.0, 0.3, 1e7),
                                coil(-1e3, 1e3, 1e-3, 2e-3, 1e7)};
    for (const BlockCoil& k : shapes) {
        for (double z : {k.Z_left, k.Z_right, std::nextafter(k.Z_left, -INF), 0.5 * (k.Z_left + k.Z_right)})
            for (double r : {k.R_in, k.R_out, std::nextafter(k.R_out, INF), 0.5 * (k.R_in + k.R_out), 0.0}) {
                FieldRZ b = exact_coil_field(k, z, r);
                EXPECT_TRUE(std::isfinite(b.Bz) && std::isfinite(b.Br)) << k.R_in << " " << z << " " << r;
                EXPECT_TRUE(std::isfinite(exact_coil_aphi(k, z, r))) << k.R_in << " " << z << " " << r;
            }
    }
}

// Sets: empty gives 0; more images than EXACT_MAX_COIL_IMAGES or a non-finite period
// with several cells gives NaN instead of a long wait or a silent answer.
TEST(ExactField, SetLimits) {
    FieldRZ empty = exact_field({{}, SINGLE_CELL}, 0.1, 0.2);
    EXPECT_EQ(empty.Bz, 0.0);
    EXPECT_EQ(empty.Br, 0.0);
    EXPECT_EQ(exact_aphi({{}, {5, 1.0}}, 0.1, 0.2), 0.0);
    CoilSetView huge = {EXAMPLE, {int32_t(EXACT_MAX_COIL_IMAGES / 5 + 1), 1.0}};
    EXPECT_TRUE(std::isnan(exact_field(huge, 0.1, 0.2).Bz));
    EXPECT_TRUE(std::isnan(exact_aphi(huge, 0.1, 0.2)));
    CoilSetView nan_period = {EXAMPLE, {2, NaN}};
    EXPECT_TRUE(std::isnan(exact_field(nan_period, 0.1, 0.2).Bz));
    CoilSetView single_nan_period = {EXAMPLE, {1, NaN}};
    EXPECT_TRUE(std::isfinite(exact_field(single_nan_period, 0.1, 0.2).Bz));
    std::vector<double> z = {0.1, NaN}, r = {0.2, 0.2}, bz(2), br(2), ap(2);
    exact_field_batch({EXAMPLE, SINGLE_CELL}, z.data(), r.data(), 2, bz.data(), br.data(), ap.data());
    EXPECT_TRUE(std::isfinite(bz[0]) && std::isfinite(ap[0]));
    EXPECT_TRUE(std::isnan(bz[1]) && std::isnan(br[1]) && std::isnan(ap[1]));
}
