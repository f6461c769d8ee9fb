#include <gtest/gtest.h>

#include <cmath>

#include "field/chebapprox.h"
#include "field/off_axis_field.h"
#include "field/onaxis_field.h"
#include "particles/mass_table.h"
#include "particles/particle_types.h"
#include "particles/pion_track.h"
#include "particles/tracking.h"

namespace {

constexpr double C = 299792458.0;
constexpr double UNIFORM_B = 2.0;  // T

double uniform_field(double) { return UNIFORM_B; }

// The paraxial field of an approximation built for the test; released at the end.
struct FieldScope {
    ChebApprox approx = {};
    TrackingField field = NO_FIELD;
    FieldScope(double (*f)(double), double a, double b) {
        chebapprox_build(&approx, f, a, b, 8, 1e-6, 0, 0);
        field = paraxial_tracking_field(&approx);
    }
    ~FieldScope() { chebapprox_release(approx); }
};

// The default coil's on-axis field, and the same coil switched off.
double default_coil_field(double z) { return coil_field(DEFAULT_COIL, z); }
double switched_off_field(double z) {
    BlockCoil off = DEFAULT_COIL;
    off.J = 0;
    return coil_field(off, z);
}

Particle pion(int32_t species, double Vx, double Vy, double Vz) {
    Particle p = particle_init(species);
    p.Vx = Vx, p.Vy = Vy, p.Vz = Vz;
    return p;
}

}  // namespace

