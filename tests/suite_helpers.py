"""Helpers shared by the end-to-end suites (tests/ is on the import path of
every suite through tests/conftest.py): the programs under test, free
loopback ports, a URL nobody answers, and error streams with their wrapped
messages joined again."""
import os
import pathlib
import socket

import pytest

SOURCE_DIR = pathlib.Path(os.environ.get("SOURCE_DIR", pathlib.Path(__file__).resolve().parent.parent))
# The programs under test are taken from $BUILD_BIN (set by CTest), or from
# build/bin of the source tree when pytest is run by hand.
BUILD_BIN = pathlib.Path(os.environ.get("BUILD_BIN", SOURCE_DIR / "build" / "bin"))


def program(name):
    """Path of the built program `name`; the test fails when it is not built."""
    path = BUILD_BIN / name
    if not path.exists():
        pytest.fail(f"{path} is not built")
    return str(path)


def free_port(family=socket.AF_INET, host="127.0.0.1"):
    """A port that nothing listens on right now."""
    with socket.socket(family, socket.SOCK_STREAM) as s:
        s.bind((host, 0))
        return s.getsockname()[1]


def refused_url():
    """A loopback URL that nothing listens on."""
    return f"http://127.0.0.1:{free_port()}/"


def unwrap(stderr, prefixes=(b"Warning: ",)):
    """The error stream (bytes) with the messages that start with one of
    `prefixes` joined back into single lines: a wrapped line keeps the blank
    it was cut at, and its continuation repeats the prefix."""
    for prefix in prefixes:
        stderr = stderr.replace(b" \n" + prefix, b" ")
    return stderr
