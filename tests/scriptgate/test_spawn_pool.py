"""Starts off the event loop: guards and spawn run on the spawn workers, so
a slow guard holds up only its own request; shutdown waits for the starts
in flight; every program leads a process group of its own and its exit
status arrives however quickly it ends."""
import signal
import threading
import time

import fcgi
from gate_harness import ask, memory_bound_kb, read_proc_status, wait_for


def misc(tmp_path, maxluciproc):
    d = tmp_path / "uci"
    d.mkdir()
    (d / "misc").write_text(f"config misc 'fcgi'\n\toption maxluciproc '{maxluciproc}'\n")
    return d


def steered_pidof(tmp_path, body):
    """A pidof first on PATH that logs each call to `calls` and then runs
    `body`; the real sed, awk and xargs stay reachable."""
    fake = tmp_path / "fakebin"
    fake.mkdir()
    calls = tmp_path / "calls"
    (fake / "pidof").write_text(f"#!/bin/sh\necho started >> {calls}\n{body}\n")
    (fake / "pidof").chmod(0o755)
    return f"{fake}:/usr/bin:/bin", calls


def call_count(calls):
    return len(calls.read_text().splitlines()) if calls.exists() else 0


def test_other_connections_are_served_while_a_guard_is_slow(gate, gate_env, script, tmp_path):
    # The first guard waits until the test lets it go; the others return.
    release, done = tmp_path / "release", tmp_path / "done"
    path, calls = steered_pidof(tmp_path, f'if mkdir {tmp_path}/first 2>/dev/null; then\n'
                                          f'  i=0; while [ ! -e {release} ] && [ $i -lt 200 ]; do '
                                          f'sleep 0.1; i=$((i+1)); done; touch {done}\nfi')
    cgi = script("page.cgi", 'printf "\\r\\n\\r\\n%s" "$QUERY_STRING"\n')
    g = gate(confdir=misc(tmp_path, 5), env=dict(gate_env, PATH=path))
    slow = g.connect()
    slow.sendall(fcgi.request(1, [("SCRIPT_FILENAME", str(cgi)), ("QUERY_STRING", "slow")]))
    assert wait_for(lambda: call_count(calls) == 1)
    # The first guard is still waiting: other requests are served meanwhile.
    for i in range(3):
        assert ask(g, [("SCRIPT_FILENAME", str(cgi)), ("QUERY_STRING", f"quick{i}")]).stdout == \
            f"\r\n\r\nquick{i}".encode()
    s = g.connect()
    s.sendall(fcgi.record(fcgi.GET_VALUES, 0, fcgi.pair("FCGI_MPXS_CONNS", "")))
    assert fcgi.read_record(s).type == fcgi.GET_VALUES_RESULT
    s.close()
    assert not done.exists()
    release.touch()
    resp = fcgi.read_response(slow, 1)
    assert resp.stdout == b"\r\n\r\nslow"
    assert resp.status == (0, 0)
    slow.close()


def test_body_waits_in_the_socket_while_the_start_is_in_flight(gate, gate_env, script, tmp_path):
    release = tmp_path / "release"
    path, calls = steered_pidof(tmp_path, f'i=0; while [ ! -e {release} ] && [ $i -lt 300 ]; do '
                                          f'sleep 0.1; i=$((i+1)); done')
    cgi = script("count.cgi", 'printf "\\r\\n\\r\\n"; wc -c\n')
    g = gate(confdir=misc(tmp_path, 5), env=dict(gate_env, PATH=path))
    base = read_proc_status(g.proc.pid, "VmRSS")
    s = g.connect(timeout=60)
    body = b"b" * (64 << 20)
    sender = threading.Thread(target=s.sendall, args=(fcgi.request(1, [("SCRIPT_FILENAME", str(cgi))], body),))
    sender.start()
    assert wait_for(lambda: call_count(calls) == 1)
    # While the guard holds the start, no more than the flow limit of the
    # body is taken in.
    time.sleep(1)
    assert read_proc_status(g.proc.pid, "VmRSS") - base < memory_bound_kb(g.proc.pid)
    release.touch()
    resp = fcgi.read_response(s, 1)
    sender.join()
    assert resp.stdout.split() == [str(len(body)).encode()]
    s.close()


