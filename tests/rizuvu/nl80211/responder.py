#!/usr/bin/python3
"""A stand-in for the kernel's nl80211: answers generic netlink requests
about the world of a world file, over a Unix socket that the preloaded
nl_shim.c library hands to the program under test as its netlink socket.

    responder.py WORLD SOCKET

prints "ready" once it accepts connections and serves until it is stopped;
after that one line per answer sent: "REQUEST datagrams=N messages=M".
See docs/rizuvu-nl80211-world.md."""
import errno
import os
import select
import socket
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import world_file  # noqa: E402

NLMSG_NOOP, NLMSG_ERROR, NLMSG_DONE = 1, 2, 3
NLM_F_REQUEST, NLM_F_MULTI, NLM_F_ACK, NLM_F_DUMP_INTR = 0x1, 0x2, 0x4, 0x10
NLM_F_DUMP, NLM_F_CAPPED = 0x300, 0x100
NLA_F_NESTED = 0x8000
GENL_ID_CTRL, CTRL_CMD_NEWFAMILY, CTRL_CMD_GETFAMILY = 16, 1, 3
CTRL_ATTR_FAMILY_ID, CTRL_ATTR_FAMILY_NAME, CTRL_ATTR_VERSION = 1, 2, 3
CTRL_ATTR_HDRSIZE, CTRL_ATTR_MAXATTR, CTRL_ATTR_MCAST_GROUPS = 4, 5, 7
MCAST_GROUPS = ("config", "scan", "regulatory", "mlme", "vendor", "nan", "testmode")

# <linux/nl80211.h>
CMD = {"get_wiphy": 1, "new_wiphy": 3, "get_interface": 5, "new_interface": 7,
       "get_station": 17, "new_station": 19, "get_reg": 31, "get_scan": 32, "trigger_scan": 33,
       "new_scan_results": 34, "scan_aborted": 35, "get_survey": 50, "new_survey_results": 51}
REQUEST_NAMES = {CMD[n]: n for n in world_file.REQUESTS if n in CMD}
ATTR_WIPHY, ATTR_WIPHY_NAME, ATTR_IFINDEX, ATTR_IFNAME, ATTR_IFTYPE, ATTR_MAC = 1, 2, 3, 4, 5, 6
ATTR_STA_INFO, ATTR_WIPHY_BANDS, ATTR_REG_ALPHA2, ATTR_REG_RULES = 21, 22, 33, 34
ATTR_WIPHY_FREQ, ATTR_GENERATION, ATTR_BSS, ATTR_SSID, ATTR_SURVEY_INFO = 38, 46, 47, 52, 84
ATTR_WIPHY_TX_POWER_LEVEL, ATTR_INTERFACE_COMBINATIONS, ATTR_DFS_REGION = 98, 120, 146
ATTR_WDEV, ATTR_CHANNEL_WIDTH, ATTR_CENTER_FREQ1, ATTR_SPLIT_WIPHY_DUMP = 153, 159, 160, 174
ATTR_MAX = 325
STA_INFO = {"inactive": (1, "I"), "rx_bytes": (2, "I"), "tx_bytes": (3, "I"),
            "rx_packets": (9, "I"), "tx_packets": (10, "I"), "tx_retries": (11, "I"),
            "tx_failed": (12, "I"), "connected": (16, "I"), "rx_bytes64": (23, "Q"),
            "tx_bytes64": (24, "Q")}
