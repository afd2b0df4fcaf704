"""Details of the simulation file format: quoted words on every line that
takes several words, and the full range of the restricted flag."""
import pytest


def test_quoted_words_on_every_line_of_several_words(sim):
    rizuvu = sim("""
        [interface wlan0]
        channel = 6
        txpower = 10
        encryption = 1 "2" 16 16 4 0
        txpowerlist = "0 10 20"
        frequency_entry = 6 "2437" "restricted"
        countries = "DE" "GB:UK"
        fail = "scanlist" noise
        [station wlan0]
        mac = 02:00:00:00:00:01
        tx_rate = 866700 "vht" 9 80 2
        [backend]
        phy = radio0 "my phy"
        phy = "radio1 phy1"
        phy = "radio 2" "phy\\x32"
        unsupported = "hardware_id"
    """)
    r = rizuvu("wlan0", "info")
    assert (r.returncode, r.stderr) == (0, b"")
    info = r.stdout.decode().split("\n")
    assert info[4] == "          Signal: unknown  Noise: unknown"
    assert info[6] == "          Encryption: WPA2 PSK (CCMP)"
    assert info[8] == "          Hardware: unknown []"
    assert rizuvu("wlan0", "txpowerlist").stdout == (b"   0 dBm (   1 mW)\n* 10 dBm (  10 mW)\n"
                                                      b"  20 dBm ( 100 mW)\n")
    assert rizuvu("wlan0", "freqlist").stdout == b"* 2.437 GHz (Channel 6) [restricted]\n"
    assert rizuvu("wlan0", "countrylist").stdout == b"    DE\tDE\n    UK\tGB\n"
    assert rizuvu("wlan0", "scan").stdout == b"Scanning not possible\n\n"
    assert b" 866.7 MBit/s, VHT-MCS 9, 80MHz, VHT-NSS 2 " in rizuvu("wlan0", "assoclist").stdout
    for section, phy in (("radio0", b"my phy"), ("radio1", b"phy1"), ("radio 2", b"phy2")):
        r = rizuvu("sim", "phyname", section)
        assert (r.returncode, r.stdout, r.stderr) == (0, phy + b"\n", b""), section


@pytest.mark.parametrize("line,message", [
    ('phy = radio0 "my phy', "no closing quote"),
    ('phy = "radio0"phy0', "text after a closing quote"),
    ('phy = "radio0 phy0 phy1"', "expected: phy = SECTION PHYNAME"),
    ('phy = radio0 "phy\\q"', "unknown escape in a quoted text"),
])
def test_bad_quoted_words(sim, line, message):
    rizuvu = sim("[interface wlan0]\n[backend]\n" + line + "\n")
    r = rizuvu("sim", "phyname", "radio0")
    assert r.returncode == 1
    assert r.stderr == (f"RIZUVU_SIM: {rizuvu.path}: line 3: {message}\n"
                        "No such wireless backend: sim\n").encode()


def test_restricted_flag_takes_any_byte(sim):
    rizuvu = sim("""
        [interface wlan0]
        frequency_entry = 36 5180 0
        frequency_entry = 40 5200 1
        frequency_entry = 44 5220 2
        frequency_entry = 48 5240 0xff
        frequency_entry = 52 5260 restricted
    """)
    r = rizuvu("wlan0", "freqlist")
    assert (r.returncode, r.stderr) == (0, b"")
    assert r.stdout == (b"  5.180 GHz (Channel 36)\n"
                        b"  5.200 GHz (Channel 40) [restricted]\n"
                        b"  5.220 GHz (Channel 44) [restricted]\n"
                        b"  5.240 GHz (Channel 48) [restricted]\n"
                        b"  5.260 GHz (Channel 52) [restricted]\n")
    r = sim("[interface wlan0]\nfrequency_entry = 36 5180 256\n")("wlan0", "freqlist")
    assert r.returncode == 1
    assert b": line 2: out of range: 256\n" in r.stderr
