"""Helpers of the rizuvu suites: simulation files and runs against them."""
import textwrap

import pytest

from suite_helpers import program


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
    return program("rizuvu")
