"""rizuvu against a real kernel: compares what the guest of scripts/test-kernel
recorded (rizuvu's reports of every interface) with what sysfs, hostapd,
wpa_supplicant and /proc/net/wireless said in the same world.

Run by scripts/test-kernel with KERNEL_CONSOLE_LOG naming the guest's console
log; it is not a CTest test, since it needs the booted guest."""
import os
import re

import pytest

from console_log import blocks, keyvals, out, read_blocks  # noqa: F401

WORLDS = {"A": "DE", "B": "US"}


def roles(blocks, world):
    r = keyvals(out(blocks, f"{world}/roles"))
    return r["ap"].split(), r["sta"].split(), r["mesh"].split()


def channel_of(mhz):
    if mhz == 2484:
        return 14
    if 2412 <= mhz < 2484:
        return (mhz - 2407) // 5
    if mhz == 5935:
        return 2
    if 5950 < mhz <= 7115:
        return (mhz - 5950) // 5
    if 5000 <= mhz < 5950:
        return (mhz - 5000) // 5
    return None


def info_fields(text):
    """The values of an info report by their labels."""
    fields = {}
    first, _, rest = text.partition("\n")
    fields["ESSID"] = first.split("ESSID: ", 1)[1]
    for line in rest.splitlines():
        for m in re.finditer(r"([A-Za-z][A-Za-z ()-]*?): (.*?)(?=  [A-Z][A-Za-z ()-]*: |$)",
                             line.strip()):
            fields[m.group(1)] = m.group(2)
    return fields


RATE = r"(?:unknown|\d+\.\d MBit/s(?:, (?:VHT-)?MCS \d+, \d+MHz(?:, VHT-NSS \d+)?)?)"
SIGNAL = r"(?:-?\d+ dBm|unknown)"
STATION_LINE = re.compile(
    rf"^\s*(?P<mac>\S+)\s+(?P<phy>\S+)\s+(?P<secu>\S+)\s+(?P<rssi>{SIGNAL})\s+"
    rf"(?P<noise>{SIGNAL})\s+(?P<snr>-?\d+)\s+(?P<rx_rate>{RATE})\s+(?P<rx_pkt>-?\d+)\s+"
    rf"(?P<rx_kb>-?\d+)\s+(?P<rx_mc>-?\d+)\s+(?P<rx_mc_kb>-?\d+)\s+(?P<tx_rate>{RATE})\s+"
    rf"(?P<tx_pkt>-?\d+)\s+(?P<tx_kb>-?\d+)\s+(?P<tx_mc>-?\d+)\s+(?P<tx_mc_kb>-?\d+)\s+"
    rf"(?P<idle>-?\d+)\s+0$")


def station_table(text):
    head, _, rest = text.partition("CLIENT_MAC")
    lines = rest.splitlines()[1:]
    rows = {}
    for line in lines:
        m = STATION_LINE.match(line)
        assert m, f"unreadable station line {line!r}"
        rows[m["mac"]] = m.groupdict()
    return keyvals(head.replace(": ", "=")), rows


def hostapd_stations(text):
    stations = {}
    current = None
    for line in text.splitlines():
        if re.fullmatch(r"[0-9a-f]{2}(:[0-9a-f]{2}){5}", line):
            current = stations.setdefault(line, {})
        elif "=" in line and current is not None:
            k, v = line.split("=", 1)
            current[k] = v
    return stations


def scan_cells(text):
    cells = {}
    for cell in re.split(r"^Cell \d+ - ", text, flags=re.M)[1:]:
        mac = re.match(r"Address: (\S+)", cell)[1]
        cells[mac.lower()] = {
            "essid": re.search(r"ESSID: (.*)", cell)[1],
            "mode": re.search(r"Mode: (.*?)  Channel", cell)[1],
            "channel": re.search(r"Channel: (\S+)", cell)[1],
            "signal": re.search(r"Signal: (\S+ dBm|unknown)", cell)[1],
            "encryption": re.search(r"Encryption: (.*)", cell)[1],
        }
    return cells


