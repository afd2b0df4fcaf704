"""scriptgate's command line, UCI messages, start-up on descriptor 0,
shutdown signals, the connection limit after EMFILE and at its end, and
pipes that cannot be made for lack of descriptors."""
import errno
import os
import re
import resource
import signal
import socket
import subprocess
import time

import fcgi
from gate_harness import program, wait_for
from suite_helpers import strerror

SUMMARY = b"scriptgate v0.2.2 - FastCGI application to run normal cgi applications"
NO_MISC = b"failed to load /etc/config/misc\n"


def run_gate(args, env, confdir, stdin=subprocess.DEVNULL, timeout=30):
    env = dict(env, UCI_CONFDIR=str(confdir))
    return subprocess.run([program("scriptgate"), *args], stdin=stdin, capture_output=True, env=env,
                          timeout=timeout)


def test_version_with_and_without_settings(gate_env, tmp_path):
    empty = tmp_path / "empty"
    empty.mkdir()
    r = run_gate(["--version"], gate_env, empty)
    assert r.returncode == 0
    assert r.stdout == b""
    # The version comes without the settings' message.
    assert re.fullmatch(re.escape(SUMMARY) +
                        rb"\nBuild-Date: [A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\n",
                        r.stderr), r.stderr

    good = tmp_path / "good"
    good.mkdir()
    (good / "misc").write_text("config misc 'fcgi'\n\toption maxluciproc '3'\n")
    r = run_gate(["-v", "/usr/lib/cgi-bin/luci"], gate_env, good)
    assert r.returncode == 0
    assert r.stderr.startswith(SUMMARY + b"\nBuild-Date: ")

    bad = tmp_path / "bad"
    bad.mkdir()
    (bad / "misc").write_text("config misc 'fcgi'\n\toption maxluciproc 'unterminated\n")
    r = run_gate(["--version"], gate_env, bad)
    assert r.returncode == 0
    assert r.stderr.startswith(SUMMARY)


def test_help_and_bad_options(gate_env, tmp_path):
    r = run_gate(["--help"], gate_env, tmp_path)
    assert r.returncode == 0
    assert r.stderr == b""  # no settings' message before the help page
    out = r.stdout.decode()
    assert "<application> [app arguments]" in out
    assert SUMMARY.decode() in out
    assert re.search(r"-c, --max-connections=number +Maximum number of connections \(default 16\)", out)
    assert re.search(r"-v, --version +Show version", out)

    r = run_gate(["--bogus"], gate_env, tmp_path)
    assert r.returncode == 255
    assert r.stderr == NO_MISC + b"Option parsing failed: Unknown option --bogus\n"

    r = run_gate(["-c", "0"], gate_env, tmp_path)
    assert r.returncode == 255
    assert b"Option parsing failed: " in r.stderr


def test_descriptor_zero_that_is_no_socket_ends_the_program(gate_env, tmp_path):
    with open("/dev/null", "rb") as null:
        r = run_gate([], gate_env, tmp_path, stdin=null)
    assert r.returncode == 0
    assert r.stderr == NO_MISC + (b"fastcgi:718: accept failed on fd=0 with error: "
                                  + strerror(errno.ENOTSOCK) + b"\nshutting down\n")


def slow_request(g, script, seconds):
    cgi = script("slow.cgi", f'sleep {seconds}; printf "\\r\\n\\r\\nfinished"\n')
    s = g.connect()
    s.sendall(fcgi.request(1, [("SCRIPT_FILENAME", str(cgi))]))
    return s


def test_first_signal_drains_running_requests(gate, script):
    g = gate(args=["/extra/positional/argument"])
    s = slow_request(g, script, 1)
    time.sleep(0.3)
    g.signal(signal.SIGTERM)
    assert wait_for(lambda: b"scriptgate:742: Got signal, shutdown\n" in g.stderr(), 10)
    # No longer accepting...
    try:
        late = g.connect(timeout=2)
        late.sendall(fcgi.request(2, [("SCRIPT_FILENAME", "/bin/true")]))
        assert fcgi.read_record(late) is None
    except (ConnectionRefusedError, ConnectionResetError, FileNotFoundError):
        pass
    # ... but the running request completes, and then the program ends.
    resp = fcgi.read_response(s, 1)
    assert resp.stdout == b"\r\n\r\nfinished"
    assert resp.status == (0, 0)
    s.close()
    assert g.wait(10) == 0


