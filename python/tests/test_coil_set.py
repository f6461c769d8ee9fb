"""CoilSet: built from arrays, read from and written to the coil file, changed by
assigning arrays, marked for the optimiser; and the optimiser's steps on it."""
import pathlib

import numpy as np
import pytest

import coiltool
from conftest import COILS_FILE, GOAL_FILE

# examples/coils.txt, as its lines say.
EXAMPLE = dict(
    R_in=[0.15, 0.15, 0.15, 0.15, 0.15],
    R_out=[0.75, 0.45, 0.35, 0.3, 0.3],
    Z_left=[-0.45, 0.6, 1.15, 1.8, 2.65],
    Z_right=[0.55, 1.1, 1.75, 2.6, 3.7],
    J=[37074965.6, 39662957.3, 35508637.5, 30900993.1, 27319053],
)


def test_load_reads_the_example_file(example_coils):
    assert len(example_coils) == 5
    for name, values in EXAMPLE.items():
        np.testing.assert_array_equal(getattr(example_coils, name), values, err_msg=name)
    assert example_coils.repeat == 1
    np.testing.assert_array_equal(example_coils.marks, 0)
    assert repr(example_coils) == "CoilSet(5 coils)"


def test_arrays_and_file_give_the_same_set(example_coils, tmp_path):
    built = coiltool.CoilSet(**EXAMPLE)
    for name in EXAMPLE:
        np.testing.assert_array_equal(getattr(built, name), getattr(example_coils, name))
    assert built.text() == example_coils.text()
    path = tmp_path / "built.txt"
    built.save(path)
    assert path.read_text() == built.text()
    again = coiltool.CoilSet.load(str(path))
    for name in EXAMPLE:
        np.testing.assert_array_equal(getattr(again, name), EXAMPLE[name])


def test_repeat_cell_round_trip(tmp_path):
    cell = coiltool.CoilSet([0.2], [0.3], [0.0], [0.4], [1e7], repeat=5, period=0.75)
    assert (cell.repeat, cell.period) == (5, 0.75)
    assert cell.text().splitlines()[-1] == "repeat\t5\t0.75"
    path = tmp_path / "cell.txt"
    cell.save(path)
    again = coiltool.CoilSet.load(path)
    assert (again.repeat, again.period) == (5, 0.75)
    assert "repeat 5 cells of period 0.75 m" in repr(again)
    structure = cell.expanded()
    assert len(structure) == 5 and structure.repeat == 1
    np.testing.assert_allclose(structure.Z_left, 0.75 * np.arange(5))
    # The structure written out has the same field as the repeated cell.
    z = np.linspace(-1, 5, 301)
    np.testing.assert_allclose(coiltool.field_on_axis(structure, z), coiltool.field_on_axis(cell, z), rtol=0,
                               atol=1e-12 * np.abs(coiltool.field_on_axis(cell, z)).max())


def test_file_repeat_count_is_clamped_as_coiltool_clamps_it(tmp_path):
    path = tmp_path / "many.txt"
    path.write_text("header\n0.1 0.2 0 0.1 1e6\n0.1 0.2 0.2 0.3 1e6\nrepeat 99999 0.5\n")
    coils = coiltool.CoilSet.load(path)
    assert coils.repeat == coiltool.MAX_REPEATED_COILS // 2


def test_assigning_an_array_changes_the_set(example_coils):
    example_coils.J = 2 * example_coils.J
    np.testing.assert_array_equal(example_coils.J, 2 * np.array(EXAMPLE["J"]))
    example_coils.R_out = [0.8, 0.5, 0.4, 0.35, 0.35]
    assert example_coils.R_out[0] == 0.8
    example_coils.repeat = 2
    example_coils.period = 5.0
    assert (example_coils.repeat, example_coils.period) == (2, 5.0)


@pytest.mark.parametrize("name,values,message", [
    ("R_out", [0.1, 0.45, 0.35, 0.3, 0.3], "coil 0: R_out"),
    ("R_in", [0.15, -0.1, 0.15, 0.15, 0.15], "coil 1: R_in must be >= 0"),
    ("Z_right", [0.55, 1.1, 1.0, 2.6, 3.7], "coil 2: Z_right"),
    ("J", [1, 2, 3, np.nan, 5], "coil 3: J is not finite"),
    ("Z_left", [0, 0, 0, 0, -np.inf], "coil 4: Z_left is not finite"),
    ("J", [1, 2, 3], "J needs 5 values"),
    ("J", [[1, 2, 3, 4, 5]], "one-dimensional"),
])
def test_bad_assignment_is_refused_and_changes_nothing(example_coils, name, values, message):
    before = example_coils.text()
    with pytest.raises(ValueError, match=message):
        setattr(example_coils, name, values)
    assert example_coils.text() == before


