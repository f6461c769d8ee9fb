"""examples/notebook.py runs headless and writes its picture."""
import os
import subprocess
import sys

import matplotlib.image

import coiltool
from conftest import SOURCE_DIR


def test_notebook_writes_field_png(tmp_path):
    script = SOURCE_DIR / "examples" / "notebook.py"
    # The module this test imported, whatever the form of PYTHONPATH.
    env = dict(os.environ, MPLCONFIGDIR=str(tmp_path), PYTHONPATH=os.path.dirname(coiltool.__file__))
    done = subprocess.run([sys.executable, str(script)], cwd=tmp_path, env=env, capture_output=True, text=True,
                          timeout=300)
    assert done.returncode == 0, done.stderr
    assert "wrote field.png" in done.stdout
    image = matplotlib.image.imread(tmp_path / "field.png")
    assert image.ndim == 3 and image.shape[0] > 400 and image.shape[1] > 600
    # A picture, not a blank page: many distinct colours.
    assert len({tuple(p) for p in image.reshape(-1, image.shape[2])[::97]}) > 50
