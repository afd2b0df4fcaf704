"""Exact texts of the rizuvu reports, driven through the simulation backend."""
import pytest

ALL_OPS = ("mode channel frequency frequency_offset txpower txpower_offset bitrate "
           "signal noise quality quality_max mbssid_support hwmodelist htmodelist ssid "
           "bssid country hardware_id hardware_name encryption phyname assoclist "
           "txpwrlist scanlist freqlist countrylist")

INFO_WORLD = """
    [interface wlan0]
    ssid = OpenWrt
    bssid = 02:ab:cd:00:00:01
    mode = Master
    channel = 36
    frequency = 5180
    frequency_offset = 2500
    txpower = 17
    txpower_offset = 3
    bitrate = 866700
    signal = -52
    noise = -95
    quality = 58
    quality_max = 70
    mbssid_support = 1
    hwmodelist = 25
    hardware_id = 0x168c 0x003c 0x168c 0x3223
    hardware_name = Generic MAC80211
    phyname = phy1
    encryption = 1 2 16 16 12 0
"""


def lines(*texts):
    return "".join(t + "\n" for t in texts).encode()


def test_info_report(sim):
    r = sim(INFO_WORLD)("wlan0", "info")
    assert r.returncode == 0
    assert r.stdout == lines(
        'wlan0     ESSID: "OpenWrt"',
        "          Access Point: 02:AB:CD:00:00:01",
        "          Mode: Master  Channel: 36 (5.180 GHz)",
        "          Tx-Power: 20 dBm  Link Quality: 58/70",
        "          Signal: -52 dBm  Noise: -95 dBm",
        "          Bit Rate: 866.7 MBit/s",
        "          Encryption: mixed WPA2/WPA3 PSK/SAE (CCMP)",
        "          Type: sim  HW Mode(s): 802.11an/ac",
        "          Hardware: 168C:003C 168C:3223 [Generic MAC80211]",
        "          TX power offset: 3 dB",
        "          Frequency offset: 2.500 GHz",
        "          Supports VAPs: yes  PHY name: phy1")


@pytest.mark.parametrize("section,key", [("interface wlan0", "fail"), ("backend", "unsupported")])
def test_info_report_fallbacks_when_every_operation_fails(sim, section, key):
    r = sim(INFO_WORLD + f"    [{section}]\n    {key} = {ALL_OPS}\n")("wlan0", "info")
    assert (r.returncode, r.stderr) == (0, b"")
    assert r.stdout == lines(
        "wlan0     ESSID: unknown",
        "          Access Point: 00:00:00:00:00:00",
        "          Mode: Unknown  Channel: unknown (unknown)",
        "          Tx-Power: unknown  Link Quality: unknown/unknown",
        "          Signal: unknown  Noise: unknown",
        "          Bit Rate: unknown",
        "          Encryption: unknown",
        "          Type: sim  HW Mode(s): unknown",
        "          Hardware: unknown [unknown]",
        "          TX power offset: unknown",
        "          Frequency offset: unknown",
        "          Supports VAPs: no  PHY name: ?")


def test_info_report_zero_and_negative_values(sim):
    r = sim("""
        [interface wlan0]
        ssid = 12345678901234567890123456789012
        txpower = 2
        txpower_offset = -3
        quality = -1
        quality_max = 0
        encryption = 0 2 16 16 4 0
        fail = txpower_offset
    """)("wlan0", "info")
    assert r.returncode == 0
    out = r.stdout.decode().split("\n")
    assert out[0] == 'wlan0     ESSID: "12345678901234567890123456789012"'
    # Offset fails: the power alone counts.
    assert out[3] == "          Tx-Power: 2 dBm  Link Quality: unknown/0"
    assert out[6] == "          Encryption: none"
    assert out[9] == "          TX power offset: unknown"
    assert out[10] == "          Frequency offset: none"
    assert out[11] == "          Supports VAPs: no  PHY name: "

    r = sim("""
        [interface wlan0]
        txpower = 2
        txpower_offset = -3
    """)("wlan0", "info")
    out = r.stdout.decode().split("\n")
    assert out[3] == "          Tx-Power: unknown  Link Quality: 0/0"
    assert out[9] == "          TX power offset: -3 dB"


