"""802.11 information elements as access points send them, built from the
`ie = NAME ARGS...` lines of a world file."""
import struct

RSN_OUI = b"\x00\x0f\xac"
MS_OUI = b"\x00\x50\xf2"
CIPHERS = {"wep40": 1, "tkip": 2, "wrap": 3, "ccmp": 4, "wep104": 5, "gcmp": 8, "ccmp256": 10}
AKMS = {"8021x": 1, "psk": 2, "ft-8021x": 3, "ft-psk": 4, "8021x-sha256": 5, "psk-sha256": 6,
        "sae": 8, "ft-sae": 9, "owe": 18}


def element(eid, body):
    if len(body) > 255:
        raise ValueError("element longer than 255 bytes")
    return bytes([eid, len(body)]) + body


def suite_list(oui, table, names):
    types = [table[n] for n in names.split(",")]
    return struct.pack("<H", len(types)) + b"".join(oui + bytes([t]) for t in types)


def suites(oui, group, pairwise, akms):
    """Version 1, group cipher, pairwise ciphers, key management suites."""
    return (struct.pack("<H", 1) + oui + bytes([CIPHERS[group]])
            + suite_list(oui, CIPHERS, pairwise) + suite_list(oui, AKMS, akms))


def wps_attribute(kind, value):
    return struct.pack(">HH", kind, len(value)) + value


def build_ie(name, args):
    if name == "ssid":  # ssid TEXT
        return element(0, args[0].encode())
    if name == "rsn":   # rsn GROUP PAIRWISE[,..] AKM[,..]: RSN element with capabilities 0
        return element(48, suites(RSN_OUI, *args) + b"\x00\x00")
    if name == "wpa":   # wpa GROUP PAIRWISE[,..] AKM[,..]: the WPA vendor element
        return element(221, MS_OUI + b"\x01" + suites(MS_OUI, *args))
    if name == "ht_operation":  # ht_operation PRIMARY [above|below]
        offset = {"above": 1, "below": 3}.get(args[1], 0) if len(args) > 1 else 0
        width = 4 if offset else 0  # any channel width allowed
        return element(61, bytes([int(args[0]), offset | width]) + bytes(20))
    if name == "vht_operation":  # vht_operation WIDTH SEGMENT0 SEGMENT1
        width, seg0, seg1 = (int(a) for a in args)
        return element(192, bytes([width, seg0, seg1]) + b"\xfc\xff")
    if name == "wps":   # wps STATE MODEL DEVICE
        body = (wps_attribute(0x104a, b"\x10") + wps_attribute(0x1044, bytes([int(args[0])]))
                + wps_attribute(0x1023, args[1].encode()) + wps_attribute(0x1011, args[2].encode()))
        return element(221, MS_OUI + b"\x04" + body)
    if name == "mesh_id":  # mesh_id TEXT
        return element(114, args[0].encode())
    if name == "hex":   # hex ID BYTES: any element, its body in hex
        return element(int(args[0], 0), bytes.fromhex("".join(args[1:])))
    raise KeyError(f"unknown element {name}")
