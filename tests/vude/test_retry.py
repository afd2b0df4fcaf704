"""--retry and its companions: reasons, doubling and fixed waits,
Retry-After, --retry-max-time, and output thrown away before a retry so that
the final file holds exactly the server's bytes."""
import time

import pytest

from conftest import Response
from suite_helpers import refused_url, unwrap

DATA = bytes((i * 7) % 251 for i in range(5000))


def warning(reason, seconds, left):
    return f"Warning: Problem {reason}. Will retry in {seconds} seconds. {left} retries left.\n"


def test_busy_server_is_retried_with_doubling_waits(vude, scripted_http, tmp_path):
    scripted_http.script("/busy", Response(503, b"busy\n"))
    out = tmp_path / "busy.txt"
    start = time.monotonic()
    r = vude("--no-progress-meter", "--retry", "3", "-o", out, scripted_http.url("/busy"))
    elapsed = time.monotonic() - start
    assert r.returncode == 0  # without --fail the last answer is a success
    assert unwrap(r.stderr).decode() == "".join(
        warning(": HTTP error", s, left) + "Throwing away 5 bytes\n"
        for s, left in ((1, 3), (2, 2), (4, 1)))
    assert len(scripted_http.requests) == 4
    assert elapsed >= 7
    assert out.read_bytes() == b"busy\n"


def test_fixed_delay_then_success(vude, scripted_http, tmp_path):
    scripted_http.script("/flaky", Response(502, b"bad gateway"), Response(200, DATA))
    out = tmp_path / "flaky.bin"
    start = time.monotonic()
    r = vude("--no-progress-meter", "--retry", "2", "--retry-delay", "2", "-o", out,
             scripted_http.url("/flaky"))
    assert r.returncode == 0
    assert unwrap(r.stderr).decode() == warning(": HTTP error", 2, 2) + "Throwing away 11 bytes\n"
    assert time.monotonic() - start >= 2
    assert out.read_bytes() == DATA


def test_retry_after_sets_the_wait(vude, scripted_http):
    scripted_http.script("/later", Response(503, b"", headers={"Retry-After": "2"}),
                         Response(200, b"done\n"))
    start = time.monotonic()
    r = vude("--no-progress-meter", "--retry", "1", scripted_http.url("/later"))
    assert (r.returncode, r.stdout) == (0, b"done\n")
    assert unwrap(r.stderr).decode() == warning(": HTTP error", 2, 1)
    assert time.monotonic() - start >= 2


@pytest.mark.parametrize("limit", [[], ["--retry-max-time", "60"]], ids=["", "max-time"])
@pytest.mark.parametrize("value", ["Sun, 06 Nov 1994 08:49:37 GMT", "0", "-5", "soon"],
                         ids=["date-in-the-past", "zero", "negative", "unparsable"])
def test_retry_after_without_a_wait_counts_as_absent(vude, scripted_http, value, limit):
    # A date in the past once gave a negative wait, and on 32-bit ARM an
    # overflowed one of 20 days; the normal first wait of a second applies.
    scripted_http.script("/later", Response(503, b"", headers={"Retry-After": value}),
                         Response(200, b"done\n"))
    r = vude("--no-progress-meter", "--retry", "1", *limit, scripted_http.url("/later"),
             timeout=30)
    assert (r.returncode, r.stdout) == (0, b"done\n")
    assert unwrap(r.stderr).decode() == warning(": HTTP error", 1, 1)


def test_retry_after_beyond_the_maximum_time_is_not_waited_for(vude, scripted_http):
    scripted_http.script("/later", Response(503, b"", headers={"Retry-After": "7"}),
                         Response(200, b"done\n"))
    r = vude("--no-progress-meter", "--retry", "3", "--retry-max-time", "5",
             scripted_http.url("/later"))
    assert r.returncode == 0
    assert unwrap(r.stderr).decode() == ("Warning: The Retry-After: time would make this command line exceed the "
                    "maximum allowed time for retries.")
    assert len(scripted_http.requests) == 1


def test_maximum_time_already_used_up(vude, scripted_http):
    scripted_http.script("/slow503", Response(503, b"", delay=1.5), Response(200, b"ok"))
    r = vude("--no-progress-meter", "--retry", "3", "--retry-max-time", "1",
             scripted_http.url("/slow503"))
    assert (r.returncode, r.stderr) == (0, b"")
    assert len(scripted_http.requests) == 1


def test_cut_download_is_retried_from_scratch(vude, scripted_http, tmp_path):
    scripted_http.script("/cut", Response(200, DATA, drop_after=1000), Response(200, DATA))
    out = tmp_path / "cut.bin"
    r = vude("--no-progress-meter", "--retry", "1", "--retry-all-errors", "-o", out,
             scripted_http.url("/cut"))
    assert r.returncode == 0
    lines = unwrap(r.stderr).decode().splitlines(keepends=True)
    assert lines[0].startswith("vude: (18) ")
    assert lines[1:] == [warning("(retrying all errors)", 1, 1), "Throwing away 1000 bytes\n"]
    assert out.read_bytes() == DATA


