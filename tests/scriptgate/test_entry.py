"""scriptgate's command line, UCI messages, start-up on descriptor 0,
shutdown signals with kept connections open, the connection bound (from
the descriptor limit) after EMFILE and at its end, and pipes that cannot be
made for lack of descriptors."""
import errno
import os
import re
import resource
import signal
import socket
import subprocess
import threading
import time

import pytest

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

    # A refused command line is the one message, with no settings' message
    # before it.
    for args, reason in [(["--bogus"], b"Unknown option --bogus"),
                         (["-c", "0"], b"--max-connections must be at least 1"),
                         (["-w", "-1"], b"--spawn-workers must not be negative"),
                         (["--version", "--bogus"], b"Unknown option --bogus")]:
        r = run_gate(args, gate_env, tmp_path)
        assert r.returncode == 255, args
        assert r.stderr == b"Option parsing failed: " + reason + b"\n", args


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


def test_signals_inherited_as_ignored_still_work(gate, script):
    # A parent that ignores SIGCHLD and SIGTERM passes that on: the programs'
    # exit statuses must still be seen (not reaped away by the kernel) and
    # SIGTERM must still shut down.
    ignore = ("import os, signal, sys\n"
              "signal.signal(signal.SIGCHLD, signal.SIG_IGN)\n"
              "signal.signal(signal.SIGTERM, signal.SIG_IGN)\n"
              "os.execv(sys.argv[1], sys.argv[1:])\n")
    g = gate(wrapper=["/usr/bin/python3", "-c", ignore])
    cgi = script("three.cgi", 'printf "\\r\\n\\r\\nbye"; exit 3\n')
    for _ in range(3):
        s = g.connect()
        s.sendall(fcgi.request(1, [("SCRIPT_FILENAME", str(cgi))]))
        resp = fcgi.read_response(s, 1)
        s.close()
        assert (resp.stdout, resp.status) == (b"\r\n\r\nbye", (3 << 8, 0))
    g.signal(signal.SIGTERM)
    assert g.wait(10) == 0
    assert b"Got signal, shutdown" in g.stderr()


@pytest.mark.parametrize("guards", [False, True])
def test_signals_that_keep_coming_after_the_second_still_end_in_status_0(gate, script, tmp_path, guards):
    # However many shutdown signals follow, scriptgate ends with its own
    # exit status, never by the default action of one that arrives while
    # it tears down, also with spawn workers running the guards.
    confdir = None
    if guards:
        confdir = tmp_path / "uci"
        confdir.mkdir()
        (confdir / "misc").write_text("config misc 'fcgi'\n\toption maxluciproc '4'\n\toption minlucimem '1'\n")
    g = gate(confdir=confdir)
    s = slow_request(g, script, 30)
    time.sleep(0.3)
    g.signal(signal.SIGTERM)
    assert wait_for(lambda: b"Got signal, shutdown" in g.stderr(), 10)
    end = time.monotonic() + 10
    while g.proc.poll() is None and time.monotonic() < end:
        try:
            os.kill(g.proc.pid, (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)[int(time.monotonic() * 1000) % 3])
        except ProcessLookupError:
            break
    assert g.wait(5) == 0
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
    # Until the bridge has closed its ends of the closed ones, a start may
    # still find no descriptors for its pipes (a 503); then it is served.
    def served():
        s = g.connect()
        s.sendall(fcgi.request(1, [("SCRIPT_FILENAME", str(cgi))]))
        answer = fcgi.read_response(s, 1).stdout
        s.close()
        return answer == b"\r\n\r\nserved"
    assert wait_for(served, 10), g.stderr()


