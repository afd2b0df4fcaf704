"""The real rizuvu against the nl80211 responder: every command on a world
of an access point, a station, a mesh point and a monitor interface, a
radio of mac80211_hwsim as the kernel shows it (surveys never in use, four
bands, an open access point, legacy and HE stations), long dumps in many
datagrams, error answers and a responder that breaks off. Expected texts
follow from the worlds (nl80211/router.world, nl80211/hwsim.world) by the
rules of docs/rizuvu-nl80211-world.md."""
import os
import re

import pytest

import nl80211_sandbox as nw

pytestmark = pytest.mark.skipif(os.geteuid() != 0, reason="needs root for namespaces")


@pytest.fixture
def nl(tmp_path, clean_env, rizuvu_program):
    """nl(world_text) -> rizuvu(*args): runs against a responder of that world."""
    started = []

    def _nl(text=nw.ROUTER):
        directory = tmp_path / f"world{len(started)}"
        directory.mkdir()
        responder = nw.Responder(directory, text)
        started.append(responder)
        nw.sysfs_tree(directory / "sys", responder.world)

        def rizuvu(*args):
            return nw.run_rizuvu(rizuvu_program, clean_env, responder, directory / "sys", *args)
        rizuvu.responder = responder
        return rizuvu
    yield _nl
    for responder in started:
        responder.stop()


def lines(*texts):
    return "".join(t + "\n" for t in texts).encode()


def info(name, essid, ap, mode, tx_quality, signal_noise, bitrate, encryption,
         hwmodes="802.11abgn/ac/ax", vaps="yes"):
    return lines(f"{name:<9} ESSID: {essid}",
                 f"          Access Point: {ap}",
                 f"          Mode: {mode}",
                 f"          Tx-Power: {tx_quality}",
                 f"          Signal: {signal_noise}",
                 f"          Bit Rate: {bitrate}",
                 f"          Encryption: {encryption}",
                 f"          Type: nl80211  HW Mode(s): {hwmodes}",
                 "          Hardware: 168C:003C 168C:3223 [ath10k_pci]",
                 "          TX power offset: unknown",
                 "          Frequency offset: unknown",
                 f"          Supports VAPs: {vaps}  PHY name: phy0")


# What hostapd's configuration of wlan0 says.
WLAN0_ENCRYPTION = "mixed WPA2/WPA3 PSK/SAE (CCMP)"

# Signal and bit rate of an access point are the means over its stations,
# link quality is the signal + 110 (0 to 70); a station interface shows the
# encryption of the cell it is associated with, an access point that of its
# hostapd.
INFO = {
    "wlan0": info("wlan0", '"OpenWrt"', "02:00:00:00:01:00", "Master  Channel: 36 (5.180 GHz)",
                  "23 dBm  Link Quality: 48/70", "-62 dBm  Noise: -95 dBm", "1189.5 MBit/s",
                  WLAN0_ENCRYPTION),
    "wlan1": info("wlan1", '"Upstream"', "02:00:00:00:04:01", "Client  Channel: 6 (2.437 GHz)",
                  "17 dBm  Link Quality: 62/70", "-48 dBm  Noise: -92 dBm", "130.0 MBit/s",
                  "WPA2 PSK (CCMP)"),
    "mesh0": info("mesh0", '"backhaul"', "02:00:00:00:01:02",
                  "Mesh Point  Channel: 149 (5.745 GHz)", "14 dBm  Link Quality: 44/70",
                  "-66 dBm  Noise: -93 dBm", "650.0 MBit/s", "unknown"),
    "mon0": info("mon0", "unknown", "00:00:00:00:00:00", "Monitor  Channel: 1 (2.412 GHz)",
                 "12 dBm  Link Quality: unknown/70", "unknown  Noise: unknown", "unknown",
                 "unknown"),
}