def test_second_signal_ends_at_once(gate, script):
    g = gate()
    s = slow_request(g, script, 30)
    time.sleep(0.3)
    g.signal(signal.SIGHUP)
    assert wait_for(lambda: b"Got signal, shutdown" in g.stderr(), 10)
    g.signal(signal.SIGINT)
    assert g.wait(5) == 0
    assert g.stderr().endswith(b"scriptgate:742: Got signal, shutdown\n"
                               b"scriptgate:745: Got second signal, force shutdown\n")
    s.close()


def test_emfile_lowers_the_connection_limit(gate, script, gate_env, tmp_path):
    cgi = script("q.cgi", 'printf "\\r\\n\\r\\nserved"\n')
    wrapper = ["/usr/bin/prlimit", "--nofile=20"]
    g = gate(wrapper=wrapper)
    conns = []
    for _ in range(20):
        conns.append(g.connect())
        time.sleep(0.02)
    assert wait_for(lambda: b"as we got EMFILE" in g.stderr(), 10)
    m = re.search(rb"fastcgi:714: dropped connection limit to (\d+) as we got EMFILE\n", g.stderr())
    assert m, g.stderr()
    limit = int(m.group(1))
    assert 1 <= limit <= 10
    for c in conns:
        c.close()
    # Accepting resumes once fewer connections than the new limit are open.
    s = g.connect()
    s.sendall(fcgi.request(1, [("SCRIPT_FILENAME", str(cgi))]))
    assert fcgi.read_response(s, 1).stdout == b"\r\n\r\nserved", g.stderr()
    s.close()


def test_connection_limit_climbs_back_after_emfile(gate, script, tmp_path):
    # One shortage of descriptors with no connection open drops the limit to
    # 1; once descriptors are to be had again, four programs that each wait
    # for the other three must all run at once.
    meet = tmp_path / "meet"
    meet.mkdir()
    cgi = script("meet.cgi", f'touch {meet}/$$; i=0\n'
                             f'while [ $(ls {meet} | wc -l) -lt 4 ] && [ $i -lt 150 ]; do sleep 0.1; i=$((i+1)); done\n'
                             f'printf "\\r\\n\\r\\n%s" $(ls {meet} | wc -l)\n')
    g = gate()
    # One request first, so that everything the bridge opens at start-up is
    # open; then no new descriptor is to be had (0, 1 and 2 are taken).
    warm = g.connect()
    warm.sendall(fcgi.request(1, []))
    assert fcgi.read_response(warm, 1).status == (0, 0)
    assert fcgi.at_eof(warm)
    warm.close()
    time.sleep(0.2)
    pid = g.proc.pid
    soft, hard = resource.prlimit(pid, resource.RLIMIT_NOFILE)
    resource.prlimit(pid, resource.RLIMIT_NOFILE, (3, hard))
    first = g.connect()
    assert wait_for(lambda: b"dropped connection limit to 1 as we got EMFILE\n" in g.stderr(), 10), g.stderr()
    resource.prlimit(pid, resource.RLIMIT_NOFILE, (soft, hard))
    conns = [first] + [g.connect() for _ in range(3)]
    for s in conns:
        s.sendall(fcgi.request(1, [("SCRIPT_FILENAME", str(cgi))]))
    answers = [fcgi.read_response(s, 1).stdout for s in conns]
    assert answers == [b"\r\n\r\n4"] * 4, g.stderr()
    for s in conns:
        s.close()


