"""Runs of the real rizuvu against the nl80211 responder (nl80211/): a
sysfs tree of the world's devices bound over /sys and the world's
interfaces as veth links, in namespaces of their own."""
import os
import pathlib
import shlex
import shutil
import subprocess
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent / "nl80211"
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent.parent))
import world_file  # noqa: E402
from suite_helpers import BUILD_BIN  # noqa: E402

ROUTER = (HERE / "router.world").read_text()
HWSIM = (HERE / "hwsim.world").read_text()
DEVICE = "devices/pci0000:00/0000:00:1c.0/0000:01:00.0"
HARDWARE = {"vendor": "0x168c", "device": "0x003c", "subsystem_vendor": "0x168c",
            "subsystem_device": "0x3223"}
DRIVER = "ath10k_pci"


def shim():
    """The preload library of the same build as the program (BUILD_BIN is
    bin/ or, in the ARM run, emulated-bin/ of that build)."""
    return BUILD_BIN.parent / "lib" / "librizuvu_nl_shim.so"


def emulated(program):
    """Whether program is a wrapper that runs an ARM program under the
    emulator (scripts/test-armhf makes them)."""
    with open(shutil.which(program) or program, "rb") as f:
        head = f.read(512)
    return head.startswith(b"#!") and b"qemu-" in head


def sysfs_tree(root, world):
    """/sys as the nl80211 backend reads it: class/net/IF with phy80211 and
    device, class/ieee80211/PHY, and the PCI device with its driver."""
    (root / DEVICE).mkdir(parents=True)
    for key, value in HARDWARE.items():
        (root / DEVICE / key).write_text(value + "\n")
    (root / "bus/pci/drivers" / DRIVER).mkdir(parents=True)
    (root / DEVICE / "driver").symlink_to(f"../../../../bus/pci/drivers/{DRIVER}")
    for w in world.wiphys:
        phy = root / "class/ieee80211" / w.name
        phy.mkdir(parents=True)
        (phy / "name").write_text(w.name + "\n")
        (phy / "index").write_text(f"{w.index}\n")
        (phy / "device").symlink_to(f"../../../{DEVICE}")
    for i in world.interfaces:
        net = root / "class/net" / i.name
        net.mkdir(parents=True)
        (net / "ifindex").write_text(f"{i.ifindex}\n")
        (net / "phy80211").symlink_to(f"../../ieee80211/{i.wiphy.name}")
        (net / "device").symlink_to(f"../../../{DEVICE}")
    (root / "class/net/eth0").mkdir()  # wired, not served by any backend
    (root / "class/net/eth0/ifindex").write_text("2\n")
    for n in world.netdevs:  # no phy80211: not a wireless interface of nl80211
        (root / "class/net" / n.name).mkdir(parents=True)
        (root / "class/net" / n.name / "ifindex").write_text(f"{n.ifindex}\n")
        (root / "class/net" / n.name / "type").write_text(f"{n.type}\n")


def veth_commands(world):
    """ip commands that make every interface of the world a link with its
    ifindex, two to a veth pair (a spare peer for an odd one)."""
    links = [(i.name, i.ifindex) for i in world.interfaces + world.netdevs]
    if len(links) % 2:
        links.append(("spare0", max(n for _, n in links) + 1))
    return [f"ip link add {a} index {ia} type veth peer name {b} index {ib}"
            for (a, ia), (b, ib) in zip(links[0::2], links[1::2])]