def cell(number, bssid, essid, mode, channel, signal, quality, encryption, wps=(0, "", "")):
    return lines(f"Cell {number:02d} - Address: {bssid}",
                 f"          ESSID: {essid}",
                 f"          Mode: {mode}  Channel: {channel}",
                 f"          Signal: {signal} dBm  Quality: {quality}/70",
                 f"          Encryption: {encryption}",
                 f"          WPS State: {wps[0]}",
                 f"          WPS Model Name: {wps[1]}",
                 f"          WPS Device Name: {wps[2]}", "")


# The cells of wlan1; the second is found only by a new scan.
WLAN1_CELLS = [
    ("02:00:00:00:04:01", '"Upstream"', "Master", 6, -48, 62, "WPA2 PSK (CCMP)",
     (2, "Home Router", "Upstream AP")),
    ("02:00:00:00:04:02", '"Old Cafe"', "Master", 1, -81, 29, "mixed WPA/WPA2 PSK (TKIP, CCMP)"),
    ("02:00:00:00:04:03", "unknown", "Master", 11, -70, 40, "none"),
    ("02:00:00:00:04:04", '"adhoc"', "Ad-Hoc", 13, -90, 20, "WEP Open/Shared (WEP-40, WEP-104)"),
]


def cells(rows):
    return b"".join(cell(number, *row) for number, row in enumerate(rows, 1))


SCAN = {
    "wlan1": cells(WLAN1_CELLS),
    "wlan0": cell(1, "02:00:00:00:03:01", '"Neighbour"', "Master", 40, -67, 43,
                  "mixed WPA2/WPA3 PSK/SAE (CCMP)"),
    "mesh0": cell(1, "02:00:00:00:05:01", '"backhaul"', "Mesh Point", 149, -66, 44,
                  "WPA3 SAE (CCMP)"),
    "mon0": b"No scan results\n\n",  # a monitor interface cannot scan
}

HEADER = ("CLIENT_MAC       |PHY|SECU|RSSI|NOISE|SNR|RX_RATE|RX_UC(pkt)|RX_UC(kbyte)|RX_MC(pkt)|"
          "RX_MC(kbyte)|TX_RATE|TX_UC(pkt)|TX_UC(kbyte)|TX_MC(pkt)|TX_MC(kbyte)|IDLE(ms)|MBAND")

# Kilobytes are the 64-bit byte counters (or the 32-bit ones) / 1024; the
# noise of every station is that of the channel in use; the security of
# wlan0's stations is what hostapd says (PSK, SAE, PSK-SHA256), that of
# wlan1's access point is not known.
ASSOC = {
    "wlan0": lines(
        "ifname: wlan0", 'ssid: "OpenWrt"', "bssid: 02:00:00:00:01:00", "channel: 36",
        "noise: -95 dBm", "stacount: 3", HEADER,
        "02:00:00:00:02:01  ac WPA2PSK -60 dBm -95 dBm  35 6.0 MBit/s       1000      5242880"
        "          0            0 866.7 MBit/s, VHT-MCS 9, 80MHz, VHT-NSS 2       2000"
        "    120563270          0            0     1200 0",
        "02:00:00:00:02:02   n  SAE -71 dBm -95 dBm  24 130.0 MBit/s, MCS 15, 40MHz         -1"
        "      3906250          0            0 300.0 MBit/s, MCS 15, 40MHz          7"
        "         1024          0            0       50 0",
        "02:00:00:00:02:03  ax WPA2PSK -55 dBm -95 dBm  40 1201.0 MBit/s          0            0"
        "          0            0 2401.9 MBit/s          0            0          0            0"
        "        0 0"),
    "wlan1": lines(
        "ifname: wlan1", 'ssid: "Upstream"', "bssid: 02:00:00:00:04:01", "channel: 6",
        "noise: -92 dBm", "stacount: 1", HEADER,
        "02:00:00:00:04:01   n NONE -48 dBm -92 dBm  44 144.4 MBit/s, MCS 15, 20MHz      50000"
        "      1048576          0            0 130.0 MBit/s, MCS 15, 20MHz      40000"
        "       524288          0            0       10 0"),
    "mon0": b"No station connected\n",
}


