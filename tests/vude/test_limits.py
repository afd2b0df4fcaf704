"""--max-filesize and --limit-rate against servers that do not help: bodies
whose size is not announced or grows when decoded, and peers that send or
take as fast as the loopback goes.

The rate checks never time anything: each transfer is cut off by
--max-time, and the bytes that got through in that time must stay within a
loose multiple of what the limit allows. A slow machine only moves fewer
bytes, never more."""
import gzip
import os
import socket
import threading

import pytest

from conftest import Response

KIB = 1024


# ------------------------------------------------------------ --max-filesize

BODY = os.urandom(300 * KIB)
# 3 MB of zeros as gzip: a few kilobytes on the wire.
ZEROS = bytes(3 * 1000 * 1000)
ZEROS_GZ = gzip.compress(ZEROS)
GZIP = {"Content-Encoding": "gzip"}


@pytest.mark.parametrize("response, options, limit, status, expected", [
    # no Content-Length: the body ends when the connection closes
    (Response(200, BODY, content_length=False), [], 100 * KIB, 63, None),
    (Response(200, BODY, chunked=True), [], 100 * KIB, 63, None),
    # the announced size is that of the compressed body
    (Response(200, ZEROS_GZ, headers=GZIP), ["--compressed"], 1000 * 1000, 63, None),
    # a body of just the limit is whole
    (Response(200, BODY, content_length=False), [], len(BODY), 0, BODY),
    (Response(200, ZEROS_GZ, headers=GZIP), ["--compressed"], len(ZEROS), 0, ZEROS),
], ids=["close-delimited", "chunked", "gzip", "close-delimited-at-limit", "gzip-at-limit"])
def test_max_filesize_holds_without_an_announced_size(vude, scripted_http, tmp_path, response,
                                                      options, limit, status, expected):
    scripted_http.script("/body", response)
    out = tmp_path / "out"
    r = vude("-sS", *options, "--max-filesize", limit, "-o", out, scripted_http.url("/body"))
    assert r.returncode == status, r.stderr
    if expected is None:
        assert r.stderr == b"vude: (63) Maximum file size exceeded\n"
        # at most the limit was written, never more
        assert not out.exists() or out.stat().st_size <= limit
    else:
        assert out.read_bytes() == expected


def test_max_filesize_holds_on_standard_output_and_in_parallel(vude, scripted_http):
    scripted_http.script("/body", Response(200, BODY, chunked=True))
    for options in ([], ["-Z"]):
        r = vude("-sS", *options, "--max-filesize", 100 * KIB, scripted_http.url("/body"),
                 scripted_http.url("/body"))
        assert r.returncode == 63, r.stderr
        assert r.stderr.count(b"(63) Maximum file size exceeded") == 2
        assert len(r.stdout) <= 2 * 100 * KIB


# ------------------------------------------------------------ --limit-rate

LIMIT = 100 * KIB   # bytes per second
SECONDS = 2         # --max-time of the cut-off transfers


@pytest.fixture(scope="module")
def large_files(nginx):
    data = os.urandom(1 << 20) * 16
    for name in ("large1.bin", "large2.bin"):
        (nginx.docroot / name).write_bytes(data)
    (nginx.docroot / "part.bin").write_bytes(data[:300 * KIB])
    return nginx