STA_INFO_SIGNAL, STA_INFO_TX_BITRATE, STA_INFO_RX_BITRATE = 7, 8, 14
RATE_BITRATE, RATE_MCS, RATE_SHORT_GI, RATE_BITRATE32 = 1, 2, 4, 5
RATE_VHT_MCS, RATE_VHT_NSS, RATE_HE_MCS, RATE_HE_NSS, RATE_HE_GI = 6, 7, 13, 14, 15
RATE_WIDTH = {"40": 3, "80": 8, "80+80": 9, "160": 10, "10": 11, "5": 12}
BAND_FREQS, BAND_HT_CAPA, BAND_VHT_CAPA, BAND_IFTYPE_DATA = 1, 4, 8, 9
FREQ_ATTR = {"disabled": 2, "no-ir": 3, "radar": 5}
FREQ_FREQ, FREQ_MAX_TX_POWER, FREQ_OFFSET = 1, 6, 20
BSS_BSSID, BSS_FREQUENCY, BSS_TSF, BSS_BEACON_INTERVAL, BSS_CAPABILITY = 1, 2, 3, 4, 5
BSS_INFORMATION_ELEMENTS, BSS_SIGNAL_MBM, BSS_STATUS, BSS_SEEN_MS_AGO = 6, 7, 9, 10
SURVEY_FREQUENCY, SURVEY_NOISE, SURVEY_IN_USE = 1, 2, 3
IFTYPE_AP, IFTYPE_MONITOR = 3, 6


def attr(kind, payload):
    data = struct.pack("<HH", 4 + len(payload), kind) + payload
    return data + bytes(-len(data) % 4)


def u8(kind, v): return attr(kind, struct.pack("<B", v & 0xff))
def u16(kind, v): return attr(kind, struct.pack("<H", v))
def u32(kind, v): return attr(kind, struct.pack("<I", v & 0xffffffff))
def u64(kind, v): return attr(kind, struct.pack("<Q", v))
def flag(kind): return attr(kind, b"")
def text(kind, s): return attr(kind, s.encode() + b"\0")
def nest(kind, *parts): return attr(kind | NLA_F_NESTED, b"".join(parts))
def numbered(parts): return b"".join(nest(i, p) for i, p in enumerate(parts, 1))


def message(kind, flags, seq, port, payload):
    return struct.pack("<IHHII", 16 + len(payload), kind, flags, seq, port) + payload


def genl(cmd, *attrs):
    return struct.pack("<BBH", cmd, 1, 0) + b"".join(attrs)


def parse_attrs(data):
    attrs = {}
    while len(data) >= 4:
        length, kind = struct.unpack_from("<HH", data)
        if length < 4:
            break
        attrs[kind & 0x3fff] = data[4:length]
        data = data[(length + 3) & ~3:]
    return attrs


def count_messages(datagram):
    n = 0
    while len(datagram) >= 16:
        n += 1
        datagram = datagram[(struct.unpack_from("<I", datagram)[0] + 3) & ~3:]
    return n


def rate_info(r):
    parts = [u32(RATE_BITRATE32, r["bitrate"])]
    if r["bitrate"] < 0x10000:
        parts.insert(0, u16(RATE_BITRATE, r["bitrate"]))
    if r["kind"] == "ht":
        parts.append(u8(RATE_MCS, r["mcs"]))
    elif r["kind"] == "vht":
        parts += [u8(RATE_VHT_MCS, r["mcs"]), u8(RATE_VHT_NSS, r["nss"])]
    elif r["kind"] == "he":
        parts += [u8(RATE_HE_MCS, r["mcs"]), u8(RATE_HE_NSS, r["nss"]), u8(RATE_HE_GI, 0)]
    if r["width"] in RATE_WIDTH:
        parts.append(flag(RATE_WIDTH[r["width"]]))
    if r["sgi"]:
        parts.append(flag(RATE_SHORT_GI))
    return b"".join(parts)


