"""The start guards: the cap on `luci` processes and the free-memory minimum,
configured through UCI, with their system-log messages."""
import shutil
import socket
import subprocess

import pytest

import fcgi
from suite_helpers import syslog_text

# Runs scriptgate in a mount namespace of its own whose /dev/log is the
# test's datagram socket (and whose /dev has only null besides).
PRIVATE_LOG = ('mount --make-rprivate / && mount --bind /dev/null "$1" && '
               'mount -t tmpfs tmpfs /dev && touch /dev/null /dev/log && '
               'mount --bind "$1" /dev/null && mount --bind "$2" /dev/log && shift 2 && exec "$@"')


def namespaces_work():
    try:
        return subprocess.run(["unshare", "-m", "true"], capture_output=True).returncode == 0
    except OSError:
        return False


class SysLog:
    def __init__(self, tmp_path):
        self.path = tmp_path / "log.sock"
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.sock.bind(str(self.path))
        self.sock.setblocking(False)
        self.null = tmp_path / "null"
        self.null.touch()
        self.got = []

    def wrapper(self):
        return ["unshare", "-m", "sh", "-c", PRIVATE_LOG, "sh", str(self.null), str(self.path)]

    def messages(self):
        while True:
            try:
                self.got.append(self.sock.recv(65536))
            except BlockingIOError:
                return self.got


@pytest.fixture
def syslog(tmp_path):
    if not namespaces_work():
        pytest.skip("needs mount namespaces (root) to catch system-log messages")
    log = SysLog(tmp_path)
    yield log
    log.sock.close()


@pytest.fixture
def uci(tmp_path):
    """uci(text) -> configuration directory holding package misc."""
    count = [0]

    def make(text):
        count[0] += 1
        d = tmp_path / f"uci{count[0]}"
        d.mkdir()
        (d / "misc").write_text(text)
        return d
    return make


def fcgi_section(**options):
    return "config misc 'fcgi'\n" + "".join(f"\toption {k} '{v}'\n" for k, v in options.items())


def served(g, cgi):
    s = g.connect()
    s.sendall(fcgi.request(1, [("SCRIPT_FILENAME", str(cgi))]))
    resp = fcgi.read_response(s, 1)
    s.close()
    return resp


# Three harmless processes named luci, started in a process namespace of
# their own where scriptgate then runs as the first process: pidof sees
# only these three (and no copy of this test running beside it sees them).
LUCI_NAMESPACE = ('mount --bind /dev/null "$1" && mount -t tmpfs tmpfs /dev && touch /dev/null /dev/log && '
                  'mount --bind "$1" /dev/null && mount --bind "$2" /dev/log || exit 1; '
                  'luci=$3; list=$4; shift 4; '
                  'for i in 1 2 3; do "$luci" 120 </dev/null & done; '
                  'until [ "$(pidof luci | wc -w)" = 3 ]; do sleep 0.05; done; '
                  'pidof luci > "$list"; exec "$@"')


def test_surplus_luci_processes_are_killed(gate, script, uci, syslog, tmp_path):
    luci = tmp_path / "luci"
    shutil.copy("/bin/sleep", luci)
    listed_file = tmp_path / "listed"
    wrapper = ["unshare", "-m", "-p", "-f", "--kill-child", "--mount-proc", "sh", "-c", LUCI_NAMESPACE, "sh",
               str(syslog.null), str(syslog.path), str(luci), str(listed_file)]
    # A killed process can take a moment to disappear; wait for it (at most
    # 5 s) before listing what survived.
    cgi = script("page.cgi", 'i=0; while [ "$(pidof luci | wc -w)" -gt 1 ] && [ $i -lt 100 ]; '
                             'do sleep 0.05; i=$((i+1)); done\n'
                             'printf "\\r\\n\\r\\n%s" "$(pidof luci)"\n')
    g = gate(confdir=uci(fcgi_section(maxluciproc=1)), wrapper=wrapper)
    resp = served(g, cgi)
    listed = listed_file.read_text().split()
    assert len(listed) == 3
    # Only the first one pidof listed survives.
    assert resp.stdout == b"\r\n\r\n" + listed[0].encode()
    msgs = syslog.messages()
    # The last id keeps the newline that ended pidof's line.
    expected = [f"Kill luci proc!(pid {listed[1]}\n)".encode(), f"Kill luci proc!(pid {listed[2]}\n\n)".encode()]
    assert len(msgs) == 2, msgs
    for got, want in zip(msgs, expected):
        assert got.startswith(b"<12>")  # user facility, warning
        assert got.endswith(b": " + syslog_text(want)), got


