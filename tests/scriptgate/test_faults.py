"""Hostile and failing peers: garbage from hundreds of clients, a web server
that stops reading, a program that stops reading, shutdown under load, and
many requests in a row. scriptgate neither crashes nor hangs nor keeps
what it no longer needs."""
import os
import random
import signal
import socket
import struct
import threading
import time

import pytest

import fcgi
from gate_harness import (BOUND_KB, MiB, ask, memory_bound_kb, read_proc_status, rss_kb, sanitizer_runtime,
                          small_quarantine, wait_for)


@pytest.fixture
def gate_env(gate_env):
    return small_quarantine(gate_env)


def fd_count(g):
    return len(os.listdir(f"/proc/{g.proc.pid}/fd"))


def connect_when_queued(g, timeout=20):
    """A connection, waiting while the listening queue is full."""
    end = time.monotonic() + timeout
    while True:
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.settimeout(10)
        try:
            s.connect(str(g.path))
            return s
        except BlockingIOError:
            s.close()
            if time.monotonic() > end:
                raise
            time.sleep(0.01)


def garbage(rng):
    """Random bytes, half of them behind a valid BEGIN_REQUEST so that the
    record reader gets past the first header."""
    noise = rng.randbytes(rng.randint(1, 6000))
    if rng.random() < 0.5:
        return fcgi.begin(rng.randint(1, 3), rng.randint(0, 1)) + noise
    if rng.random() < 0.5:
        # Plausible headers with random types, ids and lengths.
        return b"".join(struct.pack(">BBHHBB", 1, rng.randint(0, 12), rng.randint(0, 2),
                                    rng.randint(0, 300), rng.randint(0, 255), 0) + noise[:50]
                        for _ in range(20))
    return noise


def test_five_hundred_clients_sending_garbage(gate, script):
    cgi = script("ok.cgi", 'printf "\\r\\n\\r\\nstill here"\n')
    g = gate(args=["-c", "600"])
    assert wait_for(lambda: fd_count(g) > 0)
    time.sleep(0.3)
    base_fds, base_rss = fd_count(g), rss_kb(g.proc.pid)

    rng = random.Random(20261220)
    clients = []
    for _ in range(500):
        clients.append(connect_when_queued(g))
    for s in clients:
        try:
            s.sendall(garbage(rng))
        except OSError:
            pass  # closed by the bridge on a protocol error already
    for i, s in enumerate(clients):
        # Some vanish without a word, the others wait for the bridge's end.
        if i % 2:
            s.shutdown(socket.SHUT_WR)
            fcgi.at_eof(s, timeout=10)
        s.close()

    assert g.proc.poll() is None, g.stderr()
    assert wait_for(lambda: fd_count(g) == base_fds), (base_fds, fd_count(g))
    assert rss_kb(g.proc.pid) - base_rss < memory_bound_kb(g.proc.pid), (base_rss, rss_kb(g.proc.pid))
    resp = ask(g, [("SCRIPT_FILENAME", str(cgi))])
    assert resp.stdout == b"\r\n\r\nstill here"
    assert resp.status == (0, 0)


def test_web_server_that_stops_reading_stops_the_program(gate, script, tmp_path):
    # The program writes 100 MiB, then leaves a mark. While nobody reads,
    # the bridge must neither buffer the output nor let the program finish.
    mark = tmp_path / "wrote-everything"
    cgi = script("flood.cgi", f'printf "\\r\\n\\r\\n"; head -c 104857600 /dev/zero; touch {mark}\n')
    g = gate()
    time.sleep(0.2)
    base = rss_kb(g.proc.pid)
    s = g.connect()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 64 * 1024)
    s.sendall(fcgi.request(1, [("SCRIPT_FILENAME", str(cgi))]))
    time.sleep(2)
    stalled = rss_kb(g.proc.pid)
    assert not mark.exists()
    assert stalled - base < memory_bound_kb(g.proc.pid), (base, stalled)

    stdout = 0
    while True:
        r = fcgi.read_record(s)
        assert r is not None
        if r.type == fcgi.STDOUT:
            stdout += len(r.content)
        if r.type == fcgi.END_REQUEST:
            break
    assert stdout == 4 + 100 * MiB
    assert r.end_status() == (0, 0)
    assert mark.exists()


