"""The module's physics against values computed independently of the core: the loop
field in complete elliptic integrals (scipy.special.ellipk/ellipe), quadrature of loops
over a winding (scipy.integrate), the on-axis closed form written in numpy, the long
solenoid's limits (Ampere's law), flux conservation, and the statistics panel's
textbook formulas."""
import numpy as np
import pytest
from scipy import integrate, special

import coiltool
from conftest import GOAL_FILE, MU0, single_coil


def loop_field(a, I, z, r):
    """Bz, Br (T) of a circular loop of radius a (m) and current I (A) in the plane z = 0,
    at (z, r) (m); Smythe, Static and Dynamic Electricity, 7.10; r > 0 or on the axis."""
    z = np.asarray(z, float)
    r = np.asarray(r, float)
    q = (a + r) ** 2 + z ** 2
    m = 4 * a * r / q
    K, E = special.ellipk(m), special.ellipe(m)
    d = (a - r) ** 2 + z ** 2
    bz = MU0 * I / (2 * np.pi * np.sqrt(q)) * (K + (a * a - r * r - z * z) / d * E)
    with np.errstate(invalid="ignore", divide="ignore"):
        br = np.where(r > 0, MU0 * I * z / (2 * np.pi * r * np.sqrt(q)) * (-K + (a * a + r * r + z * z) / d * E), 0.0)
    return bz, br


def loop_aphi(a, I, z, r):
    """A_phi (T m) of the same loop: mu0 I / (pi k) sqrt(a / r) ((1 - k^2/2) K - E)."""
    m = 4 * a * r / ((a + r) ** 2 + z ** 2)
    k = np.sqrt(m)
    return MU0 * I / (np.pi * k) * np.sqrt(a / r) * ((1 - m / 2) * special.ellipk(m) - special.ellipe(m))


def onaxis_closed_form(R_in, R_out, Z_left, Z_right, J, z):
    """Bz (T) on the axis of a block coil: mu0 J / 2 [d1 L(d1) - d2 L(d2)], d = z - end,
    L(d) = ln((R_out + sqrt(R_out^2 + d^2)) / (R_in + sqrt(R_in^2 + d^2)))."""
    def L(d):
        return np.log((R_out + np.hypot(R_out, d)) / (R_in + np.hypot(R_in, d)))
    d1, d2 = z - Z_left, z - Z_right
    return MU0 / 2 * J * (d1 * L(d1) - d2 * L(d2))


# A thin coil (0.1 mm square section) against the loop it approximates. The section's
# finite size changes the field by about (size / distance)^2 relative, below 1e-5 at
# every point here (all at least 5 cm away from the winding).
THIN = dict(R_in=0.2999, R_out=0.3001, Z_left=-0.0001, Z_right=0.0001, J=1e9)
THIN_POINTS = [  # (z, r) m: on the axis, in the bore, beside and far from the loop
    (0.0, 0.0), (0.1, 0.0), (-0.5, 0.0), (0.0, 0.1), (0.05, 0.2), (0.2, 0.3), (-0.3, 0.5), (0.0, 0.6), (2.0, 1.0),
]


@pytest.mark.parametrize("z,r", THIN_POINTS)
def test_thin_coil_is_the_elliptic_loop(z, r):
    coil = single_coil(**THIN)
    current = THIN["J"] * 0.0002 * 0.0002  # A through the section
    bz, br = coiltool.field(coil, z, r)
    ebz, ebr = loop_field(0.3, current, z, r)
    scale = abs(ebz) + abs(ebr)
    assert bz == pytest.approx(ebz, abs=1e-5 * scale)
    assert br == pytest.approx(ebr, abs=1e-5 * scale)


def quadrature_of_loops(c, z, r, what):
    """Bz, Br or A_phi of block coil c as the double integral of loops over its section,
    by adaptive quadrature (scipy.integrate.dblquad); the point lies outside the winding."""
    def integrand(zc, a):
        if what == "aphi":
            return loop_aphi(a, c["J"], z - zc, r)
        bz, br = loop_field(a, c["J"], z - zc, r)
        return float(bz) if what == "bz" else float(br)
    value, _ = integrate.dblquad(integrand, c["R_in"], c["R_out"], c["Z_left"], c["Z_right"], epsabs=1e-12, epsrel=1e-12)
    return value


THICK = dict(R_in=0.15, R_out=0.45, Z_left=0.6, Z_right=1.1, J=3.9662957e7)  # coil 1 of examples/coils.txt
THICK_POINTS = [(0.85, 0.05), (0.3, 0.1), (1.5, 0.14), (0.85, 0.6), (0.0, 0.8), (2.5, 0.3)]