def test_attribute_arrays_are_read_only_copies(example_coils):
    with pytest.raises(ValueError, match="read-only"):
        example_coils.J[0] = 0
    with pytest.raises(ValueError, match="read-only"):
        example_coils.marks[0] = 1
    copy = example_coils.copy()
    copy.J = np.zeros(5)
    np.testing.assert_array_equal(example_coils.J, EXAMPLE["J"])


@pytest.mark.parametrize("kwargs,message", [
    (dict(R_in=[0.2, 0.1]), "one value per coil"),
    (dict(repeat=0), "repeat must be"),
    (dict(repeat=3000), "repeat count 3000 is outside 1 .. 2000"),
    (dict(repeat=2, period=0.0), "period must be above 0"),
    (dict(repeat=2, period=np.nan), "period is not finite"),
    (dict(marks=[32]), "0 .. 31"),
    (dict(marks=[1, 2]), "marks needs"),
    (dict(J=5.0), "one-dimensional"),
    (dict(R_out=[0.2]), "coil 0: R_out \\(0.2 m\\) must be above R_in \\(0.2 m\\)"),
])
def test_bad_constructor_arguments(kwargs, message):
    args = dict(R_in=[0.2], R_out=[0.3], Z_left=[0.0], Z_right=[0.4], J=[1e7])
    args.update(kwargs)
    with pytest.raises(ValueError, match=message):
        coiltool.CoilSet(**args)


def test_empty_set_has_no_field():
    empty = coiltool.CoilSet([], [], [], [], [])
    assert len(empty) == 0
    np.testing.assert_array_equal(coiltool.field_on_axis(empty, [0.0, 1.0]), 0.0)
    np.testing.assert_array_equal(coiltool.field(empty, [0.0, 1.0], 0.2)[0], 0.0)
    assert coiltool.stats(empty)["power"].shape == (0,)


def test_marks_by_name_and_index(example_coils):
    example_coils.mark(0, "J")
    example_coils.mark(-1, ["R_out", "Z_left"])
    np.testing.assert_array_equal(example_coils.marks, [16, 0, 0, 0, 8 | 1])
    with pytest.raises(IndexError, match="coil index 5 out of range"):
        example_coils.mark(5, "J")
    with pytest.raises(ValueError, match='unknown attribute "Radius"'):
        example_coils.mark(0, "Radius")
    example_coils.clear_marks()
    np.testing.assert_array_equal(example_coils.marks, 0)
    example_coils.marks = [1, 2, 4, 8, 16]
    np.testing.assert_array_equal(example_coils.marks, [1, 2, 4, 8, 16])


def test_optimiser_moves_only_marked_attributes_and_lowers_the_residual(example_coils):
    gz, gB = coiltool.load_goal(GOAL_FILE)
    example_coils.mark(1, ["J", "R_out"])
    before = coiltool.residual(example_coils, gz, gB, z0=-0.4, z1=3.0)
    after_set = coiltool.optimise(example_coils, gz, gB, steps=10, z0=-0.4, z1=3.0, factor=0.5)
    after = coiltool.residual(after_set, gz, gB, z0=-0.4, z1=3.0)
    assert after < before
    # The set passed in is left as it was; only coil 1's J and R_out moved.
    np.testing.assert_array_equal(example_coils.J, EXAMPLE["J"])
    changed = {name: np.flatnonzero(getattr(after_set, name) != np.array(EXAMPLE[name])) for name in EXAMPLE}
    assert list(changed["J"]) == [1] and list(changed["R_out"]) == [1]
    assert all(len(changed[n]) == 0 for n in ("R_in", "Z_left", "Z_right"))
    np.testing.assert_array_equal(after_set.marks, example_coils.marks)
    # No steps: the same set.
    assert coiltool.optimise(example_coils, gz, gB, steps=0).text() == example_coils.text()


def test_paths_may_be_path_objects_or_bytes(tmp_path):
    assert len(coiltool.CoilSet.load(pathlib.Path(COILS_FILE))) == 5
    assert len(coiltool.CoilSet.load(bytes(COILS_FILE))) == 5
    z, b = coiltool.load_goal(pathlib.Path(GOAL_FILE))
    assert z.shape == b.shape and z.ndim == 1 and len(z) > 2