def fake_meminfo(tmp_path, shmem):
    """A sed first on PATH printing the three meminfo lines the memory
    command picks (awk and xargs are the real ones)."""
    fake = tmp_path / f"fakebin-{shmem}"
    fake.mkdir()
    marker = fake / "ran"
    (fake / "sed").write_text("#!/bin/sh\n"
                              f"touch {marker}\n"
                              f"printf 'MemFree:  3000 kB\\nCached:  6000 kB\\nShmem:  {shmem} kB\\n'\n")
    (fake / "sed").chmod(0o755)
    return fake, marker


@pytest.mark.parametrize("misc,shmem,allowed,ran", [
    (fcgi_section(minlucimem=8000), 500, True, True),       # 8500 KB free
    (fcgi_section(minlucimem=8000), 1500, False, True),     # 7500 KB free
    (fcgi_section(minlucimem="0000000000000000000000000009000"), 500, True, True),  # cut to ...090
    (fcgi_section(minlucimem="abc"), 1500, True, False),    # no number: off
    (fcgi_section(minlucimem=""), 1500, True, False),       # empty: off
    ("config other 'fcgi'\n\toption minlucimem 9000\n", 1500, True, False),
    ("config misc 'fcgi'\n\toption x 1\nconfig misc 'fcgi'\n\toption minlucimem 9000\n", 1500, True, False),
    ("config misc 'fcgi'\n\tlist minlucimem 9000\n", 1500, True, False),
])
def test_free_memory_minimum(gate, gate_env, script, uci, syslog, tmp_path, misc, shmem, allowed, ran):
    fake, marker = fake_meminfo(tmp_path, shmem)
    cgi = script("page.cgi", 'printf "\\r\\n\\r\\npage"\n')
    env = dict(gate_env, PATH=f"{fake}:/usr/sbin:/usr/bin:/sbin:/bin")
    g = gate(confdir=uci(misc), env=env, wrapper=syslog.wrapper())
    resp = served(g, cgi)
    assert marker.exists() == ran
    if allowed:
        assert resp.stdout == b"\r\n\r\npage"
        assert syslog.messages() == []
    else:
        # Refused: the reason on the error stream, for the web server's
        # log, and a 503 answer.
        assert resp.stderr == b"couldn't create luci for low freemem(7500KB)!\n"
        assert resp.stdout.startswith(b"Status: 503")
        assert resp.status == (0, 0)
        msgs = syslog.messages()
        assert len(msgs) == 1 and msgs[0].startswith(b"<12>")
        assert msgs[0].endswith(b": couldn't create luci for low freemem(7500KB)!\n"), msgs


def test_guards_run_in_order_and_not_at_all_when_off(gate, gate_env, script, uci, tmp_path):
    fake = tmp_path / "fakebin"
    fake.mkdir()
    trace = tmp_path / "trace"
    (fake / "pidof").write_text(f"#!/bin/sh\necho pidof >> {trace}\n")
    (fake / "sed").write_text(f"#!/bin/sh\necho sed >> {trace}\nprintf 'a 900000\\nb 0\\nc 0\\n'\n")
    for f in ("pidof", "sed"):
        (fake / f).chmod(0o755)
    env = dict(gate_env, PATH=f"{fake}:/usr/bin:/bin")
    cgi = script("page.cgi", 'printf "\\r\\n\\r\\npage"\n')

    g = gate(confdir=uci(fcgi_section(maxluciproc=0, minlucimem=0)), env=env)
    assert served(g, cgi).stdout == b"\r\n\r\npage"
    assert not trace.exists()

    g = gate(confdir=uci(fcgi_section(maxluciproc=5, minlucimem=100)), env=env)
    assert served(g, cgi).stdout == b"\r\n\r\npage"
    assert trace.read_text() == "pidof\nsed\n"
