"""The web server samples: lighttpd's (packaging/lighttpd), with which
lighttpd starts scriptgate itself, and nginx's (packaging/nginx), behind
which scriptgate runs as the OpenWrt init script starts it. Each server
accepts its sample, and CGI requests reach their programs.

The samples' installed paths (scriptgate's, the socket's) are replaced by
the build's and the test's own; everything else is used as shipped.
"""
import http.client
import os
import shutil
import signal
import socket
import subprocess
import time

import pytest

from conftest import SOURCE_DIR, program
from suite_helpers import free_port

SAMPLE = SOURCE_DIR / "packaging" / "lighttpd" / "scriptgate.conf"
NGINX_SAMPLE = SOURCE_DIR / "packaging" / "nginx" / "scriptgate.conf"
INIT_SCRIPT = SOURCE_DIR / "packaging" / "openwrt" / "routertools" / "files" / "scriptgate.init"
MISC = SOURCE_DIR / "packaging" / "config" / "misc"
NGINX_SOCKET = "/var/run/scriptgate/fcgi.socket"

CGI = """#!/bin/sh
printf 'Content-Type: text/plain\\r\\n\\r\\n'
echo "SCRIPT_NAME=$SCRIPT_NAME"
echo "PATH_INFO=$PATH_INFO"
echo "QUERY_STRING=$QUERY_STRING"
echo "REQUEST_METHOD=$REQUEST_METHOD"
cat
"""


def document_root(tmp_path):
    """Writes the document root with its one program and a UCI directory
    with the sample misc file; returns both."""
    root = tmp_path / "www"
    (root / "cgi-bin").mkdir(parents=True)
    hello = root / "cgi-bin" / "hello"
    hello.write_text(CGI)
    hello.chmod(0o755)
    uci = tmp_path / "uci"
    uci.mkdir()
    shutil.copy(MISC, uci / "misc")
    return root, uci


def adapted(sample, replacements):
    """The sample's text with its installed paths replaced."""
    text = sample.read_text()
    for installed, here in replacements:
        assert installed in text, installed
        text = text.replace(installed, here)
    return text


def site(tmp_path):
    """Writes the document root, the adapted lighttpd sample and a main
    configuration; returns the main file."""
    root, uci = document_root(tmp_path)
    sample = adapted(SAMPLE, (("/usr/sbin/scriptgate", program("scriptgate")),
                              ("/var/run/scriptgate.socket", str(tmp_path / "scriptgate.socket")),
                              ('"PATH" =>', f'"UCI_CONFDIR" => "{uci}", "PATH" =>')))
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


def nginx_site(tmp_path, port, sock, root=None):
    """Writes the adapted nginx sample and a main configuration whose one
    server includes it; returns the main file."""
    (tmp_path / "scriptgate.locations").write_text(adapted(NGINX_SAMPLE, ((NGINX_SOCKET, str(sock)),)))
    shutil.copy("/etc/nginx/fastcgi_params", tmp_path / "fastcgi_params")
    temp = "".join(f"    {kind}_temp_path {tmp_path}/nginx-{kind};\n"
                   for kind in ("client_body", "fastcgi", "proxy", "scgi", "uwsgi"))
    main = tmp_path / "nginx.conf"
    main.write_text(f"""\
daemon off;
user root;
pid {tmp_path}/nginx.pid;
error_log {tmp_path}/nginx-error.log;
events {{ worker_connections 64; }}
http {{
    access_log off;
{temp}    server {{
        listen 127.0.0.1:{port};
        root {root or tmp_path};
        include scriptgate.locations;
    }}
}}
""")
    return main


def nginx_command(tmp_path, main):
    return ["nginx", "-p", str(tmp_path), "-c", str(main), "-e", str(tmp_path / "nginx-error.log")]


def wait_port(port, proc):
    deadline = time.monotonic() + 15
    while time.monotonic() < deadline and proc.poll() is None:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.5).close()
            return
        except OSError:
            time.sleep(0.05)


def stop(proc):
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


# Enough of OpenWrt's /etc/rc.common to run a procd init script's start: the
# instance's parameters go to $OUT, one line each, words ending in NUL.
RC_COMMON = """\
procd_open_instance() { :; }
procd_close_instance() { :; }
procd_set_param() { printf '%s\\0' "$@" >> "$OUT"; printf '\\n' >> "$OUT"; }
. "$1"
[ "$USE_PROCD" = 1 ] || exit 3
"${2}_service"
"""