SCAN_WORLD = """
    [interface wlan0]
    [scan wlan0]
    bssid = 02:aa:bb:cc:dd:0e
    ssid = Neighbour
    mode = Master
    channel = 11
    signal = -56
    quality = 54
    quality_max = 70
    encryption = 1 2 16 16 4 0
    wps_state = 2
    wps_model_name = 12345678901234567890123456789012
    wps_device_name = Router
    [scan wlan0]
    bssid = 02:aa:bb:cc:dd:0f
    signal = -256
    mode = Ad-Hoc
    encryption = 1 0 32 32 0 1
"""


def test_scan_report(sim):
    r = sim(SCAN_WORLD)("wlan0", "scan")
    assert r.returncode == 0
    assert r.stdout == lines(
        "Cell 01 - Address: 02:AA:BB:CC:DD:0E",
        '          ESSID: "Neighbour"',
        "          Mode: Master  Channel: 11",
        "          Signal: -56 dBm  Quality: 54/70",
        "          Encryption: WPA2 PSK (CCMP)",
        "          WPS State: 2",
        "          WPS Model Name: 12345678901234567890123456789012",
        "          WPS Device Name: Router",
        "",
        "Cell 02 - Address: 02:AA:BB:CC:DD:0F",
        "          ESSID: unknown",
        "          Mode: Ad-Hoc  Channel: unknown",
        "          Signal: -256 dBm  Quality: 0/0",
        "          Encryption: WEP Open System (WEP-104)",
        "          WPS State: 0",
        "          WPS Model Name: ",
        "          WPS Device Name: ",
        "")


@pytest.mark.parametrize("world,text", [
    ("[interface wlan0]\nfail = scanlist\n", b"Scanning not possible\n\n"),
    ("[interface wlan0]\n", b"No scan results\n\n"),
])
def test_scan_report_without_cells(sim, world, text):
    r = sim(world)("wlan0", "scan")
    assert (r.returncode, r.stdout) == (0, text)


def test_txpower_list_marks_current_power_and_adds_offset(sim):
    r = sim("""
        [interface wlan0]
        txpower = 17
        txpower_offset = 3
        txpowerlist = 0 10 17 20
    """)("wlan0", "txpowerlist")
    assert r.stdout == lines("   3 dBm (   1 mW)",
                             "  13 dBm (  19 mW)",
                             "* 20 dBm ( 100 mW)",
                             "  23 dBm ( 199 mW)")


def test_txpower_list_without_current_power_or_offset(sim):
    r = sim("""
        [interface wlan0]
        txpowerlist = 0 30
        fail = txpower txpower_offset
    """)("wlan0", "txpowerlist")
    assert r.stdout == lines("   0 dBm (   1 mW)", "  30 dBm (1000 mW)")


@pytest.mark.parametrize("command,world,text", [
    ("txpowerlist", "fail = txpwrlist", b"No TX power information available\n"),
    ("txpowerlist", "", b"No TX power information available\n"),
    ("freqlist", "fail = freqlist", b"No frequency information available\n"),
    ("freqlist", "", b"No frequency information available\n"),
    ("countrylist", "fail = countrylist", b"No country code information available\n"),
    ("countrylist", "", b""),
    ("htmodelist", "fail = htmodelist", b"No HT mode information available\n"),
    ("htmodelist", "", b"\n"),
    ("assoclist", "fail = assoclist", b"No information available\n"),
    ("assoclist", "", b"No station connected\n"),
])
def test_list_reports_without_information(sim, command, world, text):
    r = sim("[interface wlan0]\n" + world + "\n")("wlan0", command)
    assert (r.returncode, r.stdout, r.stderr) == (0, text, b"")
    if world:
        # An operation the backend does not offer at all reads as a failing one.
        missing = world.replace("fail", "[backend]\nunsupported")
        r = sim("[interface wlan0]\n" + missing + "\n")("wlan0", command)
        assert (r.returncode, r.stdout, r.stderr) == (0, text, b"")


