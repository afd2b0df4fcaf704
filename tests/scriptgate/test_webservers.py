"""CGI pages served through lighttpd and nginx with scriptgate behind them,
fetched over HTTP and compared byte for byte."""
import hashlib
import http.client
import os
import subprocess

import pytest

from gate_harness import program
import webservers

CGI_HEAD = 'printf "Content-Type: application/octet-stream\\r\\n\\r\\n"\n'
GIT_BACKEND = "/usr/lib/git-core/git-http-backend"


@pytest.fixture(params=sorted(webservers.STARTERS))
def server(request, tmp_path, gate_env):
    www = tmp_path / "www"
    www.mkdir()
    (www / "big.data").write_bytes(os.urandom(10 << 20))
    for name, body in {
        "big.cgi": CGI_HEAD + f'cat {www}/big.data\n',
        # Reads the whole body before answering: nginx stops sending a
        # request body once the response has begun.
        "echo.cgi": f't={tmp_path}/body.$$; cat > "$t"\n' + CGI_HEAD + 'cat "$t"; rm -f "$t"\n',
        # Answers its header before it reads the body, as git's receive-pack
        # does: nginx stops sending the body once it has the header.
        "sum.cgi": 'printf "Content-Type: text/plain\\r\\n\\r\\n"; sha256sum | cut -c1-64\n',
        "git": f'GIT_PROJECT_ROOT={tmp_path}/repos GIT_HTTP_EXPORT_ALL=1 exec {GIT_BACKEND}\n',
        "query.cgi": 'printf "Status: 201 Created\\r\\nContent-Type: text/plain\\r\\n\\r\\n%s %s" '
                     '"$REQUEST_METHOD" "$QUERY_STRING"\n',
    }.items():
        (www / name).write_text("#!/bin/sh\n" + body)
        (www / name).chmod(0o755)
    env = dict(gate_env, PATH="/usr/sbin:/usr/bin:/sbin:/bin")
    s = webservers.STARTERS[request.param](tmp_path, www, program("scriptgate"), env)
    s.www = www
    s.tmp = tmp_path
    s.env = env
    yield s
    s.stop()


def fetch(server, path, method="GET", body=None):
    conn = http.client.HTTPConnection("127.0.0.1", server.port, timeout=60)
    conn.request(method, path, body=body,
                 headers={"Content-Type": "application/octet-stream"} if body is not None else {})
    resp = conn.getresponse()
    data = resp.read()
    conn.close()
    return resp.status, resp.getheader("Content-Type"), data


def test_cgi_output_of_ten_megabytes(server):
    status, ctype, data = fetch(server, "/big.cgi")
    assert status == 200
    assert ctype == "application/octet-stream"
    assert data == (server.www / "big.data").read_bytes()


def test_post_body_of_one_megabyte_is_echoed(server):
    body = os.urandom(1 << 20)
    status, _, data = fetch(server, "/echo.cgi", "POST", body)
    assert status == 200
    assert data == body


def test_header_first_program_reads_a_body_of_ten_megabytes(server):
    body = os.urandom(10 << 20)
    status, _, data = fetch(server, "/sum.cgi", "POST", body)
    assert status == 200
    assert data == hashlib.sha256(body).hexdigest().encode() + b"\n"


def git(server, *args, cwd=None):
    env = {k: v for k, v in server.env.items() if not k.lower().endswith("_proxy")}
    env.update(GIT_CONFIG_NOSYSTEM="1", GIT_AUTHOR_NAME="t", GIT_AUTHOR_EMAIL="t@example.org",
               GIT_COMMITTER_NAME="t", GIT_COMMITTER_EMAIL="t@example.org")
    r = subprocess.run(["git", *args], cwd=cwd, env=env, capture_output=True, timeout=120)
    assert r.returncode == 0, (args, r.stderr.decode(errors="replace"))
    return r


def test_git_push_of_24_mib_and_clone(server):
    if not os.access(GIT_BACKEND, os.X_OK):
        pytest.fail(f"{GIT_BACKEND} is not installed")
    bare = server.tmp / "repos" / "r.git"
    git(server, "init", "-q", "--bare", str(bare))
    git(server, "config", "http.receivepack", "true", cwd=bare)
    work = server.tmp / "work"
    git(server, "init", "-q", "-b", "main", str(work))
    payload = os.urandom(24 << 20)
    (work / "payload").write_bytes(payload)
    git(server, "add", "payload", cwd=work)
    git(server, "commit", "-q", "-m", "payload", cwd=work)
    url = f"http://127.0.0.1:{server.port}/git/r.git"
    git(server, "push", "-q", url, "main", cwd=work)
    clone = server.tmp / "clone"
    git(server, "clone", "-q", "-b", "main", url, str(clone))
    assert (clone / "payload").read_bytes() == payload


def test_status_header_and_query_reach_the_client(server):
    status, ctype, data = fetch(server, "/query.cgi?a=1&b=two")
    assert (status, ctype, data) == (201, "text/plain", b"GET a=1&b=two")


def test_missing_program_is_a_404_with_its_reason(server):
    conn = http.client.HTTPConnection("127.0.0.1", server.port, timeout=60)
    conn.request("GET", "/absent.cgi")
    resp = conn.getresponse()
    answer = (resp.status, resp.reason, resp.getheader("Content-Type"), resp.read())
    conn.close()
    assert answer == (404, "Not Found", "text/plain", b"404 Not Found\n")
    # And the bridge goes on serving.
    assert fetch(server, "/query.cgi?again")[2] == b"GET again"


def test_vude_fetches_the_page(server):
    vude = program("vude")
    base = f"http://127.0.0.1:{server.port}"
    probe = subprocess.run([vude, "-s", base + "/query.cgi?probe"], capture_output=True,
                           env=server.env, timeout=60)
    assert (probe.returncode, probe.stdout) == (0, b"GET probe")
    r = subprocess.run([vude, "-s", base + "/big.cgi"], capture_output=True, env=server.env,
                       timeout=60)
    assert r.returncode == 0
    assert r.stdout == (server.www / "big.data").read_bytes()