def init_script_instance(tmp_path, sock):
    """Runs the init script's start with the stand-in rc.common; returns the
    instance's parameters as {name: [words]}."""
    script = tmp_path / "scriptgate.init"
    script.write_text(adapted(INIT_SCRIPT, (("/usr/sbin/scriptgate", program("scriptgate")),
                                            (NGINX_SOCKET, str(sock)))))
    (tmp_path / "rc.common").write_text(RC_COMMON)
    out = tmp_path / "instance"
    subprocess.run(["sh", str(tmp_path / "rc.common"), str(script), "start"], check=True,
                   env=dict(os.environ, OUT=str(out)), timeout=30)
    params = {}
    for line in out.read_bytes().decode().splitlines():
        words = line.split("\0")[:-1]
        params[words[0]] = words[1:]
    return params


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
    wait_port(port, proc)
    yield port
    stop(proc)


@pytest.fixture
def nginx(tmp_path):
    """scriptgate started the way the init script starts it, and nginx
    running the sample in front of it; yields nginx's port."""
    for tool in ("nginx", "spawn-fcgi"):
        if shutil.which(tool) is None:
            pytest.fail(f"{tool} is not installed")
    root, uci = document_root(tmp_path)
    sock = tmp_path / "run" / "fcgi.socket"
    instance = init_script_instance(tmp_path, sock)
    assert "respawn" in instance
    assert instance["command"][0] == "/usr/bin/spawn-fcgi"
    assert sock.parent.is_dir()  # made by the init script
    env = dict(os.environ, UCI_CONFDIR=str(uci))
    env.update(word.split("=", 1) for word in instance.get("env", []))
    gate = subprocess.Popen([shutil.which("spawn-fcgi"), *instance["command"][1:]], env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    port = free_port()
    main = nginx_site(tmp_path, port, sock, root)
    proc = subprocess.Popen(nginx_command(tmp_path, main), stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_port(port, proc)
    deadline = time.monotonic() + 10
    while not sock.exists() and time.monotonic() < deadline:
        time.sleep(0.05)
    yield port
    stop(proc)
    stop(gate)


@pytest.fixture(params=["lighttpd", "nginx"])
def web_server(request):
    """Each sample's web server in turn; yields its port."""
    return request.getfixturevalue(request.param)


def test_lighttpd_accepts_the_sample(tmp_path):
    if shutil.which("lighttpd") is None:
        pytest.fail("lighttpd is not installed")
    result = subprocess.run(["lighttpd", "-tt", "-f", str(site(tmp_path))],
                            capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stdout + result.stderr


def test_nginx_accepts_the_sample(tmp_path):
    if shutil.which("nginx") is None:
        pytest.fail("nginx is not installed")
    main = nginx_site(tmp_path, free_port(), tmp_path / "fcgi.socket")
    result = subprocess.run([*nginx_command(tmp_path, main), "-t"], capture_output=True, text=True,
                            timeout=60)
    assert result.returncode == 0, result.stdout + result.stderr


@pytest.mark.parametrize("method, target, body, expected", [
    ("GET", "/cgi-bin/hello?a=1", None,
     "SCRIPT_NAME=/cgi-bin/hello\nPATH_INFO=\nQUERY_STRING=a=1\nREQUEST_METHOD=GET\n"),
    ("POST", "/cgi-bin/hello/admin/status", b"x=1&y=2",
     "SCRIPT_NAME=/cgi-bin/hello\nPATH_INFO=/admin/status\nQUERY_STRING=\n"
     "REQUEST_METHOD=POST\nx=1&y=2"),
])
def test_cgi_requests_run_their_program(web_server, method, target, body, expected):
    conn = http.client.HTTPConnection("127.0.0.1", web_server, timeout=30)
    conn.request(method, target, body=body)
    response = conn.getresponse()
    assert (response.status, response.read().decode()) == (200, expected)


def test_missing_program_is_not_found(web_server):
    conn = http.client.HTTPConnection("127.0.0.1", web_server, timeout=30)
    conn.request("GET", "/cgi-bin/nothing-here")
    response = conn.getresponse()
    assert (response.status, response.reason) == (404, "Not Found")