def txpowers(top, current):
    return b"".join(f"{'*' if dbm == current else ' '}{dbm:3d} dBm ({mw:4d} mW)\n".encode()
                    for dbm, mw in MILLIWATTS[:top + 1])


MILLIWATTS = [(dbm, int(10 ** (dbm / 10))) for dbm in range(31)]

# Enabled channels of all bands; no-IR and radar channels are restricted.
# 6 GHz channel numbers repeat 2.4 GHz ones.
FREQUENCY_ROWS = [
    (2412, 1, ""), (2417, 2, ""), (2422, 3, ""), (2427, 4, ""),
    (2432, 5, ""), (2437, 6, ""), (2442, 7, ""), (2447, 8, ""),
    (2452, 9, ""), (2457, 10, ""), (2462, 11, ""),
    (2467, 12, " [restricted]"), (2472, 13, " [restricted]"),
    (5180, 36, ""), (5200, 40, ""), (5220, 44, ""), (5240, 48, ""),
    (5260, 52, " [restricted]"), (5280, 56, " [restricted]"),
    (5500, 100, " [restricted]"), (5745, 149, ""),
    (5955, 1, " [restricted]"), (5975, 5, ""), (5995, 9, ""),
    (6015, 13, ""), (6035, 17, "")]


def frequencies(current):
    """The frequency list with the channel of current MHz marked."""
    return lines(*(f"{'*' if mhz == current else ' '} {mhz / 1000:.3f} GHz (Channel {ch}){r}"
                   for mhz, ch, r in FREQUENCY_ROWS))


FREQUENCIES = frequencies(5180)


@pytest.mark.parametrize("ifname", INFO)
def test_every_command_on_each_kind_of_interface(nl, ifname):
    rizuvu = nl()
    for command, expected in (("info", INFO), ("scan", SCAN), ("assoclist", ASSOC)):
        if ifname not in expected:
            continue
        r = rizuvu(ifname, command)
        assert (r.returncode, r.stderr) == (0, b""), command
        assert r.stdout == expected[ifname], command


def test_lists_of_the_phy(nl):
    rizuvu = nl()
    # Up to the highest power of the channel in use (23 dBm on 5180 MHz,
    # 20 dBm on 2437 MHz), the current power marked.
    assert rizuvu("wlan0", "txpowerlist").stdout == txpowers(23, 23)
    assert rizuvu("wlan1", "txpowerlist").stdout == txpowers(20, 17)
    assert rizuvu("wlan0", "freqlist").stdout == FREQUENCIES
    # Channel 1 of 2.4 GHz, not channel 1 of 6 GHz (limited to 12 dBm) as well.
    assert rizuvu("mon0", "freqlist").stdout == frequencies(2412)
    assert rizuvu("mon0", "txpowerlist").stdout == txpowers(20, 12)
    # HT40 from the 20/40 bit of the HT capabilities, VHT160 from the VHT
    # channel widths; VHT80+80 is not supported.
    assert rizuvu("wlan0", "htmodelist").stdout == b"HT20 HT40 VHT20 VHT40 VHT80 VHT160 \n"
    r = rizuvu("wlan0", "countrylist")
    assert (r.returncode, r.stderr) == (0, b"")
    countries = r.stdout.decode().splitlines()
    assert [c for c in countries if c.startswith("*")] == ["*   DE\tDE"]
    assert all(re.fullmatch(r"[ *]   (\w\w)\t\1", c) for c in countries), countries
    assert countries[0] == "    00\t00" and len(countries) == len(set(countries)) > 200


@pytest.mark.parametrize("name,stdout,stderr", [
    ("wlan0", b"phy0\n", b""),
    ("phy0", b"phy0\n", b""),
    ("wlan9", b"", b"Phy not found\n"),
])
def test_phyname_by_interface_or_phy_name(nl, name, stdout, stderr):
    r = nl()("nl80211", "phyname", name)
    assert (r.returncode, r.stdout, r.stderr) == (0, stdout, stderr)


