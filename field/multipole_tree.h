// The far field of many coaxial block coils at once, by their exterior (zonal)
// multipole expansions gathered in a binary tree: the images are sorted by their centre
// along z, every tree node holds the expansion of its images about a point on the axis
// in the middle of their z extent, and a point far enough from a node takes the node's
// series in place of its images' fields (Barnes-Hut; L. Greengard and V. Rokhlin,
// J. Comput. Phys. 73, 325 (1987)), so that the far field costs about log N series
// instead of N exact evaluations.
//
// Series. As in field/coil_multipole.h (Jackson, Classical Electrodynamics, sec. 3.3 and
// 5.5; Smythe, Static and Dynamic Electricity, sec. 7.10): the on-axis field of sources
// about the centre c is Bz(z) = sum over l >= 1 of c_l (z - c)^-(l+2), and beyond the
// sphere about c that encloses them, at spherical (R, t) about c,
//     B_R = sum c_l R^-(l+2) P_l(cos t),   B_t = sum c_l / (l + 1) R^-(l+2) sin t P_l'(cos t),
//     A_phi = sum c_l / (l (l + 1)) R^-(l+1) sin t P_l'(cos t).
// A coil's coefficients about its own centre come from Gauss-Legendre moments exact for
// the polynomials they are; a parent's from its children's by the exact re-expansion
// of (w + s)^-(l+2) in powers of 1/w (the binomial series), which keeps every order up to
// the last exactly. Coefficients are stored scaled by rho^-l (rho: the node's enclosing
// radius), so that no power overflows for any size.
//
// Accuracy. A node of enclosing radius rho serves a point at distance R >= MULTIPOLE_ACCEPT
// rho from its centre; the series is summed to the order where (rho / R)^(l+1) falls
// below 1e-16 (at most MULTIPOLE_TREE_ORDER), which keeps its truncation near 1e-14 of
// the node's field. Checked against the direct exact sums (field/exact_field.h) in
// tests/field/multipole_tree_test.cpp.
//
// Units: z, r in m; B in T, A_phi in T m; a coil's weight multiplies its field.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "field/exact_field.h"
#include "model/block_coil.h"

// Highest order of the stored series, and the distance (in enclosing radii) from which
// a node serves a point: (1 / MULTIPOLE_ACCEPT)^(MULTIPOLE_TREE_ORDER + 1) < 1e-16.
constexpr int MULTIPOLE_TREE_ORDER = 60;
constexpr double MULTIPOLE_ACCEPT = 1.85;

// Most coefficient sets (differently weighted copies of the same sources) one tree holds.
constexpr int MULTIPOLE_MAX_SETS = 2;

struct MultipoleNode {
    double centre;           // m, on the axis
    double rho;              // m: radius about centre enclosing every winding of the node
    double z0, z1, r0, r1;   // m: bounding box of the node's windings
    int32_t begin, end;      // range in MultipoleTree::order
    int32_t left, right;     // child nodes, -1 for a leaf (one image)
};

struct MultipoleTree {
    std::vector<BlockCoil> images;    // the sources as given
    std::vector<int32_t> order;       // image indices sorted by centre
    std::vector<MultipoleNode> nodes; // nodes[0] is the root (when there are images)
    int sets = 0;
    // Scaled coefficients c_l / rho^l for l = 0..MULTIPOLE_TREE_ORDER, per node and set:
    // coef[(node * sets + set) * (MULTIPOLE_TREE_ORDER + 1) + l].
    std::vector<double> coef;
};

// Builds the tree over the images of a set with its repeat cell: images[k * coils + j]
// is coil j shifted to cell k. Windings with a non-finite parameter, R_in < 0,
// R_out <= R_in, Z_right <= Z_left or J = 0 are left out of the tree (they carry no
// field or none it can describe). cell_weights holds sets x cell_count numbers
// (set-major): set s's coefficients carry the field of every image of cell k times
// cell_weights[s * cells + k]; empty means one set of weight 1. sets is 1 or 2 (clamped).
MultipoleTree multipole_tree(CoilSetView set, std::span<const double> cell_weights, int sets);

// Which sources a rectangle [z0, z1] x [r0, r1] (m) may take from the tree. A node is
// taken whole when the rectangle lies at least MULTIPOLE_ACCEPT rho from its centre and
// the gap between the rectangle and the node's bounding box is at least min_gap; the
// images of nodes not taken reach the leaves and are listed in `exact` (indices into
// MultipoleTree::images). far_delta is the smallest distance between the rectangle and
// the enclosing sphere of a taken node (inf when none): the series is analytic over the
// rectangle's neighbourhood of that size.
struct MultipoleSplit {
    std::vector<int32_t> nodes;
    std::vector<int32_t> exact;
    double far_delta;
};
MultipoleSplit multipole_split(const MultipoleTree& tree, double z0, double z1, double r0, double r1, double min_gap);

// Sums the series of the listed nodes at the point (z, r) (r >= 0; the point must be
// served by every node, as multipole_split ensures): Bz, Br (T) of coefficient set
// field_set and A_phi (T m) of set aphi_set. Any of bz, br, aphi may be null; the sums
// are added to what they point at.
void multipole_nodes_field(const MultipoleTree& tree, std::span<const int32_t> nodes, double z, double r,
                           int field_set, double* bz, double* br, int aphi_set, double* aphi);
// The same sums at n points (z[i], r[i]) at once, every point served by every node
// listed, on the vector units (the points across the lanes): bz[i], br[i], aphi[i] (any
// array may be null) get what multipole_nodes_field adds at point i, bit for bit.
// n <= 0 does nothing.
void multipole_nodes_field_batch(const MultipoleTree& tree, std::span<const int32_t> nodes, const double* z,
                                 const double* r, int64_t n, int field_set, double* bz, double* br, int aphi_set,
                                 double* aphi);

// The field (T) of all the tree's images at the point (z, r) (m, r >= 0): the series of
// the nodes that serve the point whole and the exact field (field/exact_field.h) of the
// images left over, in z order. Agrees with exact_field of the set the tree was built
// from to about 1e-13 of the field (coefficient set 0; the images the tree leaves out
// carry no field). A NaN coordinate gives NaN.
FieldRZ multipole_tree_field(const MultipoleTree& tree, double z, double r);