@pytest.mark.parametrize("scheme, options, limit", [
    ("http", [], LIMIT),
    ("h2", [], LIMIT),
    ("h2c", ["--http2-prior-knowledge"], LIMIT),
    ("http", ["-Z"], LIMIT),
    ("h2", ["-Z"], LIMIT),
    # Over HTTP/2 libcurl counts 32 KiB received before it hands over the
    # first 16 KiB; waiting for all of it at once wrote nothing for 3 s and
    # then a burst.
    ("h2", [], 10 * KIB),
    ("h2", ["-Z"], 10 * KIB),
], ids=["http", "h2", "h2c", "parallel", "h2-parallel", "h2-small", "h2-parallel-small"])
def test_limited_download_lets_no_burst_through(vude, large_files, tmp_path, scheme, options,
                                                limit):
    outs = [tmp_path / "one", tmp_path / "two"]
    urls = [large_files.url(f"/large{i}.bin", scheme=scheme) for i in (1, 2)]
    args = [x for out, url in zip(outs, urls) for x in ("-o", out, url)]
    r = vude("-s", *options, "--cacert", large_files.ca, "--limit-rate", limit,
             "--max-time", SECONDS, *args, timeout=60)
    assert r.returncode == 28, r.stderr
    # Serial runs cut off the first transfer; in parallel each one keeps its
    # own limit, and neither starves the other (over HTTP/2 a paused stream
    # held up the whole connection). Within SECONDS the limit lets
    # limit * SECONDS bytes through; a burst at the start moved about 10 MB
    # before.
    sizes = [out.stat().st_size for out in outs[:2 if "-Z" in options else 1]]
    assert all(0 < size <= 3 * limit * SECONDS for size in sizes), sizes
    assert min(sizes) * 4 >= max(sizes), sizes


class CountingServer:
    """Takes HTTP uploads on loopback and counts the body bytes of each
    connection until the client goes; it never answers."""

    def __init__(self):
        self.sock = socket.create_server(("127.0.0.1", 0))
        self.port = self.sock.getsockname()[1]
        self.counts = []
        self.lock = threading.Lock()
        self.threads = []
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            t = threading.Thread(target=self._count, args=(conn,), daemon=True)
            t.start()
            self.threads.append(t)

    def _count(self, conn):
        with self.lock:
            index = len(self.counts)
            self.counts.append(0)
        data = b""
        with conn:
            while b"\r\n\r\n" not in data:
                piece = conn.recv(65536)
                if not piece:
                    return
                data += piece
            got = len(data) - data.index(b"\r\n\r\n") - 4
            while piece:
                with self.lock:
                    self.counts[index] = got
                piece = conn.recv(65536)
                got += len(piece)

    def finished_counts(self):
        for t in self.threads:
            t.join(10)
        return self.counts

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"


@pytest.fixture
def counting_server():
    server = CountingServer()
    yield server
    server.sock.close()


UPLOAD_LIMIT = 10 * KIB
# The limit lets 20 KiB through in SECONDS; a whole 64 KiB upload buffer went
# out at once before.
UPLOAD_BOUND = 50000


@pytest.mark.parametrize("options, from_stdin", [
    ([], False),
    ([], True),
    (["-Z"], False),
    # libcurl reads a form itself
    (["-F", "file=@{source}"], False),
    (["-F", "file=@-"], True),
], ids=["file", "stdin", "parallel", "form", "form-stdin"])
def test_limited_upload_lets_no_burst_through(vude, counting_server, tmp_path, options,
                                              from_stdin):
    data = os.urandom(900 * KIB)
    source = tmp_path / "up.bin"
    source.write_bytes(data)
    if "-F" in options:
        uploads = [options[0], options[1].format(source=source), counting_server.url("/form")]
        options = []
    elif from_stdin:
        uploads = ["-T", "-", counting_server.url("/in")]
    else:
        uploads = [x for i in (1, 2) for x in ("-T", source, counting_server.url(f"/up{i}"))]
    r = vude("-s", *options, "--limit-rate", UPLOAD_LIMIT, "--max-time", SECONDS, *uploads,
             input=data if from_stdin else None, timeout=60)
    assert r.returncode == 28, r.stderr
    # A serial run goes on to the second upload after the first timed out.
    counts = counting_server.finished_counts()
    assert all(n <= UPLOAD_BOUND for n in counts), counts
    assert counts[:2 if "-Z" in options else 1] and all(counts[:2 if "-Z" in options else 1])


