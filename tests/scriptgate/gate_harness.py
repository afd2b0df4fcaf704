"""What the scriptgate suite runs its tests with: the built program, a
scriptgate started on a listening socket of the test's own (as a web
server's spawner starts it), and a reader of /proc."""
import os
import pathlib
import signal
import socket
import subprocess
import time

import pytest

import fcgi

TOP = pathlib.Path(__file__).resolve().parent.parent.parent
BIN = pathlib.Path(os.environ.get("BUILD_BIN", TOP / "build" / "bin"))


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


# Memory the bridge may hold beyond its level at rest: the flow control keeps
# about 64 KiB in flight each way; the rest is allocator and sanitizer slack.
# ThreadSanitizer's allocator and shadow memory multiply whatever the bridge
# touches, so its builds get a wider margin (a leak still shows far beyond).
BOUND_KB = 24 * 1024


def memory_bound_kb(pid):
    with open(f"/proc/{pid}/maps") as f:
        tsan = "libtsan" in f.read()
    return BOUND_KB * 8 if tsan else BOUND_KB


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


