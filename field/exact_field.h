// The exact magnetic field and azimuthal vector potential of block coils anywhere in
// space: in the bore, inside the windings, on their faces and corners, and outside.
//
// Method. A block coil is a stack of thin cylindrical current sheets of radius a in
// [R_in, R_out], each carrying the surface current K = J da (A/m) from Z_left to Z_right.
// The field of one sheet is closed-form in complete elliptic integrals written in
// Bulirsch's general form cel(kc, p, a, b) (N. Derby and S. Olbert, "Cylindrical magnets
// and ideal solenoids", Am. J. Phys. 78, 229 (2010); R. Bulirsch, Numer. Math. 13, 305
// (1969)). Per sheet end at axial offset zeta = z - z_end, with m = sqrt((a + r)^2 + zeta^2),
// kc = sqrt((a - r)^2 + zeta^2) / m and gamma = (a - r)/(a + r):
//     B_z   = (mu0 K / pi) [a/(a + r)] (zeta/m) cel(kc, gamma^2, 1, gamma)
//     B_r   = (mu0 K / pi) (a/m) cel(kc, 1, 1, -1)
//     A_phi = (mu0 K / pi) a (zeta/m) [cel(kc, gamma^2, 1, 0) - cel(kc, 1, 1, 0)]
// and the sheet's value is the left end's term minus the right end's. The A_phi term is
// the loop potential integrated along z in closed form and then by parts in the azimuth
// (field/current_sheet.h has the details, including its form near the axis).
// The end terms of the sheets are summed over a, each end on its own, by composite
// Gauss-Legendre quadrature in the offset u = a - R_in (so that a winding 1e-8 m thick
// at 1 m keeps its thickness and the point its distance to the winding to full
// precision): when the point's own r lies inside the radial interval, an end term jumps
// there (Bz by sign(dz) pi/2 in units of mu0 K / pi, A_phi has a kink), so the interval is
// split at r, or, where one rule over the whole interval takes fewer nodes (the end
// farther from the point), summed whole with the jump and kink taken out and added back
// in closed form. Each piece gets a node count from the Bernstein ellipse of the end
// term's nearest complex singularity (a = r +- i dz, dz = distance from z to that end's
// plane; the end farther away needs fewer nodes), refined geometrically towards it when
// it is close
// (points inside the winding, on its faces and corners, and just outside it). Sheets inside a point less than 1e-30 R_out beyond R_in (near the axis of a
// winding with R_in = 0) are summed in units of r, where their sizes neither underflow
// nor lose digits.
// Far from a coil the two end terms of each sheet nearly cancel (the loss grows like
// (distance / coil size)^3). Where the end terms exceed the result a thousandfold, and
// the point is outside the winding, the coil is summed instead as loops filling its
// cross-section (field/loop_sums_wide.h) by a tensor Gauss-Legendre rule, which is smooth
// and cancellation-free there. From 20 radii of the sphere enclosing the winding on,
// the field is the coil's exterior multipole series (field/coil_multipole.h), exact to
// double precision there at any distance.
//
// Accuracy, measured against independent quadratures in long double (Biot-Savart over
// the winding, textbook loops over the cross-section) and the dipole limit: about 1e-12
// of |B| outside the windings and inside them, 1e-11 on faces and corners; windings
// 1e-6 m thick at 0.5 m to 2e-13 and 1e-8 m thick to 2e-11 (faces and corners included);
// far away about 1e-13 (100 m from a 1 m coil) and within 1e-10 of the dipole field from
// 1e6 m to 1e12 m; A_phi to about 1e-12 relative. Near the axis of a winding with
// R_in = 0 the field is continuous onto the axis for every r down to the smallest
// subnormal (Bz to 1e-13 of its value on the axis, Br vanishing with r). Inside a
// winding much shorter than its radius the sheet ends cancel and the error grows like
// 1e-16 R / length: 7e-10 of |B| in the middle of a winding 1e-6 m long and thick at 1 m.
//
// Conventions: z and r in m, B in T, A_phi in T m, mu0 = 4 pi 1e-7 T m/A as in
// field/onaxis_field.h. Bad input:
//   - NaN in z or r, or a non-finite coil parameter of a coil with J != 0: NaN out.
//   - r < 0: the point at |r| on the other side of the axis, so Bz is that of |r| and
//     Br and A_phi change sign (they point along the other side's radial/azimuthal
//     direction).
//   - z or r infinite: 0 (the field vanishes at infinity); likewise points more than
//     1e100 coil radii away.
//   - J = 0, R_out <= R_in or Z_right <= Z_left: the coil contributes 0.
//   - R_in < 0 (a ring through the axis): NaN.
#pragma once
#include <cstdint>

#include "model/block_coil.h"

struct FieldRZ {
    double Bz;  // T
    double Br;  // T
};

// Bz, Br (T) of one block coil at (z, r) (m).
FieldRZ exact_coil_field(const BlockCoil& coil, double z, double r);
// Azimuthal vector potential A_phi (T m) of one block coil at (z, r) (m); 0 on the axis.
double exact_coil_aphi(const BlockCoil& coil, double z, double r);

// The largest number of coil images (coils x cells) the set functions evaluate; a
// larger set gives NaN rather than an unbounded wait. Matches the designer's bound on
// the repeated structure.
constexpr int64_t EXACT_MAX_COIL_IMAGES = 100000;

// Bz, Br (T) at (z, r) (m) of a coil set with its repeat cell: the sum over cells
// k = 0 .. cell_count - 1 (coils shifted by +k * period) and over the coils in order.
// An empty set gives 0; a non-finite period with more than one cell gives NaN.
FieldRZ exact_field(CoilSetView set, double z, double r);
// A_phi (T m) of the coil set with its repeat cell, summed the same way.
double exact_aphi(CoilSetView set, double z, double r);

// The set field at n points (z[i], r[i]) (m), spread over the machine's cores with
// parallel_for; each point is computed independently, with the coils in the same
// order, so the outputs equal exact_field / exact_aphi exactly for any thread count.
// Outputs Bz, Br (T) and Aphi (T m) may each be null when not wanted; n <= 0 does
// nothing; z and r must hold n values when n > 0.
void exact_field_batch(CoilSetView set, const double* z, const double* r, int64_t n, double* Bz, double* Br,
                       double* Aphi);