@pytest.mark.parametrize("z,r", THICK_POINTS)
def test_thick_coil_is_the_sum_of_its_loops(z, r):
    coil = single_coil(**THICK)
    bz, br, aphi = coiltool.field(coil, z, r, potential=True)
    qbz = quadrature_of_loops(THICK, z, r, "bz")
    qbr = quadrature_of_loops(THICK, z, r, "br")
    qa = quadrature_of_loops(THICK, z, r, "aphi")
    scale = abs(qbz) + abs(qbr)
    assert bz == pytest.approx(qbz, abs=1e-9 * scale)
    assert br == pytest.approx(qbr, abs=1e-9 * scale)
    assert aphi == pytest.approx(qa, rel=1e-9)


def test_on_axis_field_is_the_closed_form(example_coils):
    z = np.linspace(-3, 6, 2001)
    expected = sum(onaxis_closed_form(c[0], c[1], c[2], c[3], c[4], z)
                   for c in zip(example_coils.R_in, example_coils.R_out, example_coils.Z_left,
                                example_coils.Z_right, example_coils.J))
    scale = np.abs(expected).max()
    np.testing.assert_allclose(coiltool.field_on_axis(example_coils, z), expected, rtol=0, atol=1e-12 * scale)
    # The exact field on the axis is computed a wholly different way (current sheets).
    bz, br = coiltool.field(example_coils, z, 0.0)
    np.testing.assert_allclose(bz, expected, rtol=0, atol=1e-11 * scale)
    np.testing.assert_array_equal(br, 0.0)


def test_repeated_structure_is_the_sum_of_shifted_cells():
    cell = coiltool.CoilSet([0.2, 0.25], [0.3, 0.4], [0.0, 0.5], [0.3, 0.7], [2e7, -1e7], repeat=4, period=1.2)
    z = np.linspace(-1, 6, 701)
    expected = sum(onaxis_closed_form(ri, ro, zl + k * 1.2, zr + k * 1.2, j, z)
                   for k in range(4)
                   for ri, ro, zl, zr, j in zip(cell.R_in, cell.R_out, cell.Z_left, cell.Z_right, cell.J))
    scale = np.abs(expected).max()
    np.testing.assert_allclose(coiltool.field_on_axis(cell, z), expected, rtol=0, atol=1e-12 * scale)
    np.testing.assert_allclose(coiltool.field(cell, z, 0.0)[0], expected, rtol=0, atol=1e-11 * scale)


# A 200 m long solenoid, winding 0.1 .. 0.2 m: at its middle Ampere's law gives
# Bz = mu0 J (R_out - R_in) in the bore, mu0 J (R_out - r) inside the winding and 0
# outside, with Br = 0 on the midplane by symmetry. The ends change these by about
# (R_out / 100 m)^2 = 4e-6 of B0.
LONG = dict(R_in=0.1, R_out=0.2, Z_left=-100.0, Z_right=100.0, J=1e7)
B0 = MU0 * LONG["J"] * (LONG["R_out"] - LONG["R_in"])
LONG_POINTS = [  # (z, r, expected Bz) with z, r in m, B in T
    (0.0, 0.0, B0), (0.0, 0.05, B0), (3.0, 0.099, B0), (0.0, 0.125, MU0 * 1e7 * 0.075),
    (-2.0, 0.15, MU0 * 1e7 * 0.05), (0.0, 0.19, MU0 * 1e7 * 0.01), (0.0, 0.25, 0.0), (1.0, 0.5, 0.0),
]


@pytest.mark.parametrize("z,r,expected", LONG_POINTS)
def test_long_solenoid_limits(z, r, expected):
    coil = single_coil(**LONG)
    bz, br = coiltool.field(coil, z, r)
    assert bz == pytest.approx(expected, abs=1e-5 * B0)
    assert br == pytest.approx(0.0, abs=1e-5 * B0)


def test_long_solenoid_on_axis():
    coil = single_coil(**LONG)
    assert coiltool.field_on_axis(coil, 0.0) == pytest.approx(B0, rel=1e-5)
    # At an end of a long solenoid the axial field is half the inner one.
    assert coiltool.field_on_axis(coil, 100.0) == pytest.approx(B0 / 2, rel=1e-5)


@pytest.mark.parametrize("z,r", [(0.2, 0.1), (0.9, 0.14), (-0.5, 0.3), (0.85, 0.3), (2.0, 1.2)])
def test_flux_through_a_circle_is_2_pi_r_aphi(example_coils, z, r):
    """Conservation of flux: the flux of Bz through the disc of radius r (by quadrature
    of the module's Bz) equals 2 pi r A_phi(r) (from the module's A_phi)."""
    _, _, aphi = coiltool.field(example_coils, z, r, potential=True)

    def ring(rho):
        return coiltool.field(example_coils, z, np.asarray(rho))[0] * 2 * np.pi * rho

    flux, _ = integrate.quad(lambda rho: float(ring(rho)), 0, r, epsabs=0, epsrel=1e-11, limit=200,
                             points=[x for x in (0.15, 0.3, 0.35, 0.45, 0.75) if x < r])
    assert 2 * np.pi * r * aphi == pytest.approx(flux, rel=1e-9)


