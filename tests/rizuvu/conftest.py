"""Helpers of the rizuvu suites: simulation files and runs against them."""
import os
import pathlib
import textwrap

import pytest


@pytest.fixture
def sim(tmp_path, run):
    """sim(text) writes a simulation file and returns
    rizuvu(*args) -> CompletedProcess, run with RIZUVU_SIM naming that file."""
    def _sim(text):
        path = tmp_path / "sim.conf"
        path.write_text(textwrap.dedent(text))

        def rizuvu(*args):
            return run("rizuvu", *args, env={"RIZUVU_SIM": str(path)})
        rizuvu.path = path
        return rizuvu
    return _sim


@pytest.fixture
def rizuvu_program():
    """Path of the built rizuvu, for runs that need their own wrapper."""
    top = pathlib.Path(__file__).resolve().parent.parent.parent
    path = pathlib.Path(os.environ.get("BUILD_BIN", top / "build" / "bin")) / "rizuvu"
    if not path.exists():
        pytest.fail(f"{path} is not built")
    return str(path)
