"""Parallel runs that stop early: a job that cannot be created or started
is reported once, the transfers already added finish, nothing new starts, and
a job that never started reports nothing."""
import pytest

from conftest import Response
from suite_helpers import refused_url

SHORT = b"a" * 100
LONG = b"b" * 200


@pytest.fixture
def slow_pair(scripted_http):
    """/short ends after about a second, /long runs about three seconds more:
    the failure of the third job happens while /long is still running."""
    scripted_http.script("/short", Response(200, SHORT, chunk_size=20, chunk_delay=0.2))
    scripted_http.script("/long", Response(200, LONG, chunk_size=10, chunk_delay=0.15))
    scripted_http.default = Response(200, b"never asked for\n")
    return scripted_http


@pytest.mark.parametrize("failing, status, message", [
    # a URL pattern with a syntax error
    (lambda srv, tmp: [srv.url("/bad[1-")], 3, b"vude: (3) bad range in URL position "),
    # an upload file that cannot be opened
    (lambda srv, tmp: ["--next", "-T", tmp / "absent", srv.url("/up")], 26,
     b"vude: Can't open '"),
    # a header dump that cannot be created, so the job is only half made
    (lambda srv, tmp: ["--next", "-D", tmp / "no" / "dir", srv.url("/dumped")], 23,
     b"Warning: Failed to open "),
], ids=["pattern", "upload", "dump-header"])
def test_failed_job_ends_the_walk_once(vude, slow_pair, tmp_path, failing, status, message):
    r = vude("-S", "--no-progress-meter", "-Z", "--parallel-max", "1",
             slow_pair.url("/short"), slow_pair.url("/long"), *failing(slow_pair, tmp_path),
             slow_pair.url("/after"), timeout=40)
    assert r.returncode == status, r.stderr
    assert r.stderr.count(message) == 1, r.stderr
    # Both transfers that were under way completed; nothing after the failure
    # was asked for.
    assert r.stdout == SHORT + LONG
    assert [q.path for q in slow_pair.requests] == ["/short", "/long"]


def test_retry_of_a_running_job_still_happens(vude, slow_pair, tmp_path):
    slow_pair.script("/busy", Response(503, b"busy\n"), Response(200, b"done\n"))
    r = vude("-S", "--no-progress-meter", "-Z", "--parallel-max", "2", "--retry", "1",
             slow_pair.url("/busy"), slow_pair.url("/long"),
             "--next", "-T", tmp_path / "absent", slow_pair.url("/up"), timeout=40)
    assert r.returncode == 26, r.stderr
    assert r.stderr.count(b"Can't open") == 1
    assert b"Will retry in 1 seconds. 1 retries left." in r.stderr
    assert sorted(q.path for q in slow_pair.requests) == ["/busy", "/busy", "/long"]
    assert b"done\n" in r.stdout
    assert r.stdout.replace(b"busy\n", b"").replace(b"done\n", b"") == LONG


@pytest.mark.parametrize("failing, status, message", [
    (lambda srv, tmp: [srv.url("/bad{")], 3, b"vude: (3) unmatched brace in URL position "),
    (lambda srv, tmp: ["-T", tmp / "absent", srv.url("/up")], 26, b"vude: Can't open '"),
], ids=["pattern", "upload"])
def test_jobs_added_before_the_failure_still_run(vude, scripted_http, tmp_path, failing, status,
                                                 message):
    # The second job fails while the first is being added: the first one is
    # performed, and only the failure of the second is reported.
    scripted_http.script("/first", Response(200, b"first\n"))
    r = vude("-S", "--no-progress-meter", "-Z", "-w", "%{url}\n", scripted_http.url("/first"),
             "--next", *failing(scripted_http, tmp_path))
    assert r.returncode == status, r.stderr
    assert r.stdout == b"first\n" + scripted_http.url("/first").encode() + b"\n"
    assert r.stderr.count(message) == 1
    assert r.stderr.count(b"vude: (") == 1, r.stderr


def test_job_prepared_ahead_is_not_reported_when_the_run_stops(vude, scripted_http):
    refused = refused_url()
    r = vude("-S", "--no-progress-meter", "-Z", "--parallel-max", "1", "--fail-early",
             "-w", "%{url} %{exitcode}\n", refused, scripted_http.url("/never"))
    assert r.returncode == 7
    assert r.stdout == refused.encode() + b" 7\n"
    assert r.stderr.startswith(b"vude: (7) ") and r.stderr.count(b"vude: (") == 1
    assert scripted_http.requests == []


def test_jobs_made_before_the_failure_still_start_after_it(vude, slow_pair, tmp_path):
    # /busy is retried and gets the slot /mid frees; preparing the job after
    # it fails, while /fourth (made before that failure) still waits for a
    # slot. /fourth must run all the same.
    slow_pair.script("/busy", Response(503, b"busy\n"), Response(200, b"done\n"))
    slow_pair.script("/mid", Response(200, b"mid\n", delay=1.5))
    slow_pair.script("/fourth", Response(200, b"fourth\n"))
    r = vude("-S", "--no-progress-meter", "-Z", "--parallel-max", "2", "--retry", "1",
             slow_pair.url("/busy"), slow_pair.url("/long"), slow_pair.url("/mid"),
             slow_pair.url("/fourth"), "--next", "-D", tmp_path / "no" / "dir",
             slow_pair.url("/dumped"), timeout=40)
    assert r.returncode == 23, r.stderr
    assert sorted(q.path for q in slow_pair.requests) == [
        "/busy", "/busy", "/fourth", "/long", "/mid"]
    assert b"fourth\n" in r.stdout and b"done\n" in r.stdout