def test_program_closing_stdin_while_a_large_body_arrives(gate, script):
    cgi = script("deaf.cgi", 'exec 0<&-; sleep 0.3; printf "\\r\\n\\r\\nnot listening"\n')
    g = gate()
    s = g.connect()
    body = b"b" * (48 * MiB)
    failed = []

    def send():
        try:
            s.sendall(fcgi.request(1, [("SCRIPT_FILENAME", str(cgi))], body))
        except OSError as e:
            failed.append(e)  # the bridge may end the connection after the answer

    sender = threading.Thread(target=send)
    sender.start()
    resp = fcgi.read_response(s, 1)
    assert resp.stdout == b"\r\n\r\nnot listening"
    assert resp.status == (0, 0)
    sender.join(30)
    assert not sender.is_alive(), "the rest of the body was never taken"
    s.close()
    # The bridge is free for the next request.
    again = script("echo.cgi", 'printf "\\r\\n\\r\\n"; wc -c\n')
    assert ask(g, [("SCRIPT_FILENAME", str(again))], b"x" * 1000).stdout.split() == [b"1000"]


def test_sigterm_lets_every_request_in_flight_finish(gate, script):
    # Each program reads its whole body, waits, and answers with its size.
    cgi = script("slow.cgi", 'n=$(wc -c); sleep 1; printf "\\r\\n\\r\\n%s" "$n"\n')
    g = gate(args=["-c", "32"])
    sizes = [i * 300_001 for i in range(12)]
    conns, senders = [], []
    for size in sizes:
        s = g.connect()
        data = fcgi.request(1, [("SCRIPT_FILENAME", str(cgi))], b"z" * size)
        # Half of the bodies are still on their way when the signal comes.
        if size % 2:
            t = threading.Thread(target=lambda s=s, d=data: (s.sendall(d[:len(d) // 2]),
                                                              time.sleep(0.8),
                                                              s.sendall(d[len(d) // 2:])))
        else:
            t = threading.Thread(target=s.sendall, args=(data,))
        t.start()
        conns.append(s)
        senders.append(t)
    time.sleep(0.3)
    g.signal(signal.SIGTERM)
    for size, s, t in zip(sizes, conns, senders):
        resp = fcgi.read_response(s, 1)
        assert resp.stdout == b"\r\n\r\n" + str(size).encode(), size
        assert resp.status == (0, 0)
        t.join()
        s.close()
    assert g.wait(15) == 0


def test_descriptors_back_to_base_after_ten_thousand_requests(gate, script):
    cgi = script("tiny.cgi", 'printf "\\r\\n\\r\\n"\n')
    g = gate(args=["-c", "16"])
    assert wait_for(lambda: fd_count(g) > 0)
    time.sleep(0.2)
    base = fd_count(g)
    # Kept connections with a program each, requests without a program
    # (404), aborted ones and connections dropped mid-request, from eight
    # clients at once.
    kinds = [("program", [("SCRIPT_FILENAME", "/bin/true")]),
             ("script", [("SCRIPT_FILENAME", str(cgi))]),
             ("missing", [("SCRIPT_FILENAME", "/nonexistent/x.cgi")])]
    errors = []

    def client(n, count):
        try:
            s = g.connect()
            for i in range(count):
                kind, params = kinds[(n + i) % len(kinds)]
                if i % 97 == 0:
                    # Dropped in the middle of its parameters.
                    s.sendall(fcgi.begin(1, fcgi.KEEP_CONN) + fcgi.params_records(1, params)[:5])
                    s.close()
                    s = g.connect()
                    continue
                if i % 89 == 0:
                    # Aborted while the body is still expected.
                    s.sendall(fcgi.begin(1, fcgi.KEEP_CONN) + fcgi.params_records(1, params) +
                              fcgi.record(fcgi.STDIN, 1, b"some") +
                              fcgi.record(fcgi.ABORT_REQUEST, 1))
                    if fcgi.read_response(s, 1).end is None:
                        errors.append((n, i, kind, "no end after abort"))
                        return
                    continue
                s.sendall(fcgi.request(1, params, flags=fcgi.KEEP_CONN))
                resp = fcgi.read_response(s, 1)
                if resp.status is None or (kind != "missing" and resp.status[1] != 0):
                    errors.append((n, i, kind, resp.records))
                    return
            s.close()
        except Exception as e:  # noqa: reported below
            errors.append((n, repr(e)))

    threads = [threading.Thread(target=client, args=(n, 1250)) for n in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(300)
    assert not errors, errors[:3]
    assert g.proc.poll() is None
    assert wait_for(lambda: fd_count(g) == base), (base, sorted(os.listdir(f"/proc/{g.proc.pid}/fd")))


def test_program_sees_only_its_three_pipes_while_others_run(gate, script):
    busy = script("busy.cgi", 'cat > /dev/null; printf "\\r\\n\\r\\nbusy"\n')
    fds = script("fds.cgi", 'printf "\\r\\n\\r\\n"; exec ls /proc/self/fd\n')
    g = gate()
    # Three programs running with their pipes open, waiting for the rest of
    # their bodies.
    running = []
    for _ in range(3):
        s = g.connect()
        s.sendall(fcgi.begin(1) + fcgi.params_records(1, [("SCRIPT_FILENAME", str(busy))]) +
                  fcgi.record(fcgi.STDIN, 1, b"part of the body"))
        running.append(s)
    time.sleep(0.5)
    resp = ask(g, [("SCRIPT_FILENAME", str(fds))])
    # 0, 1 and 2 are the program's pipes; 3 is the directory ls is reading.
    assert resp.stdout.split(b"\r\n\r\n")[1].split() == [b"0", b"1", b"2", b"3"]
    for s in running:
        s.sendall(fcgi.record(fcgi.STDIN, 1))
        assert fcgi.read_response(s, 1).stdout == b"\r\n\r\nbusy"
        s.close()


@pytest.mark.parametrize("flood, size", [
    (fcgi.record(fcgi.GET_VALUES, 0, fcgi.pair("FCGI_MAX_CONNS", "") * 1000), 48 * MiB),
    # Refused, since a request is active: 16 bytes each way, but every
    # answer costs the bridge several small buffers.
    (fcgi.begin(2), 8 * MiB),
], ids=["get-values", "second-begin-request"])
def test_answers_to_a_peer_that_does_not_read_stay_bounded(gate, script, flood, size):
    cgi = script("wait.cgi", 'cat > /dev/null; printf "\\r\\n\\r\\ndone"\n')
    g = gate()
    time.sleep(0.2)
    base = rss_kb(g.proc.pid)
    s = g.connect()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 64 * 1024)
    s.sendall(fcgi.begin(1) + fcgi.params_records(1, [("SCRIPT_FILENAME", str(cgi))]))
    data = flood * (size // len(flood)) + fcgi.record(fcgi.STDIN, 1)
    sender = threading.Thread(target=s.sendall, args=(data,))
    sender.start()
    time.sleep(2)
    stalled = rss_kb(g.proc.pid)
    # Once everything is read, the request completes.
    answers = fcgi.read_response(s, 1)
    sender.join()
    assert answers.stdout == b"\r\n\r\ndone"
    assert answers.status == (0, 0)
    assert stalled - base < memory_bound_kb(g.proc.pid), (base, stalled)
    assert read_proc_status(g.proc.pid, "VmHWM") - base < memory_bound_kb(g.proc.pid)


def params_cap(stack, path):
    """What the parameters of one request may cost under a stack limit of
    `stack` bytes (None: unlimited), with the bridge's PATH `path`: a
    quarter of the limit, at most 6 MiB, at least 128 KiB, less the
    program's path twice and the PATH entry (64-bit pointers)."""
    room = max(min(stack // 4 if stack else 6 * MiB, 6 * MiB), 128 * 1024)
    return room - (2 * 4096 + 8 + len("PATH=" + path) + 1 + 8)


def params_costing(total):
    """SCRIPT_FILENAME=/bin/true and values of up to 64 KiB, together
    costing `total` as execve counts them (each text, its zero, a pointer)."""
    params = [("SCRIPT_FILENAME", "/bin/true")]
    left = total - (len("SCRIPT_FILENAME=/bin/true") + 1 + 8)
    while left > 0:
        name = f"P{len(params):03d}"
        value = min(65536, left - (len(name) + 2 + 8))
        params.append((name, "v" * value))
        left -= len(name) + value + 2 + 8
    assert left == 0
    return params


def send_params(s, params):
    failed = []

    def send():
        try:
            s.sendall(fcgi.request(1, params))
        except OSError as e:
            failed.append(e)  # the bridge closed the connection

    sender = threading.Thread(target=send)
    sender.start()
    return sender


@pytest.mark.parametrize("stack", [8 * MiB, 1 * MiB, 64 * MiB])
@pytest.mark.parametrize("over", [-1024, 512, 40 * MiB])
def test_parameters_are_capped_at_what_execve_accepts(gate, gate_env, stack, over):
    # Just below the cap the program runs (execve does not refuse it); just
    # above it, and far above it, the connection is closed without an
    # answer, and without holding what was sent.
    path = "/usr/bin:/bin"
    g = gate(env=dict(gate_env, PATH=path), wrapper=["/usr/bin/prlimit", f"--stack={stack}"])
    time.sleep(0.2)
    base = rss_kb(g.proc.pid)
    s = g.connect()
    total = params_cap(stack, path) + over
    sender = send_params(s, params_costing(min(total, params_cap(stack, path) + MiB)) +
                         [(f"X{i:03d}", "x" * 65536) for i in range(max(0, over - MiB) // 65536)])
    resp = fcgi.read_response(s, 1)
    if over < 0:
        assert resp.stderr == b"" and resp.status == (0, 0), resp.stderr[-200:]
    else:
        assert resp.records == []
    s.close()
    sender.join(30)
    assert read_proc_status(g.proc.pid, "VmHWM") - base < memory_bound_kb(g.proc.pid) + stack // 4096


def test_memory_of_large_parameters_is_given_back(gate, gate_env):
    # Sixteen requests with 6 MiB of parameters each at once: half end on
    # closed connections halfway through their parameters, half run their
    # program. Afterwards the bridge is back near its level at rest.
    stack = 64 * MiB
    path = "/usr/bin:/bin"
    g = gate(args=["-c", "16"], env=dict(gate_env, PATH=path),
             wrapper=["/usr/bin/prlimit", f"--stack={stack}"])
    time.sleep(0.2)
    base = rss_kb(g.proc.pid)
    params = params_costing(params_cap(stack, path) - 4096)
    conns = [g.connect() for _ in range(16)]
    body = fcgi.begin(1) + fcgi.params_records(1, params)
    held = body[:-8]  # everything but the empty PARAMS record
    for s in conns:
        s.sendall(held)
    for s in conns[:8]:
        s.close()
    for s in conns[8:]:
        s.sendall(body[-8:] + fcgi.record(fcgi.STDIN, 1))
        assert fcgi.read_response(s, 1).status == (0, 0)
        s.close()
    peak = read_proc_status(g.proc.pid, "VmHWM") - base
    # Each request's parameters, and their copy for the program, once (a
    # ThreadSanitizer build multiplies whatever it touches).
    scale = memory_bound_kb(g.proc.pid) // BOUND_KB
    assert peak < scale * (16 * 6 * 1024 + 8 * 6 * 1024) + memory_bound_kb(g.proc.pid), peak
    assert peak > 16 * 5 * 1024  # they were all held at once
    ask(g, [("SCRIPT_FILENAME", "/bin/true")])
    if sanitizer_runtime(g.proc.pid):
        return  # a sanitizer's allocator keeps what it was given
    assert wait_for(lambda: rss_kb(g.proc.pid) - base < memory_bound_kb(g.proc.pid) // 2, 10), \
        (base, peak, rss_kb(g.proc.pid))
