#include "field/coil_forces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "field/onaxis_field.h"
#include "util/dynarray.h"

namespace {

constexpr double MU0 = 4e-7 * M_PI;  // T m/A
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();

BlockCoil coil(double zl, double zr, double ri, double ro, double j) { return {zl, zr, ri, ro, j, j, 0}; }
// A looser quadrature tolerance than the default keeps the sanitizer build quick; the
// checks below need far less.
constexpr double TEST_TOLERANCE = 1e-10;

CoilSetView one_cell(const std::vector<BlockCoil>& coils) { return {coils, SINGLE_CELL}; }

// ---- Stored energy of a long thick solenoid from the field energy density ---------------
// Source: infinite solenoid. B = B_inf = mu0 J (R_out - R_in) in the bore, falling
// linearly to 0 across the winding; energy per length
//   (B_inf^2 / 2 mu0) [pi R_in^2 + int_{R_in}^{R_out} ((R_out - r)/t)^2 2 pi r dr]
//   = (B_inf^2 / 2 mu0) [pi R_in^2 + 2 pi (R_out t / 3 - t^2 / 4)],  t = R_out - R_in.
// A finite solenoid stores less (its ends): the deficit is of order R_out / L (Nagaoka),
// so W / (L w_inf) lies in [1 - 2 R_out / L, 1]. The difference W(2L) - W(L) cancels the
// end terms and equals L w_inf up to O((R_out / L)^2): checked to 1e-3.
double infinite_energy_per_length(double ri, double ro, double j) {
    double t = ro - ri, b = MU0 * j * t;
    return b * b / (2 * MU0) * (M_PI * ri * ri + 2 * M_PI * (ro * t / 3 - t * t / 4));
}

TEST(CoilForcesEnergy, LongThickSolenoidFromEnergyDensity) {
    struct Case {
        double ri, ro, j;
    } cases[] = {{0.1, 0.2, 1e7}, {0.05, 0.2, -3e7}};
    for (const Case& c : cases) {
        double length = 50 * c.ro, w_inf = infinite_energy_per_length(c.ri, c.ro, c.j);
        std::vector<BlockCoil> one = {coil(0, length, c.ri, c.ro, c.j)};
        std::vector<BlockCoil> two = {coil(0, 2 * length, c.ri, c.ro, c.j)};
        double w1 = stored_energy(one_cell(one), TEST_TOLERANCE), w2 = stored_energy(one_cell(two), TEST_TOLERANCE);
        double ratio = w1 / (length * w_inf);
        EXPECT_LE(ratio, 1.0) << c.ri;
        EXPECT_GE(ratio, 1.0 - 2 * c.ro / length) << c.ri;
        EXPECT_NEAR((w2 - w1) / (length * w_inf), 1.0, 1e-3) << c.ri;
    }
}

// ---- Newton's third law ---------------------------------------------------------------
// Source: conservation of momentum. The axial forces of an isolated set sum to zero.
TEST(CoilForcesNewton, ForcesOfIsolatedSetSumToZero) {
    struct Case {
        const char* name;
        std::vector<BlockCoil> coils;
    } cases[] = {
        {"separated", {coil(-0.4, 0.0, 0.2, 0.4, 3e7), coil(0.3, 0.6, 0.1, 0.3, 2e7), coil(1.0, 1.2, 0.5, 0.6, -4e7)}},
        {"close gaps (example magnet)",
         {coil(-0.45, 0.55, 0.15, 0.75, 37074965.6), coil(0.6, 1.1, 0.15, 0.45, 39662957.3),
          coil(1.15, 1.75, 0.15, 0.35, 35508637.5)}},
        {"opposing, nested radii", {coil(0, 0.3, 0.1, 0.2, 5e7), coil(0.31, 0.5, 0.05, 0.4, -5e7)}},
    };
    for (const Case& c : cases) {
        double sum = 0, largest = 0;
        for (size_t i = 0; i < c.coils.size(); ++i) {
            double f = coil_axial_force(one_cell(c.coils), int64_t(i));
            ASSERT_TRUE(std::isfinite(f)) << c.name;
            sum += f;
            largest = std::max(largest, std::fabs(f));
        }
        EXPECT_GT(largest, 0) << c.name;
        EXPECT_LE(std::fabs(sum), 1e-9 * largest) << c.name << " sum " << sum << " largest " << largest;
    }
}

// ---- Virtual work -----------------------------------------------------------------------
// Source: energy balance at constant currents: the mechanical work equals the change of
// the co-energy, which for linear media is the stored energy, so F_z = +dW/dz with the
// current densities held. dW/dz by the five-point central difference (error O(h^4)).
TEST(CoilForcesVirtualWork, ForceIsEnergyGradientAtFixedCurrents) {
    struct Case {
        const char* name;
        std::vector<BlockCoil> coils;
        int moved;
    } cases[] = {
        {"pair, same sense", {coil(0, 0.3, 0.2, 0.35, 3e7), coil(0.45, 0.7, 0.25, 0.4, 2e7)}, 1},
        {"pair, opposed", {coil(0, 0.3, 0.2, 0.35, 3e7), coil(0.4, 0.6, 0.1, 0.3, -2e7)}, 0},
        {"three, middle moved",
         {coil(-0.5, -0.2, 0.3, 0.4, 1e7), coil(0, 0.2, 0.2, 0.5, 4e7), coil(0.35, 0.6, 0.25, 0.3, -3e7)}, 1},
    };
    for (const Case& c : cases) {
        double h = 2e-3;
        auto energy_at = [&](double dz) {
            std::vector<BlockCoil> moved = c.coils;
            moved[c.moved].Z_left += dz;
            moved[c.moved].Z_right += dz;
            return stored_energy(one_cell(moved), TEST_TOLERANCE);
        };
        double dwdz = (8 * (energy_at(h) - energy_at(-h)) - (energy_at(2 * h) - energy_at(-2 * h))) / (12 * h);
        double f = coil_axial_force(one_cell(c.coils), c.moved);
        EXPECT_NEAR(f, dwdz, 1e-6 * std::fabs(dwdz)) << c.name;
    }
}

// ---- Thin coaxial coils: Maxwell's mutual inductance of two loops ----------------------
// Source: M(a, b, d) = mu0 sqrt(a b) [(2/k - k) K(k) - (2/k) E(k)], k^2 = 4ab/((a+b)^2 + d^2)
// (Maxwell; Jackson problem 5.33), K, E with modulus k. The force on coil 2 at axial
// offset d from coil 1 is I1 I2 dM/dd, here by a central difference in long double. The
// coils have 1 mm square cross-sections, whose finite size changes the force by about
// (1 mm / distance)^2 / 24, below 1e-5.
long double maxwell_m(long double a, long double b, long double d) {
    long double k = std::sqrt(4 * a * b / ((a + b) * (a + b) + d * d));
    return 4e-7L * M_PIl * std::sqrt(a * b) * ((2 / k - k) * std::comp_ellint_1(k) - (2 / k) * std::comp_ellint_2(k));
}

TEST(CoilForcesMaxwell, ThinCoilsMatchMutualInductanceGradient) {
    struct Case {
        double a, b, d;
    } cases[] = {{0.3, 0.5, 0.2}, {0.4, 0.4, 0.1}, {0.5, 0.3, -0.3}, {0.1, 0.6, 0.05}};
    const double s = 1e-3, j1 = 1e8, j2 = -6e7;
    for (const Case& c : cases) {
        std::vector<BlockCoil> coils = {coil(-s / 2, s / 2, c.a - s / 2, c.a + s / 2, j1),
                                        coil(c.d - s / 2, c.d + s / 2, c.b - s / 2, c.b + s / 2, j2)};
        long double h = 1e-6L, i1 = j1 * s * s, i2 = j2 * s * s;
        long double dmdd = (maxwell_m(c.a, c.b, c.d + h) - maxwell_m(c.a, c.b, c.d - h)) / (2 * h);
        double expected = double(i1 * i2 * dmdd);
        EXPECT_NEAR(coil_axial_force(one_cell(coils), 1), expected, 1e-5 * std::fabs(expected)) << c.a << " " << c.d;
        EXPECT_NEAR(coil_axial_force(one_cell(coils), 0), -expected, 1e-5 * std::fabs(expected)) << c.a << " " << c.d;
    }
}

// ---- Repeat cell ------------------------------------------------------------------------
// Source: the repeated structure written out as one cell (expand_repeated) is the same
// magnet: forces on the cell-0 coils and the stored energy agree.
TEST(CoilForcesRepeat, RepeatCellEqualsExpandedStructure) {
    std::vector<BlockCoil> coils = {coil(0, 0.3, 0.2, 0.4, 3e7), coil(0.4, 0.6, 0.15, 0.3, -1e7)};
    CoilSetView set = {coils, {3, 1.0}};
    DynArray expanded = expand_repeated(set);
    CoilSetView flat = {dynarray_view<BlockCoil>(expanded), SINGLE_CELL};
    size_t m = coils.size();
    for (size_t j = 0; j < m; ++j) {
        double f = coil_axial_force(set, int64_t(j));
        EXPECT_NEAR(f, coil_axial_force(flat, int64_t(m - 1 - j)), 1e-9 * std::fabs(f)) << j;
    }
    double w = stored_energy(set, TEST_TOLERANCE);
    EXPECT_NEAR(w, stored_energy(flat, TEST_TOLERANCE), 1e-8 * std::fabs(w));
    ConductorPeak p = conductor_peak_field(set, 0), q = conductor_peak_field(flat, int64_t(m - 1));
    EXPECT_NEAR(p.b, q.b, 1e-9 * p.b);
    dynarray_release(expanded);
}

// ---- Peak |B| on the conductor ---------------------------------------------------------
// Source: long solenoid limit. On the inner face at mid-length |B| = B_inf = mu0 J t up
// to the end correction, of order (2 R_out / L)^2 for L = 50 R_out (checked to 2e-3).
TEST(CoilForcesPeak, LongSolenoidPeakIsBInfOnInnerFace) {
    double ri = 0.1, ro = 0.2, length = 50 * ro, j = 2e7;
    std::vector<BlockCoil> coils = {coil(-length / 2, length / 2, ri, ro, j)};
    ConductorPeak p = conductor_peak_field(one_cell(coils), 0);
    double b_inf = MU0 * j * (ro - ri);
    EXPECT_NEAR(p.b, b_inf, 2e-3 * b_inf);
    EXPECT_LE(p.b, b_inf);
    EXPECT_NEAR(p.r, ri, 1e-9);
    EXPECT_LT(std::fabs(p.z), 0.25 * length);
}

// Source: brute force. |B| on a 201 x 201 grid over the cross-section (boundary included)
// is a lower bound of the peak; the search must reach it and may exceed it only by the
// grid's miss, below 1e-4. The reported value must be |B| at the reported point, inside
// the cross-section.
TEST(CoilForcesPeak, MatchesDenseGridOverCrossSection) {
    struct Case {
        const char* name;
        std::vector<BlockCoil> coils;
        RepeatCell cell;
        int index;
    } cases[] = {
        {"single coil", {coil(0, 0.4, 0.2, 0.5, 3e7)}, SINGLE_CELL, 0},
        {"strong neighbour", {coil(0, 0.4, 0.2, 0.5, 1e7), coil(0.42, 0.8, 0.1, 0.6, 6e7)}, SINGLE_CELL, 0},
        {"opposed neighbour", {coil(0, 0.4, 0.2, 0.5, 3e7), coil(0.45, 0.6, 0.2, 0.5, -3e7)}, SINGLE_CELL, 0},
        {"repeat cell", {coil(0, 0.2, 0.3, 0.4, 2e7), coil(0.3, 0.5, 0.25, 0.45, -2e7)}, {4, 0.6}, 1},
        {"thin tall", {coil(0, 0.02, 0.1, 0.9, 5e7), coil(0.03, 0.5, 0.3, 0.4, 2e7)}, SINGLE_CELL, 0},
        {"eight cells, far images interpolated", {coil(0, 0.1, 0.3, 0.4, 2e7), coil(0.3, 0.4, 0.2, 0.3, -3e7)},
         {8, 1.0}, 0},
    };
    for (const Case& c : cases) {
        CoilSetView set = {c.coils, c.cell};
        const BlockCoil& k = c.coils[c.index];
        const int n = 201;
        std::vector<double> z, r, bz(n * n), br(n * n);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                z.push_back(k.Z_left + (k.Z_right - k.Z_left) * i / (n - 1));
                r.push_back(k.R_in + (k.R_out - k.R_in) * j / (n - 1));
            }
        exact_field_batch(set, z.data(), r.data(), n * n, bz.data(), br.data(), nullptr);
        double dense = 0;
        for (int i = 0; i < n * n; ++i) dense = std::max(dense, std::hypot(bz[i], br[i]));
        ConductorPeak p = conductor_peak_field(set, c.index);
        EXPECT_GE(p.b, dense * (1 - 1e-12)) << c.name;
        EXPECT_LE(p.b, dense * (1 + 1e-4)) << c.name;
        EXPECT_TRUE(p.z >= k.Z_left && p.z <= k.Z_right && p.r >= k.R_in && p.r <= k.R_out) << c.name;
        FieldRZ f = exact_field(set, p.z, p.r);
        EXPECT_DOUBLE_EQ(p.b, std::hypot(f.Bz, f.Br)) << c.name;
        // The designer's coarser search (steps to 1e-6 of the winding, vertex steps, the
        // winding field's value kept): the same maximum, inside the cross-section.
        ConductorPeak q = conductor_peak_field(set, c.index, nullptr, nullptr, 1e-6);
        EXPECT_GE(q.b, dense * (1 - 1e-12)) << c.name;
        EXPECT_NEAR(q.b, p.b, 1e-11 * p.b) << c.name;
        EXPECT_TRUE(q.z >= k.Z_left && q.z <= k.Z_right && q.r >= k.R_in && q.r <= k.R_out) << c.name;
        f = exact_field(set, q.z, q.r);
        EXPECT_NEAR(q.b, std::hypot(f.Bz, f.Br), 1e-11 * q.b) << c.name;
    }
}