def test_overview_of_every_wireless_interface(nl):
    r = nl()()
    assert (r.returncode, r.stderr) == (0, b"")
    # In the order of /sys/class/net; eth0 is not wireless.
    assert r.stdout == b"\n".join(INFO[i] for i in ("mesh0", "mon0", "wlan0", "wlan1")) + b"\n"


def station_columns(stdout):
    """MAC -> (PHY, SECU) of the rows of a station table."""
    rows = stdout.decode().splitlines()[7:]
    return {r.split()[0]: tuple(r.split()[1:3]) for r in rows}


# The radio of the kernel's mac80211_hwsim (nl80211/hwsim.world): what the
# kernel and hostapd tell of each station.
HWSIM_STATIONS = {
    "wlan0": {"02:00:00:00:01:00": ("ax", "NONE"),   # HE, though hwsim's rates are HT
              "02:00:00:00:02:00": ("g", "NONE")},   # legacy on 2.4 GHz
    "wlan1": {"02:00:00:00:03:00": ("a", "SAE"),     # legacy on 5 GHz
              "02:00:00:00:04:00": ("n", "SAE"),
              "02:00:00:00:05:00": ("ac", "SAE"),
              "02:00:00:00:06:00": ("a", "NONE")},   # no longer known to hostapd
}


@pytest.mark.parametrize("ifname", HWSIM_STATIONS)
def test_stations_of_a_hwsim_radio(nl, ifname):
    r = nl(nw.HWSIM)(ifname, "assoclist")
    assert (r.returncode, r.stderr) == (0, b"")
    assert station_columns(r.stdout) == HWSIM_STATIONS[ifname]


HWSIM_INFO = {
    "wlan0": info("wlan0", '"open-he"', "02:00:00:00:00:00", "Master  Channel: 1 (2.412 GHz)",
                  "30 dBm  Link Quality: 70/70", "-35 dBm  Noise: -92 dBm", "89.0 MBit/s",
                  "none"),
    "wlan1": info("wlan1", '"sae-vht"', "02:00:00:00:00:01",
                  "Master  Channel: 149 (5.745 GHz)", "30 dBm  Link Quality: 60/70",
                  "-50 dBm  Noise: -92 dBm", "264.1 MBit/s", "WPA3 SAE (CCMP)"),
}


def test_info_and_lists_of_a_hwsim_radio(nl):
    rizuvu = nl(nw.HWSIM)
    for ifname, expected in HWSIM_INFO.items():
        r = rizuvu(ifname, "info")
        assert (r.returncode, r.stdout, r.stderr) == (0, expected, b""), ifname
    # hwsim0 is no wireless interface, and not in the overview.
    r = rizuvu("hwsim0", "info")
    assert (r.returncode, r.stdout, r.stderr) == (1, b"", b"No such wireless device: hwsim0\n")
    r = rizuvu()
    assert (r.returncode, r.stderr) == (0, b"")
    assert r.stdout == HWSIM_INFO["wlan0"] + b"\n" + HWSIM_INFO["wlan1"] + b"\n"
    # All 148 usable channels of the phy's 152, S1G ones last; only the
    # current one marked, though 6 GHz has a channel 1 too.
    shown = rizuvu("wlan0", "freqlist").stdout.decode().splitlines()
    assert len(shown) == 148
    assert [f for f in shown if f.startswith("*")] == ["* 2.412 GHz (Channel 1)"]
    assert "  5.955 GHz (Channel 1) [restricted]" in shown
    assert "  5.885 GHz (Channel 177) [restricted]" in shown
    assert not any("5.845 GHz" in f for f in shown)  # disabled
    assert shown[-1] == "  0.927 GHz (Channel unknown)"
    for ifname in HWSIM_INFO:
        assert rizuvu(ifname, "txpowerlist").stdout == txpowers(30, 30), ifname


def stations(count):
    """count stations of wlan0: signals -40 to -89 dBm, transmit rates
    1.0 MBit/s upwards in steps of 0.1."""
    return "".join(f"[station wlan0]\nmac = 02:10:00:00:{i // 256:02X}:{i % 256:02X}\n"
                   f"signal = {-40 - i % 50}\ntx_rate = {10 + i}\n" for i in range(count))


