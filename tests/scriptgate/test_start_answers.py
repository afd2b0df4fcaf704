"""What a client sees through lighttpd and nginx when the bridge refuses a
start or ends a runaway program: a program that cannot be executed is a
403, a start refused for lack of memory a 503 whose reason reaches the web
server's error log, and the 60 s kill takes the program's whole process
group with it, children holding its output included, and makes the web
server (Apache too) abort the answer, which never looks complete."""
import http.client
import os
import threading
import time

import pytest

from gate_harness import program
import webservers


def fetch(port, path, timeout=60):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    conn.request("GET", path)
    resp = conn.getresponse()
    data = resp.read()
    conn.close()
    return resp.status, data


def error_log(tmp_path):
    return b"".join(p.read_bytes() for p in tmp_path.glob("*error.log"))


# The web servers of the start tests, and Apache beside them for the kill.
SERVERS = dict(webservers.STARTERS, apache=webservers.start_apache)


@pytest.fixture
def www(tmp_path):
    d = tmp_path / "www"
    d.mkdir()

    def page(name, body, mode=0o755):
        (d / name).write_text("#!/bin/sh\n" + body)
        (d / name).chmod(mode)
    page("page.cgi", 'printf "Content-Type: text/plain\\r\\n\\r\\npage"\n')
    page("plain.cgi", f'touch {tmp_path}/ran\n', 0o644)
    return d


@pytest.fixture
def start(tmp_path, gate_env, www):
    servers = []

    def run(name, misc=None):
        if misc is not None:
            (tmp_path / "misc").write_text(misc)
        s = SERVERS[name](tmp_path, www, program("scriptgate"),
                                      dict(gate_env, PATH="/usr/sbin:/usr/bin:/sbin:/bin"))
        servers.append(s)
        return s
    yield run
    for s in servers:
        s.stop()


@pytest.mark.parametrize("name", sorted(webservers.STARTERS))
def test_program_that_cannot_be_executed_is_a_403(start, tmp_path, name):
    s = start(name)
    assert fetch(s.port, "/plain.cgi")[0] == 403
    assert not (tmp_path / "ran").exists()
    assert fetch(s.port, "/page.cgi") == (200, b"page")


@pytest.mark.parametrize("name", sorted(webservers.STARTERS))
def test_start_refused_for_memory_is_a_503_with_the_reason_logged(start, tmp_path, name):
    # No router has this much memory free.
    s = start(name, "config misc 'fcgi'\n\toption minlucimem '2147483647'\n")
    assert fetch(s.port, "/page.cgi")[0] == 503
    end = time.monotonic() + 10
    while b"couldn't create luci for low freemem(" not in error_log(tmp_path) and time.monotonic() < end:
        time.sleep(0.05)
    assert b"couldn't create luci for low freemem(" in error_log(tmp_path)


def group_members(pgid):
    out = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[2]) == pgid and fields[0] != "Z":
                out.append(int(entry))
    return out


def fetch_until_cut(port, path, body=None, timeout=150):
    """(status, body, whether the answer came to its proper end)."""
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    conn.request("GET" if body is None else "POST", path, body=body)
    resp = conn.getresponse()
    try:
        data, whole = resp.read(), True
    except http.client.IncompleteRead as e:
        data, whole = e.partial, False
    except ConnectionError:
        data, whole = b"", False
    conn.close()
    return resp.status, data, whole


def test_kill_timer_aborts_the_answer_and_ends_the_whole_process_group(start, tmp_path, www):
    # The shell waits for a child, and a background grandchild holds its
    # output: killing the shell alone would end neither the request nor them.
    servers = {name: start(name) for name in sorted(SERVERS)}
    for name in servers:
        (www / f"stuck-{name}.cgi").write_text(f'#!/bin/sh\necho $$ > {tmp_path}/pid-{name}\n'
                                               'printf "Content-Type: text/plain\\r\\n\\r\\nstarted\\n"\n'
                                               'sleep 600 &\nsleep 600\necho never\n')
        (www / f"stuck-{name}.cgi").chmod(0o755)
    # More than 64 KiB of output before the body is read: nginx stops
    # sending the body once the answer has begun, and the program waits for
    # it until the kill.
    (www / "early.cgi").write_text('#!/bin/sh\nprintf "Content-Type: text/plain\\r\\n\\r\\n"\n'
                                   'head -c 100000 /dev/zero | tr "\\0" x\ncat > /dev/null\necho end\n')
    (www / "early.cgi").chmod(0o755)
    fetches = {name: (servers[name].port, f"/stuck-{name}.cgi", None) for name in servers}
    fetches["early"] = (servers["nginx"].port, "/early.cgi", os.urandom(1 << 20))
    results = {}

    def one(key):
        began = time.monotonic()
        results[key] = fetch_until_cut(*fetches[key]), time.monotonic() - began

    threads = [threading.Thread(target=one, args=(key,)) for key in fetches]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for key in fetches:
        (status, body, whole), took = results[key]
        assert status == 200, key
        assert 55 < took < 100, key
        if key == "lighttpd":
            # lighttpd collects the whole answer before it sends it (unless
            # server.stream-response-body says otherwise) and sends what it
            # has, but it knows and logs that the answer was cut.
            assert b"unexpected end-of-file" in (tmp_path / "lighttpd-error.log").read_bytes()
        else:
            assert not whole, (key, len(body))
    for name in servers:
        assert results[name][0][1] in (b"", b"started\n"), name
        leader = int((tmp_path / f"pid-{name}").read_text())
        assert group_members(leader) == [], name
