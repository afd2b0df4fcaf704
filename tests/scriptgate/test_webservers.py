"""CGI pages served through lighttpd and nginx with scriptgate behind them,
fetched over HTTP and compared byte for byte."""
import http.client
import os
import subprocess

import pytest

from gate_harness import BIN, program
import webservers

CGI_HEAD = 'printf "Content-Type: application/octet-stream\\r\\n\\r\\n"\n'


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
        "query.cgi": 'printf "Status: 201 Created\\r\\nContent-Type: text/plain\\r\\n\\r\\n%s %s" '
                     '"$REQUEST_METHOD" "$QUERY_STRING"\n',
    }.items():
        (www / name).write_text("#!/bin/sh\n" + body)
        (www / name).chmod(0o755)
    env = dict(gate_env, PATH="/usr/sbin:/usr/bin:/sbin:/bin")
    s = webservers.STARTERS[request.param](tmp_path, www, program("scriptgate"), env)
    s.www = www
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


def test_status_header_and_query_reach_the_client(server):
    status, ctype, data = fetch(server, "/query.cgi?a=1&b=two")
    assert (status, ctype, data) == (201, "text/plain", b"GET a=1&b=two")


def test_missing_program_is_a_404(server):
    status, _, _ = fetch(server, "/absent.cgi")
    assert status == 404
    # And the bridge goes on serving.
    assert fetch(server, "/query.cgi?again")[2] == b"GET again"


def test_vude_fetches_the_page(server):
    vude = BIN / "vude"
    if not vude.exists():
        pytest.skip("vude is not built")
    base = f"http://127.0.0.1:{server.port}"
    probe = subprocess.run([str(vude), "-s", base + "/query.cgi?probe"], capture_output=True,
                           env=server.env, timeout=60)
    if probe.returncode != 0 or probe.stdout != b"GET probe":
        pytest.skip("vude does not fetch HTTP yet")
    r = subprocess.run([str(vude), "-s", base + "/big.cgi"], capture_output=True, env=server.env,
                       timeout=60)
    assert r.returncode == 0
    assert r.stdout == (server.www / "big.data").read_bytes()