def test_frequency_list_marks_current_and_restricted_channels(sim):
    r = sim("""
        [interface wlan0]
        channel = 40
        frequency_entry = 36 5180
        frequency_entry = 40 5200
        frequency_entry = 52 5260 restricted
        frequency_entry = 0 0
    """)("wlan0", "freqlist")
    assert r.stdout == lines("  5.180 GHz (Channel 36)",
                             "* 5.200 GHz (Channel 40)",
                             "  5.260 GHz (Channel 52) [restricted]",
                             "  unknown (Channel unknown)")


def test_frequency_list_marks_the_current_frequency_among_equal_channel_numbers(sim):
    # 6 GHz channel numbers repeat those of 2.4 GHz: the current channel is
    # the one of the current frequency.
    r = sim("""
        [interface wlan0]
        channel = 1
        frequency = 2412
        frequency_entry = 1 2412
        frequency_entry = 5 2432
        frequency_entry = 1 5955
        frequency_entry = 5 5975
    """)("wlan0", "freqlist")
    assert r.stdout == lines("* 2.412 GHz (Channel 1)",
                             "  2.432 GHz (Channel 5)",
                             "  5.955 GHz (Channel 1)",
                             "  5.975 GHz (Channel 5)")


def test_country_list_follows_table_order_and_drops_unknown_codes(sim):
    r = sim("""
        [interface wlan0]
        country = UK
        countries = US XX DE GB:UK DE:D2 00
    """)("wlan0", "countrylist")
    assert r.stdout == lines("    00\t00", "    DE\tDE", "*   UK\tGB", "    US\tUS")


def test_country_list_without_current_country(sim):
    r = sim("""
        [interface wlan0]
        countries = JP
        fail = country
    """)("wlan0", "countrylist")
    assert r.stdout == lines("    JP\tJP")


def test_ht_modes_show_the_first_seven_bits(sim):
    r = sim("[interface wlan0]\nhtmodelist = 5\n")("wlan0", "htmodelist")
    assert r.stdout == b"HT20 VHT20 \n"
    r = sim("[interface wlan0]\nhtmodelist = 0xff80\n")("wlan0", "htmodelist")
    assert r.stdout == b"\n"
    r = sim("[interface wlan0]\nhtmodelist = 0x7f\n")("wlan0", "htmodelist")
    assert r.stdout == b"HT20 HT40 VHT20 VHT40 VHT80 VHT80+80 VHT160 \n"


STATION_WORLD = """
    [interface wlan0]
    ssid = OpenWrt
    bssid = 02:00:00:00:00:01
    channel = 6
    noise = -95
    [station wlan0]
    mac = 02:11:22:33:44:55
    hwmodes = 14
    encryption = 1 2 16 16 4 0
    signal = -60
    noise = -95
    idle = 120
    rx_packets = 1000
    tx_packets = 900
    rx_rate = 6000
    tx_rate = 866700 vht 9 80 2
    rx_kbytes = 12345
    tx_kbytes = 67890
    rx_mc_packets = 7
    tx_mc_packets = 8
    rx_mc_kbytes = 9
    tx_mc_kbytes = 10
    [station wlan0]
    mac = 0a:00:00:00:00:02
    hwmodes = 16
    encryption = 1 2 16 16 12 0
    signal = 0
    noise = -90
    rx_rate = 150000 ht 7 40 2
    tx_rate = 54000
    rx_packets = 4294967295
    rx_kbytes = 9223372036854775807
    [station wlan0]
    mac = 0a:00:00:00:00:03
    encryption = 1 1 4 4 4 0
    signal = -70
"""

