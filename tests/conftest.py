"""Fixtures shared by the end-to-end suites (the programs under test are
found by suite_helpers.program)."""
import os
import subprocess

import pytest

from suite_helpers import SOURCE_DIR, program  # noqa: F401


# Skips a test in a sanitizer build, whose programs link the sanitizer
# runtimes and whose libraries carry instrumentation that plain programs
# cannot link against.
sanitized_build = pytest.mark.skipif(os.environ.get("SANITIZED") == "1",
                                     reason="sanitizer build")


@pytest.fixture
def home(tmp_path):
    """An empty home directory, so no personal configuration leaks in."""
    h = tmp_path / "home"
    h.mkdir()
    return h


@pytest.fixture
def clean_env(home):
    """The environment a test runs the programs with: HOME empty, and none of
    the variables that would point them at personal settings."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("VUDE_HOME", "XDG_CONFIG_HOME", "COLUMNS", "RIZUVU_SIM", "UCI_CONFDIR")}
    env["HOME"] = str(home)
    env["LC_ALL"] = "C"
    return env


@pytest.fixture
def run(clean_env):
    """run(name, *args, input=None, env=None, timeout=60) -> CompletedProcess
    with bytes stdout and stderr."""
    def _run(name, *args, input=None, env=None, timeout=60, cwd=None):
        e = dict(clean_env)
        if env:
            e.update(env)
        return subprocess.run([program(name), *map(str, args)], input=input,
                              capture_output=True, env=e, timeout=timeout, cwd=cwd)
    return _run