def signalled_with_starts_in_flight(gate, gate_env, script, tmp_path, count):
    """A bridge with two workers whose guards take 1 s each, `count`
    requests sent, SIGTERM once the first guard runs: most starts are still
    queued. Returns the bridge, the connections and the guard call log."""
    path, calls = steered_pidof(tmp_path, "sleep 1")
    cgi = script("page.cgi", 'printf "\\r\\n\\r\\n%s %s" "$QUERY_STRING" "$(cat)"\n')
    g = gate(args=["--spawn-workers", "2"], confdir=misc(tmp_path, 5), env=dict(gate_env, PATH=path))
    conns = []
    for i in range(count):
        s = g.connect()
        s.sendall(fcgi.request(1, [("SCRIPT_FILENAME", str(cgi)), ("QUERY_STRING", str(i))], b"body%d" % i))
        conns.append(s)
    assert wait_for(lambda: call_count(calls) >= 1)
    g.signal(signal.SIGTERM)
    return g, conns, calls


def test_shutdown_with_starts_in_flight_loses_no_request(gate, gate_env, script, tmp_path):
    g, conns, _ = signalled_with_starts_in_flight(gate, gate_env, script, tmp_path, 8)
    for i, s in enumerate(conns):
        resp = fcgi.read_response(s, 1)
        assert resp.stdout == f"\r\n\r\n{i} body{i}".encode()
        assert resp.status == (0, 0)
        s.close()
    assert g.wait(30) == 0


def test_second_signal_with_starts_in_flight_ends_at_once(gate, gate_env, script, tmp_path):
    g, conns, calls = signalled_with_starts_in_flight(gate, gate_env, script, tmp_path, 6)
    assert wait_for(lambda: b"Got signal, shutdown" in g.stderr())
    g.signal(signal.SIGTERM)
    # The guards already running finish; the queued starts are dropped.
    assert g.wait(10) == 0
    assert call_count(calls) < 6
    assert g.stderr().endswith(b"scriptgate:745: Got second signal, force shutdown\n")
    for s in conns:
        s.close()


def test_program_leads_a_process_group_of_its_own(gate, script):
    cgi = script("group.cgi", 'set -- $(cut -d" " -f1,5 /proc/$$/stat)\nprintf "\\r\\n\\r\\n%s %s" "$1" "$2"\n')
    pid, group = ask(gate(), [("SCRIPT_FILENAME", str(cgi))]).stdout.split()
    assert pid == group


def test_programs_ending_at_once_keep_their_exit_status(gate, script):
    cgi = script("three.cgi", "exit 3\n")
    g = gate(args=["-c", "64"])
    results = [None] * 48

    def one(i):
        results[i] = ask(g, [("SCRIPT_FILENAME", str(cgi))]).status

    threads = [threading.Thread(target=one, args=(i,)) for i in range(len(results))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == [(3 << 8, 0)] * len(results)


def test_load_with_both_guards_on_and_a_shutdown_signal(gate, script, tmp_path):
    # The guards' shell commands on the workers and the loop's sockets and
    # pipes come and go at once, their descriptor numbers reused between
    # them, until SIGTERM: every request begun is answered and scriptgate
    # ends with 0 (in the ThreadSanitizer stage a report would end it with
    # another status).
    d = tmp_path / "uci"
    d.mkdir()
    (d / "misc").write_text("config misc 'fcgi'\n\toption maxluciproc '4'\n\toption minlucimem '1'\n")
    cgi = script("page.cgi", 'printf "\\r\\n\\r\\n%s" "$(cat)"\n')
    g = gate(args=["-c", "32", "-w", "4"], confdir=d)
    stop = threading.Event()
    results, errors = [], []

    def client(n):
        i = 0
        while not stop.is_set():
            i += 1
            try:
                resp = ask(g, [("SCRIPT_FILENAME", str(cgi))], b"%d-%d" % (n, i))
            except OSError as e:  # refused once the listener has closed
                if not stop.is_set():
                    errors.append(repr(e))
                return
            results.append(resp.stdout == b"\r\n\r\n%d-%d" % (n, i) and resp.status == (0, 0))

    threads = [threading.Thread(target=client, args=(n,)) for n in range(12)]
    for t in threads:
        t.start()
    # A scriptgate that ended early (a report) is told by its status below.
    assert wait_for(lambda: len(results) >= 200 or g.proc.poll() is not None, 60)
    stop.set()
    g.signal(signal.SIGTERM)
    for t in threads:
        t.join(60)
    assert g.wait(30) == 0, g.stderr()[-3000:]
    assert not errors, errors[:3]
    assert results and all(results)
