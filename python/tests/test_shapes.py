"""Shapes in and out: any shape of z (and of r, broadcast against z) gives results of
that shape, numbers give numbers, and the values do not depend on the layout of the
input arrays or on the number of threads."""
import numpy as np
import pytest

import coiltool


def both_fields(coils, z, r):
    """(name, results) of every function that takes z and r."""
    return [("field", coiltool.field(coils, z, r)),
            ("field potential", coiltool.field(coils, z, r, potential=True)),
            ("paraxial_field", coiltool.paraxial_field(coils, z, r))]


@pytest.mark.parametrize("shape", [(), (1,), (7,), (3, 4), (2, 3, 5), (0,), (4, 0)])
def test_on_axis_result_has_the_shape_of_z(example_coils, shape):
    z = np.linspace(-1, 3, int(np.prod(shape))).reshape(shape)
    bz = coiltool.field_on_axis(example_coils, z)
    assert np.shape(bz) == shape
    flat = coiltool.field_on_axis(example_coils, z.ravel())
    np.testing.assert_array_equal(np.ravel(bz), flat)


def test_numbers_give_numbers(example_coils):
    bz = coiltool.field_on_axis(example_coils, 0.5)
    assert isinstance(bz, float) and np.ndim(bz) == 0
    for name, result in both_fields(example_coils, 0.5, 0.1):
        assert all(isinstance(x, float) for x in result), name
    # The same value as the element of an array.
    assert bz == coiltool.field_on_axis(example_coils, [0.5])[0]


@pytest.mark.parametrize("z_shape,r_shape,expected", [
    ((5,), (), (5,)),
    ((), (4,), (4,)),
    ((5, 1), (1, 3), (5, 3)),
    ((5, 1), (3,), (5, 3)),
    ((2, 1, 4), (3, 1), (2, 3, 4)),
    ((6,), (6,), (6,)),
])
def test_z_and_r_broadcast(example_coils, z_shape, r_shape, expected):
    z = np.linspace(-1, 3, int(np.prod(z_shape))).reshape(z_shape)
    r = np.linspace(0, 0.12, int(np.prod(r_shape))).reshape(r_shape)
    zb, rb = np.broadcast_arrays(z, r)
    for name, result in both_fields(example_coils, z, r):
        flat = {"field": coiltool.field(example_coils, zb.ravel(), rb.ravel()),
                "field potential": coiltool.field(example_coils, zb.ravel(), rb.ravel(), potential=True),
                "paraxial_field": coiltool.paraxial_field(example_coils, zb.ravel(), rb.ravel())}[name]
        assert len(result) == len(flat), name
        for got, want in zip(result, flat):
            assert np.shape(got) == expected, name
            np.testing.assert_array_equal(np.ravel(got), want, err_msg=name)


def test_shapes_that_do_not_broadcast_are_refused(example_coils):
    with pytest.raises(ValueError, match="do not broadcast"):
        coiltool.field(example_coils, np.zeros(3), np.zeros(4))
    with pytest.raises(ValueError, match="do not broadcast"):
        coiltool.paraxial_field(example_coils, np.zeros((2, 3)), np.zeros((3, 2)))


def test_layout_and_type_of_the_input_do_not_matter(example_coils):
    base = np.linspace(-1, 3, 40)
    expected = coiltool.field_on_axis(example_coils, base)
    z32 = base.astype(np.float32)
    cases = [  # (name, input, expected output)
        ("list", list(base), expected),
        ("tuple", tuple(base), expected),
        ("every other element (a strided view)", np.repeat(base, 2)[::2], expected),
        ("reversed view", base[::-1], expected[::-1]),
        ("Fortran order", np.asfortranarray(base.reshape(8, 5)), expected.reshape(8, 5)),
        ("float32", z32, coiltool.field_on_axis(example_coils, z32.astype(np.float64))),
        ("integers", np.arange(-1, 4), coiltool.field_on_axis(example_coils, np.arange(-1.0, 4.0))),
    ]
    for name, z, want in cases:
        got = coiltool.field_on_axis(example_coils, z)
        assert got.shape == np.shape(want), name
        np.testing.assert_array_equal(got, want, err_msg=name)
    # The same for the two-argument functions, with a strided 2-D view.
    square = np.linspace(-1, 3, 36).reshape(6, 6)
    view = square[::2, 1::2]
    for name, result in both_fields(example_coils, view, view.T * 0.1 + 0.2):
        for got, want in zip(result, dict(both_fields(example_coils, np.ascontiguousarray(view),
                                                      np.ascontiguousarray(view.T * 0.1 + 0.2)))[name]):
            np.testing.assert_array_equal(got, want, err_msg=name)


