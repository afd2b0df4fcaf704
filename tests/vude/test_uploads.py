"""Uploads with -T from a file and from standard input, including the
non-blocking "." reader fed by a slow writer, and retried uploads that must
send the whole body again or not be retried at all."""
import os
import subprocess
import threading
import time

import pytest

from conftest import Response
from suite_helpers import refused_url, unwrap

FIRMWARE = os.urandom(300_000)
PARALLEL = [[], ["-Z"]]


def test_file_upload_arrives_whole(vude, nginx, tmp_path):
    data = os.urandom(300_000)
    source = tmp_path / "payload.bin"
    source.write_bytes(data)
    r = vude("-s", "-T", source, nginx.url("/upload/put/"))
    assert r.returncode == 0, r.stderr
    assert (nginx.docroot / "upload" / "put" / "payload.bin").read_bytes() == data


@pytest.mark.parametrize("name", ["-", "."])
def test_slow_standard_input_uploads_every_byte(vude, scripted_http, clean_env, name):
    scripted_http.default = Response(201, b"")
    chunks = [bytes([65 + i]) * 3000 for i in range(12)]
    read_end, write_end = os.pipe()

    def writer():
        with os.fdopen(write_end, "wb") as out:
            for chunk in chunks:
                time.sleep(0.05)
                out.write(chunk)
                out.flush()

    feeder = threading.Thread(target=writer)
    feeder.start()
    with os.fdopen(read_end, "rb") as stdin:
        r = vude("-s", "-T", name, scripted_http.url("/in"), stdin=stdin)
    feeder.join()
    assert r.returncode == 0, r.stderr
    assert len(scripted_http.requests) == 1
    request = scripted_http.requests[0]
    assert request.method == "PUT"
    assert request.body == b"".join(chunks)


# The server reads the whole body, answers 503 and then takes the retry.
@pytest.mark.parametrize("mode", PARALLEL, ids=["serial", "parallel"])
@pytest.mark.parametrize("name", ["-", "."])
def test_retried_upload_of_a_file_on_standard_input_is_sent_whole(vude, scripted_http, tmp_path,
                                                                  name, mode):
    scripted_http.script("/fw", Response(503, b"busy"), Response(201, b""))
    source = tmp_path / "fw.bin"
    source.write_bytes(b"read before" + FIRMWARE)
    with open(source, "rb") as stdin:
        stdin.seek(len(b"read before"))  # the upload starts where standard input stands
        r = vude("--no-progress-meter", *mode, "--retry", "1", "-T", name,
                 scripted_http.url("/fw"), stdin=stdin)
    assert r.returncode == 0, r.stderr
    assert [len(q.body) for q in scripted_http.requests] == [len(FIRMWARE)] * 2
    assert all(q.body == FIRMWARE for q in scripted_http.requests)


# libcurl itself rewinds the upload to send it to the redirect's target.
def test_redirected_upload_from_standard_input_starts_where_it_started(vude, scripted_http,
                                                                       tmp_path):
    scripted_http.script("/moved", Response(307, b"", headers={"Location": "/fw"}))
    scripted_http.script("/fw", Response(201, b""))
    source = tmp_path / "fw.bin"
    source.write_bytes(b"read before" + FIRMWARE)
    with open(source, "rb") as stdin:
        stdin.seek(len(b"read before"))
        r = vude("--no-progress-meter", "-L", "-T", "-", scripted_http.url("/moved"),
                 stdin=stdin)
    assert r.returncode == 0, r.stderr
    assert [q.path for q in scripted_http.requests] == ["/moved", "/fw"]
    assert all(q.body == FIRMWARE for q in scripted_http.requests)


# Bytes read from a pipe are gone: a retry would send an empty body, so the
# attempt's own answer stands.
@pytest.mark.parametrize("mode", PARALLEL, ids=["serial", "parallel"])
@pytest.mark.parametrize("name", ["-", "."])
@pytest.mark.parametrize("fail, result", [([], 0), (["--fail"], 22)], ids=["no-fail", "fail"])
def test_upload_from_a_pipe_is_not_retried_once_read(vude, scripted_http, name, mode, fail,
                                                     result):
    scripted_http.script("/fw", Response(503, b"busy"), Response(201, b""))
    r = vude("--no-progress-meter", *mode, *fail, "--retry", "2", "-T", name,
             scripted_http.url("/fw"), input=FIRMWARE)
    assert r.returncode == result
    assert [q.body for q in scripted_http.requests] == [FIRMWARE]
    errors = unwrap(r.stderr).decode()
    assert ("Warning: Not retrying: %d bytes of the upload were already read from standard "
            "input and cannot be read again.\n" % len(FIRMWARE)) in errors
    assert "Will retry" not in errors
    assert ("vude: (22) The requested URL returned error: 503" in errors) == bool(fail)


def test_unread_pipe_upload_is_still_retried(vude):
    r = vude("--no-progress-meter", "--retry", "1", "--retry-connrefused", "--retry-delay", "1",
             "-T", "-", refused_url(), input=FIRMWARE)
    assert r.returncode == 7
    assert unwrap(r.stderr).decode().count(
        "Warning: Problem : connection refused. Will retry in 1 seconds. 1 retries left.") == 1