def encryption_of_flags(flags):
    """The encryption text for the flags of a wpa_supplicant scan result."""
    if "[MESH]" in flags and "RSN" not in flags and "WPA" not in flags:
        return "none"
    wpa1 = re.search(r"\[WPA-([A-Z0-9+-]+?)-([A-Z+]+)\]", flags)
    wpa2 = re.search(r"\[(?:WPA2|RSN)-([A-Z0-9+-]+?)-([A-Z0-9+]+)\]", flags)
    if not wpa1 and not wpa2:
        return "none"
    order = ["TKIP", "CCMP"]
    ciphers = set()
    suites = set()
    for m in (wpa1, wpa2):
        if m:
            ciphers.update(m[2].split("+"))
            suites.update(m[1].split("+"))
    cipher_text = ", ".join(c for c in order if c in ciphers)
    suite_text = "/".join(s for s in ("PSK", "SAE") if s in suites)
    if wpa1 and wpa2:
        return f"mixed WPA/WPA2 {suite_text} ({cipher_text})"
    if wpa1:
        return f"WPA {suite_text} ({cipher_text})"
    if suites == {"SAE"}:
        return f"WPA3 {suite_text} ({cipher_text})"
    if suites == {"PSK", "SAE"}:
        return f"mixed WPA2/WPA3 {suite_text} ({cipher_text})"
    return f"WPA2 {suite_text} ({cipher_text})"


def ap_encryption(config):
    """The encryption text of an access point from hostapd's GET_CONFIG."""
    c = keyvals(config)
    if "wpa" not in c or c.get("key_mgmt", "") in ("", "NONE"):
        return "none"
    suites = set(c["key_mgmt"].split())
    flags = ""
    ciphers = "+".join(x for x in ("CCMP", "TKIP") if x in
                       (c.get("rsn_pairwise_cipher", "") + " " +
                        c.get("wpa_pairwise_cipher", "") + " " + c.get("group_cipher", "")))
    names = "+".join(s.replace("WPA-PSK", "PSK") for s in sorted(suites, key=len, reverse=True))
    if c["wpa"] in ("1", "3"):
        flags += f"[WPA-{names}-{ciphers}]"
    if c["wpa"] in ("2", "3"):
        flags += f"[WPA2-{names}-{ciphers}]"
    return encryption_of_flags(flags)


def ap_bss(blocks, world, iface):
    """hostapd's status of the BSS of iface: (ssid, bssid, freq, channel)."""
    status = keyvals(out(blocks, f"{world}/{iface}/hostapd-status"))
    for key, value in status.items():
        if key.startswith("bss[") and value == iface:
            n = key[4:-1]
            return (status[f"ssid[{n}]"], status[f"bssid[{n}]"], int(status["freq"]),
                    int(status["channel"]))
    raise AssertionError(f"hostapd does not list {iface}")


def world_ifaces(blocks, world):
    aps, stas, meshes = roles(blocks, world)
    return [(world, i, "ap") for i in aps] + [(world, i, "sta") for i in stas] + \
        [(world, i, "mesh") for i in meshes]




# The interfaces a case runs on, by the name of its argument: every one,
# access points, client stations, or those that scan (stations and mesh
# points).
ROLES = {"iface": ("ap", "sta", "mesh"), "ap_iface": ("ap",), "sta_iface": ("sta",),
         "scan_iface": ("sta", "mesh")}


def pytest_generate_tests(metafunc):
    path = os.environ.get("KERNEL_CONSOLE_LOG")
    every = []
    if path and os.path.exists(path):
        b = read_blocks(path)
        for w in WORLDS:
            if f"{w}/roles" in b:
                every += world_ifaces(b, w)
    for name, wanted in ROLES.items():
        if name in metafunc.fixturenames:
            params = [p for p in every if p[2] in wanted]
            metafunc.parametrize(name, params or [("-", "-", "-")],
                                 ids=[f"{w}-{i}" for w, i, _ in params] or ["none"])


def skip_empty(iface):
    if iface[0] == "-":
        pytest.fail("the guest recorded no world")


def test_guest_ran_every_world(blocks):
    assert out(blocks, "@@done") == "yes", "the guest did not finish its scenario"
    for w in WORLDS:
        assert f"{w}/roles" in blocks


