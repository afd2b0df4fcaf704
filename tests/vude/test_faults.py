"""Failing peers and systems: vude reports every loss and keeps nothing
short without saying so."""
import contextlib
import os
import re
import subprocess

import pytest

from conftest import Response, vude_path

# Not a multiple of any buffer size, and no byte pattern that repeats
# early: a shifted or duplicated piece would show.
SOURCE = bytes((i * 7 + i // 251) % 256 for i in range(1_500_017))


def failure_line(result):
    """The "vude: (N) ..." line of a failed run."""
    lines = [l for l in result.stderr.decode(errors="replace").splitlines()
             if l.startswith("vude: (")]
    assert len(lines) == 1, result.stderr
    return lines[0]


@pytest.mark.parametrize("chunked", [False, True], ids=["content-length", "chunked"])
def test_connection_dropped_mid_body(vude, scripted_http, tmp_path, chunked):
    scripted_http.script("/big", Response(body=SOURCE, drop_after=400_000, chunked=chunked))
    out = tmp_path / "big"
    r = vude("-sS", "-o", out, scripted_http.url("/big"))
    assert r.returncode == 18, r.stderr
    assert failure_line(r).startswith("vude: (18) ")
    # What arrived is kept as it arrived, and the run says it is short.
    kept = out.read_bytes()
    assert len(kept) < len(SOURCE)
    assert kept == SOURCE[:len(kept)]


@contextlib.contextmanager
def small_tmpfs(path, size="256k"):
    path.mkdir()
    mount = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", str(path)],
                           capture_output=True)
    if mount.returncode != 0:
        pytest.skip("needs a tmpfs mount: " + mount.stderr.decode().strip())
    try:
        yield path
    finally:
        subprocess.run(["umount", "-l", str(path)], check=False)


@pytest.mark.skipif(os.geteuid() != 0, reason="needs root to mount a small file system")
@pytest.mark.parametrize("to_stdout", [False, True], ids=["output-file", "stdout"])
def test_full_disk_fails_with_23(vude, scripted_http, tmp_path, clean_env, to_stdout):
    scripted_http.script("/big", Response(body=SOURCE))
    with small_tmpfs(tmp_path / "disk") as disk:
        target = disk / "big"
        if to_stdout:
            with open(target, "wb") as stdout:
                r = subprocess.run([vude_path(), "-sS", scripted_http.url("/big")],
                                   stdout=stdout, stderr=subprocess.PIPE, env=clean_env,
                                   timeout=60)
        else:
            r = vude("-sS", "-o", target, scripted_http.url("/big"))
        assert r.returncode == 23, r.stderr
        line = failure_line(r)
        assert line.startswith("vude: (23) ") and len(line) > len("vude: (23) "), line
        # The file holds a true prefix, up to what the file system took.
        kept = target.read_bytes()
        assert 0 < len(kept) < len(SOURCE)
        assert kept == SOURCE[:len(kept)]


def test_unreadable_upload_file(vude, scripted_http, tmp_path):
    scripted_http.script("/up", Response(201, b"stored\n"))
    missing = tmp_path / "missing"
    r = vude("-sS", "-T", missing, scripted_http.url("/up"))
    assert r.returncode == 26, r.stderr
    assert f"vude: Can't open '{missing}'!\n".encode() in r.stderr
    assert failure_line(r).startswith("vude: (26) ")


def test_retried_download_ends_identical(vude, scripted_http, tmp_path):
    # A busy server, then a cut body, then the whole body: the retries start
    # the file over, so it ends as the source and nothing of the cut
    # attempt stays in it.
    scripted_http.script("/file", Response(503, b"busy\n"),
                         Response(body=SOURCE, drop_after=700_001),
                         Response(body=SOURCE))
    out = tmp_path / "file"
    r = vude("-sS", "--retry", "3", "--retry-all-errors", "--retry-delay", "1",
             "-o", out, scripted_http.url("/file"))
    assert r.returncode == 0, r.stderr
    assert len(scripted_http.requests) == 3
    assert out.read_bytes() == SOURCE


@pytest.mark.parametrize("output", [[], ["-o", os.devnull]], ids=["stdout", "device"])
@pytest.mark.parametrize("mode", [[], ["-Z"]], ids=["serial", "parallel"])
def test_cut_body_that_cannot_be_taken_back_is_not_retried(vude, scripted_http, mode, output):
    # What went to standard output or a device cannot be taken back: a
    # retry would send the start of the file a second time after it.
    scripted_http.script("/big", Response(body=SOURCE, drop_after=600_000),
                         Response(body=SOURCE))
    r = vude("--no-progress-meter", *mode, *output, "--retry", "3", "--retry-all-errors",
             "--retry-delay", "1", scripted_http.url("/big"))
    assert r.returncode == 18, r.stderr
    assert len(scripted_http.requests) == 1
    lines = r.stderr.decode().replace(" \nWarning: ", " ").splitlines()
    assert len(lines) == 2, r.stderr
    assert lines[0].startswith("vude: (18) ")
    where = output[-1] if output else "standard output"
    assert re.fullmatch(f"Warning: Not retrying: [0-9]+ bytes already went to {where} and "
                        "cannot be taken back.", lines[1]), lines[1]
    if not output:
        assert 0 < len(r.stdout) < len(SOURCE) and r.stdout == SOURCE[:len(r.stdout)]
        assert f" {len(r.stdout)} bytes " in lines[1]


@pytest.mark.parametrize("args", [["-o", os.devnull, "-w", "%{http_code}\n"], ["-V"]],
                         ids=["write-out", "version"])
def test_standard_output_that_fails_at_exit(scripted_http, clean_env, args):
    # Text still buffered for standard output when the run ends must reach
    # it, or the run fails.
    scripted_http.script("/small", Response(body=b"small\n"))
    with open("/dev/full", "wb") as full:
        r = subprocess.run([vude_path(), "-sS", *args, scripted_http.url("/small")],
                           stdout=full, stderr=subprocess.PIPE, env=clean_env, timeout=60)
    assert r.returncode == 23, r.stderr
    assert failure_line(r) == "vude: (23) Failed writing to standard output"