def test_connection_limit_climbs_back_after_emfile(gate, script, tmp_path):
    # One shortage of descriptors with no connection open drops the bound to
    # 1; once descriptors are to be had again, it climbs back to what the
    # descriptor limit allows, beyond -c: four programs that each wait for
    # the other three all run at once while two more kept connections stay
    # open.
    meet = tmp_path / "meet"
    meet.mkdir()
    cgi = script("meet.cgi", f'touch {meet}/$$; i=0\n'
                             f'while [ $(ls {meet} | wc -l) -lt 4 ] && [ $i -lt 150 ]; do sleep 0.1; i=$((i+1)); done\n'
                             f'printf "\\r\\n\\r\\n%s" $(ls {meet} | wc -l)\n')
    quick = script("q.cgi", 'printf "\\r\\n\\r\\nquick"\n')
    g = gate(args=["-c", "4"])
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
    conns = [first] + [g.connect(timeout=10) for _ in range(5)]
    meeting, kept = conns[:4], conns[4:]

    def ask_quick(rid):
        for s in kept:
            s.sendall(fcgi.request(rid, [("SCRIPT_FILENAME", str(quick))], flags=fcgi.KEEP_CONN))
        return [fcgi.read_response(s, rid).stdout for s in kept]
    assert ask_quick(1) == [b"\r\n\r\nquick"] * 2, g.stderr()
    for s in meeting:
        s.sendall(fcgi.request(1, [("SCRIPT_FILENAME", str(cgi))]))
    answers = [fcgi.read_response(s, 1).stdout for s in meeting]
    assert answers == [b"\r\n\r\n4"] * 4, g.stderr()
    assert ask_quick(2) == [b"\r\n\r\nquick"] * 2
    for s in conns:
        s.close()


def test_beyond_the_connection_bound_the_longest_idle_kept_one_makes_room(gate, script):
    # 31 descriptors with -c 2 leave room for 3 connections: 31 less 16 for
    # the bridge and 6 for each of the 2 requests.
    served = script("q.cgi", 'printf "\\r\\n\\r\\nserved"\n')
    echo = script("echo.cgi", 'printf "\\r\\n\\r\\n"; cat\n')
    g = gate(args=["-c", "2"], wrapper=["/usr/bin/prlimit", "--nofile=31"])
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
    # At the bound, a new connection is served in place of the longest idle.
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


def test_first_signal_closes_kept_connections_once_their_requests_end(gate, script):
    cgi = script("echo.cgi", 'printf "\\r\\n\\r\\n"; cat\n')
    slow = script("slow.cgi", 'sleep 1; printf "\\r\\n\\r\\nslow"\n')
    g = gate()
    params = [("SCRIPT_FILENAME", str(cgi))]
    # Kept and idle.
    idle = g.connect()
    idle.sendall(fcgi.request(1, params, b"before", flags=fcgi.KEEP_CONN))
    assert fcgi.read_response(idle, 1).stdout == b"\r\n\r\nbefore"
    # Kept, with a program running.
    busy = g.connect()
    busy.sendall(fcgi.request(1, [("SCRIPT_FILENAME", str(slow))], flags=fcgi.KEEP_CONN))
    # Kept, its request begun but its parameters not complete: the program
    # starts after the listening socket has closed, when its stdin pipe may
    # land on descriptor 0.
    begun = g.connect()
    whole = fcgi.request(1, params, b"after", flags=fcgi.KEEP_CONN)
    begun.sendall(whole[:20])
    # Being closed after a protocol error, by a peer that never closes its
    # side nor reads.
    stuck = g.connect()
    stuck.sendall(fcgi.record(fcgi.STDOUT, 1, b"not from a web server"))
    # The same, by a peer that goes on sending until the socket is closed.
    flooding = g.connect()
    flooding.sendall(fcgi.record(fcgi.STDOUT, 1, b"not from a web server"))

    def flood():
        try:
            while True:
                flooding.sendall(b"x" * 4096)
                time.sleep(0.01)
        except OSError:
            pass
    flooder = threading.Thread(target=flood)
    flooder.start()
    time.sleep(0.3)
    g.signal(signal.SIGTERM)
    assert wait_for(lambda: b"Got signal, shutdown" in g.stderr(), 10)
    # The idle connection is closed at once; nothing more is served on it.
    assert fcgi.at_eof(idle)
    begun.sendall(whole[20:])
    assert fcgi.read_response(begun, 1).stdout == b"\r\n\r\nafter"
    resp = fcgi.read_response(busy, 1)
    assert (resp.stdout, resp.status) == (b"\r\n\r\nslow", (0, 0))
    # Each is closed once its request has ended, its keep flag notwithstanding,
    # and the program ends although `stuck` is still open and `flooding`
    # still sending.
    assert fcgi.at_eof(begun) and fcgi.at_eof(busy)
    assert g.wait(10) == 0
    flooder.join(10)
    for s in (idle, busy, begun, stuck, flooding):
        s.close()
