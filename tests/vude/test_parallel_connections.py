"""Parallel transfers to one server as the server sees them: over HTTP/1.1
each transfer has a connection of its own and all of them run at once; over
HTTP/2 they share one connection, also at once, except cleartext HTTP/2 with
prior knowledge, where each transfer has a connection of its own. The
answers come from a rate-limited location (about a second each), so
transfers that wait for one another do not overlap in nginx's timing log."""
import pytest

SIZE = 256 * 1024
COUNT = 4


@pytest.fixture(scope="module")
def slow_files(nginx):
    d = nginx.docroot / "slow"
    d.mkdir()
    for i in range(1, COUNT + 1):
        (d / f"c{i}.bin").write_bytes(bytes([i]) * SIZE)
    return nginx


def peak_concurrency(rows):
    """Most requests the server was answering at the same moment."""
    return max(sum(1 for other in rows if other["start"] <= row["start"] < other["end"])
               for row in rows)


@pytest.mark.parametrize("scheme, options, connections, protocol", [
    ("http", [], COUNT, "HTTP/1.1"),
    # a server that offers only HTTP/1.1 in the TLS handshake
    ("https", [], COUNT, "HTTP/1.1"),
    # a server that offers HTTP/2, but the client asks for HTTP/1.1
    ("h2", ["--http1.1"], COUNT, "HTTP/1.1"),
    ("h2", [], 1, "HTTP/2.0"),
    ("h2", ["--http2-prior-knowledge"], 1, "HTTP/2.0"),
    # the libcurl in use cannot carry a second transfer on such a connection
    ("h2c", ["--http2-prior-knowledge"], COUNT, "HTTP/2.0"),
], ids=["http", "https-http1.1-server", "https-http1.1-option", "h2", "h2-prior-knowledge",
        "h2c-prior-knowledge"])
def test_parallel_transfers_to_one_server_run_at_once(vude, slow_files, tmp_path, scheme,
                                                      options, connections, protocol):
    tag = "-".join([scheme, *options])
    r = vude("-sS", "-Z", "--parallel-max", str(COUNT), "--cacert", slow_files.ca, *options,
             slow_files.url(f"/slow/c[1-{COUNT}].bin?{tag}", scheme=scheme),
             "-o", tmp_path / "c#1", timeout=60)
    assert r.returncode == 0, r.stderr
    for i in range(1, COUNT + 1):
        assert (tmp_path / f"c{i}").read_bytes() == bytes([i]) * SIZE
    rows = [row for row in slow_files.timings() if row["uri"].endswith("?" + tag)]
    assert len(rows) == COUNT
    assert {row["protocol"] for row in rows} == {protocol}
    assert len({row["connection"] for row in rows}) == connections
    assert peak_concurrency(rows) == COUNT, rows


def test_parallel_immediate_does_not_wait_for_multiplexing(vude, slow_files, tmp_path):
    # Every transfer opens its connection at once instead of waiting for the
    # first one to say whether it can carry the others.
    r = vude("-sS", "-Z", "--parallel-immediate", "--cacert", slow_files.ca,
             slow_files.url(f"/slow/c[1-{COUNT}].bin?immediate", scheme="h2"),
             "-o", tmp_path / "c#1", timeout=60)
    assert r.returncode == 0, r.stderr
    rows = [row for row in slow_files.timings() if row["uri"].endswith("?immediate")]
    assert len(rows) == COUNT
    assert len({row["connection"] for row in rows}) == COUNT
    assert peak_concurrency(rows) == COUNT, rows


def test_prior_knowledge_over_cleartext_serves_every_url(vude, slow_files, tmp_path):
    # One transfer after another, also from a later --next group: each later
    # one failed with "(16) Error in the HTTP2 framing layer" on the
    # connection the first one left.
    r = vude("-sS", "--http2-prior-knowledge",
             slow_files.url("/slow/c1.bin?serial", scheme="h2c"), "-o", tmp_path / "a",
             slow_files.url("/slow/c2.bin?serial", scheme="h2c"), "-o", tmp_path / "b",
             "--next", "--http2-prior-knowledge",
             slow_files.url("/slow/c3.bin?serial", scheme="h2c"), "-o", tmp_path / "c",
             timeout=60)
    assert r.returncode == 0, r.stderr
    for i, name in enumerate("abc", 1):
        assert (tmp_path / name).read_bytes() == bytes([i]) * SIZE
    rows = [row for row in slow_files.timings() if row["uri"].endswith("?serial")]
    assert [row["protocol"] for row in rows] == ["HTTP/2.0"] * 3
