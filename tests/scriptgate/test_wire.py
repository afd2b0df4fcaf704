"""scriptgate at the FastCGI wire: requests from a test client, CGI programs
as small scripts, answers checked record by record."""
import os
import socket
import time

import pytest

import fcgi
import gate_harness

# The working directory, then the environment exactly as execve passed it.
SCRIPT_ENV = 'printf "Content-Type: text/plain\\r\\n\\r\\n"; pwd; tr "\\0" "\\n" < /proc/$$/environ\n'


def ask(gate, params, body=b"", rid=1):
    return gate_harness.ask(gate, params, body, rid, see_end=True)


def env_of(resp):
    return resp.stdout.split(b"\r\n\r\n", 1)[1].decode().splitlines()


def test_relays_output_streams_and_exit_status(gate, script):
    cgi = script("out.cgi", 'printf "Status: 200\\r\\n\\r\\nbody"; echo "warn" >&2; exit 3\n')
    resp = ask(gate(), [("SCRIPT_FILENAME", str(cgi))])
    assert resp.stdout == b"Status: 200\r\n\r\nbody"
    assert resp.stderr == b"warn\n"
    assert resp.status == (768, 0)
    # STDOUT and STDERR each end with an empty record; END_REQUEST comes last.
    types = [(r.type, len(r.content)) for r in resp.records]
    assert (fcgi.STDOUT, 0) in types and (fcgi.STDERR, 0) in types
    assert types[-1] == (fcgi.END_REQUEST, 8)
    assert all(len(r.content) % 8 == 0 or len(r.padding) == 8 - len(r.content) % 8 for r in resp.records)
    assert resp.closed  # no keep-conn: the connection ends after the request


def test_environment_is_the_request_parameters_with_our_path(gate, script, gate_env, tmp_path):
    cgi = script("env.cgi", SCRIPT_ENV)
    params = [("SCRIPT_FILENAME", str(cgi)), ("PATH", "/x"), ("DUP", "one"), ("DUP", "two"),
              ("EMPTY", "")]
    env = dict(gate_env, PATH="/usr/bin:/bin", SECRET="not passed")
    lines = env_of(ask(gate(env=env), params))
    assert "PATH=/usr/bin:/bin" in lines
    assert "PATH=/x" not in lines
    assert "DUP=one" in lines and "DUP=two" in lines
    assert "EMPTY=" in lines
    assert not any(line.startswith(("SECRET=", "HOME=")) for line in lines[1:])
    assert lines[0] == str(tmp_path)  # runs in the script's directory
    assert lines[1:] == ["SCRIPT_FILENAME=" + str(cgi), "EMPTY=", "DUP=one", "DUP=two",
                         "PATH=/usr/bin:/bin"]

    # Started without PATH, the program gets no PATH at all.
    env.pop("PATH")
    lines = env_of(ask(gate(env=env), params))
    assert not any(line.startswith("PATH=") for line in lines)


def test_interpreter_runs_with_only_its_path_as_argument(gate, script):
    interp = script("interp", 'printf "\\r\\n\\r\\n%s|%s|%s" "$0" "$#" "$SCRIPT_FILENAME"\n')
    resp = ask(gate(), [("SCRIPT_FILENAME", "/nonexistent/page.lua"), ("INTERPRETER", str(interp))])
    assert resp.stdout == f"\r\n\r\n{interp}|0|/nonexistent/page.lua".encode()
    assert resp.status == (0, 0)


def test_no_other_descriptor_reaches_the_program(gate, script):
    cgi = script("fds.cgi", 'printf "\\r\\n\\r\\n"; exec ls /proc/self/fd\n')
    g = gate()
    # Busy connections at the same time: their sockets must not leak either.
    others = [g.connect() for _ in range(3)]
    resp = ask(g, [("SCRIPT_FILENAME", str(cgi))])
    for o in others:
        o.close()
    # 0, 1 and 2 are the pipes; 3 is the directory ls is reading.
    assert resp.stdout.split(b"\r\n\r\n")[1].split() == [b"0", b"1", b"2", b"3"]


