"""A program still running 60 seconds after its start is killed, and its
request ends without END_REQUEST, so that the web server does not take the
cut answer for a complete one; other requests go on meanwhile. Until its
request is released, a program that ended stays unreaped, so that the id
the timer kills as a process group cannot have been given to another."""
import time

import fcgi
from gate_harness import ask, wait_for


def test_killed_program_ends_its_request_without_end_request(gate, script):
    stuck = script("stuck.cgi", 'printf "\\r\\n\\r\\nstarted"; exec sleep 600\n')
    quick = script("quick.cgi", 'printf "\\r\\n\\r\\nquick"\n')
    g = gate()
    s = g.connect(timeout=120)
    started = time.monotonic()
    s.sendall(fcgi.request(1, [("SCRIPT_FILENAME", str(stuck))], flags=fcgi.KEEP_CONN))
    first = fcgi.read_record(s)
    assert first.type == fcgi.STDOUT and first.content == b"\r\n\r\nstarted"

    other = g.connect()
    other.sendall(fcgi.request(1, [("SCRIPT_FILENAME", str(quick))]))
    assert fcgi.read_response(other, 1).stdout == b"\r\n\r\nquick"

    # Nothing after the kill: no end of the streams, no END_REQUEST, and the
    # connection ends although it was to be kept.
    rest = fcgi.read_response(s, 1)
    took = time.monotonic() - started
    assert rest.records == []
    assert 55 < took < 90
    # The bridge goes on serving.
    assert ask(g, [("SCRIPT_FILENAME", str(quick))]).stdout == b"\r\n\r\nquick"


def state_of(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return None


def test_ended_program_stays_unreaped_until_its_request_ends(gate, script, tmp_path):
    # The program ends at once; a child it left behind holds its output
    # until the test lets it go.
    go = tmp_path / "go"
    cgi = script("leaves.cgi", f'printf "\\r\\n\\r\\n%s\\n" $$\n'
                               f'(i=0; while [ ! -e {go} ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done;'
                               ' echo late) &\n')
    g = gate()
    s = g.connect()
    s.sendall(fcgi.request(1, [("SCRIPT_FILENAME", str(cgi))]))
    first = fcgi.read_record(s)
    leader = int(first.content.split()[0])
    # Ended and not reaped: its id stays taken while the timer may still
    # kill its group.
    assert wait_for(lambda: state_of(leader) == "Z", 10), state_of(leader)
    time.sleep(0.3)
    assert state_of(leader) == "Z"
    go.touch()
    resp = fcgi.read_response(s, 1)
    assert resp.stdout == b"late\n" and resp.status == (0, 0)
    assert wait_for(lambda: state_of(leader) is None, 10)