def expected_info(blocks, world, iface, role):
    """What sysfs and the daemons say about the info report's values."""
    sysfs = keyvals(out(blocks, f"{world}/{iface}/sysfs"))
    want = {"PHY name": sysfs["phy"], "Type": "nl80211"}
    if role == "ap":
        ssid, bssid, freq, channel = ap_bss(blocks, world, iface)
        want.update({"ESSID": f'"{ssid}"', "Access Point": bssid.upper(), "Mode": "Master",
                     "Channel": f"{channel} ({freq / 1000:.3f} GHz)",
                     "Encryption": ap_encryption(out(blocks, f"{world}/{iface}/hostapd-config"))})
    else:
        status = keyvals(out(blocks, f"{world}/{iface}/wpa-status"))
        signal = keyvals(out(blocks, f"{world}/{iface}/wpa-signal"))
        freq = int(status["freq"])
        want.update({"ESSID": f'"{status["ssid"]}"',
                     "Mode": "Mesh Point" if role == "mesh" else "Client",
                     "Channel": f"{channel_of(freq)} ({freq / 1000:.3f} GHz)"})
        # the channel's noise from the kernel's survey, where hwsim reports
        # it for the channels a radio has been on
        want["Noise"] = f"{signal['NOISE']} dBm"
        if role == "sta":
            # a mesh point has no one link, and wpa_supplicant no signal for it
            want["Signal"] = f"{signal['RSSI']} dBm"
            want["Access Point"] = status["bssid"].upper()
            scan = out(blocks, f"{world}/{iface}/wpa-scan")
            for line in scan.splitlines()[1:]:
                cols = line.split("\t")
                if cols[0] == status["bssid"]:
                    want["Encryption"] = encryption_of_flags(cols[3])
    return want


def test_info_matches_the_kernel_and_daemons(blocks, iface):
    skip_empty(iface)
    world, name, role = iface
    rc, text = blocks[f"{world}/{name}/rizuvu-info"]
    assert rc == 0
    got = info_fields(text)
    want = expected_info(blocks, world, name, role)
    wrong = {k: (got.get(k), v) for k, v in want.items() if got.get(k) != v}
    assert not wrong, f"(rizuvu, truth): {wrong}"


def test_overview_lists_each_wireless_interface_once(blocks):
    for w in WORLDS:
        text = out(blocks, f"{w}/overview")
        names = re.findall(r"^(\S+)\s+ESSID:", text, flags=re.M)
        wanted = [i for _, i, _ in world_ifaces(blocks, w)]
        assert sorted(names) == sorted(wanted)


def test_the_radio_monitor_device_is_not_wireless(blocks):
    for w in WORLDS:
        sysfs = keyvals(out(blocks, f"{w}/hwsim0/sysfs"))
        assert "phy" not in sysfs
        for c in ("info", "assoclist", "freqlist"):
            rc, text = blocks[f"{w}/hwsim0/rizuvu-{c}"]
            assert (rc, text) == (1, "No such wireless device: hwsim0")


def test_frequency_list_is_the_radio_channels_with_one_current(blocks, iface):
    skip_empty(iface)
    world, name, role = iface
    _, stas, meshes = roles(blocks, world)
    truth = {}
    for line in out(blocks, f"{world}/{(stas + meshes)[0]}/wpa-freqs").splitlines():
        m = re.match(r"\s*(\d+) = (\d+) MHz(.*)", line)
        if m:
            truth[int(m[2])] = (int(m[1]), "NO_IR" in m[3] or "DFS" in m[3])
    rc, text = blocks[f"{world}/{name}/rizuvu-freqlist"]
    assert rc == 0
    got = {}
    starred = []
    for line in text.splitlines():
        m = re.fullmatch(r"([* ]) (\d+\.\d{3}) GHz \(Channel (\d+|unknown)\)( \[restricted\])?",
                         line)
        assert m, f"unreadable line {line!r}"
        mhz = round(float(m[2]) * 1000)
        if m[1] == "*":
            starred.append(mhz)
        if mhz >= 2400:
            got[mhz] = (int(m[3]), m[4] is not None)
    assert got == truth
    if role == "ap":
        freq = ap_bss(blocks, world, name)[2]
    else:
        freq = int(keyvals(out(blocks, f"{world}/{name}/wpa-status"))["freq"])
    assert starred == [freq]


