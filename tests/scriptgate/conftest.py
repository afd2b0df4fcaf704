"""Fixtures of the scriptgate suite: scriptgate on a listening socket of the
test's own, and small CGI scripts."""
import pathlib
import sys

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

from gate_harness import Gate  # noqa: E402


@pytest.fixture
def gate_env(clean_env):
    env = dict(clean_env)
    env.pop("UCI_CONFDIR", None)
    return env


@pytest.fixture
def gate(tmp_path, gate_env):
    """start(args=(), confdir=None, env=None) -> Gate; stopped at the end."""
    gates = []

    def start(args=(), confdir=None, env=None, wrapper=()):
        g = Gate(tmp_path, env if env is not None else gate_env, args, confdir, wrapper)
        gates.append(g)
        return g

    yield start
    for g in gates:
        g.stop()


@pytest.fixture
def script(tmp_path):
    """script(name, body) -> path of an executable /bin/sh script."""
    def make(name, body, shell="/bin/sh"):
        p = tmp_path / name
        p.write_text(f"#!{shell}\n{body}")
        p.chmod(0o755)
        return p
    return make
