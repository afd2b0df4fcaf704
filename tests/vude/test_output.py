"""What a user sees while and after a transfer runs: --write-out, the
progress bar, the parallel meter and the trace outputs."""
import fcntl
import json
import os
import pty
import re
import struct
import subprocess
import termios

import pytest

from conftest import vude_path

BODY = bytes(range(256)) * 40  # 10240 bytes


@pytest.fixture(scope="module")
def site(nginx):
    (nginx.docroot / "out.bin").write_bytes(BODY)
    (nginx.docroot / "out1.bin").write_bytes(BODY[:1000])
    (nginx.docroot / "out2.bin").write_bytes(BODY[:3000])
    return nginx


# Every variable with what its text form must look like after a plain
# download of out.bin over HTTPS.
TIME = r"\d+\.\d{6}"
WRITE_OUT_VARIABLES = {
    "content_type": r"application/octet-stream",
    "errormsg": r"",
    "exitcode": r"0",
    "filename_effective": r".*/saved\.bin",
    "ftp_entry_path": r"",
    "http_code": r"200",
    "http_connect": r"000",
    "http_version": r"1\.1",
    "local_ip": r"(127\.0\.0\.1|::1)",
    "local_port": r"[1-9]\d*",
    "method": r"GET",
    "num_connects": r"1",
    "num_headers": r"[1-9]\d*",
    "num_redirects": r"0",
    "proxy_ssl_verify_result": r"0",
    "redirect_url": r"",
    "referer": r"",
    "remote_ip": r"(127\.0\.0\.1|::1)",
    "remote_port": r"[1-9]\d*",
    "response_code": r"200",
    "scheme": r"(HTTPS|https)",
    "size_download": r"10240",
    "size_header": r"[1-9]\d*",
    "size_request": r"[1-9]\d*",
    "size_upload": r"0",
    "speed_download": r"[1-9]\d*",
    "speed_upload": r"0",
    "ssl_verify_result": r"0",
    "time_appconnect": TIME,
    "time_connect": TIME,
    "time_namelookup": TIME,
    "time_pretransfer": TIME,
    "time_redirect": TIME,
    "time_starttransfer": TIME,
    "time_total": TIME,
    "url": r"https://localhost:\d+/out\.bin",
    "url_effective": r"https://localhost:\d+/out\.bin",
    "urlnum": r"0",
}


def test_every_write_out_variable(site, vude, tmp_path):
    fmt = "".join(f"{name}=[%{{{name}}}]\\n" for name in WRITE_OUT_VARIABLES)
    r = vude("-s", "--cacert", site.ca, "-o", tmp_path / "saved.bin", "-w", fmt,
             site.url("/out.bin", "https"))
    assert r.returncode == 0, r.stderr
    assert (tmp_path / "saved.bin").read_bytes() == BODY
    lines = r.stdout.decode().splitlines()
    assert len(lines) == len(WRITE_OUT_VARIABLES)
    for line, (name, pattern) in zip(lines, WRITE_OUT_VARIABLES.items()):
        key, _, value = line.partition("=")
        assert key == name
        assert re.fullmatch(r"\[" + pattern + r"\]", value), line


def test_json_object(site, vude):
    r = vude("-s", "-o", "/dev/null", "-w", "%{json}", site.url("/out.bin"))
    assert r.returncode == 0
    members = json.loads(r.stdout, object_pairs_hook=lambda pairs: pairs)
    names = [k for k, _ in members]
    assert names[-1] == "vude_version"
    assert names[:-1] == [n for n in sorted(WRITE_OUT_VARIABLES)]
    values = dict(members)
    assert values["http_code"] == 200 and values["errormsg"] is None
    assert values["size_download"] == len(BODY)
    assert values["vude_version"].startswith("libcurl/")


def test_write_out_after_a_failure(vude, tmp_path):
    # Nothing listens on port 1 of loopback.
    r = vude("-s", "-w", "%{onerror}code=%{http_code} exit=%{exitcode} %{errormsg}\\n",
             "http://127.0.0.1:1/")
    assert r.returncode == 7
    out = r.stdout.decode()
    assert out.startswith("code=000 exit=7 ")
    assert "127.0.0.1" in out or "connect" in out.lower()