def test_transmit_power_list_stars_the_power_in_use(blocks, iface):
    skip_empty(iface)
    world, name, _ = iface
    info = info_fields(out(blocks, f"{world}/{name}/rizuvu-info"))
    text = out(blocks, f"{world}/{name}/rizuvu-txpowerlist")
    starred = re.findall(r"^\*\s*(\d+) dBm", text, flags=re.M)
    assert [f"{s} dBm" for s in starred] == [info["Tx-Power"]]


def test_country_list_stars_the_regulatory_domain(blocks, iface):
    skip_empty(iface)
    world, name, _ = iface
    text = out(blocks, f"{world}/{name}/rizuvu-countrylist")
    starred = re.findall(r"^\*\s+(\S+)\t", text, flags=re.M)
    assert starred == [WORLDS[world]]


def test_ht_modes_include_the_widths_in_use(blocks, iface):
    skip_empty(iface)
    world, name, _ = iface
    # every radio of the world is alike, and hostapd runs a VHT80 access
    # point on one of them
    modes = out(blocks, f"{world}/{name}/rizuvu-htmodelist").split()
    assert {"HT20", "HT40", "VHT20", "VHT40", "VHT80"} <= set(modes)


def expected_phy(flags, freq):
    if "[HE]" in flags:
        return "ax"
    if "[VHT]" in flags:
        return "ac"
    if "[HT]" in flags:
        return "n"
    return "g" if freq < 3000 else "a"


AKM = {"00-0f-ac-2": "WPA2PSK", "00-0f-ac-8": "SAE"}


def check_ap_table(blocks, world, name, stations_block, table_block):
    hostapd = hostapd_stations(out(blocks, stations_block))
    rc, text = blocks[table_block]
    assert rc == 0
    if not hostapd:
        assert text == "No station connected"
        return
    head, rows = station_table(text)
    ssid, bssid, freq, channel = ap_bss(blocks, world, name)
    assert head["ssid"] == f'"{ssid}"' and head["channel"] == str(channel)
    assert head["stacount"] == str(len(hostapd))
    assert sorted(rows) == sorted(m.upper() for m in hostapd)
    # every station's PHY, security and signal, shown together on a mismatch
    wrong = {}
    for mac, sta in hostapd.items():
        want = {"phy": expected_phy(sta["flags"], freq),
                "secu": AKM.get(sta.get("AKMSuiteSelector"), "NONE"),
                "rssi": f"{sta['signal']} dBm"}
        got = {k: rows[mac.upper()][k] for k in want}
        if got != want:
            wrong[mac] = {k: (got[k], v) for k, v in want.items() if got[k] != v}
    assert not wrong, f"(rizuvu, hostapd): {wrong}"
    for mac, sta in hostapd.items():
        row = rows[mac.upper()]
        # no daemon tells an access point's noise: the table shows the
        # interface's own
        info = info_fields(out(blocks, f"{world}/{name}/rizuvu-info"))
        assert row["noise"] == info["Noise"] == head["noise"]
        noise = 0 if row["noise"] == "unknown" else int(row["noise"].split()[0])
        assert int(row["snr"]) == int(sta["signal"]) - noise
        # rizuvu asks after hostapd did; a few frames may arrive in between
        assert 0 <= int(row["rx_pkt"]) - int(sta["rx_packets"]) <= 50
        assert 0 <= int(row["tx_pkt"]) - int(sta["tx_packets"]) <= 50


def test_access_point_station_table_matches_hostapd(blocks, ap_iface):
    skip_empty(ap_iface)
    world, name, _ = ap_iface
    check_ap_table(blocks, world, name, f"{world}/{name}/hostapd-stations",
                   f"{world}/{name}/rizuvu-assoclist")


