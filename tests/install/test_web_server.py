"""The sample lighttpd configuration of packaging/lighttpd: lighttpd accepts
it, starts scriptgate with it, and CGI requests reach their programs.

The sample's installed paths (scriptgate's, the socket's) are replaced by
the build's and the test's own; everything else is used as shipped.
"""
import http.client
import shutil
import signal
import socket
import subprocess
import time

import pytest

from conftest import SOURCE_DIR, program

SAMPLE = SOURCE_DIR / "packaging" / "lighttpd" / "scriptgate.conf"
MISC = SOURCE_DIR / "packaging" / "config" / "misc"

CGI = """#!/bin/sh
printf 'Content-Type: text/plain\\r\\n\\r\\n'
echo "SCRIPT_NAME=$SCRIPT_NAME"
echo "PATH_INFO=$PATH_INFO"
echo "QUERY_STRING=$QUERY_STRING"
echo "REQUEST_METHOD=$REQUEST_METHOD"
cat
"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def site(tmp_path):
    """Writes the document root, a UCI directory with the sample misc file,
    the adapted sample and a main configuration; returns the main file."""
    root = tmp_path / "www"
    (root / "cgi-bin").mkdir(parents=True)
    hello = root / "cgi-bin" / "hello"
    hello.write_text(CGI)
    hello.chmod(0o755)
    uci = tmp_path / "uci"
    uci.mkdir()
    shutil.copy(MISC, uci / "misc")

    sample = SAMPLE.read_text()
    for installed, here in (("/usr/sbin/scriptgate", program("scriptgate")),
                            ("/var/run/scriptgate.socket", str(tmp_path / "scriptgate.socket")),
                            ('"PATH" =>', f'"UCI_CONFDIR" => "{uci}", "PATH" =>')):
        assert installed in sample
        sample = sample.replace(installed, here)
    (tmp_path / "scriptgate.conf").write_text(sample)
    main = tmp_path / "lighttpd.conf"
    main.write_text(f"""\
server.document-root = "{root}"
server.bind = "127.0.0.1"
server.port = {free_port()}
server.errorlog = "{tmp_path / 'error.log'}"
server.pid-file = "{tmp_path / 'lighttpd.pid'}"
include "{tmp_path / 'scriptgate.conf'}"
""")
    return main


@pytest.fixture
def lighttpd(tmp_path):
    """lighttpd running the sample; yields its port."""
    if shutil.which("lighttpd") is None:
        pytest.fail("lighttpd is not installed")
    main = site(tmp_path)
    port = int(next(line.split("=")[1] for line in main.read_text().splitlines()
                    if line.startswith("server.port")))
    proc = subprocess.Popen(["lighttpd", "-D", "-f", str(main)], stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 15
    while time.monotonic() < deadline and proc.poll() is None:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.5).close()
            break
        except OSError:
            time.sleep(0.05)
    yield port
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def test_lighttpd_accepts_the_sample(tmp_path):
    if shutil.which("lighttpd") is None:
        pytest.fail("lighttpd is not installed")
    result = subprocess.run(["lighttpd", "-tt", "-f", str(site(tmp_path))],
                            capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stdout + result.stderr


@pytest.mark.parametrize("method, target, body, expected", [
    ("GET", "/cgi-bin/hello?a=1", None,
     "SCRIPT_NAME=/cgi-bin/hello\nPATH_INFO=\nQUERY_STRING=a=1\nREQUEST_METHOD=GET\n"),
    ("POST", "/cgi-bin/hello/admin/status", b"x=1&y=2",
     "SCRIPT_NAME=/cgi-bin/hello\nPATH_INFO=/admin/status\nQUERY_STRING=\n"
     "REQUEST_METHOD=POST\nx=1&y=2"),
])
def test_cgi_requests_run_their_program(lighttpd, method, target, body, expected):
    conn = http.client.HTTPConnection("127.0.0.1", lighttpd, timeout=30)
    conn.request(method, target, body=body)
    response = conn.getresponse()
    assert (response.status, response.read().decode()) == (200, expected)


def test_missing_program_is_not_found(lighttpd):
    conn = http.client.HTTPConnection("127.0.0.1", lighttpd, timeout=30)
    conn.request("GET", "/cgi-bin/nothing-here")
    assert conn.getresponse().status == 404