def test_map_is_the_field_on_the_grid(example_coils):
    z = np.linspace(-1, 3, 17)
    r = np.linspace(0, 0.9, 7)
    bz, br = coiltool.map(example_coils, z, r)
    assert bz.shape == br.shape == (17, 7)
    ebz, ebr = coiltool.field(example_coils, z[:, None], r[None, :])
    np.testing.assert_array_equal(bz, ebz)
    np.testing.assert_array_equal(br, ebr)
    bz2, br2, aphi = coiltool.map(example_coils, z, r, potential=True)
    assert aphi.shape == (17, 7)
    np.testing.assert_array_equal(aphi, coiltool.field(example_coils, z[:, None], r[None, :], potential=True)[2])
    with pytest.raises(ValueError, match="one-dimensional"):
        coiltool.map(example_coils, z.reshape(1, -1), r)
    assert coiltool.map(example_coils, [], r)[0].shape == (0, 7)


def test_non_finite_points(example_coils):
    z = np.array([np.nan, np.inf, -np.inf, 0.5])
    on_axis = coiltool.field_on_axis(example_coils, z)
    assert np.isnan(on_axis[:3]).all() and np.isfinite(on_axis[3])
    # The exact field: NaN for NaN, 0 at infinity (the field vanishes there).
    bz, br = coiltool.field(example_coils, z, 0.1)
    assert np.isnan(bz[0]) and np.isnan(br[0])
    np.testing.assert_array_equal(bz[1:3], 0.0)
    bz, br = coiltool.field(example_coils, 0.5, [np.nan, np.inf])
    assert np.isnan(bz[0]) and bz[1] == 0.0
    # The paraxial series has no value there.
    pbz, pbr = coiltool.paraxial_field(example_coils, z, 0.1)
    assert np.isnan(pbz[:3]).all() and np.isnan(pbr[:3]).all() and np.isfinite(pbz[3])


def test_negative_radius_is_the_point_across_the_axis(example_coils):
    z = np.linspace(-1, 3, 9)
    bz, br, aphi = coiltool.field(example_coils, z, -0.1, potential=True)
    pbz, pbr, paphi = coiltool.field(example_coils, z, 0.1, potential=True)
    np.testing.assert_array_equal(bz, pbz)
    np.testing.assert_array_equal(br, -pbr)
    np.testing.assert_array_equal(aphi, -paphi)


def test_results_do_not_depend_on_the_thread_count(example_coils):
    z = np.linspace(-2, 5, 5001)
    r = np.linspace(0, 1, 5001)
    previous = coiltool.thread_count()
    try:
        results = []
        for threads in (1, 2, 3):
            coiltool.set_thread_count(threads)
            results.append([coiltool.field_on_axis(example_coils, z), *coiltool.field(example_coils, z, r),
                            *coiltool.paraxial_field(example_coils, z, r)])
    finally:
        coiltool.set_thread_count(previous)
    for other in results[1:]:
        for a, b in zip(results[0], other):
            np.testing.assert_array_equal(a, b)


def test_outputs_are_fresh_arrays(example_coils):
    z = np.linspace(-1, 3, 10)
    bz = coiltool.field_on_axis(example_coils, z)
    assert bz.flags.writeable and bz.flags.c_contiguous and bz.dtype == np.float64
    assert not np.shares_memory(bz, z)
    z_copy = z.copy()
    coiltool.field(example_coils, z, 0.1)
    np.testing.assert_array_equal(z, z_copy)
