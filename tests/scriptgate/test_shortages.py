"""Shortages of the system: no thread, process or descriptor to be had.
A request is answered with a 503 at once, the cause is logged once (a
flood of them once a second, with the count), and the bridge serves
normally again as soon as the shortage ends."""
import ctypes
import errno
import os
import pathlib
import re
import resource
import threading
import time

import pytest

import fcgi
from gate_harness import ask, wait_for
from suite_helpers import strerror

PIDS_ROOTS = [pathlib.Path("/sys/fs/cgroup/pids"), pathlib.Path("/sys/fs/cgroup")]


@pytest.fixture
def pids_cgroup():
    """A pids cgroup of the test's own: put(pid) moves a process into it,
    limit(n) caps its tasks (threads included), limit("max") lifts that."""
    made = None
    for root in PIDS_ROOTS:
        if not (root / "cgroup.procs").exists():
            continue
        d = root / f"scriptgate-test-{os.getpid()}-{time.monotonic_ns()}"
        try:
            d.mkdir()
        except OSError:
            continue
        if (d / "pids.max").exists():
            made = d
            break
        d.rmdir()
    if made is None:
        pytest.skip("needs a pids cgroup that can be made here")

    class Group:
        path = made

        def put(self, pid):
            (made / "cgroup.procs").write_text(str(pid))

        def limit(self, n):
            (made / "pids.max").write_text(str(n))

    yield Group()
    for pid in (made / "cgroup.procs").read_text().split():
        try:
            (made.parent / "cgroup.procs").write_text(pid)
        except OSError:
            pass  # ended meanwhile
    made.rmdir()


def tasks(pid):
    return len(os.listdir(f"/proc/{pid}/task"))


def is_503(resp):
    return resp.stdout.startswith(b"Status: 503 Service Unavailable\r\n") and resp.status == (0, 0)


def test_no_thread_for_a_start_is_a_503_until_threads_come_back(gate, script, pids_cgroup):
    cgi = script("q.cgi", 'printf "\\r\\n\\r\\nserved"\n')
    g = gate()
    s = g.connect(timeout=10)
    pids_cgroup.put(g.proc.pid)
    # Not one task more: no spawn worker can be created.
    pids_cgroup.limit(tasks(g.proc.pid))
    for rid in (1, 2):
        s.sendall(fcgi.request(rid, [("SCRIPT_FILENAME", str(cgi))], flags=fcgi.KEEP_CONN))
        assert is_503(fcgi.read_response(s, rid))
    # One line for both (the second is counted, not printed).
    assert g.stderr().count(b"scriptgate: couldn't create a spawn worker: Resource temporarily unavailable\n") == 1
    pids_cgroup.limit("max")
    s.sendall(fcgi.request(3, [("SCRIPT_FILENAME", str(cgi))], flags=fcgi.KEEP_CONN))
    assert fcgi.read_response(s, 3).stdout == b"\r\n\r\nserved"
    s.close()


def test_failed_fork_is_a_503_until_processes_come_back(gate, script, pids_cgroup):
    cgi = script("q.cgi", 'printf "\\r\\n\\r\\nserved"\n')
    g = gate()
    pids_cgroup.put(g.proc.pid)
    # The first request leaves an idle spawn worker behind; with no task to
    # spare beyond it, the worker is there but its fork fails.
    assert ask(g, [("SCRIPT_FILENAME", str(cgi))]).stdout == b"\r\n\r\nserved"
    pids_cgroup.limit(tasks(g.proc.pid))
    resp = ask(g, [("SCRIPT_FILENAME", str(cgi))])
    assert is_503(resp), resp.records
    assert g.stderr().count(b"scriptgate:576: couldn't fork: Resource temporarily unavailable\n") == 1
    pids_cgroup.limit("max")
    assert ask(g, [("SCRIPT_FILENAME", str(cgi))]).stdout == b"\r\n\r\nserved"