MINIMAL = """
[wiphy phy0]
[band phy0 2ghz]
ht_capa = 0x0000
channel = 2412 2000
[interface wlan0]
ifindex = 10
wiphy = phy0
type = ap
mac = 02:00:00:00:01:00
ssid = many
frequency = 2412
txpower = 2000
survey = 2412 -90 in-use
"""


def answer(rizuvu, request):
    """(datagrams, messages) of the responder's last answer to request."""
    found = [a for a in rizuvu.responder.answers() if a.startswith(request + " ")]
    return tuple(int(w.split("=")[1]) for w in found[-1].split()[1:])


def test_two_thousand_stations_in_many_datagrams(nl):
    rizuvu = nl(MINIMAL + stations(2000))
    r = rizuvu("wlan0", "assoclist")
    assert (r.returncode, r.stderr) == (0, b"")
    datagrams, messages = answer(rizuvu, "get_station")
    assert messages == 2001 and datagrams > 10  # and NLMSG_DONE
    # As many whole records as the list area holds, in the kernel's order.
    shown = re.findall(rb"^02:10:00:00:([0-9A-F]{2}):([0-9A-F]{2}) ", r.stdout, re.M)
    count = 51200 // 136
    assert [int(a + b, 16) for a, b in shown] == list(range(count))
    assert f"stacount: {count}\n".encode() in r.stdout
    assert len(r.stdout.splitlines()) == 7 + count
    # Signal and bit rate are means over all 2000: every datagram was read.
    r = rizuvu("wlan0", "info")
    assert b"Link Quality: 46/70\n          Signal: -64 dBm  Noise: -90 dBm\n" \
           b"          Bit Rate: 100.9 MBit/s\n" in r.stdout


def test_wiphy_dump_split_per_band_and_datagram(nl):
    # Datagrams too small for more than one message of the dump.
    rizuvu = nl(nw.ROUTER + "[responder]\nchunk = 256\n")
    assert rizuvu("wlan0", "freqlist").stdout == FREQUENCIES
    # The phy, one message per band, the interface combinations and, in the
    # same datagram, NLMSG_DONE.
    assert answer(rizuvu, "get_wiphy") == (5, 6)
    assert rizuvu("wlan0", "htmodelist").stdout == b"HT20 HT40 VHT20 VHT40 VHT80 VHT160 \n"
    assert rizuvu("wlan0", "info").stdout == INFO["wlan0"]


HELD_CELLS = cells(WLAN1_CELLS[:1] + WLAN1_CELLS[2:])  # what the kernel had before the scan

# Without the interface's frequency no survey entry of wlan0 (none is in
# use) tells its noise.
NO_INTERFACE_INFO = info("wlan0", "unknown", "00:00:00:00:00:00",
                         "Unknown  Channel: unknown (unknown)", "unknown  Link Quality: 48/70",
                         "-62 dBm  Noise: unknown", "1189.5 MBit/s", WLAN0_ENCRYPTION,
                         hwmodes="unknown", vaps="no")


@pytest.mark.parametrize("extra,args,stdout", [
    # Refusals of the request (NLMSG_ERROR).
    ("[responder]\nfail = get_interface:ENODEV", ("wlan0", "info"), NO_INTERFACE_INFO),
    ("[responder]\nfail = get_station:refuse:EOPNOTSUPP", ("wlan0", "assoclist"),
     b"No information available\n"),
    ("[responder]\nfail = get_wiphy:refuse:EOPNOTSUPP", ("wlan0", "freqlist"),
     b"No frequency information available\n"),
    ("[responder]\nfail = get_wiphy:refuse:EOPNOTSUPP", ("wlan0", "htmodelist"),
     b"No HT mode information available\n"),
    ("[responder]\nfail = get_wiphy:refuse:EOPNOTSUPP", ("wlan0", "txpowerlist"),
     b"No TX power information available\n"),
    # Dumps whose NLMSG_DONE carries the error: what came before is not whole.
    ("[responder]\nfail = get_station:EOPNOTSUPP", ("wlan0", "assoclist"),
     b"No information available\n"),
    ("[responder]\nfail = get_scan:ENODEV", ("wlan1", "scan"), b"Scanning not possible\n\n"),
    # A scan that cannot start or ends early: the cells the kernel holds.
    ("[responder]\nfail = trigger_scan:EBUSY", ("wlan1", "scan"), HELD_CELLS),
    ("[interface wlan1]\nscan_end = aborted", ("wlan1", "scan"), HELD_CELLS),
    # A scan dump the kernel marks as interrupted (NLM_F_DUMP_INTR).
    ("[responder]\ninterrupted = get_scan", ("wlan1", "scan"), b"Scanning not possible\n\n"),
], ids=["no-interface", "stations-refused", "wiphy-freqlist", "wiphy-htmodes", "wiphy-txpower",
        "stations-done-error", "scan-done-error", "scan-busy", "scan-aborted",
        "scan-interrupted"])