def test_timeout_after_some_bytes_is_retried(vude, scripted_http, tmp_path):
    scripted_http.script("/crawl", Response(200, DATA, chunk_size=500, chunk_delay=0.4),
                         Response(200, DATA))
    out = tmp_path / "crawl.bin"
    r = vude("--no-progress-meter", "-m", "1", "--retry", "1", "-o", out,
             scripted_http.url("/crawl"))
    assert r.returncode == 0
    lines = unwrap(r.stderr).decode().splitlines(keepends=True)
    assert lines[0].startswith("vude: (28) ")
    assert lines[1] == warning(": timeout", 1, 1)
    assert lines[2].startswith("Throwing away ") and lines[2] != "Throwing away 0 bytes\n"
    assert out.read_bytes() == DATA


def test_resumed_download_is_cut_back_to_where_it_resumed(vude, scripted_http, tmp_path):
    def ranged(drop):
        def answer(request):
            first = int(request.headers["Range"].split("=")[1].rstrip("-"))
            rest = DATA[first:]
            return Response(206, rest, drop_after=drop, headers={
                "Content-Range": f"bytes {first}-{len(DATA) - 1}/{len(DATA)}"})
        return answer
    scripted_http.script("/ranged", ranged(700), ranged(None))
    out = tmp_path / "ranged.bin"
    out.write_bytes(DATA[:1000])
    r = vude("--no-progress-meter", "-C", "-", "--retry", "1", "--retry-all-errors", "-o", out,
             scripted_http.url("/ranged"))
    assert r.returncode == 0, r.stderr
    assert "Throwing away 700 bytes\n" in unwrap(r.stderr).decode()
    assert [q.headers["Range"] for q in scripted_http.requests] == ["bytes=1000-"] * 2
    assert out.read_bytes() == DATA


def test_refused_connection_needs_its_own_option(vude):
    url = refused_url()
    r = vude("--no-progress-meter", "--retry", "2", url)
    assert r.returncode == 7
    assert b"Will retry" not in r.stderr

    r = vude("--no-progress-meter", "--retry", "1", "--retry-connrefused", url)
    assert r.returncode == 7
    lines = unwrap(r.stderr).decode().splitlines(keepends=True)
    assert lines[1] == warning(": connection refused", 1, 1)
    assert len(lines) == 3 and lines[2].startswith("vude: (7) ")


def test_error_answers_with_fail_are_retried(vude, scripted_http, tmp_path):
    for option in ("--fail", "--fail-with-body"):
        scripted_http.reset()
        scripted_http.script("/gone", Response(503, b"later\n"), Response(200, b"here\n"))
        out = tmp_path / "gone.txt"
        r = vude("--no-progress-meter", option, "--retry", "1", "-o", out,
                 scripted_http.url("/gone"))
        assert r.returncode == 0, option
        lines = unwrap(r.stderr).decode().splitlines(keepends=True)
        assert lines[0] == "vude: (22) The requested URL returned error: 503\n"
        assert lines[1] == warning(": HTTP error", 1, 1)
        assert out.read_bytes() == b"here\n"


def test_not_found_is_final(vude, scripted_http):
    scripted_http.script("/nf", Response(404, b"no\n"))
    r = vude("-s", "-f", "--retry", "3", scripted_http.url("/nf"))
    assert r.returncode == 22
    assert len(scripted_http.requests) == 1


def test_parallel_retry_is_rescheduled(vude, scripted_http, tmp_path):
    scripted_http.script("/pa", Response(503, b""), Response(200, b"A" * 300))
    scripted_http.script("/pb", Response(200, b"B" * 300))
    r = vude("-s", "-Z", "--retry", "2", scripted_http.url("/p{a,b}"), "-o", tmp_path / "out_#1")
    assert r.returncode == 0, r.stderr
    assert (tmp_path / "out_a").read_bytes() == b"A" * 300
    assert (tmp_path / "out_b").read_bytes() == b"B" * 300
    assert [q.path for q in scripted_http.requests].count("/pa") == 2


# An output that is not a regular file: nothing can be cut back, and the
# retry still happens.
@pytest.mark.parametrize("mode", [[], ["-Z"]], ids=["serial", "parallel"])
def test_retry_into_a_device(vude, scripted_http, mode):
    scripted_http.script("/busy", Response(503, b"busy\n"), Response(200, b"done\n"))
    r = vude("--no-progress-meter", *mode, "--retry", "1", "-o", "/dev/null",
             "-w", "%{http_code}\n", scripted_http.url("/busy"))
    assert r.returncode == 0, r.stderr
    assert r.stdout == b"200\n"  # the write-out of the final answer only
    assert unwrap(r.stderr).decode() == warning(": HTTP error", 1, 1)
    assert len(scripted_http.requests) == 2
