"""A program still running 60 seconds after its start is killed, and the
request ends with that wait status; other requests go on meanwhile."""
import time

import fcgi


def test_program_is_killed_after_sixty_seconds(gate, script):
    stuck = script("stuck.cgi", 'printf "\\r\\n\\r\\nstarted"; exec sleep 600\n')
    quick = script("quick.cgi", 'printf "\\r\\n\\r\\nquick"\n')
    g = gate()
    s = g.connect(timeout=120)
    started = time.monotonic()
    s.sendall(fcgi.request(1, [("SCRIPT_FILENAME", str(stuck))]))
    first = fcgi.read_record(s)
    assert first.type == fcgi.STDOUT and first.content == b"\r\n\r\nstarted"

    other = g.connect()
    other.sendall(fcgi.request(1, [("SCRIPT_FILENAME", str(quick))]))
    assert fcgi.read_response(other, 1).stdout == b"\r\n\r\nquick"

    resp = fcgi.read_response(s, 1)
    took = time.monotonic() - started
    assert resp.status == (9, 0)  # SIGKILL
    assert 55 < took < 90
