// The multipole tree of a structure's far field (field/multipole_tree.h) against direct
// sums of the exact field of every image (field/exact_field.h), and the figures that use
// it (forces, stored energy, peak |B|) against sums done in the test. The structures are
// long against their radii, so that most of the tree's nodes serve whole.
#include "field/multipole_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "field/coil_forces.h"
#include "field/exact_field.h"
#include "field/gauss_legendre.h"

namespace {

BlockCoil coil(double zl, double zr, double ri, double ro, double j) { return {zl, zr, ri, ro, j, j, 0}; }

// `along` positions along z, two layers each, currents of both signs; `cells` cells.
struct Structure {
    std::vector<BlockCoil> coils;
    RepeatCell cell;
};
Structure layered(int along, int cells, double period) {
    Structure s = {{}, {cells, period}};
    for (int i = 0; i < along; ++i) {
        double z = 0.1 * i, j = (i % 3 == 2 ? -1.5e7 : 2e7) * (1 + 0.01 * i);
        s.coils.push_back(coil(z, z + 0.05, 0.1, 0.15 + 0.002 * (i % 4), j));
        s.coils.push_back(coil(z + 0.01, z + 0.045, 0.2, 0.26, 0.7 * j));
    }
    return s;
}

// The tree's nodes plus the exact field of the images it leaves over, at points of a
// rectangle, against the exact field of every image summed directly.
TEST(MultipoleTree, SplitFieldEqualsDirectSum) {
    Structure s = layered(15, 4, 1.6);  // 30 coils x 4 cells
    CoilSetView set = {s.coils, s.cell};
    std::vector<double> weights = {1, 1, 1, 1, 2, 3, 0.5, -1};  // set 1: weights per cell
    MultipoleTree tree = multipole_tree(set, weights, 2);
    ASSERT_EQ(tree.images.size(), 120u);
    struct Rect {
        const char* name;
        double z0, z1, r0, r1, min_gap;
    } rects[] = {
        {"winding of the first coil", 0, 0.05, 0.1, 0.15, 0},
        {"winding in the middle of cell 1", 2.3, 2.35, 0.2, 0.26, 0},
        {"bore beside cell 2, 0.3 m gap asked", 3.4, 3.7, 0, 0.08, 0.3},
        {"outside the structure", 7.0, 7.4, 0.3, 0.9, 0},
    };
    int64_t served = 0;
    for (const Rect& q : rects) {
        MultipoleSplit split = multipole_split(tree, q.z0, q.z1, q.r0, q.r1, q.min_gap);
        for (int32_t id : split.nodes) {
            const MultipoleNode& n = tree.nodes[size_t(id)];
            served += n.end - n.begin;
            // Every image of a node served lies at least min_gap from the rectangle.
            for (int32_t k = n.begin; k < n.end; ++k) {
                const BlockCoil& c = tree.images[size_t(tree.order[size_t(k)])];
                double gz = std::max({0.0, c.Z_left - q.z1, q.z0 - c.Z_right});
                double gr = std::max({0.0, c.R_in - q.r1, q.r0 - c.R_out});
                EXPECT_GE(std::hypot(gz, gr), q.min_gap) << q.name;
            }
        }
        std::vector<BlockCoil> rest;
        for (int32_t i : split.exact) rest.push_back(tree.images[size_t(i)]);
        for (int a = 0; a <= 4; ++a)
            for (int b = 0; b <= 4; ++b) {
                double z = q.z0 + (q.z1 - q.z0) * a / 4, r = q.r0 + (q.r1 - q.r0) * b / 4;
                // Field: weight 1 (set 0); potential: the per-cell weights (set 1).
                FieldRZ direct = exact_field(set, z, r);
                double direct_a = 0, size_a = 0;
                for (int32_t k = 0; k < s.cell.count; ++k) {
                    std::vector<BlockCoil> cell_k = s.coils;
                    for (BlockCoil& c : cell_k) c.Z_left += k * s.cell.period, c.Z_right += k * s.cell.period;
                    double a_k = weights[size_t(4 + k)] * exact_aphi({cell_k, SINGLE_CELL}, z, r);
                    direct_a += a_k;
                    size_a += std::fabs(a_k);
                }
                double bz = 0, br = 0, ap = 0;
                multipole_nodes_field(tree, split.nodes, z, r, 0, &bz, &br, 1, &ap);
                std::vector<BlockCoil> weighted = rest;
                for (size_t i = 0; i < rest.size(); ++i) weighted[i].J *= weights[size_t(4 + split.exact[i] / 30)];
                FieldRZ near = exact_field({rest, SINGLE_CELL}, z, r);
                ap += exact_aphi({weighted, SINGLE_CELL}, z, r);
                double scale = std::hypot(direct.Bz, direct.Br);
                EXPECT_NEAR(bz + near.Bz, direct.Bz, 1e-12 * scale) << q.name << " z " << z << " r " << r;
                EXPECT_NEAR(br + near.Br, direct.Br, 1e-12 * scale) << q.name << " z " << z << " r " << r;
                EXPECT_NEAR(ap, direct_a, 1e-12 * size_a) << q.name << " z " << z << " r " << r;
            }
    }
    // The series really stood in for most images.
    EXPECT_GT(served, 250);
}

// The series over many points at once against the one-point sums: the same bits at
// every point (81 points per rectangle: a full block of the vector sums and a part of
// one, radii of both signs), for the field and A_phi together and for B_r with A_phi
// alone (as the pair sums ask); outputs are added to, and no point changes nothing.
TEST(MultipoleTree, SeriesOverManyPointsAreTheOnePointSumsBitForBit) {
    Structure s = layered(15, 4, 1.6);
    std::vector<double> weights = {1, 1, 1, 1, 2, 3, 0.5, -1};
    MultipoleTree tree = multipole_tree({s.coils, s.cell}, weights, 2);
    const double rects[][4] = {{0, 0.05, 0.1, 0.15}, {3.4, 3.7, 0, 0.08}, {7.0, 7.4, 0.3, 0.9}};
    for (const auto& q : rects) {
        MultipoleSplit split = multipole_split(tree, q[0], q[1], q[2], q[3], 0);
        ASSERT_FALSE(split.nodes.empty());
        std::vector<double> z, r;
        for (int a = 0; a < 9; ++a)
            for (int b = 0; b < 9; ++b) {
                z.push_back(q[0] + (q[1] - q[0]) * a / 8);
                r.push_back((b % 2 ? -1 : 1) * (q[2] + (q[3] - q[2]) * b / 8));
            }
        const int64_t n = int64_t(z.size());
        std::vector<double> bz(size_t(n), 1.0), br(size_t(n), -2.0), ap(size_t(n), 0.5), br_only(size_t(n), 0.0),
            ap_only(size_t(n), 0.0);
        multipole_nodes_field_batch(tree, split.nodes, z.data(), r.data(), n, 0, bz.data(), br.data(), 1, ap.data());
        multipole_nodes_field_batch(tree, split.nodes, z.data(), r.data(), n, 0, nullptr, br_only.data(), 1,
                                    ap_only.data());
        for (int64_t i = 0; i < n; ++i) {
            double one_bz = 1.0, one_br = -2.0, one_ap = 0.5, alone_br = 0, alone_ap = 0;
            multipole_nodes_field(tree, split.nodes, z[size_t(i)], r[size_t(i)], 0, &one_bz, &one_br, 1, &one_ap);
            multipole_nodes_field(tree, split.nodes, z[size_t(i)], r[size_t(i)], 0, nullptr, &alone_br, 1, &alone_ap);
            EXPECT_EQ(bz[size_t(i)], one_bz) << i;
            EXPECT_EQ(br[size_t(i)], one_br) << i;
            EXPECT_EQ(ap[size_t(i)], one_ap) << i;
            EXPECT_EQ(br_only[size_t(i)], alone_br) << i;
            EXPECT_EQ(ap_only[size_t(i)], alone_ap) << i;
        }
    }
    double untouched = 3.0;
    multipole_nodes_field_batch(tree, {}, &untouched, &untouched, 0, 0, &untouched, nullptr, 0, nullptr);
    EXPECT_EQ(untouched, 3.0);
}

// The field of a whole tree at a point against the exact field of every image summed
// directly: in windings, in the bore, beside and far from the structure; a NaN
// coordinate gives NaN, and coils without a field (J = 0) stay out as they add nothing.
TEST(MultipoleTree, TreeFieldEqualsDirectSum) {
    Structure s = layered(15, 4, 1.6);  // 30 coils x 4 cells
    s.coils[3].J = 0;
    CoilSetView set = {s.coils, s.cell};
    MultipoleTree tree = multipole_tree(set, {}, 1);
    struct Point {
        const char* where;
        double z, r;
    } points[] = {
        {"in the first coil's winding", 0.02, 0.12},   {"in a winding of cell 2", 3.53, 0.23},
        {"bore, middle of cell 1", 2.3, 0.03},         {"on the end of a winding", 0.05, 0.13},
        {"between the cells", 1.55, 0.4},              {"beyond the last cell", 7.5, 0.2},
        {"far off the axis", 3.0, 5.0},
    };
    for (const Point& p : points) {
        const FieldRZ direct = exact_field(set, p.z, p.r), tree_sum = multipole_tree_field(tree, p.z, p.r);
        const double scale = std::hypot(direct.Bz, direct.Br);
        EXPECT_GT(scale, 0) << p.where;
        EXPECT_NEAR(tree_sum.Bz, direct.Bz, 1e-12 * scale) << p.where;
        EXPECT_NEAR(tree_sum.Br, direct.Br, 1e-12 * scale) << p.where;
    }
    EXPECT_TRUE(std::isnan(multipole_tree_field(tree, NAN, 0.1).Bz));
    EXPECT_TRUE(std::isnan(multipole_tree_field(tree, 1.0, NAN).Br));
}

// Forces and stored energy of a structure of 80 images, where the pair sums take the far
// pairs from the tree, against sums done here: the mutual part of the energy and every
// force by a 12 x 12 Gauss-Legendre rule over each image's cross-section of the exact
// field of all other images (the windings are separated by gaps at least as large as
// their half sides: the Bernstein ellipse has rho >= 2 + sqrt 5, so the rule's error is
// below 1e-14), and each image's own energy from the set of that coil alone (the same
// for every image of a coil: they differ only by a shift).
TEST(MultipoleTree, ForcesAndEnergyOfLongStructureMatchDirectSums) {
    Structure s = layered(10, 4, 1.1);  // 20 coils x 4 cells
    CoilSetView set = {s.coils, s.cell};
    SetForces fast = set_forces_and_energy(set);
    ASSERT_EQ(fast.capped, 0);
    std::vector<BlockCoil> images;
    for (int32_t k = 0; k < s.cell.count; ++k)
        for (BlockCoil c : s.coils) {
            c.Z_left += k * s.cell.period;
            c.Z_right += k * s.cell.period;
            images.push_back(c);
        }
    GaussLegendreRule g = gauss_legendre_rule(12);
    double mutual = 0, self = 0;
    std::vector<double> force(s.coils.size(), 0.0);
    for (size_t t = 0; t < images.size(); ++t) {
        const BlockCoil& c = images[t];
        std::vector<BlockCoil> others = images;
        others.erase(others.begin() + std::ptrdiff_t(t));
        std::vector<double> z, r, w;
        double hz = 0.5 * (c.Z_right - c.Z_left), hr = 0.5 * (c.R_out - c.R_in);
        for (int a = 0; a < g.n; ++a)
            for (int b = 0; b < g.n; ++b) {
                z.push_back(c.Z_left + hz * (1 + g.x[a]));
                r.push_back(c.R_in + hr * (1 + g.x[b]));
                w.push_back(hz * hr * g.w[a] * g.w[b] * r.back());
            }
        std::vector<double> br(z.size()), ap(z.size());
        exact_field_batch({others, SINGLE_CELL}, z.data(), r.data(), int64_t(z.size()), nullptr, br.data(), ap.data());
        double int_br = 0, int_ap = 0;
        for (size_t k = 0; k < z.size(); ++k) int_br += w[k] * br[k], int_ap += w[k] * ap[k];
        mutual += 0.5 * c.J * 2 * M_PI * int_ap;
        if (t < s.coils.size()) {
            force[t] = -2 * M_PI * c.J * int_br;
            std::vector<BlockCoil> alone = {c};
            self += s.cell.count * stored_energy({alone, SINGLE_CELL});
        }
    }
    double energy = mutual + self;
    EXPECT_NEAR(fast.energy, energy, 1e-9 * std::fabs(energy));
    EXPECT_NEAR(stored_energy(set), fast.energy, 1e-12 * std::fabs(energy));
    double largest = 0;
    for (double f : force) largest = std::max(largest, std::fabs(f));
    ASSERT_GT(largest, 0);
    for (size_t i = 0; i < s.coils.size(); ++i) EXPECT_NEAR(fast.axial_force[i], force[i], 1e-9 * largest) << "coil " << i;
    // One coil at a time takes its far images from a tree of its own.
    for (int64_t i : {0, 7, 19}) EXPECT_NEAR(coil_axial_force(set, i), force[size_t(i)], 1e-9 * largest) << "coil " << i;
}

// The peak |B| with what the searches share (the tree's series for the far images, the
// bands' terms of equal geometry computed once), and with the tree alone, against the
// same search with every image summed exactly: the same figure to 1e-9, and the figure
// is |B| of the whole set at the point reported.
TEST(MultipoleTree, PeakWithSharedFieldsMatchesPeakWithoutThem) {
    Structure s = layered(15, 4, 1.6);
    CoilSetView set = {s.coils, s.cell};
    PeakFields shared = peak_fields(set);
    ASSERT_FALSE(shared.tree.nodes.empty());
    ASSERT_EQ(shared.coils.size(), s.coils.size());
    PeakFields tree_only;
    tree_only.tree = shared.tree;
    for (int64_t i : {0, 1, 14, 29}) {
        ConductorPeak without = conductor_peak_field(set, i, nullptr);
        for (const PeakFields* f : {&shared, &tree_only}) {
            ConductorPeak with = conductor_peak_field(set, i, f);
            EXPECT_NEAR(with.b, without.b, 1e-9 * without.b) << "coil " << i;
            FieldRZ at = exact_field(set, with.z, with.r);
            EXPECT_DOUBLE_EQ(with.b, std::hypot(at.Bz, at.Br)) << "coil " << i;
        }
    }
}

}  // namespace
