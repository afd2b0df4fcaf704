#!/usr/bin/python3
"""A stand-in for the control sockets of hostapd and wpa_supplicant for the
interfaces of a world file that have a [hostapd IF] or [wpa_supplicant IF]
section: datagram sockets RUN/hostapd/IF and RUN/wpa_supplicant/IF that
answer each command datagram with one datagram, as the daemons do.

    control.py WORLD RUN READY

binds the sockets, creates the file READY and serves until the process that
started it has ended. It is started inside the network namespace of the
program under test: replies go to the program's own (abstract) address,
which exists only there. See docs/rizuvu-nl80211-world.md."""
import os
import select
import socket
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import world_file  # noqa: E402


def mac_text(mac):
    return ":".join(f"{b:02x}" for b in mac)


def station_answer(station, aid):
    """hostapd's answer to STA for one station: its address, its flags, the
    WPA state machine's lines when the station uses WPA, then counters."""
    h = station.hostapd
    text = (f"{mac_text(station.mac)}\nflags={h.get('flags', '[AUTH][ASSOC][AUTHORIZED]')}\n"
            f"aid={aid}\ncapability=0x1\nlisten_interval=1\n"
            "supported_rates=82 84 8b 96 0c 12 18 24 30 48 60 6c\ntimeout_next=NULLFUNC POLL\n")
    if "wpa" in h:
        text += (f"dot11RSNAStatsSTAAddress={mac_text(station.mac)}\ndot11RSNAStatsVersion=1\n"
                 f"dot11RSNAStatsSelectedPairwiseCipher={h.get('pairwise', '00-0f-ac-4')}\n"
                 "dot11RSNAStatsTKIPLocalMICFailures=0\ndot11RSNAStatsTKIPRemoteMICFailures=0\n"
                 f"wpa={h['wpa']}\nAKMSuiteSelector={h.get('akm', '00-0f-ac-2')}\n"
                 "hostapdWPAPTKState=11\nhostapdWPAPTKGroupState=0\nhostapdMFPR=0\n")
    counters = station.counters
    text += (f"rx_packets={counters.get('rx_packets', 0)}\n"
             f"tx_packets={counters.get('tx_packets', 0)}\n"
             f"inactive_msec={counters.get('inactive', 0)}\n"
             f"signal={station.signal or 0}\nconnected_time={counters.get('connected', 0)}\n")
    return text.encode()


def hostapd_answer(iface, command):
    if command == b"PING":
        return b"PONG\n"
    if command == b"GET_CONFIG":
        ssid = iface.ssid.decode() if iface.ssid else ""
        mac = mac_text(iface.mac) if iface.mac else "00:00:00:00:00:00"
        return (f"bssid={mac}\nssid={ssid}\nwps_state=disabled\n"
                + "".join(f"{k}={v}\n" for k, v in iface.hostapd)).encode()
    # hostapd keeps its newest station first, the kernel its oldest; one
    # that has left since the kernel's list is not there.
    stations = [s for s in reversed(iface.stations) if not s.gone]
    words = command.split()
    if words == [b"STA-FIRST"]:
        return station_answer(stations[0], 1) if stations else b""
    if len(words) == 2 and words[0] in (b"STA", b"STA-NEXT"):
        wanted = words[1].decode(errors="replace").lower()
        for n, s in enumerate(stations):
            if mac_text(s.mac) == wanted:
                if words[0] == b"STA":
                    return station_answer(s, n + 1)
                return station_answer(stations[n + 1], n + 2) if n + 1 < len(stations) else b""
        return b"FAIL\n"
    return b"UNKNOWN COMMAND\n"


def wpa_supplicant_answer(iface, command):
    if command == b"PING":
        return b"PONG\n"
    if command == b"STATUS":
        return "".join(f"{k}={v}\n" for k, v in iface.wpa_supplicant).encode()
    return b"UNKNOWN COMMAND\n"


def bind(path):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
    try:
        os.unlink(path)
    except FileNotFoundError:
        pass
    s.bind(path)
    return s


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: control.py WORLD RUN READY")
    with open(sys.argv[1]) as f:
        world = world_file.load(f.read())
    run = sys.argv[2]
    served = {}
    for iface in world.interfaces:
        for daemon, answer in (("hostapd", hostapd_answer),
                               ("wpa_supplicant", wpa_supplicant_answer)):
            if getattr(iface, daemon) is not None:
                os.makedirs(os.path.join(run, daemon), exist_ok=True)
                served[bind(os.path.join(run, daemon, iface.name))] = (iface, answer)
    parent = os.getppid()
    open(sys.argv[3], "w").close()
    while os.getppid() == parent:
        ready, _, _ = select.select(list(served), [], [], 0.1)
        for s in ready:
            command, peer = s.recvfrom(4096)
            iface, answer = served[s]
            if peer:
                s.sendto(answer(iface, command), peer)


if __name__ == "__main__":
    main()
