"""Web servers that keep their FastCGI connections open between requests and
reuse them: Apache's mod_proxy_fcgi with enablereuse=on and nginx with
fastcgi_keep_conn and an upstream keepalive cache; lighttpd, which does not
keep them, beside them for the restart. With more clients than requests may
run at once every answer is a 200 and no web server logs a reset, and a
restart signal ends scriptgate as soon as its last request has ended,
however many connections the web server keeps open."""
import functools
import http.client
import os
import re
import signal
import threading
import time

import pytest

from gate_harness import program, wait_for
import webservers

KEEPING = {
    "apache": webservers.start_apache,
    "nginx": functools.partial(webservers.start_nginx, keep=True),
}
RESTARTED = dict(KEEPING, lighttpd=webservers.start_lighttpd)

# What the web servers log when the bridge resets or drops a connection
# they had written a request on.
RESET = re.compile(rb"reset by peer|\(104|prematurely closed|AH01075|AH01067|AH01102|error reading")


def make_www(tmp_path):
    www = tmp_path / "www"
    www.mkdir()
    pages = {
        "ok.cgi": 'printf "Content-Type: text/plain\\r\\n\\r\\nok %s" "$QUERY_STRING"\n',
        "slow.cgi": 'sleep 2; printf "Content-Type: text/plain\\r\\n\\r\\nslow done"\n',
    }
    for name, body in pages.items():
        (www / name).write_text("#!/bin/sh\n" + body)
        (www / name).chmod(0o755)
    return www


@pytest.fixture
def start(tmp_path, gate_env):
    servers = []

    def run(table, name):
        s = table[name](tmp_path, make_www(tmp_path), program("scriptgate"),
                        dict(gate_env, PATH="/usr/sbin:/usr/bin:/sbin:/bin"))
        s.tmp = tmp_path
        servers.append(s)
        return s
    yield run
    for s in servers:
        s.stop()


def web_server_log(tmp_path):
    return b"".join(p.read_bytes() for p in tmp_path.glob("*-error.log"))


def clients(port, count, each, path="/ok.cgi"):
    """`count` clients at once, each sending `each` requests on one kept
    HTTP connection; returns the answers that were not as expected."""
    wrong = []

    def client(n):
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
        for i in range(each):
            query = f"{n}-{i}"
            try:
                conn.request("GET", f"{path}?{query}")
                resp = conn.getresponse()
                answer = (resp.status, resp.read())
            except (OSError, http.client.HTTPException) as e:
                answer = repr(e)
                conn.close()
                conn = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
            if answer != (200, b"ok " + query.encode()):
                wrong.append(answer)
        conn.close()

    threads = [threading.Thread(target=client, args=(n,)) for n in range(count)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(600)
    return wrong


@pytest.mark.parametrize("name", sorted(KEEPING))
def test_more_clients_than_requests_in_flight_all_get_200(start, name):
    # 64 clients through a web server that keeps up to 64 (Apache) or 32
    # idle (nginx) connections, in front of at most 16 requests at once.
    # Closing a kept connection at the limit made Apache answer 503 at
    # once; nginx, which retries, logged its resets at this load about
    # every other run.
    s = start(KEEPING, name)
    wrong = clients(s.port, 64, 100)
    assert wrong == [], (len(wrong), wrong[:5])
    log = web_server_log(s.tmp)
    assert not RESET.search(log), log[-3000:]
    assert s.scriptgate_pids()


def ended(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


@pytest.mark.parametrize("name", sorted(RESTARTED))
def test_restart_ends_scriptgate_once_its_last_request_has_ended(start, name):
    s = start(RESTARTED, name)
    # The web server now holds several connections, kept or closing.
    assert clients(s.port, 8, 4) == []
    gates = s.scriptgate_pids()
    assert gates
    slow = {}

    def fetch_slow():
        conn = http.client.HTTPConnection("127.0.0.1", s.port, timeout=60)
        conn.request("GET", "/slow.cgi")
        resp = conn.getresponse()
        slow["answer"] = (resp.status, resp.read())
        conn.close()

    t = threading.Thread(target=fetch_slow)
    t.start()
    time.sleep(0.8)
    for pid in gates:
        os.kill(pid, signal.SIGTERM)
    t.join(60)
    # The request in flight completes ...
    assert slow["answer"] == (200, b"slow done")
    # ... and then scriptgate is gone, while the web server still keeps its
    # connections (nginx for 60 s, Apache until it stops).
    assert wait_for(lambda: all(ended(pid) for pid in gates), 5), name