def test_program_starts_with_every_signal_at_its_default(gate, script):
    # Dispositions that the bridge inherited as ignored (a spawner started
    # in the background, or one that ignores SIGPIPE) are not the program's:
    # a CGI program expects the default of every signal.
    cgi = script("sig.cgi", 'printf "\\r\\n\\r\\n"; exec grep -E "^Sig(Ign|Blk):" /proc/self/status\n')
    g = gate(wrapper=["/usr/bin/env", "--ignore-signal=USR1,QUIT,PIPE,INT"])
    resp = ask(g, [("SCRIPT_FILENAME", str(cgi))])
    lines = resp.stdout.split(b"\r\n\r\n")[1].split(b"\n")
    assert lines[:2] == [b"SigBlk:\t0000000000000000", b"SigIgn:\t0000000000000000"], resp.stdout


@pytest.mark.parametrize("params,status", [
    ([], "500 Internal Server Error"),
    ([("SCRIPT_FILENAME", "/nonexistent/x.cgi")], "404 Not Found"),
    ([("SCRIPT_FILENAME", "/tmp")], "403 Forbidden"),
    ([("SCRIPT_FILENAME", "/etc/passwd/x")], "403 Forbidden"),
    ([("INTERPRETER", "/nonexistent/lua"), ("SCRIPT_FILENAME", "/bin/sh")], "404 Not Found"),
])
def test_status_answers_without_a_program(gate, params, status):
    resp = ask(gate(), [("QUERY_STRING", "")] + params)
    assert resp.stdout == f"Status: {status}\r\nContent-Type: text/plain\r\n\r\n{status}\n".encode()
    assert resp.stderr == b""
    assert [(r.type, len(r.content)) for r in resp.records][-3:] == \
        [(fcgi.STDOUT, 0), (fcgi.STDERR, 0), (fcgi.END_REQUEST, 8)]
    assert resp.status == (0, 0)


def test_file_that_cannot_be_executed_is_a_403(gate, tmp_path):
    cgi = tmp_path / "noexec.cgi"
    cgi.write_text(f"#!/bin/sh\ntouch {tmp_path}/ran\n")
    cgi.chmod(0o644)
    resp = ask(gate(), [("SCRIPT_FILENAME", str(cgi))])
    assert resp.stdout.startswith(b"Status: 403")
    assert resp.status == (0, 0)
    assert not (tmp_path / "ran").exists()


@pytest.mark.parametrize("content,error", [
    (b"#!/nonexistent/interpreter\n", "No such file or directory"),
    (b"\x7fELF\x01garbage", "Exec format error"),
])
def test_exec_failure_travels_as_stderr(gate, tmp_path, content, error):
    cgi = tmp_path / "broken.cgi"
    cgi.write_bytes(content)
    cgi.chmod(0o755)
    g = gate()
    for _ in range(2):  # and the bridge goes on
        resp = ask(g, [("SCRIPT_FILENAME", str(cgi))])
        assert resp.stdout == b""
        assert resp.stderr == f"scriptgate:570: couldn't execve '{cgi}': {error}\n".encode()
        assert resp.status == (255 << 8, 0)


def test_request_body_reaches_stdin(gate, script):
    cgi = script("echo.cgi", 'printf "\\r\\n\\r\\n"; sleep 0.5; cat\n')
    body = os.urandom(1 << 20)
    g = gate()
    resp = ask(g, [("SCRIPT_FILENAME", str(cgi))], body)
    assert resp.stdout == b"\r\n\r\n" + body
    # An empty STDIN record alone closes stdin at once.
    resp = ask(g, [("SCRIPT_FILENAME", str(cgi))])
    assert resp.stdout == b"\r\n\r\n"
    assert resp.status == (0, 0)


def test_abort_closes_only_the_programs_stdin(gate, script):
    cgi = script("abort.cgi", 'printf "\\r\\n\\r\\n"; cat; echo done\n')
    s = gate().connect()
    s.sendall(fcgi.begin(1) + fcgi.params_records(1, [("SCRIPT_FILENAME", str(cgi))]) +
              fcgi.record(fcgi.STDIN, 1, b"partial "))
    time.sleep(0.3)
    s.sendall(fcgi.record(fcgi.ABORT_REQUEST, 1))
    resp = fcgi.read_response(s, 1)
    assert resp.stdout == b"\r\n\r\npartial done\n"
    assert resp.status == (0, 0)


