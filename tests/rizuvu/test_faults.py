"""Simulation data at and past its limits: lists longer than the list area,
texts that fill or overflow their fields, files cut anywhere. rizuvu prints
whole records only, never more of a field than it holds, and answers a bad
file with a message instead of a crash."""
import os
import pathlib
import re

import pytest

EXAMPLE = pathlib.Path(__file__).resolve().parent.parent.parent / "docs" / "rizuvu-sim.md"
COMMANDS = ("info", "scan", "txpowerlist", "freqlist", "assoclist", "countrylist", "htmodelist")


def mac(i):
    return f"02:00:00:00:{i // 256:02X}:{i % 256:02X}"


def run_sim(run, tmp_path, text, *args):
    path = tmp_path / "world.sim"
    path.write_bytes(text.encode() if isinstance(text, str) else text)
    return run("rizuvu", *args, env={"RIZUVU_SIM": str(path)})


def is_prefix_in_order(shown, given):
    return 0 < len(shown) <= len(given) and shown == given[:len(shown)]


LIST_COUNT = 4000  # far more records of any kind than the list area holds


@pytest.mark.parametrize("command,section,pick", [
    ("assoclist", lambda i: f"[station w0]\nmac = {mac(i)}\n",
     lambda out: re.findall(r"^([0-9A-F:]{17}) ", out, re.M)),
    ("scan", lambda i: f"[scan w0]\nbssid = {mac(i)}\n",
     lambda out: re.findall(r"^Cell \d+ - Address: ([0-9A-F:]{17})$", out, re.M)),
    ("freqlist", lambda i: f"[interface w0]\nfrequency_entry = {i % 200} {2000 + i}\n",
     lambda out: [str(round(float(g) * 1000)) for g in
                  re.findall(r"^[* ] (\d+\.\d{3}) GHz", out, re.M)]),
], ids=["stations", "scan-cells", "frequencies"])
def test_oversized_lists_give_whole_records_in_order(run, tmp_path, command, section, pick):
    text = "[interface w0]\n" + "".join(section(i) for i in range(LIST_COUNT))
    r = run_sim(run, tmp_path, text, "w0", command)
    assert (r.returncode, r.stderr) == (0, b"")
    shown = pick(r.stdout.decode())
    given = [mac(i) if command != "freqlist" else str(2000 + i) for i in range(LIST_COUNT)]
    assert is_prefix_in_order(shown, given), shown[-3:]
    assert len(shown) < LIST_COUNT  # the area really was full


def test_oversized_flat_lists(run, tmp_path):
    # Lists of small records, each far past the area.
    text = ("[interface w0]\n"
            + "".join(f"txpowerlist = {' '.join(str(i % 256) for i in range(1000))}\n"
                      for _ in range(60))
            + "".join(f"countries = {' '.join(['DE:DEU', 'US', 'GB:UK'] * 300)}\n"
                      for _ in range(20)))
    for command, pattern in (("txpowerlist", r"^[* ] *(\d+) dBm"),
                             ("countrylist", r"^[* ] *(\w\w)\t")):
        r = run_sim(run, tmp_path, text, "w0", command)
        assert (r.returncode, r.stderr) == (0, b""), command
        assert re.findall(pattern, r.stdout.decode(), re.M), command


TEXT_FIELDS = [
    # (section, key, bytes the field holds, command, how the report shows it)
    ("interface w0", "ssid", 32, "info", 'ESSID: "{}"\n'),
    ("interface w0", "hardware_name", 63, "info", "[{}]\n"),
    ("interface w0", "phyname", 63, "info", "PHY name: {}\n"),
    ("scan w0", "ssid", 32, "scan", 'ESSID: "{}"\n'),
    ("scan w0", "wps_model_name", 32, "scan", "WPS Model Name: {}\n"),
    ("scan w0", "wps_device_name", 32, "scan", "WPS Device Name: {}\n"),
]


@pytest.mark.parametrize("section,key,size,command,shown", TEXT_FIELDS,
                         ids=[f"{s.split()[0]}-{k}" for s, k, *_ in TEXT_FIELDS])
