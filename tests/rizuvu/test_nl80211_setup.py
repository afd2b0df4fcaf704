"""What the nl80211 backend takes from the router's own setup: the phy of a
wireless configuration section (/etc/config/wireless against the phys in
sysfs) and the encryption of access points from hostapd's control socket.
Each run sees a sysfs tree of two phys, and its own /var/run, in a private
mount namespace."""
import os
import shutil
import socket
import subprocess
import tempfile
import threading

import pytest

pytestmark = pytest.mark.skipif(os.geteuid() != 0, reason="needs root for a mount namespace")

PHY0_DEVICE = "platform/soc/a000000.wifi"
PHY1_DEVICE = "pci0000:00/0000:00:01.0/0000:01:00.0"


def make_sysfs(top):
    """Two phys as the kernel shows them, and wlan0 on phy0."""
    for phy, device, mac in (("phy0", PHY0_DEVICE, "02:00:00:00:00:a0"),
                             ("phy1", PHY1_DEVICE, "02:00:00:00:01:a0")):
        d = top / "devices" / device / "ieee80211" / phy
        d.mkdir(parents=True)
        (d / "name").write_text(phy + "\n")
        (d / "macaddress").write_text(mac + "\n")
        os.symlink("../..", d / "device")
        (top / "class" / "ieee80211").mkdir(parents=True, exist_ok=True)
        os.symlink(f"../../devices/{device}/ieee80211/{phy}", top / "class" / "ieee80211" / phy)
    net = top / "class" / "net" / "wlan0"
    net.mkdir(parents=True)
    os.symlink("../../ieee80211/phy0", net / "phy80211")


@pytest.fixture
def router(tmp_path, clean_env, rizuvu_program):
    """router(*args, wireless=None, hostapd=None) runs rizuvu in a mount
    namespace with the sysfs tree on /sys, /etc/config/wireless made of the
    text `wireless` (through UCI_CONFDIR) and /var/run/hostapd made of the
    directory `hostapd`."""
    make_sysfs(tmp_path / "sys")
    confdir = tmp_path / "config"
    confdir.mkdir()

    def _router(*args, wireless=None, hostapd=None):
        if wireless is not None:
            (confdir / "wireless").write_text(wireless)
        env = dict(clean_env, UCI_CONFDIR=str(confdir))
        script = ('mount --bind "$1" /sys && mount -t tmpfs tmpfs /run && '
                  'mkdir /run/hostapd && { [ -z "$2" ] || mount --bind "$2" /run/hostapd; } && '
                  'shift 2 && exec "$@"')
        return subprocess.run([shutil.which("unshare"), "-m", "sh", "-c", script, "sh",
                               str(tmp_path / "sys"), hostapd or "", rizuvu_program, *args],
                              capture_output=True, env=env, timeout=60)
    return _router


WIRELESS = """
config wifi-device 'radio0'
	option type 'mac80211'
	option path 'platform/soc/a000000.wifi'

config wifi-device 'radio1'
	option macaddr '02:00:00:00:01:A0'

config wifi-device 'radio2'
	option phy 'phy1'

config wifi-device 'radio3'
	option path 'pci0000:00/0000:00:01.0/0000:01:00.0'
	option phy 'phy0'

config wifi-device 'radio_with_a_long_name'
	option path 'platform/soc/a000000.wifi'

config wifi-device 'gone'
	option path 'platform/soc/b000000.wifi'

config wifi-device 'bare'
	option type 'mac80211'

config wifi-iface 'default_radio0'
	option device 'radio0'
	option macaddr '02:00:00:00:00:a0'
"""


@pytest.mark.parametrize("section,phy", [
    ("radio0", "phy0"),                  # path: the device the phy belongs to
    ("radio1", "phy1"),                  # macaddr, in any case
    ("radio2", "phy1"),                  # phy
    ("radio3", "phy1"),                  # path before phy
    ("radio_with_a_long_name", "phy0"),  # longer than an interface name
    ("phy1", "phy1"),                    # a phy stands for itself
    ("wlan0", "phy0"),                   # an interface for its phy
    ("gone", None),                      # a device that is not there
    ("bare", None),                      # nothing to find it by
    ("default_radio0", None),            # not a wifi-device section
    ("radio9", None),                    # no such section
])
def test_phyname_by_configuration_section(router, section, phy):
    r = router("nl80211", "phyname", section, wireless=WIRELESS)
    if phy is None:
        assert (r.returncode, r.stdout, r.stderr) == (0, b"", b"Phy not found\n")
    else:
        assert (r.returncode, r.stdout, r.stderr) == (0, phy.encode() + b"\n", b"")


