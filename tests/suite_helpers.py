"""Helpers shared by the end-to-end suites (tests/ is on the import path of
every suite through tests/conftest.py): free loopback ports, a URL nobody
answers, and error streams with their wrapped messages joined again."""
import socket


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
