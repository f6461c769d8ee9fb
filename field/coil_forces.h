// Figures for signing off a design from the exact field (field/exact_field.h): the peak
// |B| on each winding, the net axial force on each coil, and the stored magnetic energy
// of the whole set. "The set" always includes its repeat cell; a coil index names a coil
// of cell 0 (the coils as listed in the coil file).
//
// Peak |B| on a conductor. |B| of the whole set is sampled on a grid over the winding's
// cross-section R_in..R_out x Z_left..Z_right, boundary included (about 400 points, cells
// about square, at least 5 per side). Another winding that is both closer to this one
// and smaller than a grid cell (a hot coil beside a face) makes |B| vary faster than the
// grid sees, with maxima a millimetre apart in one cell: around each such winding a
// window reaching two feature sizes (max(gap, its shorter side)) is sampled at a quarter
// of one (at most 64 x 64 points a window, 40000 for all windows of a coil, the smallest
// features first). From the four best local maxima of all grids a compass search (steps
// along z and r, clamped to the cross-section, halved when no step gains, at most 10000
// moves) refines the maximum until the steps fall below 1e-9 of the cross-section's
// size (a caller asking for a coarser end quarters them instead and steps to the
// parabolas' vertex, peak_vertex_offset). During the search the images farther than
// twice the winding's longer side, those from one to two and those from a half to one
// longer side away enter as three bands, each through a Chebyshev interpolant of its
// field over the cross-section (to about 1e-12 of it) where that costs less than summing
// the band at the search's points; the farthest band's values at the interpolation nodes
// take the multipole series of a tree of the set (field/multipole_tree.h) where the
// series serve. The reported value is |B| of the
// whole set, summed exactly, at the point found, so it never exceeds the true peak (the
// coarser searches keep the value of the field they searched, within about 1e-12 of it).
// Checked against brute-force grids on adversarial layouts (hot coils beside each face
// and corner, nested windings) to 1e-6.
//
// Axial force. F_z = int (J x B)_z dV with J = J e_phi and e_phi x e_r = -e_z, so
//     F_z = -2 pi J int int B_r(z, r) r dr dz
// over the coil's cross-section, with B_r of every other coil of the repeated structure
// (the coil's own field exerts no net force on it and is left out, which keeps the
// integrand smooth). Positive F_z pushes the coil toward +z.
//
// Stored energy. W = 1/2 sum over the windings of the structure of
//     J int int A_phi(z, r) 2 pi r dr dz
// with A_phi of the whole set (J).
//
// Pair sums. Both figures are sums over pairs of windings, and the field is linear in
// the currents, so each pair is integrated on its own: the force on target t from source
// s is -2 pi J_t int_t B_r(s) r dr dz, and the pair's energy term is
// P(t, s) = J_t int_t A_phi(s) 2 pi r dr dz. Mutual inductance is symmetric, so
// P(t, s) = P(s, t), and Newton's third law makes the force on s from t the opposite of
// the force on t from s. Images of the repeat cell differ only by a shift, so a pair
// term depends only on the two coils of the file and their cell distance d. With N cells:
//     W = N/2 sum_i P(i, i) + N sum_{i<j} P(i, j, 0) + sum_{d=1}^{N-1} (N - d) sum_{i,j} P(i, j, d)
// and the force on coil i of cell 0 sums the pairs (i, j, d) for d = 0 .. N-1.
// Each pair is integrated over the target's cross-section: a well-separated pair, where
// the source's field is analytic over the target, by a fixed tensor Gauss-Legendre rule
// whose node counts follow from the Bernstein ellipse that the gap between the two
// rectangles allows (error below tolerance / 100 of the pair's size), with the source as
// loops filling its cross-section by the same count (field/current_loop.h) while they
// are at most 24 (about the sheet ends of its exact field), else by its exact field;
// closer pairs
// by the same rule on pieces of the target no longer than the gap while that takes at
// most 2048 points; the closest pairs (and touching ones) and the
// winding's own potential by the adaptive rule (field/cross_section_quadrature.h) to
// `tolerance` times the integral of |integrand|. The own term carries the corner
// singularities; a coil exerts no net force on itself.
//
// Far pairs through a multipole tree. In a structure of 64 images or more, the sources
// of each target are taken from a multipole tree of the whole structure
// (field/multipole_tree.h) with two coefficient sets: weight 1 for the force, and the
// energy weight of the source's cell (N / 2 in cell 0, N - d in cell d) for the
// potential. A node whose sphere lies far enough from the target serves whole: its B_r
// and weighted A_phi are integrated over the target by one fixed rule whose counts
// follow from the nearest such sphere (or pieces, as above); the images left over are
// integrated pair by pair as above, a pair within cell 0 that both coils leave over once
// for both. The terms of a pair depend only on the two windings' shapes and their axial
// offset (a shift along the axis changes no field) and scale with J_target J_source:
// pairs (the own terms too) whose shapes and offset agree to 1e-13 of the pair's size,
// as arrays of equal coils do up to the rounding of their positions, share one
// integral, which moves the terms by less than 1e-10 of themselves (windings thinner
// or shorter than 1e-3 of that size are integrated on their own). Checked against
// direct sums of the exact field over 80 images to 1e-9.
//
// Cost bound. Every adaptive integral stops after CROSS_SECTION_MAX_POINTS points (or 30
// halvings of a panel), and a fixed rule has at most 2048 points; when an adaptive
// integral stops at its cap, the figure is still returned and a warning through the
// message sink says how many pair integrals stopped early (their terms may miss the
// tolerance).
//
// Quadrature tolerance: relative to the integral of |integrand| of each pair
// (COIL_FORCES_TOLERANCE by default, at least 1e-15; NaN counts as 1e-15). It bounds the
// difference between a panel and its quarters, which is far above the error of the
// quarters' sum: at the default, the force and the energy agree with the straightforward
// sums at 1e-13 (field/coil_forces_reference.h) to about 1e-11 of the energy and of the
// largest force. The field itself carries about 1e-12 relative noise on short coils (the
// two ends of each sheet cancel), so tolerances near that only add work.
//
// Bad input: an index outside the coils gives NaN, and so does every figure of a set
// that coil_figures_refusal refuses. A coil with J = 0 feels no force. An empty set
// stores no energy.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "field/exact_field.h"
#include "field/multipole_tree.h"
#include "field/winding_grid.h"
#include "model/block_coil.h"