def test_a_waiting_connection_displaces_the_longest_idle_kept_one(gate, script):
    served = script("q.cgi", 'printf "\\r\\n\\r\\nserved"\n')
    echo = script("echo.cgi", 'printf "\\r\\n\\r\\n"; cat\n')
    g = gate(args=["-c", "3"])
    kept = []
    for _ in range(2):
        s = g.connect()
        s.sendall(fcgi.request(1, [("SCRIPT_FILENAME", str(served))], flags=fcgi.KEEP_CONN))
        assert fcgi.read_response(s, 1).stdout == b"\r\n\r\nserved"
        kept.append(s)
        time.sleep(0.1)
    # The third has a request in flight: its program waits for the body.
    busy = g.connect()
    busy.sendall(fcgi.begin(1, fcgi.KEEP_CONN) + fcgi.params_records(1, [("SCRIPT_FILENAME", str(echo))]) +
                 fcgi.record(fcgi.STDIN, 1, b"body"))
    time.sleep(0.3)
    # At the limit, a new connection is served in place of the longest idle.
    new = g.connect()
    new.sendall(fcgi.request(1, [("SCRIPT_FILENAME", str(served))]))
    assert fcgi.read_response(new, 1).stdout == b"\r\n\r\nserved"
    assert fcgi.at_eof(kept[0])
    new.close()
    kept[1].sendall(fcgi.request(2, [("SCRIPT_FILENAME", str(served))], flags=fcgi.KEEP_CONN))
    assert fcgi.read_response(kept[1], 2).stdout == b"\r\n\r\nserved"
    busy.sendall(fcgi.record(fcgi.STDIN, 1))
    assert fcgi.read_response(busy, 1).stdout == b"\r\n\r\nbody"
    for s in kept + [busy]:
        s.close()


def test_pipes_out_of_descriptors_is_a_503(gate, script):
    cgi = script("q.cgi", 'printf "\\r\\n\\r\\nserved"\n')
    g = gate()
    s = g.connect()
    s.sendall(fcgi.request(1, [("SCRIPT_FILENAME", str(cgi))], flags=fcgi.KEEP_CONN))
    assert fcgi.read_response(s, 1).stdout == b"\r\n\r\nserved"
    # Room for nothing beyond the descriptors open now: the request's
    # pipes cannot be made.
    limits = resource.prlimit(g.proc.pid, resource.RLIMIT_NOFILE)
    resource.prlimit(g.proc.pid, resource.RLIMIT_NOFILE, (len(os.listdir(f"/proc/{g.proc.pid}/fd")), limits[1]))
    s.sendall(fcgi.request(2, [("SCRIPT_FILENAME", str(cgi))], flags=fcgi.KEEP_CONN))
    resp = fcgi.read_response(s, 2)
    assert resp.stdout.startswith(b"Status: 503")
    assert resp.status == (0, 0)
    assert b"scriptgate:513: couldn't create pipe: " + strerror(errno.EMFILE) + b"\n" in g.stderr()
    # Once descriptors are free again, the same connection is served.
    resource.prlimit(g.proc.pid, resource.RLIMIT_NOFILE, limits)
    s.sendall(fcgi.request(3, [("SCRIPT_FILENAME", str(cgi))]))
    assert fcgi.read_response(s, 3).stdout == b"\r\n\r\nserved"
    s.close()


def test_kept_connection_is_served_after_the_signal(gate, script):
    # With the listening socket closed, descriptor 0 is free again and the
    # next program's stdin pipe may land on it.
    cgi = script("echo.cgi", 'printf "\\r\\n\\r\\n"; cat\n')
    g = gate()
    s = g.connect()
    params = [("SCRIPT_FILENAME", str(cgi))]
    s.sendall(fcgi.request(1, params, b"before", flags=fcgi.KEEP_CONN))
    assert fcgi.read_response(s, 1).stdout == b"\r\n\r\nbefore"
    g.signal(signal.SIGTERM)
    assert wait_for(lambda: b"Got signal, shutdown" in g.stderr(), 10)
    s.sendall(fcgi.request(2, params, b"after", flags=fcgi.KEEP_CONN))
    assert fcgi.read_response(s, 2).stdout == b"\r\n\r\nafter"
    s.close()
    assert g.wait(10) == 0