TEST(Tracking, InverseGamma) {
    EXPECT_EQ(inverse_gamma(0, 0, 0), 1.0);
    // V = gamma beta c with beta gamma = 1: gamma = sqrt(2).
    EXPECT_DOUBLE_EQ(inverse_gamma(0, 0, C), 1 / std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(inverse_gamma(C * 0.6, 0, C * 0.8), 1 / std::sqrt(2.0));
}

TEST(Tracking, ShiftsMoveOnlyTheSixCoordinates) {
    Particle p = pion(0, 1, 2, 3);
    p.weight = 7, p.proper_time = 9, p.release_time = 11;
    StageDelta k = {2, 4, 6, 8, 10, 12};
    Particle half = particle_shift_half(p, k);
    Particle full = particle_shift(p, k);
    EXPECT_EQ(half.x, 1.0);
    EXPECT_EQ(half.Vz, 3 + 6.0);
    EXPECT_EQ(full.z, 6.0);
    EXPECT_EQ(full.Vx, 9.0);
    EXPECT_EQ(full.weight, 7.0);
    EXPECT_EQ(full.proper_time, 9.0);
    EXPECT_EQ(full.release_time, 11.0);
}

TEST(Tracking, ZeroFieldStraightLine) {
    // The default coil switched off: the field is zero everywhere.
    FieldScope field(switched_off_field, -1.5, 3.5);
    build_mass_table();
    const double Vz = 3 * C, h = 1e-10;
    const double g = inverse_gamma(0, 0, Vz);
    Particle p = pion(SPECIES_PI_PLUS, 0, 0, Vz);
    p.x = 0.05;
    for (int i = 1; i <= 20; i++) {
        rk4_step(field.field, &p, i * h, h);
        EXPECT_NEAR(p.z, i * h * Vz * g, 1e-12) << i;
        EXPECT_NEAR(p.proper_time, i * h * g, 1e-24) << i;
    }
    EXPECT_EQ(p.Vz, Vz);
    EXPECT_EQ(p.Vx, 0.0);
    EXPECT_EQ(p.x, 0.05);
    EXPECT_EQ(p.release_time, 0.0);
}

TEST(Tracking, OnTheAxisStaysOnTheAxis) {
    FieldScope field(default_coil_field, -1.5, 3.5);  // the default coil, 20 T in its middle
    FieldSample F = field_at(field.field, pion(0, 0, 0, 0), 0);
    EXPECT_EQ(F.Bx, 0.0);
    EXPECT_EQ(F.By, 0.0);
    EXPECT_NEAR(F.Bz, default_coil_field(0), 1e-5);
    Particle p = pion(SPECIES_PI_MINUS, 0, 0, C);
    p.z = -1;
    for (int i = 0; i < 100; i++) rk4_step(field.field, &p, i * 1e-10, 1e-10);
    EXPECT_GT(p.z, 1.0);  // through the coil
    EXPECT_EQ(p.x, 0.0);
    EXPECT_EQ(p.y, 0.0);
    EXPECT_EQ(p.Vx, 0.0);
    EXPECT_EQ(p.Vy, 0.0);
}

TEST(Tracking, OffAxisFieldComponents) {
    FieldScope field(default_coil_field, -1.5, 3.5);
    // At (z 1.0, r 0.3) the paraxial expansion gives Bz 2.4439 T, Br 0.81948 T; the
    // radial part splits along x and y in proportion.
    Particle p = pion(0, 0, 0, 0);
    p.x = 0.18, p.y = 0.24, p.z = 1.0;
    FieldSample F = field_at(field.field, p, 5.0);
    EXPECT_NEAR(F.Bz, 2.4439, 1e-4);
    EXPECT_NEAR(F.Bx, 0.81948 * 0.6, 1e-4);
    EXPECT_NEAR(F.By, 0.81948 * 0.8, 1e-4);
    EXPECT_EQ(F.Ex, 0.0);
}

TEST(Tracking, LarmorCirclesInAUniformSolenoid) {
    // A long uniform solenoid: pi+ and pi- with the same transverse momentum circle in
    // opposite senses with radius R = m gamma v_perp / (|q| B) = m V_perp / (|q| B).
    FieldScope field(uniform_field, -100, 100);
    build_mass_table();
    const double V_perp = 0.5 * C, Vz = 0.2 * C;
    const double m = particle_mass[SPECIES_PI_PLUS];
    const double R = m * V_perp / (ELEMENTARY_CHARGE * UNIFORM_B);
    const double g = inverse_gamma(V_perp, 0, Vz);
    const double period = 2 * M_PI * R / (V_perp * g);
    const int steps = 400;
    const double h = period / steps;
    for (int32_t species : {SPECIES_PI_PLUS, SPECIES_PI_MINUS}) {
        Particle p = pion(species, V_perp, 0, Vz);
        // q v x B with v along +x and B along +z points to -y for positive charge.
        const double centre_y = species == SPECIES_PI_PLUS ? -R : R;
        double worst = 0;
        for (int i = 1; i <= steps; i++) {
            rk4_step(field.field, &p, i * h, h);
            worst = std::fmax(worst, std::fabs(std::hypot(p.x, p.y - centre_y) - R));
            if (i == steps / 4) {  // a quarter turn: at (R, centre_y)
                EXPECT_NEAR(p.x, R, 1e-6 * R) << species;
                EXPECT_NEAR(p.y, centre_y, 1e-6 * R) << species;
            }
        }
        EXPECT_LT(worst, 1e-7 * R) << species;
        EXPECT_NEAR(p.x, 0, 1e-6 * R) << species;  // back after one period
        EXPECT_NEAR(p.y, 0, 1e-6 * R) << species;
        EXPECT_NEAR(p.z, Vz * g * period, 1e-9) << species;
        EXPECT_NEAR(std::hypot(p.Vx, p.Vy), V_perp, 1e-7 * V_perp) << species;
    }
}

TEST(Tracking, ChargeAndMasslessGuards) {
    FieldScope field(uniform_field, -100, 100);
    // A neutral pion goes straight; so does a species without mass or outside the table.
    for (int32_t species : {14, 10, -1, 25}) {
        Particle p = pion(species, C, 0, 0);
        rk4_step(field.field, &p, 0, 1e-10);
        EXPECT_EQ(p.y, 0.0) << species;
        EXPECT_EQ(p.Vx, C) << species;
        EXPECT_GT(p.x, 0.0) << species;
    }
}

TEST(Tracking, NoFieldRecordMeansNoField) {
    ChebApprox zeroed = {};
    Particle p = pion(0, 0, 0, 0);
    p.x = 0.1;
    FieldSample F = field_at(paraxial_tracking_field(&zeroed), p, 0);
    EXPECT_EQ(F.Bz, 0.0);
    EXPECT_EQ(F.Bx, 0.0);
    F = field_at(NO_FIELD, p, 0);
    EXPECT_EQ(F.Bz, 0.0);
    EXPECT_EQ(F.Bx, 0.0);
}

double field_20_tesla(double) { return 20.0; }

TEST(Tracking, MomentumIsKeptInAStrongField) {
    // A slow pion (p_perp = 0.05 GeV/c) in 20 T: a magnetic field does no work, so |p|
    // must stay as it was over the whole 30 ns flight at the designer's step (about six
    // steps a turn), and at a fine step the pion circles at its Larmor radius
    // R = p_perp / (|q| B) (textbook, 8.34 mm here).
    FieldScope field(field_20_tesla, -100, 100);
    build_mass_table();
    const double m = particle_mass[SPECIES_PI_PLUS];
    const double p_perp = 0.05e9 * ELEMENTARY_CHARGE / C;  // kg m/s
    const double V_perp = p_perp / m;                       // gamma v, m/s
    const double R = p_perp / (ELEMENTARY_CHARGE * 20.0);
    EXPECT_NEAR(R, 8.339e-3, 1e-6);
    struct Case { const char* what; double h; double flight; double radius_tol; };
    const double g = inverse_gamma(V_perp, 0, 0);
    const double period = 2 * M_PI * R / (V_perp * g);
    const Case cases[] = {{"designer's step", pion_step_for_screen(1151, 1151 / 5.0), MAX_FLIGHT_TIME, -1},
                          {"fine step", period / 400, 10 * period, 1e-7}};
    for (const Case& c : cases) {
        Particle p = pion(SPECIES_PI_PLUS, V_perp, 0, 0);
        const double centre_y = -R;  // q v x B points to -y for v along +x and B along +z
        double worst_p = 0, worst_r = 0;
        int steps = int(c.flight / c.h);
        for (int i = 1; i <= steps; i++) {
            rk4_step(field.field, &p, i * c.h, c.h);
            double v = std::sqrt(p.Vx * p.Vx + p.Vy * p.Vy + p.Vz * p.Vz);
            worst_p = std::fmax(worst_p, std::fabs(v - V_perp) / V_perp);
            worst_r = std::fmax(worst_r, std::fabs(std::hypot(p.x, p.y - centre_y) - R) / R);
        }
        EXPECT_LT(worst_p, 1e-12) << c.what;
        EXPECT_LT(std::fabs(p.Vz), 1e-12 * V_perp) << c.what;  // no push along the field
        if (c.radius_tol > 0) {
            EXPECT_LT(worst_r, c.radius_tol) << c.what;
        }
    }
}