// Coordinates (m) beyond which a coil describes no magnet: the figures refuse a set with
// a coil or a repeated image outside +-COIL_FIGURES_MAX_SIZE (NaN) instead of sampling
// and integrating over spans that overflow or never end.
constexpr double COIL_FIGURES_MAX_SIZE = 1e4;

// Why the figures of the set cannot be computed, or null when they can: a coil with a
// non-finite parameter, R_out < R_in, Z_right < Z_left or R_in < 0 (*coil = its index),
// a coil beyond COIL_FIGURES_MAX_SIZE (*coil = its index), or a repeat cell that carries
// the images beyond it, has a non-finite period or too many images (*coil = -1). coil
// may be null.
const char* coil_figures_refusal(CoilSetView set, int64_t* coil);

// Default quadrature tolerance: relative to the integral of |integrand|.
constexpr double COIL_FORCES_TOLERANCE = 1e-8;

// The peak |B| (T) of the whole set over the cross-section of coil `index`, and where it
// is (z, r in m). All NaN on bad input.
struct ConductorPeak {
    double b;  // T
    double z;  // m
    double r;  // m
};
ConductorPeak conductor_peak_field(CoilSetView set, int64_t index);

// The field of the set over one winding as the peak search evaluates it (see above):
// the images summed exactly, and each band's Chebyshev interpolant (nodes on [-1, 1]
// along z and r, barycentric weights, the band's Bz and Br in T at the nodes, z-major).
struct WindingBand {
    std::vector<double> xz, xr, wz, wr;
    std::vector<double> fz, fr;
};
struct WindingField {
    std::vector<BlockCoil> near;
    double z0, z1, r0, r1;  // m: the winding's cross-section
    std::vector<WindingBand> bands;
};
// What the peak searches of all coils of a set share: the set's multipole tree and,
// for sets of at most PEAK_SHARED_MAX_COILS coils, every coil's winding field, whose
// bands were summed with the terms of images of equal shape at equal offsets from equal
// targets (equal to 1e-13 of their size, as arrays of equal coils are) computed once.
struct PeakFields {
    MultipoleTree tree;
    std::vector<WindingField> coils;  // per coil of the file, or empty
};
constexpr int64_t PEAK_SHARED_MAX_COILS = 1000;

// Bz, Br (T) of the set at n points (m) of the winding's cross-section by its winding
// field: the near images summed exactly and each band by its interpolant (a point off
// the cross-section takes the bands' values at the nearest point of it). Either output
// may be null; n <= 0 does nothing.
void winding_field_batch(const WindingField& f, const double* z, const double* r, int64_t n, double* bz, double* br);

// Adds each band's interpolant of the winding field (not its near images) at the points
// of a tensor grid to bz, br (z-major, grid.z.size() x grid.r.size() values; either may
// be null), in the order winding_field_batch sums them, so that near images plus bands
// equal winding_field_batch at those points. Points off the cross-section take the
// values at the nearest point of it.
void winding_bands_on_grid(const WindingField& f, const WindingGrid& grid, double* bz, double* br);

