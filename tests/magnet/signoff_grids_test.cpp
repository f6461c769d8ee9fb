// The figures of all coils at once (set_signoff: grids shared between equal coils, the
// coils spread over threads) against each coil's figures from the exact sum of every
// image at each point of its searches, and the shared grids against the winding field
// evaluated point by point.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "field/coil_forces.h"
#include "field/winding_grid_fields.h"
#include "magnet/coil_signoff.h"
#include "magnet/conductor_file.h"
#include "magnet/peak_radial_field.h"
#include "magnet/set_signoff.h"
#include "magnet/signoff_grids.h"
#include "magnet/winding_stress.h"

namespace {

// 8 pancakes x 8 cells: runs of equal coils (their grid terms shared), a hot coil, a
// coil far shorter than the others (kept apart from sharing); REBCO, Nb3Sn and copper.
std::vector<BlockCoil> structure() {
    std::vector<BlockCoil> coils;
    for (int i = 0; i < 8; ++i) {
        double z = 0.05 * i;
        coils.push_back({z, z + 0.04, 0.15, 0.3 + 0.001 * (i % 3), 3e7, 0, 0});
    }
    coils[6].J = 4.5e7;
    coils[4] = {0.2, 0.24, 0.2, 0.2004, 3e7, 0, 0};
    return coils;
}

ConductorFile conductors(int64_t n) {
    ConductorFile f;
    std::string error;
    EXPECT_TRUE(parse_conductor_text("h\n* REBCO 4.2 0.015 10000\n3 Nb3Sn 4.2 0.3 10000 -0.25\n5 Cu 4.2 1\n", "test",
                                     n, &f, &error))
        << error;
    return f;
}

// Two sets of (Bz, Br) values at the same points agree to 1e-13 of the largest |B| of
// the second (the reference); `where` names them in a failure.
void expect_same_field(const std::vector<double>& az, const std::vector<double>& ar, const std::vector<double>& bz,
                       const std::vector<double>& br, const std::string& where) {
    ASSERT_EQ(az.size(), bz.size()) << where;
    double scale = 0;
    for (size_t m = 0; m < bz.size(); ++m) scale = std::max(scale, std::hypot(bz[m], br[m]));
    for (size_t m = 0; m < bz.size(); ++m) {
        ASSERT_NEAR(az[m], bz[m], 1e-13 * scale) << where << " point " << m;
        ASSERT_NEAR(ar[m], br[m], 1e-13 * scale) << where << " point " << m;
    }
}

TEST(SignoffGrids, GridFieldsEqualTheWindingFieldPointByPoint) {
    std::vector<BlockCoil> coils = structure();
    CoilSetView set = {coils, {8, 0.4}};
    PeakFields fields = peak_fields(set);
    ASSERT_EQ(fields.coils.size(), coils.size());
    const std::vector<WindingGridLayout> layouts = {peak_search_grid, peak_radial_grid, winding_stress_grid};
    auto grids = winding_grid_fields(set, fields, layouts, nullptr);
    ASSERT_EQ(grids.size(), coils.size());
    for (size_t i : {0, 1, 4, 6, 7})
        for (size_t k = 0; k < layouts.size(); ++k) {
            const WindingGridField& g = grids[i][k];
            ASSERT_FALSE(g.bz.empty());
            std::vector<double> z, r;
            for (double zi : g.grid.z)
                for (double rj : g.grid.r) z.push_back(zi), r.push_back(rj);
            std::vector<double> bz(z.size()), br(z.size());
            winding_field_batch(fields.coils[i], z.data(), r.data(), int64_t(z.size()), bz.data(), br.data());
            expect_same_field(g.bz, g.br, bz, br, "coil " + std::to_string(i) + " grid " + std::to_string(k));
        }
}

TEST(SignoffGrids, TermsKeptFromTheLastDesignServeOnlyPairsThatDidNotChange) {
    std::vector<BlockCoil> coils = structure();
    CoilSetView set = {coils, {8, 0.4}};
    const std::vector<WindingGridLayout> layouts = {peak_search_grid, winding_stress_grid};
    WindingGridCache cache;
    winding_grid_fields(set, peak_fields(set), layouts, nullptr, &cache);
    ASSERT_FALSE(cache.terms.empty());
    // Coil 2 moves along the axis, coil 5 grows and carries more current: their pairs
    // change, the others come from the cache.
    coils[2].Z_left += 2e-3;
    coils[2].Z_right += 2e-3;
    coils[5].R_out += 0.01;
    coils[5].J *= 1.5;
    PeakFields fields = peak_fields(set);
    auto kept = winding_grid_fields(set, fields, layouts, nullptr, &cache);
    auto fresh = winding_grid_fields(set, fields, layouts, nullptr);
    ASSERT_EQ(kept.size(), coils.size());
    for (size_t i = 0; i < coils.size(); ++i)
        for (size_t k = 0; k < layouts.size(); ++k) {
            const WindingGridField &a = kept[i][k], &b = fresh[i][k];
            expect_same_field(a.bz, a.br, b.bz, b.br, "coil " + std::to_string(i) + " grid " + std::to_string(k));
        }
}

// The peak fields' bands with the terms kept from the last design: the same values as
// computed afresh, after two coils changed.
TEST(SignoffGrids, BandTermsKeptFromTheLastDesignGiveTheFreshBands) {
    std::vector<BlockCoil> coils = structure();
    CoilSetView set = {coils, {8, 0.4}};
    WindingGridCache cache;
    peak_fields(set, &cache);
    ASSERT_FALSE(cache.band_terms.empty());
    coils[2].Z_left += 2e-3;
    coils[2].Z_right += 2e-3;
    coils[5].R_out += 0.01;
    coils[5].J *= 1.5;
    PeakFields kept = peak_fields(set, &cache), fresh = peak_fields(set);
    ASSERT_EQ(kept.coils.size(), coils.size());
    ASSERT_EQ(fresh.coils.size(), coils.size());
    for (size_t i = 0; i < coils.size(); ++i) {
        ASSERT_EQ(kept.coils[i].bands.size(), fresh.coils[i].bands.size()) << "coil " << i;
        for (size_t e = 0; e < fresh.coils[i].bands.size(); ++e) {
            const WindingBand &a = kept.coils[i].bands[e], &b = fresh.coils[i].bands[e];
            expect_same_field(a.fz, a.fr, b.fz, b.fr, "coil " + std::to_string(i) + " band " + std::to_string(e));
        }
    }
}

TEST(SignoffGrids, SetFiguresMatchEachCoilSummedExactly) {
    std::vector<BlockCoil> coils = structure();
    CoilSetView set = {coils, {8, 0.4}};
    ConductorFile file = conductors(int64_t(coils.size()));
    std::vector<CoilSignoff> one, two;
    ASSERT_TRUE(set_signoff(set, file, 1, nullptr, &one));
    ASSERT_TRUE(set_signoff(set, file, 2, nullptr, &two));
    ASSERT_EQ(one.size(), coils.size());
    ASSERT_EQ(two.size(), coils.size());
    PeakFields fields = peak_fields(set);
    ASSERT_EQ(fields.coils.size(), coils.size());
    for (int64_t i = 0; i < int64_t(coils.size()); ++i) {
        const CoilSignoff &a = one[size_t(i)], &b = two[size_t(i)];
        // Each coil is computed by one thread alone: the same numbers on any number.
        auto bits = [](const CoilSignoff& f) {
            return std::vector<double>{f.margin.load_line, f.margin.i_over_ic, f.margin.t_margin, f.margin.j_ss,
                                       f.margin.t_cs,      f.br_peak,          f.stress.hoop_max, f.stress.hoop_z,
                                       f.stress.hoop_r,    f.stress.radial_max, f.stress.radial_z, f.stress.radial_r};
        };
        std::vector<double> x = bits(a), y = bits(b);
        for (size_t k = 0; k < x.size(); ++k)
            EXPECT_TRUE(x[k] == y[k] || (std::isnan(x[k]) && std::isnan(y[k]))) << "coil " << i << " figure " << k;
        // Every coil's figures from the winding field point by point, a few of them
        // from the exact sum of every image at each point.
        Conductor c = conductor_for_coil(file, i);
        bool summed = i == 1;
        double peak = summed ? conductor_peak_field(set, i).b : conductor_peak_field(set, i, &fields).b;
        CoilSignoff exact = coil_signoff(set, i, c, peak, summed ? nullptr : &fields.coils[size_t(i)]);
        auto same = [&](double got, double want, double scale, const char* what) {
            if (std::isnan(want)) EXPECT_TRUE(std::isnan(got)) << what << " coil " << i;
            else EXPECT_NEAR(got, want, 1e-9 * std::fabs(scale)) << what << " coil " << i;
        };
        same(a.margin.load_line, exact.margin.load_line, exact.margin.load_line, "load line");
        same(a.margin.t_margin, exact.margin.t_margin, exact.margin.t_margin, "temperature margin");
        same(a.margin.i_over_ic, exact.margin.i_over_ic, exact.margin.i_over_ic, "I/Ic");
        same(a.br_peak, exact.br_peak, exact.br_peak, "peak |Br|");
        same(a.stress.hoop_max, exact.stress.hoop_max, exact.stress.hoop_max, "hoop");
        same(a.stress.radial_max, exact.stress.radial_max, exact.stress.hoop_max, "radial");
    }
    EXPECT_TRUE(std::isnan(one[5].br_peak));   // copper: no |Br|
    EXPECT_FALSE(std::isnan(one[5].stress.hoop_max));
    EXPECT_TRUE(std::isnan(one[3].br_peak));   // Nb3Sn: no |Br|
    EXPECT_FALSE(std::isnan(one[0].br_peak));  // REBCO
}

TEST(SignoffGrids, StopEndsTheWork) {
    std::vector<BlockCoil> coils = structure();
    CoilSetView set = {coils, {8, 0.4}};
    ConductorFile file = conductors(int64_t(coils.size()));
    std::atomic<int> asked{0};
    std::vector<CoilSignoff> out;
    EXPECT_FALSE(set_signoff(set, file, 2, [&] { return ++asked > 2; }, &out));
    EXPECT_EQ(out.size(), coils.size());
}

}  // namespace