def test_a_flood_of_failures_is_one_line_a_second_with_its_count(gate, script):
    # 40 descriptors under load from new connections: accepting hits EMFILE
    # and pipes cannot be made, hundreds of times a second.
    cgi = script("q.cgi", 'printf "\\r\\n\\r\\nserved"\n')
    g = gate(args=["-c", "64"], wrapper=["/usr/bin/prlimit", "--nofile=40"])
    seconds = 3
    end = time.monotonic() + seconds
    answers = []

    def client():
        while time.monotonic() < end:
            try:
                answers.append(ask(g, [("SCRIPT_FILENAME", str(cgi))]).stdout[:12])
            except OSError:
                pass  # closed on the way: the bridge was out of descriptors

    threads = [threading.Thread(target=client) for _ in range(24)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(60)
    # The counts still held are printed within a second.
    time.sleep(1.5)
    assert ask(g, [("SCRIPT_FILENAME", str(cgi))]).stdout == b"\r\n\r\nserved"
    assert b"Status: 503 " in answers and b"\r\n\r\nserved" in answers
    lines = g.stderr().decode().splitlines()
    assert any("couldn't create pipe: " + strerror(errno.EMFILE).decode() in line for line in lines), lines[:5]
    assert any("dropped connection limit to " in line for line in lines), lines[:5]
    # Each kind of message (by its tag): one at the start, then at most one
    # a second, and one for the rest once the load has ended.
    kinds = {}
    for line in lines:
        kinds.setdefault(line.split(": ")[0], []).append(line)
    for tag, of_kind in kinds.items():
        assert len(of_kind) <= seconds + 3, (tag, len(of_kind), of_kind[:5])
        counted = [line for line in of_kind[1:] if re.search(r" \(\d+ times?\)$", line)]
        assert counted == of_kind[1:], of_kind


def socket_fds(pid):
    """The sockets `pid` holds, as {"socket:[inode]": descriptor}: by inode,
    since a socket closed a moment ago leaves its number to the next one."""
    found = {}
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            link = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue  # closed meanwhile
        if link.startswith("socket:"):
            found[link] = int(fd)
    return found


def new_sockets(pid, before):
    return [fd for link, fd in socket_fds(pid).items() if link not in before]


def take_descriptor(pid, fd):
    """A descriptor of our own for the open file behind `fd` of process
    `pid` (pidfd_getfd), or None where the system has no such call."""
    libc = ctypes.CDLL(None, use_errno=True)
    pidfd = os.pidfd_open(pid)
    try:
        got = libc.syscall(438, pidfd, fd, 0)  # pidfd_getfd, the same number on every architecture
    finally:
        os.close(pidfd)
    return got if got >= 0 else None


# Without its /proc/self/fd the bridge cannot find the loop's epoll
# descriptor to take a closed descriptor out of it (the rest of /proc stays,
# which a sanitizer's runtime needs at exit).
HIDE_FDS = ("unshare", "-m", "/bin/sh", "-c", 'mount -t tmpfs none /proc/$$/fd && exec "$@"', "sh")


@pytest.mark.parametrize("proc", [True, False], ids=["with-proc-fd", "without-proc-fd"])
def test_socket_another_process_still_holds_after_the_close(gate, script, proc):
    # A connection's socket that another process still holds when the bridge
    # closes it (as a program being started briefly does) would stay in the
    # event loop's epoll set; the bridge takes it out before closing. Where
    # it cannot, the socket's next event makes the loop renew its epoll
    # descriptor, closing the old one and creating another; out of
    # descriptors at that moment, the bridge waits for one and goes on.
    if not proc and os.geteuid() != 0:
        pytest.skip("needs root for a mount namespace")
    cgi = script("q.cgi", 'printf "\\r\\n\\r\\nserved"\n')
    g = gate(wrapper=() if proc else HIDE_FDS)
    assert ask(g, [("SCRIPT_FILENAME", str(cgi))]).stdout == b"\r\n\r\nserved"
    before = socket_fds(g.proc.pid)
    c = g.connect()
    assert wait_for(lambda: new_sockets(g.proc.pid, before))
    (fd,) = new_sockets(g.proc.pid, before)
    held = take_descriptor(g.proc.pid, fd)
    if held is None:
        c.close()
        pytest.skip("needs pidfd_getfd")
    limits = resource.prlimit(g.proc.pid, resource.RLIMIT_NOFILE)
    resource.prlimit(g.proc.pid, resource.RLIMIT_NOFILE, (1, limits[1]))
    # The bridge closes the connection at its end of file; the socket,
    # still open here, goes on reporting it.
    c.close()
    if proc:
        assert wait_for(lambda: fd not in socket_fds(g.proc.pid).values(), 10)
        time.sleep(0.5)
    else:
        wait_for(lambda: b"epoll_create" in g.stderr(), 10)
    resource.prlimit(g.proc.pid, resource.RLIMIT_NOFILE, limits)
    os.close(held)
    assert g.proc.poll() is None, g.stderr()
    assert ask(g, [("SCRIPT_FILENAME", str(cgi))]).stdout == b"\r\n\r\nserved"
    renewed = b"scriptgate: (libev) epoll_create: " + strerror(errno.EMFILE) + b"\n" in g.stderr()
    assert renewed == (not proc), g.stderr()
    g.signal()
    assert g.wait(10) == 0