// The coarse grid the peak |B| search samples first over coil c's cross-section (about
// 400 points in cells about square, at least 5 along a side of nonzero length, ends
// included). Empty for a coil with a non-finite side.
WindingGrid peak_search_grid(const BlockCoil& c);

// What conductor_peak_field shares for the set (empty when the set is refused or has
// too few images for a tree to pay). cache (may be null) supplies the bands' terms the
// last call computed and keeps this call's for the next (WindingGridCache::band_terms,
// field/winding_grid_fields.h): a design changed in a few coils computes only the terms
// of their pairs, the others the same numbers up to the rounding of the coils' positions,
// as sharing gives.
struct WindingGridCache;
PeakFields peak_fields(CoilSetView set, WindingGridCache* cache = nullptr);
// The same search with what peak_fields prepared (null or empty: nothing shared), for
// callers that search every coil: the far images' field over the winding then comes
// from the tree's series where it serves (field/multipole_tree.h) instead of each
// image's exact field. The figure is |B| of the whole set summed exactly at the point
// found, as without.
ConductorPeak conductor_peak_field(CoilSetView set, int64_t index, const PeakFields* fields);

// The compass search's last step, in units of the cross-section's longer side.
constexpr double PEAK_STEP_TOLERANCE = 1e-9;
// The factor by which a compass search's steps shrink when no step gains: halves at
// PEAK_STEP_TOLERANCE (the searches of coiltool), quarters for a coarser tolerance (the
// designer's, which ends its searches at 1e-6 of the winding in half the rounds).
inline double peak_step_shrink(double step_tolerance) { return step_tolerance > PEAK_STEP_TOLERANCE ? 0.25 : 0.5; }
// The coarser searches (those that quarter their steps) also step to the vertex of the
// parabola through a point and its two neighbours along an axis when none gains, and
// then shrink the step sixteenfold while it stays above four times the tolerance, so
// that the last step tried lies between the tolerance and four times it, as quartering
// leaves it. Near a smooth maximum the vertex is far closer to it than the step, and the
// search ends in fewer rounds; anywhere else the compass steps still climb to a point
// no step of the last size improves.
// The vertex's offset from the middle point of values f_minus, f0, f_plus at -step, 0,
// +step: only where the parabola has its maximum between the neighbours (f0 above their
// mean), else 0 (also for NaN). At most step / 2 when f0 is the largest of the three.
inline double peak_vertex_offset(double f_minus, double f0, double f_plus, double step) {
    const double curvature = 2 * f0 - f_minus - f_plus;
    if (!(curvature > 0)) return 0;
    const double d = 0.5 * step * (f_plus - f_minus) / curvature;
    return std::isfinite(d) ? d : 0;
}
// The coarser searches' shrink after a round without a gain at step `step` (tolerance tol).
inline double peak_vertex_shrink(double step, double tol) { return step / 16 > 4 * tol ? 1.0 / 16 : 0.25; }
// The same search with the field of the set on its coarse grid already at hand
// (peak_search_grid of the coil, its Bz and Br; null, or a grid of another shape: the
// search samples it itself), e.g. from winding_grid_fields (field/winding_grid_fields.h),
// and the compass search ending at steps of step_tolerance of the longer side (at least
// PEAK_STEP_TOLERANCE). The figure is then |B| of the winding field the search evaluates
// at the point found (fields' winding field: the exact sum to about 1e-12) rather than
// the exact sum there; with the vertex steps it fell short of the finest search's by at
// most 4e-15 of itself on the designer's layouts measured (a smooth maximum inside the
// winding, others on its faces), and the position is good to about step_tolerance.
ConductorPeak conductor_peak_field(CoilSetView set, int64_t index, const PeakFields* fields,
                                   const WindingGridField* coarse, double step_tolerance = PEAK_STEP_TOLERANCE);

// Net axial force (N) on coil `index` from the rest of the set.
double coil_axial_force(CoilSetView set, int64_t index, double tolerance = COIL_FORCES_TOLERANCE);

// Stored magnetic energy (J) of the whole set, repeat cell included.
double stored_energy(CoilSetView set, double tolerance = COIL_FORCES_TOLERANCE);

// The axial force (N) on every coil of the file and the stored energy (J) at once, each
// pair integrated once for both. axial_force has one entry per coil (NaN for a bad
// coil); everything is NaN when the set itself is unusable. capped counts the pair
// integrals that stopped at the work cap, points the field points evaluated (each a
// single coil's field).
struct SetForces {
    std::vector<double> axial_force;  // N
    double energy;                    // J
    int64_t capped;
    int64_t points;
};
SetForces set_forces_and_energy(CoilSetView set, double tolerance = COIL_FORCES_TOLERANCE);