def test_error_answers(nl, extra, args, stdout):
    r = nl(nw.ROUTER + extra + "\n")(*args)
    assert (r.returncode, r.stdout, r.stderr) == (0, stdout, b"")


def test_country_list_without_regulatory_domain(nl):
    r = nl(nw.ROUTER + "[responder]\nfail = get_reg:EOPNOTSUPP\n")("wlan0", "countrylist")
    assert (r.returncode, r.stderr) == (0, b"")
    assert b"    DE\tDE\n" in r.stdout and b"*" not in r.stdout


BROKE_OFF = b"nl80211: the kernel's answer broke off\n"
NO_NL80211 = b"nl80211: the kernel does not answer for nl80211\n"


def kernel_gone_info(name):
    """Everything that comes from the kernel is unknown; sysfs and hostapd
    still answer."""
    return info(name, "unknown", "00:00:00:00:00:00", "Unknown  Channel: unknown (unknown)",
                "unknown  Link Quality: unknown/70", "unknown  Noise: unknown", "unknown",
                WLAN0_ENCRYPTION if name == "wlan0" else "unknown", hwmodes="unknown", vaps="no")


KERNEL_GONE_INFO = kernel_gone_info("wlan0")


@pytest.mark.parametrize("extra,args,stdout,stderr", [
    ("get_station:close:1", ("wlan0", "assoclist"), b"No information available\n", BROKE_OFF),
    ("get_wiphy:close:2", ("wlan0", "freqlist"), b"No frequency information available\n",
     BROKE_OFF),
    # From the broken dump on (for the hardware modes), the kernel is not
    # asked again.
    ("get_wiphy:close:1", ("wlan0", "info"),
     info("wlan0", '"OpenWrt"', "02:00:00:00:01:00", "Master  Channel: 36 (5.180 GHz)",
          "23 dBm  Link Quality: 48/70", "-62 dBm  Noise: -95 dBm", "1189.5 MBit/s",
          WLAN0_ENCRYPTION, hwmodes="unknown", vaps="no"), BROKE_OFF),
    ("get_family:close:0", ("wlan0", "info"), KERNEL_GONE_INFO, NO_NL80211),
    ("get_family:ENOENT", ("wlan0", "info"), KERNEL_GONE_INFO, NO_NL80211),
    # The overview too: every interface's report, one message for the run.
    ("get_family:ENOENT", (),
     b"\n".join(kernel_gone_info(i) for i in ("mesh0", "mon0", "wlan0", "wlan1")) + b"\n",
     NO_NL80211),
], ids=["stations", "wiphy", "info", "before-family", "no-family", "overview-no-family"])
def test_responder_breaking_off(nl, extra, args, stdout, stderr):
    # One message to a datagram: a dump breaks off between its messages.
    r = nl(nw.ROUTER + f"[responder]\nchunk = 256\nfail = {extra}\n")(*args)
    # The report as far as it goes, then a failed run; error answers of the
    # kernel (test_error_answers) are answers and leave the run at 0.
    assert (r.returncode, r.stdout, r.stderr) == (1, stdout, stderr)
