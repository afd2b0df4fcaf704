"""Uploads with -T from a file and from standard input, including the
non-blocking "." reader fed by a slow writer."""
import os
import subprocess
import threading
import time

import pytest

from conftest import Response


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
