"""Helpers shared by the end-to-end suites (tests/ is on the import path of
every suite through tests/conftest.py): the programs under test, free
loopback ports, a URL nobody answers, error streams with their wrapped
messages joined again, and the texts the C library of the programs adds to
their messages."""
import errno
import os
import pathlib
import socket

import pytest

SOURCE_DIR = pathlib.Path(os.environ.get("SOURCE_DIR", pathlib.Path(__file__).resolve().parent.parent))
# The programs under test are taken from $BUILD_BIN (set by CTest), or from
# build/bin of the source tree when pytest is run by hand.
BUILD_BIN = pathlib.Path(os.environ.get("BUILD_BIN", SOURCE_DIR / "build" / "bin"))
# The C library the programs under test are built on: glibc, or musl
# (scripts/test-musl sets C_LIBRARY=musl).
C_LIBRARY = os.environ.get("C_LIBRARY", "glibc")
# musl's error texts where they differ from glibc's, for the errors whose
# texts the suites look at; the others are glibc's (Python's os.strerror).
MUSL_ERROR_TEXTS = {
    errno.ENOTSOCK: "Not a socket",
    errno.EMFILE: "No file descriptors available",
}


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


def strerror(code):
    """The C library's text of error `code` (bytes), as the programs print
    it where they print strerror."""
    text = MUSL_ERROR_TEXTS.get(code) if C_LIBRARY == "musl" else None
    return (text or os.strerror(code)).encode()


def syslog_text(message):
    """What reaches the system log of `message` (bytes), a program's own
    text: musl's syslog ends a message that has no newline with one."""
    if C_LIBRARY == "musl" and not message.endswith(b"\n"):
        return message + b"\n"
    return message