def test_xattr_stores_origin_without_credentials(site, vude, tmp_path):
    probe = tmp_path / "probe"
    probe.write_bytes(b"")
    try:
        os.setxattr(probe, "user.probe", b"1")
    except OSError as e:
        pytest.skip(f"needs user extended attributes on the temporary directory: {e}")
    target = tmp_path / "attr.bin"
    url = site.url("/out.bin").replace("http://", "http://user:secret@")
    r = vude("-s", "--xattr", "-o", target, url)
    assert r.returncode == 0, r.stderr
    origin = os.getxattr(target, "user.xdg.origin.url").decode()
    assert origin == site.url("/out.bin")
    assert os.getxattr(target, "user.mime_type") == b"application/octet-stream"


def test_progress_bar_for_a_known_size(site, vude, tmp_path):
    r = vude("-#", "-o", tmp_path / "bar.bin", site.url("/out.bin"), env={"COLUMNS": "79"})
    assert r.returncode == 0
    assert r.stderr.endswith(b"\r" + b"#" * 72 + b" 100.0%\n"), r.stderr[-120:]


def test_progress_bar_width_from_the_terminal(site, clean_env, tmp_path):
    """Without COLUMNS the bar is as wide as the terminal on standard input."""
    leader, follower = pty.openpty()
    fcntl.ioctl(follower, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 100, 0, 0))
    try:
        r = subprocess.run([vude_path(), "-#", "-o", str(tmp_path / "tty.bin"),
                            site.url("/out.bin")], stdin=follower, capture_output=True,
                           env=clean_env, timeout=60)
    finally:
        os.close(follower)
        os.close(leader)
    assert r.returncode == 0
    assert r.stderr.endswith(b"\r" + b"#" * 93 + b" 100.0%\n"), r.stderr[-140:]


def test_parallel_meter_header_and_final_line(site, vude, tmp_path):
    r = vude("-Z", "-o", tmp_path / "p1", "-o", tmp_path / "p2",
             site.url("/out1.bin"), site.url("/out2.bin"))
    assert r.returncode == 0, r.stderr
    err = r.stderr.decode()
    header = "DL% UL%  Dled  Uled  Xfers  Live   Qd Total     Current  Left    Speed\n"
    assert err.startswith(header)
    final = err[len(header):].split("\r")[-1]
    # Both sizes were known: 100 % of 4000 bytes, two transfers created.
    assert re.fullmatch(r"100 --   4000     0     2     0     0 "
                        r"[ \d:dh-]{8} [ \d:-]{8} [ \d:-]{8} [ \dkMGTP.]{5}     \n", final), final
    assert (tmp_path / "p1").read_bytes() == BODY[:1000]
    assert (tmp_path / "p2").read_bytes() == BODY[:3000]


def test_silent_parallel_run_prints_no_meter(site, vude, tmp_path):
    r = vude("-Z", "-s", "-o", tmp_path / "q1", site.url("/out1.bin"))
    assert r.returncode == 0
    assert r.stderr == b""


def test_trace_ascii_file(site, vude, tmp_path):
    trace = tmp_path / "trace.txt"
    r = vude("-s", "--trace-ascii", trace, "-o", "/dev/null", site.url("/out1.bin"))
    assert r.returncode == 0
    text = trace.read_text(errors="replace")
    assert "== Info: " in text
    m = re.search(r"=> Send header, (\d+) bytes \(0x([0-9a-f]+)\)\n0000: GET /out1.bin HTTP/1.1\n",
                  text)
    assert m and int(m.group(1)) == int(m.group(2), 16)
    assert re.search(r"<= Recv data, 1000 bytes \(0x3e8\)\n0000: ", text)


def test_trace_to_stdout_with_time_stamps(site, vude):
    r = vude("-s", "--trace", "-", "--trace-time", "-o", "/dev/null", site.url("/out1.bin"))
    assert r.returncode == 0
    lines = r.stdout.decode(errors="replace").splitlines()
    stamped = [l for l in lines if re.match(r"\d\d:\d\d:\d\d\.\d{6} ", l)]
    assert any("== Info: " in l for l in stamped)
    assert any(re.search(r"<= Recv header, \d+ bytes", l) for l in stamped)
    # Hex lines of the dump: offset, sixteen byte columns, the characters.
    assert any(re.fullmatch(r"0000: ([0-9a-f]{2} ){16}.{16}", l) for l in lines)


def test_verbose_view(site, vude, tmp_path):
    r = vude("-v", "-s", "-o", tmp_path / "v.bin", site.url("/out1.bin"))
    assert r.returncode == 0
    err = r.stderr.decode(errors="replace")
    assert re.search(r"^\* ", err, re.M)
    assert "> GET /out1.bin HTTP/1.1\r\n" in err
    assert re.search(r"^< HTTP/1.1 200 OK\r$", err, re.M)
    assert "{ [1000 bytes data]\n" in err