class Responder:
    """The responder on a socket in directory, serving the world text;
    answers() lists what it has sent, one "REQUEST datagrams=N messages=M"
    text per answer."""
    def __init__(self, directory, text):
        self.world = world_file.load(text)
        world_path = directory / "test.world"
        world_path.write_text(text)
        self.world_path = world_path
        # /run of the program: the control sockets of hostapd and
        # wpa_supplicant that the world has, and nothing of the host's.
        self.run = directory / "run"
        for daemon in ("hostapd", "wpa_supplicant"):
            (self.run / daemon).mkdir(parents=True, exist_ok=True)
        self.socket = directory / "nl80211.sock"
        self.log = directory / "responder.log"
        with open(self.log, "wb") as out:
            self.proc = subprocess.Popen(["/usr/bin/python3", str(HERE / "responder.py"),
                                          str(world_path), str(self.socket)],
                                         stdout=out, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 30
        while self.log.read_bytes() != b"ready\n":
            if self.proc.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise RuntimeError("the responder did not start")
            time.sleep(0.02)

    def answers(self):
        return self.log.read_text().splitlines()[1:]

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=30)


def control_commands(responder):
    """Shell commands that start the stand-in control sockets of the world
    (nl80211/control.py) in the namespace of the program, which they answer,
    and wait until they are there; none when the world has none."""
    world = responder.world
    if not any(i.hostapd is not None or i.wpa_supplicant is not None for i in world.interfaces):
        return []
    run = shlex.quote(str(responder.run))
    log = shlex.quote(str(responder.run.parent / "control.log"))
    ready = f'{run}/ready.$$'
    start = (f"{{ /usr/bin/python3 {shlex.quote(str(HERE / 'control.py'))} "
             f"{shlex.quote(str(responder.world_path))} {run} {ready} </dev/null >>{log} 2>&1 & }}")
    wait = (f'{{ i=0; while [ ! -e {ready} ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done; '
            f'[ -e {ready} ]; }}')
    return [start, wait]


def namespace_command(command, env, responder, tree):
    """The command line and environment that run command (the program and
    its arguments, or a tool such as valgrind in front of them) against the
    responder, in namespaces of its own."""
    env = dict(env, RIZUVU_NL80211_RESPONDER=str(responder.socket))
    asan = env.get("ASAN_OPTIONS", "")
    # The preload library comes ahead of the sanitizer runtime.
    env["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "verify_asan_link_order=0"
    if emulated(command[0]):  # a native shell wrapper: preload in the emulated program only
        env["QEMU_SET_ENV"] = f"LD_PRELOAD={shim()}"
        preload = ""
    else:
        preload = f'LD_PRELOAD="{shim()}" '
    script = " && ".join(veth_commands(responder.world)
                         + ['mount --bind "$0" /sys', f"mount --bind {shlex.quote(str(responder.run))} /run"]
                         + control_commands(responder) + [preload + 'exec "$@"'])
    return ["unshare", "-nm", "sh", "-c", script, str(tree), *map(str, command)], env


def run_rizuvu(program, env, responder, tree, *args, timeout=120):
    argv, env = namespace_command([program, *args], env, responder, tree)
    return subprocess.run(argv, capture_output=True, env=env, timeout=timeout)


def main():
    """nl80211_sandbox.py WORLD PROGRAM [ARGS...]: one run by hand (as root)."""
    import tempfile
    if len(sys.argv) < 3:
        sys.exit("usage: nl80211_sandbox.py WORLD PROGRAM [ARGS...]")
    with tempfile.TemporaryDirectory() as directory:
        directory = pathlib.Path(directory)
        try:
            responder = Responder(directory, pathlib.Path(sys.argv[1]).read_text())
        except (OSError, world_file.WorldError) as e:
            sys.exit(f"{sys.argv[1]}: {e}")
        try:
            sysfs_tree(directory / "sys", responder.world)
            r = run_rizuvu(sys.argv[2], os.environ, responder, directory / "sys", *sys.argv[3:])
            sys.stdout.buffer.write(r.stdout)
            sys.stderr.buffer.write(r.stderr)
            if os.environ.get("NL80211_ANSWERS"):
                sys.stderr.write("".join(a + "\n" for a in responder.answers()))
        finally:
            responder.stop()
    sys.exit(r.returncode)


if __name__ == "__main__":
    main()