@pytest.mark.parametrize("scheme, options", [
    ("http", []),
    ("h2", []),
    ("h2c", ["--http2-prior-knowledge"]),
    ("h2", ["-Z"]),
], ids=["http", "h2", "h2c", "h2-parallel"])
def test_limited_transfers_arrive_whole(vude, large_files, tmp_path, scheme, options):
    # The limit pauses and resumes each transfer many times; nothing of the
    # data may get lost, doubled or stuck on the way.
    part = (large_files.docroot / "part.bin").read_bytes()
    url = large_files.url("/part.bin", scheme=scheme)
    name = f"limited-{scheme}-{len(options)}.bin"
    limited = [*options, "--cacert", large_files.ca, "--limit-rate", "1M"]
    r = vude("-sS", *limited, "-o", tmp_path / "a", url, "-o", tmp_path / "b", url,
             "--next", *limited, "-o", os.devnull, "-T", large_files.docroot / "part.bin",
             large_files.url(f"/upload/{name}", scheme), timeout=60)
    assert r.returncode == 0, r.stderr
    assert (tmp_path / "a").read_bytes() == part
    assert (tmp_path / "b").read_bytes() == part
    assert (large_files.docroot / "upload" / name).read_bytes() == part


def test_limited_decoded_and_piped_transfers_arrive_whole(vude, scripted_http, large_files):
    text = b"".join(b"line %d of a long text\n" % i for i in range(40000))
    scripted_http.script("/text", Response(200, gzip.compress(text), headers=GZIP))
    r = vude("-sS", "--compressed", "--limit-rate", "200k", scripted_http.url("/text"))
    assert r.returncode == 0, r.stderr
    assert r.stdout == text

    r = vude("-sS", "--limit-rate", "1M", "-T", "-", large_files.url("/upload/piped.bin"),
             input=text)
    assert r.returncode == 0, r.stderr
    assert (large_files.docroot / "upload" / "piped.bin").read_bytes() == text


def test_limited_form_goes_out_whole_and_as_without_a_limit(vude, scripted_http, tmp_path):
    # The limit reads the files of a form itself; the parts must carry the
    # same names and types as the ones libcurl reads.
    data = os.urandom(300 * KIB)
    for name in ("noext", "p.png", "q.txt"):
        (tmp_path / name).write_bytes(data)
    form = []
    for value in ("@noext", "@p.png", "@q.txt;type=a/b", "@p.png;filename=zz", "<noext",
                  "<p.png", "@-"):
        form += ["-F", f"f={value}"]
    bodies = []
    # The limited form is also sent twice: the retry reads every part again
    # from its start.
    for limit in ([], ["--limit-rate", "1M", "--retry", "1", "--retry-delay", "1"]):
        scripted_http.script("/form", *([Response(503)] if limit else []), Response(200, b"ok"))
        with open(tmp_path / "noext", "rb") as stdin:
            r = vude("-sS", *limit, *form, scripted_http.url("/form"), cwd=tmp_path,
                     stdin=stdin)
        assert r.returncode == 0, r.stderr
        request = scripted_http.requests[-1]
        boundary = request.headers.get_param("boundary").encode()
        bodies.append(request.body.replace(boundary, b"BOUNDARY"))
    assert [q.body.count(data) for q in scripted_http.requests] == [7, 7, 7]
    assert bodies[1] == bodies[0]


def test_limited_file_urls_are_left_alone(vude, tmp_path):
    # libcurl cannot pause a file:// transfer ("Write callback asked for
    # PAUSE when not supported!", 23; the same for reading, 26); its own
    # limit does not hold them back either.
    data = os.urandom(300 * KIB)
    source = tmp_path / "source.bin"
    source.write_bytes(data)
    r = vude("-sS", "--limit-rate", "100k", "-o", tmp_path / "down.bin", f"file://{source}",
             "--next", "--limit-rate", "100k", "-T", source, f"file://{tmp_path}/up.bin")
    assert r.returncode == 0, r.stderr
    assert (tmp_path / "down.bin").read_bytes() == data
    assert (tmp_path / "up.bin").read_bytes() == data
