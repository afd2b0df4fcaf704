"""Argument forms, command selection, messages and exit statuses of rizuvu."""
import errno
import os
import shutil
import subprocess

import pytest

from suite_helpers import strerror

USAGE = (b"Usage:\n\trizuvu <device> info\n\trizuvu <device> scan\n"
         b"\trizuvu <device> txpowerlist\n\trizuvu <device> freqlist\n"
         b"\trizuvu <device> assoclist\n\trizuvu <device> countrylist\n"
         b"\trizuvu <device> htmodelist\n\trizuvu <backend> phyname <section>\n")

WORLD = """
    [interface wlan0]
    ssid = OpenWrt
    channel = 6
    htmodelist = 1
    txpowerlist = 10
    frequency_entry = 6 2437
    countries = DE
    [station wlan0]
    mac = 02:00:00:00:00:10
    [scan wlan0]
    bssid = 02:00:00:00:00:20
    signal = -50
    [backend]
    phy = radio0 phy0
"""


def test_one_argument_prints_usage(sim):
    r = sim(WORLD)("wlan0")
    assert (r.returncode, r.stdout, r.stderr) == (1, b"", USAGE)


@pytest.mark.parametrize("word,first_line", [
    ("a", b"ifname: wlan0\n"),
    ("assoc", b"ifname: wlan0\n"),
    ("assoclist", b"ifname: wlan0\n"),
    ("c", b"    DE\tDE\n"),
    ("freqlist", b"* 2.437 GHz (Channel 6)\n"),
    ("h", b"HT20 \n"),
    ("i", b'wlan0     ESSID: "OpenWrt"\n'),
    ("infox", b'wlan0     ESSID: "OpenWrt"\n'),
    ("scan", b"Cell 01 - Address: 02:00:00:00:00:20\n"),
    ("txpowerlist", b"  10 dBm (  10 mW)\n"),
])
def test_command_chosen_by_first_letter(sim, word, first_line):
    r = sim(WORLD)("wlan0", word)
    assert r.returncode == 0, r.stderr
    assert r.stderr == b""
    assert r.stdout.startswith(first_line)


@pytest.mark.parametrize("word", ["x", "phyname", "", "Info"])
def test_unknown_device_command(sim, word):
    r = sim(WORLD)("wlan0", word)
    assert (r.returncode, r.stdout) == (1, b"")
    assert r.stderr == b"Unknown command: " + word.encode() + b"\n"


def test_unknown_device(sim):
    r = sim(WORLD)("wlan9", "info")
    assert (r.returncode, r.stdout, r.stderr) == (1, b"", b"No such wireless device: wlan9\n")


@pytest.mark.parametrize("args,status,stdout,stderr", [
    (("sim", "phyname", "radio0"), 0, b"phy0\n", b""),
    (("sim", "p", "radio0", "ignored", "too"), 0, b"phy0\n", b""),
    (("sim", "phyname", "radio7"), 0, b"", b"Phy not found\n"),
    (("sim", "info", "radio0"), 1, b"", b"Unknown command: info\n"),
    (("nosuch", "phyname", "radio0"), 1, b"", b"No such wireless backend: nosuch\n"),
    (("wlan0", "phyname", "radio0"), 1, b"", b"No such wireless backend: wlan0\n"),
])
def test_backend_form(sim, args, status, stdout, stderr):
    r = sim(WORLD)(*args)
    assert (r.returncode, r.stdout, r.stderr) == (status, stdout, stderr)


def test_phyname_without_lookup_operation(sim):
    r = sim(WORLD + "    unsupported = lookup_phy\n")("sim", "phyname", "radio0")
    assert (r.returncode, r.stdout, r.stderr) == (0, b"", b"Not supported\n")


def test_phyname_lookup_made_to_fail(sim):
    r = sim(WORLD + "    fail = lookup_phy\n")("sim", "phyname", "radio0")
    assert (r.returncode, r.stdout, r.stderr) == (0, b"", b"Phy not found\n")


def test_without_simulation_the_sim_backend_does_not_exist(run):
    r = run("rizuvu", "sim", "phyname", "radio0")
    assert (r.returncode, r.stderr) == (1, b"No such wireless backend: sim\n")


def test_broken_simulation_file_is_reported(sim):
    rizuvu = sim("[interface wlan0]\nchanel = 6\n")
    r = rizuvu("wlan0", "info")
    assert r.returncode == 1
    assert r.stderr == (f"RIZUVU_SIM: {rizuvu.path}: line 2: unknown key in [interface]: "
                        f"chanel\nNo such wireless device: wlan0\n").encode()


def test_missing_simulation_file_is_reported(run, tmp_path):
    path = tmp_path / "absent.conf"
    r = run("rizuvu", "wlan0", "info", env={"RIZUVU_SIM": str(path)})
    assert r.returncode == 1
    assert r.stderr == (f"RIZUVU_SIM: {path}: ".encode() + strerror(errno.ENOENT)
                        + b"\nNo such wireless device: wlan0\n")


def test_overview_without_wireless_interfaces_prints_nothing(sim):
    r = sim("[interface ghost0]\nssid = nowhere\n")()
    assert (r.returncode, r.stdout, r.stderr) == (0, b"", b"")


@pytest.mark.skipif(os.geteuid() != 0, reason="needs root for a network namespace")
def test_overview_lists_simulated_interfaces_under_sys_class_net(sim, clean_env, rizuvu_program):
    rizuvu = sim("""
        [interface wlan1]
        ssid = second
        [interface ghost0]
        ssid = absent
        [interface wlan0]
        ssid = first
    """)
    env = dict(clean_env, RIZUVU_SIM=str(rizuvu.path))
    script = ("mount -t sysfs sysfs /sys && "
              "ip link add wlan0 type veth peer name wlan1 && "
              "ip link add eth7 type veth peer name eth8 && "
              'exec "$0"')
    r = subprocess.run([shutil.which("unshare"), "-nm", "sh", "-c", script, rizuvu_program],
                       capture_output=True, env=env, timeout=60)
    assert r.returncode == 0, r.stderr
    assert r.stderr == b""
    reports = r.stdout.split(b"\n\n")
    assert reports[-1] == b""
    assert [rep.split(b"\n")[0] for rep in reports[:-1]] == [
        b'wlan0     ESSID: "first"', b'wlan1     ESSID: "second"']
    assert all(len(rep.split(b"\n")) == 12 for rep in reports[:-1])
