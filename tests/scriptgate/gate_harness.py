"""What the scriptgate suite runs its tests with: the built program, a
scriptgate started on a listening socket of the test's own (as a web
server's spawner starts it), one request on a connection of its own, and
readers of /proc."""
import os
import pathlib
import signal
import socket
import subprocess
import threading
import time

import pytest

import fcgi

TOP = pathlib.Path(__file__).resolve().parent.parent.parent
BIN = pathlib.Path(os.environ.get("BUILD_BIN", TOP / "build" / "bin"))

MiB = 1 << 20
# Memory the bridge may hold beyond its level at rest: the flow control keeps
# about 64 KiB in flight each way; the rest is allocator and sanitizer slack.
BOUND_KB = 24 * 1024


def program(name):
    path = BIN / name
    if not path.exists():
        pytest.fail(f"{path} is not built")
    return str(path)


def read_proc_status(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return None


def rss_kb(pid):
    return read_proc_status(pid, "VmRSS")


def small_quarantine(env):
    """`env` for a test of the bridge's memory: under AddressSanitizer freed
    memory is held back in a quarantine that would count as growth; keep it
    small."""
    asan = os.environ.get("ASAN_OPTIONS", "")
    return dict(env, ASAN_OPTIONS=(asan + ":" if asan else "") + "quarantine_size_mb=1")


def wait_for(predicate, timeout=20):
    """Polls `predicate` until it holds or `timeout` seconds have passed;
    returns its last value."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(0.05)
    return predicate()


def ask(gate, params, body=b"", rid=1, see_end=False):
    """One request on a connection of its own; the response, whose `closed`
    tells with `see_end` whether the bridge then closed the connection."""
    s = gate.connect()
    # Written from a thread: a program echoing its body only reads on
    # while its output is read.
    sender = threading.Thread(target=s.sendall, args=(fcgi.request(rid, params, body),))
    sender.start()
    resp = fcgi.read_response(s, rid)
    sender.join()
    if see_end:
        resp.closed = fcgi.at_eof(s)
    s.close()
    return resp


def sanitizer_runtime(pid):
    """"asan" or "tsan" when the process runs with that sanitizer (and its
    allocator in place of the C library's), else None."""
    with open(f"/proc/{pid}/maps") as f:
        maps = f.read()
    return "tsan" if "libtsan" in maps else "asan" if "libasan" in maps else None


def memory_bound_kb(pid):
    """BOUND_KB, wider for a ThreadSanitizer build, whose allocator and
    shadow memory multiply whatever the bridge touches (a leak still shows
    far beyond)."""
    return BOUND_KB * 8 if sanitizer_runtime(pid) == "tsan" else BOUND_KB


class Gate:
    """A running scriptgate whose descriptor 0 is a listening unix socket."""

    def __init__(self, tmp_path, env, args=(), confdir=None, wrapper=()):
        self.path = tmp_path / f"gate-{time.monotonic_ns()}.sock"
        self.listen = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listen.bind(str(self.path))
        self.listen.listen(64)
        env = dict(env)
        if confdir is None:
            # No settings unless a test brings them, whatever the host has.
            confdir = tmp_path / "no-uci"
            confdir.mkdir(exist_ok=True)
        env["UCI_CONFDIR"] = str(confdir)
        self.stderr_path = tmp_path / f"gate-{time.monotonic_ns()}.err"
        self.stderr_file = open(self.stderr_path, "wb")
        self.proc = subprocess.Popen([*wrapper, program("scriptgate"), *args], stdin=self.listen,
                                     stdout=subprocess.DEVNULL, stderr=self.stderr_file, env=env,
                                     cwd=str(tmp_path))
        self.listen.close()

    def connect(self, timeout=30):
        return fcgi.connect(self.path, timeout)

    def stderr(self):
        return self.stderr_path.read_bytes()

    def signal(self, sig=signal.SIGTERM):
        self.proc.send_signal(sig)

    def wait(self, timeout=30):
        return self.proc.wait(timeout)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.stderr_file.close()


