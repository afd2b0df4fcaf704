"""Retries whose output is not a regular file: nothing can be cut back, and
the retry still happens."""
import pytest

from conftest import Response


@pytest.mark.parametrize("mode", [[], ["-Z"]], ids=["serial", "parallel"])
def test_retry_into_a_device(vude, scripted_http, mode):
    scripted_http.script("/busy", Response(503, b"busy\n"), Response(200, b"done\n"))
    r = vude("--no-progress-meter", *mode, "--retry", "1", "-o", "/dev/null",
             "-w", "%{http_code}\n", scripted_http.url("/busy"))
    assert r.returncode == 0, r.stderr
    assert r.stdout == b"200\n"  # the write-out of the final answer only
    assert r.stderr.decode().replace(" \nWarning: ", " ") == (
        "Warning: Problem : HTTP error. Will retry in 1 seconds. 1 retries left.\n")
    assert len(scripted_http.requests) == 2
