"""Back-pressure: scriptgate's memory stays bounded against a web server
that reads slowly and a program that does not read its body."""
import threading
import time

import pytest

import fcgi
from gate_harness import MiB, memory_bound_kb, read_proc_status, rss_kb, small_quarantine


@pytest.fixture
def gate_env(gate_env):
    return small_quarantine(gate_env)


def test_slow_reader_of_100_mib_keeps_memory_bounded(gate, script):
    cgi = script("flood.cgi", 'printf "\\r\\n\\r\\n"; head -c 104857600 /dev/zero\n')
    g = gate()
    time.sleep(0.2)
    base = rss_kb(g.proc.pid)
    s = g.connect()
    s.sendall(fcgi.request(1, [("SCRIPT_FILENAME", str(cgi))]))
    total = 0
    peak = base
    stdout = 0
    end = None
    # Slowly at first, sampling the bridge's memory, then at full speed.
    for rounds in range(100000):
        r = fcgi.read_record(s)
        assert r is not None
        if r.type == fcgi.STDOUT:
            stdout += len(r.content)
            assert r.content.strip(b"\0\r\n") == b""
        if r.type == fcgi.END_REQUEST:
            end = r
            break
        total += 8 + len(r.content) + len(r.padding)
        if total < 16 * MiB and rounds % 16 == 0:
            time.sleep(0.01)
            peak = max(peak, rss_kb(g.proc.pid))
    assert end is not None and end.end_status() == (0, 0)
    assert stdout == 4 + 100 * MiB
    peak = max(peak, read_proc_status(g.proc.pid, "VmHWM"))
    assert peak - base < memory_bound_kb(g.proc.pid), (base, peak)


def test_body_waits_in_the_socket_while_the_program_does_not_read(gate, script):
    cgi = script("late.cgi", 'sleep 1.5; n=$(wc -c); printf "\\r\\n\\r\\n%s" "$n"\n')
    g = gate()
    time.sleep(0.2)
    base = rss_kb(g.proc.pid)
    s = g.connect()
    body = b"x" * (32 * MiB)
    sender = threading.Thread(target=s.sendall, args=(fcgi.request(1, [("SCRIPT_FILENAME", str(cgi))], body),))
    sender.start()
    time.sleep(1)
    during = rss_kb(g.proc.pid)
    resp = fcgi.read_response(s, 1)
    sender.join()
    assert resp.stdout == b"\r\n\r\n" + str(32 * MiB).encode()
    assert during - base < memory_bound_kb(g.proc.pid), (base, during)
    assert read_proc_status(g.proc.pid, "VmHWM") - base < memory_bound_kb(g.proc.pid)


def test_output_held_for_the_body_goes_out_once_it_fills_the_queue(gate, script):
    # Output is held back while the body is still arriving, but only up to
    # the flow limit: a program writing 1 MiB before it reads its body is
    # not stalled by a peer that ends the body only after the answer.
    cgi = script("early.cgi", 'printf "\\r\\n\\r\\n"; head -c 1048576 /dev/zero; n=$(wc -c); printf "%s" "$n"\n')
    g = gate()
    s = g.connect()
    s.sendall(fcgi.begin(1) + fcgi.params_records(1, [("SCRIPT_FILENAME", str(cgi))]) +
              fcgi.record(fcgi.STDIN, 1, b"x" * 1000))
    got = 0
    while got < 4 + MiB:
        r = fcgi.read_record(s)
        assert r is not None and r.type == fcgi.STDOUT
        got += len(r.content)
    s.sendall(fcgi.record(fcgi.STDIN, 1))
    resp = fcgi.read_response(s, 1)
    assert resp.stdout == b"1000"
    assert resp.status == (0, 0)