def test_keep_conn_serves_requests_one_after_another(gate, script):
    cgi = script("q.cgi", 'printf "\\r\\n\\r\\n%s" "$QUERY_STRING"\n')
    s = gate().connect()
    for rid, q in ((1, "first"), (2, "second")):
        s.sendall(fcgi.request(rid, [("SCRIPT_FILENAME", str(cgi)), ("QUERY_STRING", q)],
                               flags=fcgi.KEEP_CONN))
        resp = fcgi.read_response(s, rid)
        assert resp.stdout == b"\r\n\r\n" + q.encode()
        assert resp.end.id == rid
    assert not fcgi.at_eof(s, timeout=0.3)


def test_second_begin_request_is_refused_while_one_runs(gate, script):
    cgi = script("slow.cgi", 'sleep 0.3; printf "\\r\\n\\r\\nok"\n')
    s = gate().connect()
    s.sendall(fcgi.begin(1) + fcgi.params_records(1, [("SCRIPT_FILENAME", str(cgi))]) +
              fcgi.begin(2) + fcgi.stdin_records(1, b""))
    resp = fcgi.read_response(s, 1)
    refused = [r for r in resp.records if r.type == fcgi.END_REQUEST and r.id == 2]
    assert [r.end_status() for r in refused] == [(0, 1)]
    assert resp.stdout == b"\r\n\r\nok"
    assert resp.status == (0, 0)


def test_get_values_on_a_fresh_connection(gate):
    s = gate().connect()
    ask_for = fcgi.pair("FCGI_MAX_CONNS", "")
    s.sendall(fcgi.record(fcgi.GET_VALUES, 0, ask_for))
    r = fcgi.read_record(s)
    assert (r.type, r.id, r.content) == (fcgi.GET_VALUES_RESULT, 0, ask_for)
    assert fcgi.at_eof(s)


def test_orphaned_program_is_drained_until_it_ends(gate, script, tmp_path):
    done = tmp_path / "done"
    cgi = script("orphan.cgi", f'sleep 0.5; head -c 1048576 /dev/zero; head -c 300000 /dev/zero >&2; touch {done}\n')
    g = gate()
    s = g.connect()
    s.sendall(fcgi.request(1, [("SCRIPT_FILENAME", str(cgi))]))
    time.sleep(0.1)
    s.close()
    for _ in range(100):
        if done.exists():
            break
        time.sleep(0.1)
    assert done.exists(), "the orphan's output was not drained"
    quick = script("quick.cgi", 'printf "\\r\\n\\r\\nstill here"\n')
    assert ask(g, [("SCRIPT_FILENAME", str(quick))]).stdout == b"\r\n\r\nstill here"


def test_limit_holds_back_requests_not_connections(gate, script, tmp_path):
    # -c 2: two requests at once, on any number of kept connections.
    go, ran = tmp_path / "go", tmp_path / "ran"
    slow = script("slow.cgi", f'i=0; while [ ! -e {go} ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\n'
                              'printf "\\r\\n\\r\\nslow"\n')
    third = script("third.cgi", f'touch {ran}; printf "\\r\\n\\r\\nthird"\n')
    quick = script("q.cgi", 'printf "\\r\\n\\r\\n%s" "$QUERY_STRING"\n')
    g = gate(args=["-c", "2"])

    def send(s, rid, path, query=""):
        s.sendall(fcgi.request(rid, [("SCRIPT_FILENAME", str(path)), ("QUERY_STRING", query)],
                               flags=fcgi.KEEP_CONN))

    kept = [g.connect() for _ in range(5)]
    for n, s in enumerate(kept):
        send(s, 1, quick, str(n))
    assert [fcgi.read_response(s, 1).stdout for s in kept] == [b"\r\n\r\n%d" % n for n in range(5)]
    send(kept[0], 2, slow)
    send(kept[1], 2, slow)
    time.sleep(0.3)
    # The third request waits, its program not started, until one ends.
    send(kept[2], 2, third)
    kept[2].settimeout(0.7)
    with pytest.raises(socket.timeout):
        kept[2].recv(1)
    assert not ran.exists()
    go.touch()
    kept[2].settimeout(10)
    assert [fcgi.read_response(s, 2).stdout for s in kept[:3]] == [b"\r\n\r\nslow"] * 2 + [b"\r\n\r\nthird"]
    # No kept connection was closed meanwhile.
    for n, s in enumerate(kept):
        send(s, 3, quick, f"again {n}")
        assert fcgi.read_response(s, 3).stdout == b"\r\n\r\nagain %d" % n
        s.close()
