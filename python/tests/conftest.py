"""Shared pieces of the module's tests: the module, the repository's example files and
the coiltool command, found through the environment CTest sets (PYTHONPATH, COILTOOL,
COIL_SOURCE_DIR) or, when run by hand, relative to this file and the build tree."""
import os
import pathlib
import subprocess

import numpy as np
import pytest

import coiltool

SOURCE_DIR = pathlib.Path(os.environ.get("COIL_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
EXAMPLES = SOURCE_DIR / "examples"
COILS_FILE = EXAMPLES / "coils.txt"
GOAL_FILE = EXAMPLES / "goal.txt"
PARTICLE_FILE = EXAMPLES / "data" / "E=10.GeV.txt"

MU0 = 4e-7 * np.pi  # T m/A


def coiltool_path():
    path = os.environ.get("COILTOOL", str(SOURCE_DIR / "build" / "bin" / "coiltool"))
    if not os.access(path, os.X_OK):
        pytest.skip("coiltool command not found (set COILTOOL)")
    return path


def run_coiltool(*args):
    """Runs coiltool with the arguments; returns (status, stdout, stderr)."""
    done = subprocess.run([coiltool_path(), *map(str, args)], capture_output=True, text=True, timeout=300)
    return done.returncode, done.stdout, done.stderr


@pytest.fixture
def example_coils():
    return coiltool.CoilSet.load(COILS_FILE)


@pytest.fixture(autouse=True)
def quiet_messages():
    """Each test starts with the default message mode and leaves it so."""
    previous = coiltool.set_messages("stderr")
    yield
    coiltool.set_messages(previous)


def single_coil(R_in, R_out, Z_left, Z_right, J, **kw):
    return coiltool.CoilSet([R_in], [R_out], [Z_left], [Z_right], [J], **kw)