def test_field_is_divergence_free(example_coils):
    """div B = dBz/dz + (1/r) d(r Br)/dr = 0, by central differences (step 1e-4 m, error
    about 1e-8 of the field's second derivatives) at points in the bore and outside."""
    h = 1e-4
    z = np.array([-0.3, 0.2, 0.9, 1.4, 2.2, 0.0, 1.0])
    r = np.array([0.05, 0.1, 0.12, 0.02, 0.14, 0.9, 0.5])
    dbz = (coiltool.field(example_coils, z + h, r)[0] - coiltool.field(example_coils, z - h, r)[0]) / (2 * h)
    rbr_plus = (r + h) * coiltool.field(example_coils, z, r + h)[1]
    rbr_minus = (r - h) * coiltool.field(example_coils, z, r - h)[1]
    div = dbz + (rbr_plus - rbr_minus) / (2 * h) / r
    scale = np.abs(dbz).max()
    np.testing.assert_allclose(div, 0.0, atol=1e-6 * scale)


def test_paraxial_view_matches_the_exact_field_in_the_bore(example_coils):
    """Near the axis the series of the on-axis derivatives converges to the field (the
    exact field, itself checked against quadrature above)."""
    z = np.linspace(-1.0, 3.0, 81)
    for r in (0.01, 0.05):
        pbz, pbr = coiltool.paraxial_field(example_coils, z, r)
        ebz, ebr = coiltool.field(example_coils, z, r)
        np.testing.assert_allclose(pbz, ebz, rtol=0, atol=1e-4 * np.abs(ebz).max())
        np.testing.assert_allclose(pbr, ebr, rtol=0, atol=1e-4 * np.abs(ebz).max())


def test_stats_are_the_textbook_formulas(example_coils):
    """Volume pi (R_out^2 - R_in^2) L, copper power rho J^2 V (rho = 1.7e-8 ohm m),
    B_infty = mu0 J (R_out - R_in), hoop stress B_infty^2 / (2 mu0) times the mean radius
    over the thickness."""
    c = example_coils
    s = coiltool.stats(c, exact=False)
    volume = np.pi * (c.R_out ** 2 - c.R_in ** 2) * (c.Z_right - c.Z_left)
    b_infty = MU0 * c.J * (c.R_out - c.R_in)
    np.testing.assert_allclose(s["J"], c.J, rtol=0)
    np.testing.assert_allclose(s["volume"], volume, rtol=1e-12)
    np.testing.assert_allclose(s["power"], 1.7e-8 * c.J ** 2 * volume, rtol=1e-12)
    np.testing.assert_allclose(s["b_infty"], b_infty, rtol=1e-12)
    np.testing.assert_allclose(s["hoop_stress"],
                               b_infty ** 2 / (2 * MU0) * (c.R_in + c.R_out) / 2 / (c.R_out - c.R_in), rtol=1e-12)


def test_axial_forces_obey_newtons_third_law_and_virtual_work():
    """Two coils: the force on one is minus the force on the other (Newton's third law),
    and equals the derivative of the stored energy with respect to its position at
    constant current densities (virtual work), here by a central difference of 1e-4 m
    (truncation about 1e-8 of the force)."""
    def pair(shift):
        return coiltool.CoilSet([0.15, 0.2], [0.4, 0.35], [0.0, 0.6 + shift], [0.5, 0.9 + shift], [3e7, 2e7])
    force = coiltool.stats(pair(0.0))["axial_force"]
    assert force[1] < 0  # like currents attract: coil 1, above coil 0, is pulled toward -z
    h = 1e-4
    virtual_work = (coiltool.stored_energy(pair(h)) - coiltool.stored_energy(pair(-h))) / (2 * h)
    assert force[0] == pytest.approx(-force[1], rel=1e-9)
    assert force[1] == pytest.approx(virtual_work, rel=1e-6)


def test_residual_is_the_sum_of_squares_over_250_midpoints(example_coils):
    gz, gB = coiltool.load_goal(GOAL_FILE)
    z0, z1 = -0.3, 2.9
    mid = z0 + (np.arange(250) + 0.5) * (z1 - z0) / 250
    inside = (mid >= gz.min()) & (mid <= gz.max())
    bz = sum(onaxis_closed_form(c[0], c[1], c[2], c[3], c[4], mid)
             for c in zip(example_coils.R_in, example_coils.R_out, example_coils.Z_left,
                          example_coils.Z_right, example_coils.J))
    expected = np.sum(((bz - np.interp(mid, gz, gB)) ** 2)[inside])
    assert coiltool.residual(example_coils, gz, gB, z0=z0, z1=z1) == pytest.approx(expected, rel=1e-9)