def test_texts_that_fill_their_field_and_one_byte_more(run, tmp_path, section, key, size,
                                                       command, shown):
    base = "[interface w0]\n" + ("[scan w0]\nbssid = 02:00:00:00:00:01\n"
                                 if section.startswith("scan") else "")
    full = "x" * (size - 1) + "Z"
    r = run_sim(run, tmp_path, f"{base}[{section}]\n{key} = {full}\n", "w0", command)
    assert (r.returncode, r.stderr) == (0, b"")
    # All of it, and nothing of the field that follows.
    assert shown.format(full).encode() in r.stdout

    over = "y" * (size + 1)
    r = run_sim(run, tmp_path, f"{base}[{section}]\n{key} = {over}\n", "w0", command)
    assert r.returncode == 1
    assert re.search(rb"^RIZUVU_SIM: .*: line \d+: ", r.stderr, re.M), r.stderr
    assert over.encode() not in r.stdout


def test_files_cut_anywhere(run, tmp_path):
    example = EXAMPLE.read_text().split("## Example")[1].split("```")[1].lstrip("\n").encode()
    # Cuts in the middle of keys, values, quotes, section headers and lists.
    for cut in range(0, len(example), 53):
        for command in COMMANDS:
            r = run_sim(run, tmp_path, example[:cut], "wlan0", command)
            assert r.returncode in (0, 1), (cut, command, r.returncode, r.stderr)
            assert b"Sanitizer" not in r.stderr and b"runtime error" not in r.stderr, r.stderr
            if r.returncode == 1:
                assert r.stderr.startswith(b"RIZUVU_SIM: ") or \
                    r.stderr == b"No such wireless device: wlan0\n", (cut, command, r.stderr)


FILE_LIMIT = 1048576  # bytes of a simulation file
LINE_LIMIT = 8192     # bytes of one line, without its newline


def refusal(path, why):
    return f"RIZUVU_SIM: {path}: {why}\nNo such wireless device: wlan0\n".encode()


@pytest.mark.parametrize("kind", ["device", "fifo", "directory"])
def test_only_regular_files_are_read(run, tmp_path, kind):
    # /dev/zero would grow without end and a FIFO without a writer would block.
    path = {"device": pathlib.Path("/dev/zero"), "fifo": tmp_path / "fifo",
            "directory": tmp_path}[kind]
    if kind == "fifo":
        os.mkfifo(path)
    r = run("rizuvu", "wlan0", "info", env={"RIZUVU_SIM": str(path)}, timeout=10)
    assert (r.returncode, r.stdout, r.stderr) == (1, b"", refusal(path, "not a regular file"))


def test_file_size_and_line_length_limits(run, tmp_path):
    head = "[interface wlan0]\nssid = x\n"
    fill = "#" * (LINE_LIMIT - 1) + "\n"
    body = head + fill * ((FILE_LIMIT - len(head)) // len(fill))
    full = body + "#" * (FILE_LIMIT - len(body) - 1) + "\n"
    assert len(full) == FILE_LIMIT
    r = run_sim(run, tmp_path, full, "wlan0", "info")
    assert (r.returncode, r.stderr) == (0, b"")
    assert r.stdout.startswith(b'wlan0     ESSID: "x"\n')

    r = run_sim(run, tmp_path, full + "#", "wlan0", "info")
    path = tmp_path / "world.sim"
    assert (r.returncode, r.stdout) == (1, b"")
    assert r.stderr == refusal(path, f"larger than {FILE_LIMIT} bytes")

    # A line of exactly the limit is read; the next one is a byte longer.
    r = run_sim(run, tmp_path, head + "#" * LINE_LIMIT + "\n#" + "#" * LINE_LIMIT, "wlan0", "info")
    assert (r.returncode, r.stdout) == (1, b"")
    assert r.stderr == refusal(path, f"line 4: longer than {LINE_LIMIT} bytes")


@pytest.mark.parametrize("line,message", [
    ("channel = {}", "not a number: {}..."),
    ("{} = 1", "unknown key in [interface]: {}..."),
    ("bssid = {}", "not a MAC address: {}..."),
    ("fail = {}", "unknown operation: {}..."),
])
def test_echoed_text_is_cut(run, tmp_path, line, message):
    long_word = "9x" * 3000
    r = run_sim(run, tmp_path, "[interface wlan0]\n" + line.format(long_word) + "\n",
                "wlan0", "info")
    assert (r.returncode, r.stdout) == (1, b"")
    cut = message.format(long_word[:32])
    assert r.stderr == refusal(tmp_path / "world.sim", "line 2: " + cut)