def test_station_that_left_is_gone_from_the_next_table(blocks):
    check_ap_table(blocks, "B", "wlan1", "B/wlan1/hostapd-stations-after",
                   "B/wlan1/rizuvu-assoclist-after")
    before = hostapd_stations(out(blocks, "B/wlan1/hostapd-stations"))
    after = hostapd_stations(out(blocks, "B/wlan1/hostapd-stations-after"))
    assert len(after) == len(before) - 1


def test_client_station_table_shows_its_access_point(blocks, sta_iface):
    skip_empty(sta_iface)
    world, name, _ = sta_iface
    status = keyvals(out(blocks, f"{world}/{name}/wpa-status"))
    signal = keyvals(out(blocks, f"{world}/{name}/wpa-signal"))
    head, rows = station_table(out(blocks, f"{world}/{name}/rizuvu-assoclist"))
    assert list(rows) == [status["bssid"].upper()]
    assert head["bssid"] == status["bssid"].upper()
    row = rows[status["bssid"].upper()]
    assert (row["rssi"], row["noise"], head["noise"]) == \
        (f"{signal['RSSI']} dBm", f"{signal['NOISE']} dBm", f"{signal['NOISE']} dBm")


def test_scan_shows_every_cell_wpa_supplicant_found(blocks, scan_iface):
    skip_empty(scan_iface)
    world, name, _ = scan_iface
    cells = scan_cells(out(blocks, f"{world}/{name}/rizuvu-scan"))
    found = [line.split("\t") for line in
             out(blocks, f"{world}/{name}/wpa-scan").splitlines()[1:]]
    # the two scans ran one after the other: a mesh point's beacon may be
    # heard in one of them only, an access point's in both
    assert {m for m, c in cells.items() if c["mode"] != "Mesh Point"} <= \
        {bssid for bssid, *_ in found}
    for bssid, freq, signal, flags, ssid in found:
        assert bssid in cells or "[MESH]" in flags, f"{bssid} ({ssid}) missing from rizuvu's scan"
        if bssid not in cells:
            continue
        got = cells[bssid]
        want = {"essid": f'"{ssid}"', "mode": "Mesh Point" if "[MESH]" in flags else "Master",
                "channel": str(channel_of(int(freq))), "signal": f"{signal} dBm",
                "encryption": encryption_of_flags(flags)}
        assert got == want, bssid
    # a mesh cell that wpa_supplicant's scan missed: its name, mode and
    # channel are those of the mesh point with that address
    for mac, want in mesh_cells(blocks, world).items():
        if mac in cells and mac not in {bssid for bssid, *_ in found}:
            got = {k: cells[mac][k] for k in want}
            assert got == want, mac


def mesh_cells(blocks, world):
    """The cells of a world's mesh points by address, as wpa_supplicant and
    sysfs describe them."""
    cells = {}
    for i in roles(blocks, world)[2]:
        address = keyvals(out(blocks, f"{world}/{i}/sysfs"))["address"]
        status = keyvals(out(blocks, f"{world}/{i}/wpa-status"))
        cells[address] = {"essid": f'"{status["ssid"]}"', "mode": "Mesh Point",
                          "channel": str(channel_of(int(status["freq"])))}
    return cells


def test_some_scan_of_the_mesh_world_shows_a_mesh_cell(blocks):
    # the stations and mesh points all scan at once, each leaving its
    # channel for a while, so no one scan is sure to hear a mesh point; but
    # some scan of world A always has
    seen = set()
    for _, name, role in world_ifaces(blocks, "A"):
        if role != "ap":
            seen |= set(scan_cells(out(blocks, f"A/{name}/rizuvu-scan")))
    assert seen & set(mesh_cells(blocks, "A"))


def test_phy_name_through_the_wireless_configuration(blocks):
    for w in WORLDS:
        phys = keyvals(out(blocks, f"{w}/phys"))
        for section in ("bypath", "byaddr", "byname"):
            assert blocks[f"{w}/phyname-{section}"] == (0, phys[section]), section
        for section in ("iface", "nosuch"):
            assert blocks[f"{w}/phyname-{section}"] == (0, "Phy not found"), section