def test_phyname_without_wireless_configuration(router):
    r = router("nl80211", "phyname", "radio0")
    assert (r.returncode, r.stdout, r.stderr) == (0, b"", b"Phy not found\n")
    r = router("nl80211", "phyname", "wlan0")
    assert (r.returncode, r.stdout, r.stderr) == (0, b"phy0\n", b"")


class Hostapd:
    """A stand-in for hostapd's control socket of wlan0: answers GET_CONFIG
    with `reply` (None: never answers) and keeps the commands it got."""

    def __init__(self, reply):
        self.dir = tempfile.mkdtemp(prefix="hostapd-")
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.sock.bind(os.path.join(self.dir, "wlan0"))
        self.sock.settimeout(0.2)
        self.reply = reply
        self.commands = []
        self.stopping = False
        self.thread = threading.Thread(target=self.serve)
        self.thread.start()

    def serve(self):
        while not self.stopping:
            try:
                command, peer = self.sock.recvfrom(4096)
            except socket.timeout:
                continue
            self.commands.append(command)
            if self.reply is not None:
                answer = self.reply if command == b"GET_CONFIG" else b"UNKNOWN COMMAND\n"
                self.sock.sendto(answer, peer)

    def stop(self):
        self.stopping = True
        self.thread.join()
        self.sock.close()
        shutil.rmtree(self.dir)


@pytest.fixture
def hostapd():
    started = []

    def _start(reply):
        started.append(Hostapd(reply))
        return started[-1]
    yield _start
    for h in started:
        h.stop()


def encryption_line(r):
    assert (r.returncode, r.stderr) == (0, b""), r.stderr
    lines = r.stdout.decode().split("\n")
    assert lines[0].startswith("wlan0     ESSID: ")
    return lines[6]


CONFIG = ("bssid=02:00:00:00:00:a0\nssid=OpenWrt\nwps_state=disabled\n{}"
          "rsn_pairwise_cipher=CCMP\n")


@pytest.mark.parametrize("reply,shown", [
    (CONFIG.format("wpa=2\nkey_mgmt=WPA-PSK\ngroup_cipher=CCMP\n"), "WPA2 PSK (CCMP)"),
    (CONFIG.format("wpa=3\nkey_mgmt=WPA-PSK\ngroup_cipher=TKIP\nwpa_pairwise_cipher=TKIP\n"),
     "mixed WPA/WPA2 PSK (TKIP, CCMP)"),
    (CONFIG.format("wpa=2\nkey_mgmt=WPA-PSK SAE\ngroup_cipher=CCMP\n"),
     "mixed WPA2/WPA3 PSK/SAE (CCMP)"),
    ("bssid=02:00:00:00:00:a0\nssid=OpenWrt\nwps_state=disabled\nwpa=0\n", "none"),
    # What hostapd says of an open network: no wpa line at all.
    ("bssid=02:00:00:00:00:a0\nssid=OpenWrt\nwps_state=disabled\n", "none"),
    ("FAIL\n", "unknown"),
    (None, "unknown"),  # hostapd does not answer
], ids=["wpa2", "wpa-wpa2", "wpa2-wpa3", "wpa-0", "open", "fail", "silent"])
def test_access_point_encryption_from_hostapd(router, hostapd, reply, shown):
    h = hostapd(reply.encode() if reply is not None else None)
    r = router("wlan0", "info", hostapd=h.dir)
    assert encryption_line(r) == f"          Encryption: {shown}"
    assert h.commands == [b"GET_CONFIG"]


def test_without_hostapd_encryption_is_unknown(router):
    r = router("wlan0", "info")
    assert encryption_line(r) == "          Encryption: unknown"