HEADER = ("CLIENT_MAC       |PHY|SECU|RSSI|NOISE|SNR|RX_RATE|RX_UC(pkt)|RX_UC(kbyte)|RX_MC(pkt)|"
          "RX_MC(kbyte)|TX_RATE|TX_UC(pkt)|TX_UC(kbyte)|TX_MC(pkt)|TX_MC(kbyte)|IDLE(ms)|MBAND")


def test_station_table(sim):
    r = sim(STATION_WORLD)("wlan0", "assoclist")
    assert r.returncode == 0
    assert r.stdout == lines(
        "ifname: wlan0",
        'ssid: "OpenWrt"',
        "bssid: 02:00:00:00:00:01",
        "channel: 6",
        "noise: -95 dBm",
        "stacount: 3",
        HEADER,
        "02:11:22:33:44:55   b WPA2PSK -60 dBm -95 dBm  35 6.0 MBit/s       1000        12345"
        "          7            9 866.7 MBit/s, VHT-MCS 9, 80MHz, VHT-NSS 2        900        67890"
        "          8           10      120 0",
        "0A:00:00:00:00:02  ac SAEPSKMIX unknown -90 dBm  90 150.0 MBit/s, MCS 7, 40MHz         -1"
        " 9223372036854775807          0            0 54.0 MBit/s          0            0"
        "          0            0        0 0",
        "0A:00:00:00:00:03   ? WPAPSK -70 dBm unknown -70 unknown          0            0"
        "          0            0 unknown          0            0          0            0"
        "        0 0")


def test_station_table_header_fallbacks(sim):
    r = sim(STATION_WORLD + "    [interface wlan0]\n    fail = ssid bssid channel noise\n")(
        "wlan0", "assoclist")
    assert r.stdout.startswith(lines("ifname: wlan0", "ssid: unknown",
                                     "bssid: 00:00:00:00:00:00", "channel: unknown",
                                     "noise: unknown", "stacount: 3", HEADER))


def test_mode_outside_the_name_table_is_unknown(sim):
    rizuvu = sim("""
        [interface wlan0]
        mode = 99
        [scan wlan0]
        mode = 4000000000
        signal = -60
    """)
    assert rizuvu("wlan0", "info").stdout.split(b"\n")[2].startswith(b"          Mode: Unknown  ")
    assert b"          Mode: Unknown  Channel: unknown\n" in rizuvu("wlan0", "scan").stdout


def test_power_sums_at_the_ends_of_the_int_range(sim):
    # Power plus offset is computed wide: no wrap-around, the same on 32-bit
    # routers, and a negative sum is unknown in the overview.
    rizuvu = sim("""
        [interface wlan0]
        txpower = 255
        txpower_offset = 2147483647
        txpowerlist = 0 255
        [interface wlan1]
        txpower = 2147483647
        txpower_offset = 2147483647
        [interface wlan2]
        txpower = -2147483648
        txpower_offset = -2147483648
        txpowerlist = 0 255
    """)
    r = rizuvu("wlan0", "txpowerlist")
    assert (r.returncode, r.stderr) == (0, b"")
    assert r.stdout == lines(" 2147483647 dBm (2147483647 mW)",
                             "*2147483902 dBm (2147483647 mW)")
    r = rizuvu("wlan2", "txpowerlist")
    assert (r.returncode, r.stderr) == (0, b"")
    assert r.stdout == lines(" -2147483648 dBm (   0 mW)", " -2147483393 dBm (   0 mW)")
    for ifname, power, offset in (("wlan0", "2147483902 dBm", "2147483647 dB"),
                                  ("wlan1", "4294967294 dBm", "2147483647 dB"),
                                  ("wlan2", "unknown", "-2147483648 dB")):
        r = rizuvu(ifname, "info")
        assert (r.returncode, r.stderr) == (0, b""), ifname
        out = r.stdout.decode().split("\n")
        assert out[3] == f"          Tx-Power: {power}  Link Quality: 0/0", ifname
        assert out[9] == f"          TX power offset: {offset}", ifname