class Responder:
    def __init__(self, world, path):
        self.world = world
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        self.listener.bind(path)
        self.listener.listen(16)
        self.members = {}  # connection -> multicast groups joined
        self.scans = {}    # interface name -> (end time, interface) of running scans
        self.group_ids = {name: world.family_id + 1 + i for i, name in enumerate(MCAST_GROUPS)}

    # --- sending -------------------------------------------------------
    def send_datagrams(self, conn, datagrams, fault):
        """Sends the datagrams of one answer; a close fault ends the
        connection after as many datagrams as it says."""
        limit = fault[1] if fault and fault[0] == "close" else None
        sent = datagrams[:limit] if limit is not None else datagrams
        for d in sent:
            conn.send(d)
        # What was sent, for the tests: the request, datagrams, messages.
        messages = sum(count_messages(d) for d in sent)
        print(f"{self.current} datagrams={len(sent)} messages={messages}", flush=True)
        if limit is not None:
            self.drop(conn)

    def error(self, req, code):
        """NLMSG_ERROR: 0 acknowledges, a negative errno refuses."""
        seq, port = struct.unpack_from("<II", req, 8)
        echoed = req[:16] if code == 0 else req
        capped = NLM_F_CAPPED if code == 0 else 0
        return message(NLMSG_ERROR, capped, seq, port, struct.pack("<i", code) + echoed)

    def refuse(self, conn, req, code):
        self.send_datagrams(conn, [self.error(req, code)], None)

    def answer_doit(self, conn, req, payloads, fault):
        _, _, flags, seq, port = struct.unpack_from("<IHHII", req)
        datagrams = [message(self.kind_of(req), 0, seq, port, p) for p in payloads]
        if flags & NLM_F_ACK:
            datagrams.append(self.error(req, 0))
        self.send_datagrams(conn, datagrams, fault)

    def answer_dump(self, conn, req, payloads, fault, done_errno=0, interrupted=False):
        """Dump messages packed into datagrams of up to world.chunk bytes, then
        NLMSG_DONE with the dump's errno (negative when it failed)."""
        _, _, _, seq, port = struct.unpack_from("<IHHII", req)
        flags = NLM_F_MULTI | (NLM_F_DUMP_INTR if interrupted else 0)
        messages = [message(self.kind_of(req), flags, seq, port, p) for p in payloads]
        messages.append(message(NLMSG_DONE, flags, seq, port, struct.pack("<i", -done_errno)))
        datagrams, current = [], b""
        for m in messages:
            if current and len(current) + len(m) > self.world.chunk:
                datagrams.append(current)
                current = b""
            current += m
        datagrams.append(current)
        self.send_datagrams(conn, datagrams, fault)

    def kind_of(self, req):
        return struct.unpack_from("<H", req, 4)[0]

    def multicast(self, group, payload):
        for conn, groups in list(self.members.items()):
            if self.group_ids[group] in groups:
                try:
                    conn.send(message(self.world.family_id, 0, 0, 0, payload))
                except OSError:  # that listener has gone
                    self.drop(conn)

    # --- the world -----------------------------------------------------
    def interface_by_index(self, index):
        return next((i for i in self.world.interfaces if i.ifindex == index), None)

    def family(self):
        groups = [u32(2, self.group_ids[n]) + text(1, n) for n in MCAST_GROUPS]
        return genl(CTRL_CMD_NEWFAMILY, u16(CTRL_ATTR_FAMILY_ID, self.world.family_id),
                    text(CTRL_ATTR_FAMILY_NAME, "nl80211"), u32(CTRL_ATTR_VERSION, 1),
                    u32(CTRL_ATTR_HDRSIZE, 0), u32(CTRL_ATTR_MAXATTR, ATTR_MAX),
                    nest(CTRL_ATTR_MCAST_GROUPS, numbered(groups)))

    def interface(self, i):
        attrs = [u32(ATTR_IFINDEX, i.ifindex), text(ATTR_IFNAME, i.name),
                 u32(ATTR_IFTYPE, i.iftype), u32(ATTR_WIPHY, i.wiphy.index),
                 u64(ATTR_WDEV, (i.wiphy.index << 32) | i.ifindex), u32(ATTR_GENERATION, 1)]
        if i.mac:
            attrs.append(attr(ATTR_MAC, i.mac))
        if i.ssid is not None:
            attrs.append(attr(ATTR_SSID, i.ssid))
        if i.frequency:
            attrs += [u32(ATTR_WIPHY_FREQ, i.frequency), u32(ATTR_CHANNEL_WIDTH, 1),
                      u32(ATTR_CENTER_FREQ1, i.frequency)]
        if i.txpower is not None:
            attrs.append(u32(ATTR_WIPHY_TX_POWER_LEVEL, i.txpower))
        return genl(CMD["new_interface"], *attrs)

    def band(self, b):
        parts = []
        if b.ht_capa is not None:
            parts.append(u16(BAND_HT_CAPA, b.ht_capa))
        if b.vht_capa is not None:
            parts.append(u32(BAND_VHT_CAPA, b.vht_capa))
        if b.he_phy is not None:
            he = (nest(1, flag(IFTYPE_AP), flag(2)) + attr(2, bytes(6))
                  + attr(3, bytes([b.he_phy]) + bytes(10)) + attr(4, b"\xfa\xff\xfa\xff"))
            parts.append(nest(BAND_IFTYPE_DATA, nest(1, he)))
        channels = []
        for c in b.channels:
            offset = u32(FREQ_OFFSET, c.offset) if c.offset else b""
            channels.append(u32(FREQ_FREQ, c.mhz) + offset + u32(FREQ_MAX_TX_POWER, c.max_power)
                            + b"".join(flag(FREQ_ATTR[f]) for f in sorted(c.flags)))
        parts.append(nest(BAND_FREQS, b"".join(nest(i, ch) for i, ch in enumerate(channels))))
        return nest(b.number, *parts)

    def wiphy(self, w, split):
        """The wiphy in one message, or split as the kernel splits it: the
        phy itself, one message per band, then its interface combinations."""
        head = [u32(ATTR_WIPHY, w.index), text(ATTR_WIPHY_NAME, w.name), u32(ATTR_GENERATION, 1)]
        types = nest(2, flag(IFTYPE_AP))
        combination = nest(ATTR_INTERFACE_COMBINATIONS, nest(1, nest(1, nest(
            1, u32(1, w.max_ap), types)), u32(2, w.max_ap), u32(4, 1)))
        bands = [nest(ATTR_WIPHY_BANDS, self.band(b)) for b in w.bands]
        cmd = CMD["new_wiphy"]
        if not split:
            return [genl(cmd, *head, nest(ATTR_WIPHY_BANDS, *(self.band(b) for b in w.bands)),
                         combination)]
        return [genl(cmd, *head)] + [genl(cmd, *head, b) for b in bands] + [
            genl(cmd, *head, combination)]

    def station(self, i, s):
        info = []
        for key, value in s.counters.items():
            kind, fmt = STA_INFO[key]
            info.append(attr(kind, struct.pack("<" + fmt, value)))
        if s.signal is not None:
            info.append(u8(STA_INFO_SIGNAL, s.signal))
        if s.tx_rate:
            info.append(nest(STA_INFO_TX_BITRATE, rate_info(s.tx_rate)))
        if s.rx_rate:
            info.append(nest(STA_INFO_RX_BITRATE, rate_info(s.rx_rate)))
        return genl(CMD["new_station"], u32(ATTR_IFINDEX, i.ifindex), attr(ATTR_MAC, s.mac),
                    u32(ATTR_GENERATION, 1), nest(ATTR_STA_INFO, *info))

    def survey(self, i, s):
        info = [u32(SURVEY_FREQUENCY, s.mhz), u8(SURVEY_NOISE, s.noise)]
        if s.in_use:
            info.append(flag(SURVEY_IN_USE))
        return genl(CMD["new_survey_results"], u32(ATTR_IFINDEX, i.ifindex),
                    nest(ATTR_SURVEY_INFO, *info))

    def cell(self, i, c):
        bss = [attr(BSS_BSSID, c.bssid), u64(BSS_TSF, 1000000),
               u16(BSS_BEACON_INTERVAL, c.beacon_interval), u16(BSS_CAPABILITY, c.capability),
               attr(BSS_INFORMATION_ELEMENTS, c.ies), u32(BSS_SEEN_MS_AGO, 120)]
        if c.frequency is not None:
            bss.append(u32(BSS_FREQUENCY, c.frequency))
        if c.signal is not None:
            bss.append(u32(BSS_SIGNAL_MBM, c.signal))
        if c.status is not None:
            bss.append(u32(BSS_STATUS, c.status))
        return genl(CMD["new_scan_results"], u32(ATTR_GENERATION, 1),
                    u32(ATTR_IFINDEX, i.ifindex), u64(ATTR_WDEV, i.ifindex), nest(ATTR_BSS, *bss))

    def regulatory(self):
        rule = (u32(1, 0) + u32(2, 2400000) + u32(3, 2483500) + u32(4, 40000) + u32(6, 2000))
        return genl(CMD["get_reg"], text(ATTR_REG_ALPHA2, self.world.country),
                    u8(ATTR_DFS_REGION, 1), nest(ATTR_REG_RULES, nest(0, rule)))

    # --- requests ------------------------------------------------------
    def fault_of(self, name, iface):
        if iface is not None and name in iface.faults:
            return iface.faults[name]
        return self.world.faults.get(name)

    def handle(self, conn, req):
        length, kind, flags, seq, port = struct.unpack_from("<IHHII", req)
        if kind == NLMSG_NOOP:  # the shim: this connection joins a multicast group
            self.members.setdefault(conn, set()).add(struct.unpack_from("<I", req, 16)[0])
            return
        if not flags & NLM_F_REQUEST:
            return
        cmd = req[16] if length >= 20 else -1
        self.current = "get_family" if kind == GENL_ID_CTRL else REQUEST_NAMES.get(cmd, "?")
        attrs = parse_attrs(req[20:length])
        if kind == GENL_ID_CTRL:
            return self.handle_ctrl(conn, req, cmd, attrs, flags)
        if kind != self.world.family_id:
            return self.refuse(conn, req, -errno.ENOENT)
        name = REQUEST_NAMES.get(cmd)
        index = struct.unpack("<I", attrs[ATTR_IFINDEX])[0] if ATTR_IFINDEX in attrs else None
        iface = self.interface_by_index(index) if index is not None else None
        fault = self.fault_of(name, iface)
        dump = (flags & NLM_F_DUMP) == NLM_F_DUMP
        if fault and fault[0] in ("error", "refuse") and (not dump or fault[0] == "refuse"):
            return self.refuse(conn, req, -fault[1])
        if fault and fault[0] == "close" and fault[1] == 0:
            return self.drop(conn)
        done_errno = fault[1] if fault and fault[0] == "error" else 0
        interrupted = name in self.world.interrupted
        if name is None:
            return self.refuse(conn, req, -errno.EOPNOTSUPP)
        if index is not None and iface is None:
            if dump:
                return self.answer_dump(conn, req, [], fault, errno.ENODEV)
            return self.refuse(conn, req, -errno.ENODEV)
        if name == "get_wiphy":
            wiphys = self.world.wiphys
            if iface is not None:
                wiphys = [iface.wiphy]
            elif ATTR_WIPHY in attrs:
                wanted = struct.unpack("<I", attrs[ATTR_WIPHY])[0]
                wiphys = [w for w in wiphys if w.index == wanted]
                if not wiphys and not dump:
                    return self.refuse(conn, req, -errno.ENODEV)
            split = dump and ATTR_SPLIT_WIPHY_DUMP in attrs
            payloads = [p for w in wiphys for p in self.wiphy(w, split)]
            if not dump:
                return self.answer_doit(conn, req, payloads[:1], fault)
            return self.answer_dump(conn, req, payloads, fault, done_errno, interrupted)
        if name == "get_reg":
            return self.answer_doit(conn, req, [self.regulatory()], fault)
        if iface is None and name != "get_interface":
            return self.refuse(conn, req, -errno.EINVAL)
        if name == "get_interface":
            if not dump:
                return self.answer_doit(conn, req, [self.interface(iface)], fault)
            payloads = [self.interface(i) for i in self.world.interfaces]
            return self.answer_dump(conn, req, payloads, fault, done_errno, interrupted)
        if name == "trigger_scan":
            if iface.iftype == IFTYPE_MONITOR:
                return self.refuse(conn, req, -errno.EOPNOTSUPP)
            if iface.name in self.scans:
                return self.refuse(conn, req, -errno.EBUSY)
            self.answer_doit(conn, req, [], fault)
            return self.start_scan(iface)
        if not dump:
            return self.refuse(conn, req, -errno.EOPNOTSUPP)
        if name == "get_station":
            payloads = [self.station(iface, s) for s in iface.stations]
        elif name == "get_survey":
            payloads = [self.survey(iface, s) for s in iface.surveys]
            if not payloads:  # a driver without survey data
                done_errno = done_errno or errno.EOPNOTSUPP
        else:  # what the kernel holds: cells a scan has still to find are not there
            payloads = [self.cell(iface, c) for c in iface.cells if not c.fresh]
        self.answer_dump(conn, req, payloads, fault, done_errno, interrupted)

    def handle_ctrl(self, conn, req, cmd, attrs, flags):
        fault = self.world.faults.get("get_family")
        if fault and fault[0] in ("error", "refuse"):
            return self.refuse(conn, req, -fault[1])
        if cmd != CTRL_CMD_GETFAMILY:
            return self.refuse(conn, req, -errno.EOPNOTSUPP)
        if (flags & NLM_F_DUMP) == NLM_F_DUMP:
            return self.answer_dump(conn, req, [self.family()], fault)
        name = attrs.get(CTRL_ATTR_FAMILY_NAME, b"").rstrip(b"\0")
        wanted = attrs.get(CTRL_ATTR_FAMILY_ID)
        if name != b"nl80211" and wanted != struct.pack("<H", self.world.family_id):
            return self.refuse(conn, req, -errno.ENOENT)
        self.answer_doit(conn, req, [self.family()], fault)

    def start_scan(self, iface):
        """The scan has started: its event goes to the scan group at once
        (the other connections are read first, so a group joined before the
        trigger was sent has been joined here too), its end scan_time
        milliseconds later."""
        self.serve_pending()
        self.multicast("scan", genl(CMD["trigger_scan"], *self.scan_ids(iface)))
        self.scans[iface.name] = (time.monotonic() + iface.scan_time / 1000, iface)
        if iface.scan_time == 0:
            self.end_scans()

    def end_scans(self):
        now = time.monotonic()
        for name, (due, iface) in list(self.scans.items()):
            if due > now:
                continue
            del self.scans[name]
            end = "new_scan_results" if iface.scan_end == "results" else "scan_aborted"
            if end == "new_scan_results":
                for c in iface.cells:
                    c.fresh = False
            self.multicast("scan", genl(CMD[end], *self.scan_ids(iface)))

    def scan_ids(self, iface):
        return u32(ATTR_WIPHY, iface.wiphy.index), u32(ATTR_IFINDEX, iface.ifindex)

    # --- connections ---------------------------------------------------
    def drop(self, conn):
        self.members.pop(conn, None)
        self.conns.discard(conn)
        conn.close()

    def serve_one(self, conn):
        try:
            data = conn.recv(65536)
        except OSError:
            data = b""
        if not data:
            return self.drop(conn)
        while len(data) >= 16:
            length = struct.unpack_from("<I", data)[0]
            if length < 16 or length > len(data):
                break
            try:
                self.handle(conn, data[:length])
            except OSError:
                return self.drop(conn) if conn in self.conns else None
            if conn not in self.conns:
                return
            data = data[(length + 3) & ~3:]

    def serve_pending(self):
        ready, _, _ = select.select(list(self.conns), [], [], 0)
        for conn in ready:
            if conn in self.conns:
                self.serve_one(conn)

    def serve(self):
        self.conns = set()
        print("ready", flush=True)
        while True:
            due = min((d for d, _ in self.scans.values()), default=None)
            wait = None if due is None else max(0, due - time.monotonic())
            ready, _, _ = select.select([self.listener, *self.conns], [], [], wait)
            self.end_scans()
            for s in ready:
                if s is self.listener:
                    self.conns.add(self.listener.accept()[0])
                elif s in self.conns:
                    self.serve_one(s)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: responder.py WORLD SOCKET")
    try:
        with open(sys.argv[1]) as f:
            world = world_file.load(f.read())
    except (OSError, world_file.WorldError) as e:
        sys.exit(f"{sys.argv[1]}: {e}")
    Responder(world, sys.argv[2]).serve()


if __name__ == "__main__":
    main()
