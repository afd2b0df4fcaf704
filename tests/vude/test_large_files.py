"""Sizes and offsets beyond 2 GiB and 4 GiB, which a 32-bit build must carry
in 64 bits all the way to libcurl and back: resumed downloads and uploads of
sparse files larger than 4 GiB, a form part read from standard input that
starts past 4 GiB, --max-filesize and --limit-rate values above
the 32-bit range, and the progress bar of such a resumed transfer."""
import os
import re

import pytest

from conftest import Response

GIB = 1 << 30
MIB = 1 << 20
TAIL = MIB                          # the non-zero last part of the big file
BIG_SIZE = 4 * GIB + 64 * MIB + TAIL


def sparse_with_tail(path, offset, tail):
    """Zeros up to `offset` (a hole, no disk space), then `tail`."""
    with open(path, "wb") as f:
        f.truncate(offset)
        f.seek(offset)
        f.write(tail)


@pytest.fixture(scope="module")
def big_file(nginx):
    """A sparse file of BIG_SIZE bytes on the server: zeros with a random
    tail, so resumed transfers can be checked without reading 4 GiB."""
    path = nginx.docroot / "big.bin"
    tail = os.urandom(TAIL)
    sparse_with_tail(path, BIG_SIZE - TAIL, tail)
    yield nginx.url("/big.bin"), tail
    path.unlink()


def read_tail(path, count):
    with open(path, "rb") as f:
        f.seek(-count, os.SEEK_END)
        return f.read(count)


def test_resume_from_the_local_size_past_4_gib(vude, big_file, tmp_path):
    url, tail = big_file
    out = tmp_path / "big.part"
    with open(out, "wb") as f:
        f.truncate(4 * GIB)      # what an earlier, interrupted run left
    r = vude("-#", "-C", "-", "-o", out, "-w", "%{size_download}", url, timeout=300)
    assert r.returncode == 0, r.stderr
    assert out.stat().st_size == BIG_SIZE
    assert read_tail(out, TAIL) == tail
    assert read_tail(out, TAIL + 4096)[:4096] == bytes(4096)
    assert r.stdout == str(BIG_SIZE - 4 * GIB).encode()
    # The bar counts the 4 GiB already there: it starts near full.
    figures = [float(x) for x in re.findall(rb"(\d+\.\d)%", r.stderr)]
    assert figures and figures[-1] == 100.0, r.stderr[-300:]
    assert min(figures) >= 98.4, figures


@pytest.mark.parametrize("option", ["-C", "-r"])  # -r gets its dash appended
def test_explicit_offset_past_4_gib_sends_only_the_rest(vude, big_file, option):
    url, tail = big_file
    r = vude("-s", "-S", option, str(BIG_SIZE - 1000), url)
    assert r.returncode == 0, r.stderr
    assert r.stdout == tail[-1000:]


def test_retry_of_a_resume_past_4_gib_cuts_back_to_the_old_size(vude, scripted_http, tmp_path):
    out = tmp_path / "retried.part"
    sparse_with_tail(out, 4 * GIB, b"old")
    start = 4 * GIB + 3
    body = os.urandom(5000)
    headers = {"Content-Range": f"bytes {start}-{start + len(body) - 1}/{start + len(body)}"}
    scripted_http.script("/retried", Response(206, body, headers=headers, drop_after=2000),
                         Response(206, body, headers=headers))
    r = vude("-S", "--retry", "1", "--retry-all-errors", "-C", "-", "-o", out,
             scripted_http.url("/retried"))
    assert r.returncode == 0, r.stderr
    assert [q.headers["Range"] for q in scripted_http.requests] == [f"bytes={start}-"] * 2
    assert b"Throwing away 2000 bytes" in r.stderr
    assert out.stat().st_size == start + len(body)
    assert read_tail(out, len(body) + 3) == b"old" + body


def test_upload_resumes_at_an_offset_past_4_gib(vude, scripted_http, tmp_path):
    size = 5 * GIB + 10
    source = tmp_path / "upload.bin"
    sparse_with_tail(source, 5 * GIB, b"0123456789")
    scripted_http.script("/put", Response(201, b""))
    r = vude("-sS", "-C", str(5 * GIB), "-T", source, scripted_http.url("/put"))
    assert r.returncode == 0, r.stderr
    [request] = scripted_http.requests
    assert request.method == "PUT"
    assert request.headers["Content-Range"] == f"bytes {5 * GIB}-{size - 1}/{size}"
    assert request.body == b"0123456789"


@pytest.mark.parametrize("form", ["part=@-", "part=<-"])
def test_form_part_from_stdin_positioned_past_4_gib(vude, scripted_http, tmp_path, form):
    # Standard input is a regular file already read up to 5 GiB: the part
    # is the rest of it, read on demand from that offset.
    source = tmp_path / "stdin.bin"
    sparse_with_tail(source, 5 * GIB, b"0123456789")
    scripted_http.script("/form", Response(200, b""))
    with open(source, "rb") as stdin:
        stdin.seek(5 * GIB)
        r = vude("-sS", "-F", form, scripted_http.url("/form"), stdin=stdin)
    assert r.returncode == 0, r.stderr
    [request] = scripted_http.requests
    boundary = request.headers.get_param("boundary")
    body = request.body
    start = body.index(b"\r\n\r\n") + 4
    assert body[start:body.index(b"\r\n--" + boundary.encode())] == b"0123456789"


@pytest.mark.parametrize("limit, advertised, status", [
    ("4G", 5 * GIB, 63),                     # 4 GiB: zero in 32 bits
    ("6G", 5 * GIB, 18),                     # 2 GiB in 32 bits
    ("2049M", 2049 * MIB + 1, 63),           # just past the signed 32-bit range
    (str(4 * GIB + 100), 4 * GIB + 50, 18),  # 100 bytes in 32 bits
])
def test_max_filesize_above_32_bits(vude, scripted_http, limit, advertised, status):
    # The server announces a huge body and then hangs up after a few bytes:
    # 63 means the announced size was refused, 18 that it was accepted.
    scripted_http.script("/huge", Response(200, b"x" * 10, drop_after=10,
                                           headers={"Content-Length": advertised}))
    r = vude("-s", "-o", os.devnull, "--max-filesize", limit, scripted_http.url("/huge"))
    assert r.returncode == status, r.stderr


def test_limit_rate_above_4_gib_does_not_throttle(vude, scripted_http):
    # 4 GiB + 1 byte per second would be one byte per second when cut to
    # 32 bits, and this transfer would not end before the time-out.
    body = os.urandom(256 * 1024)
    scripted_http.script("/rate", Response(200, body))
    r = vude("-s", "--limit-rate", str(4 * GIB + 1), scripted_http.url("/rate"), timeout=120)
    assert r.returncode == 0, r.stderr
    assert r.stdout == body