// ---- Bad input -------------------------------------------------------------------------
TEST(CoilForcesBadInput, NaNOrZeroNeverACrash) {
    std::vector<BlockCoil> good = {coil(0, 0.3, 0.2, 0.4, 3e7), coil(0.5, 0.7, 0.2, 0.4, 1e7)};
    CoilSetView set = one_cell(good);
    for (int64_t index : {int64_t(-1), int64_t(2), int64_t(1) << 40}) {
        EXPECT_TRUE(std::isnan(coil_axial_force(set, index)));
        EXPECT_TRUE(std::isnan(conductor_peak_field(set, index).b));
    }
    for (double bad : {NaN, INF, -INF}) {
        std::vector<BlockCoil> coils = good;
        coils[0].R_out = bad;
        EXPECT_TRUE(std::isnan(coil_axial_force(one_cell(coils), 0))) << bad;
        EXPECT_TRUE(std::isnan(conductor_peak_field(one_cell(coils), 0).b)) << bad;
        EXPECT_TRUE(std::isnan(stored_energy(one_cell(coils)))) << bad;
    }
    std::vector<BlockCoil> inverted = {coil(0.3, 0, 0.2, 0.4, 3e7)};
    EXPECT_TRUE(std::isnan(conductor_peak_field(one_cell(inverted), 0).b));
    EXPECT_TRUE(std::isnan(coil_axial_force(one_cell(inverted), 0)));
    std::vector<BlockCoil> off = good;
    off[1].J = 0;
    EXPECT_EQ(coil_axial_force(one_cell(off), 1), 0.0);
    EXPECT_EQ(stored_energy(one_cell(std::vector<BlockCoil>{})), 0.0);
    EXPECT_TRUE(std::isnan(stored_energy({good, {3, NaN}})));
    EXPECT_TRUE(std::isnan(coil_axial_force({good, {int32_t(EXACT_MAX_COIL_IMAGES), 1.0}}, 0)));
    // Tolerances outside the useful range end the refinement early or run to its depth
    // bound, never loop: the results stay finite.
    for (double tolerance : {NaN, INF, -1.0, 0.0, 1e300}) {
        EXPECT_TRUE(std::isfinite(coil_axial_force(set, 0, tolerance))) << tolerance;
    }
    EXPECT_TRUE(std::isfinite(stored_energy(set, INF)));
}

}  // namespace
