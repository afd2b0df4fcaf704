"""Reader of nl80211 world files: the phys, interfaces, stations, scan cells,
survey data and regulatory domain that the responder answers with, and the
faults it plays. docs/rizuvu-nl80211-world.md describes the format."""
import errno
import shlex

from ies import build_ie

IFTYPES = {"adhoc": 1, "station": 2, "ap": 3, "ap-vlan": 4, "wds": 5, "monitor": 6,
           "mesh": 7, "p2p-client": 8, "p2p-go": 9}
BANDS = {"2ghz": 0, "5ghz": 1, "60ghz": 2, "6ghz": 3, "s1ghz": 4}
CHANNEL_FLAGS = ("disabled", "no-ir", "radar")
BSS_STATUS = {"authenticated": 0, "associated": 1, "ibss": 2}
# Requests a fault can be tied to, by the name of their command.
REQUESTS = ("get_family", "get_wiphy", "get_interface", "get_station", "get_survey",
            "get_scan", "trigger_scan", "get_reg")
SCAN_ENDS = ("results", "aborted")


class WorldError(Exception):
    pass


def integer(text):
    try:
        return int(text, 0)
    except ValueError:
        raise WorldError(f"not a number: {text}") from None


def mac(text):
    parts = text.split(":")
    if len(parts) != 6 or not all(len(p) == 2 for p in parts):
        raise WorldError(f"not a MAC address: {text}")
    return bytes(int(p, 16) for p in parts)


def errno_of(name):
    value = getattr(errno, name, None)
    if not isinstance(value, int):
        raise WorldError(f"not an errno name: {name}")
    return value


class Record:
    """Fields of a section, set from its keys; keys that may repeat are lists."""
    def __init__(self, name, **fields):
        self.name = name
        self.__dict__.update(fields)


class World:
    def __init__(self):
        self.family_id = 28
        self.chunk = 4096          # bytes of netlink messages per datagram of a dump
        self.country = "00"
        self.wiphys = []           # in index order of their sections
        self.interfaces = []
        self.netdevs = []          # network devices no phy owns
        self.faults = {}           # request name -> ("error", errno) or ("close", datagrams)
        self.interrupted = set()   # dumps sent with NLM_F_DUMP_INTR

    def wiphy(self, name):
        for w in self.wiphys:
            if w.name == name:
                return w
        raise WorldError(f"no [wiphy {name}] before")

    def interface(self, name):
        for i in self.interfaces:
            if i.name == name:
                return i
        raise WorldError(f"no [interface {name}] before")


def new_wiphy(world, name):
    return Record(name, index=len(world.wiphys), bands=[], max_ap=1)


def new_band(world, args):
    if len(args) != 2 or args[1] not in BANDS:
        raise WorldError("[band PHY 2ghz|5ghz|6ghz|60ghz|s1ghz]")
    band = Record(args[1], number=BANDS[args[1]], ht_capa=None, vht_capa=None, he_phy=None,
                  channels=[])
    world.wiphy(args[0]).bands.append(band)
    return band


def new_interface(world, name):
    return Record(name, ifindex=0, wiphy=None, iftype=IFTYPES["station"], mac=None, ssid=None,
                  frequency=None, txpower=None, stations=[], cells=[], surveys=[],
                  scan_end="results", scan_time=0, faults={}, hostapd=None,
                  wpa_supplicant=None)


def set_wiphy(rec, key, value, world):
    if key == "index":
        rec.index = integer(value)
    elif key == "max_ap":
        rec.max_ap = integer(value)
    else:
        return False
    return True


def set_band(rec, key, value, world):
    if key in ("ht_capa", "vht_capa", "he_phy"):
        setattr(rec, key, integer(value))
    elif key == "channel":
        words = value.split()
        if len(words) < 2 or any(w not in CHANNEL_FLAGS for w in words[2:]):
            raise WorldError("channel = MHZ MAX_POWER_MBM [disabled] [no-ir] [radar]")
        khz = kilohertz(words[0])
        rec.channels.append(Record(words[0], mhz=khz // 1000, offset=khz % 1000,
                                   max_power=integer(words[1]), flags=set(words[2:])))
    else:
        return False
    return True


def kilohertz(text):
    """MHz, with up to three decimals (902.5 for an S1G channel), in kHz."""
    whole, point, part = text.partition(".")
    if not whole.isdigit() or (point and not (part.isdigit() and len(part) <= 3)):
        raise WorldError(f"not a frequency in MHz: {text}")
    return int(whole) * 1000 + int(part.ljust(3, "0") if point else 0)


def parse_faults(value, faults):
    for word in value.split():
        request, _, what = word.partition(":")
        if request not in REQUESTS or not what:
            raise WorldError("fault REQUEST:ERRNO, REQUEST:refuse:ERRNO or REQUEST:close:N: "
                             + word)
        if what.startswith("close"):
            faults[request] = ("close", integer(what.partition(":")[2] or "0"))
        elif what.startswith("refuse:"):
            faults[request] = ("refuse", errno_of(what.partition(":")[2]))
        else:
            faults[request] = ("error", errno_of(what))


def set_interface(rec, key, value, world):
    if key == "ifindex":
        rec.ifindex = integer(value)
    elif key == "wiphy":
        rec.wiphy = world.wiphy(value)
    elif key == "type":
        if value not in IFTYPES:
            raise WorldError(f"unknown interface type: {value}")
        rec.iftype = IFTYPES[value]
    elif key == "mac":
        rec.mac = mac(value)
    elif key == "ssid":
        rec.ssid = value.encode()
    elif key in ("frequency", "txpower", "scan_time"):
        setattr(rec, key, integer(value))
    elif key == "scan_end":
        if value not in SCAN_ENDS:
            raise WorldError(f"scan_end = results|aborted: {value}")
        rec.scan_end = value
    elif key == "fail":
        parse_faults(value, rec.faults)
    elif key == "survey":
        words = value.split()
        if len(words) not in (2, 3) or words[2:] not in ([], ["in-use"]):
            raise WorldError("survey = MHZ NOISE [in-use]")
        rec.surveys.append(Record(words[0], mhz=integer(words[0]), noise=integer(words[1]),
                                  in_use=len(words) == 3))
    else:
        return False
    return True


STATION_U32 = ("inactive", "connected", "rx_packets", "tx_packets", "tx_retries", "tx_failed",
               "rx_bytes", "tx_bytes")
STATION_U64 = ("rx_bytes64", "tx_bytes64")


def rate(value):
    """BITRATE [ht MCS | vht MCS NSS | he MCS NSS] [WIDTH] [sgi]: the bit rate
    in units of 100 kbit/s and what the rate attribute says besides."""
    words = value.split()
    r = {"bitrate": integer(words[0]), "kind": None, "mcs": None, "nss": None, "width": 20,
         "sgi": False}
    rest = words[1:]
    if rest and rest[0] in ("ht", "vht", "he"):
        r["kind"] = rest[0]
        count = 2 if rest[0] == "ht" else 3
        if len(rest) < count:
            raise WorldError(f"rate: {rest[0]} needs MCS{' NSS' if count == 3 else ''}")
        r["mcs"] = integer(rest[1])
        if count == 3:
            r["nss"] = integer(rest[2])
        rest = rest[count:]
    for w in rest:
        if w == "sgi":
            r["sgi"] = True
        elif w in ("5", "10", "20", "40", "80", "80+80", "160"):
            r["width"] = w
        else:
            raise WorldError(f"rate: unknown word {w}")
    return r


# What hostapd's STA answers tell of a station besides nl80211.
STATION_HOSTAPD = ("flags", "wpa", "akm", "pairwise")


def set_station(rec, key, value, world):
    if key in STATION_HOSTAPD:
        rec.hostapd[key] = value
    elif key == "hostapd":
        if value != "gone":
            raise WorldError(f"hostapd = gone: {value}")
        rec.gone = True
    elif key == "mac":
        rec.mac = mac(value)
    elif key == "signal":
        rec.signal = integer(value)
    elif key in STATION_U32 + STATION_U64:
        rec.counters[key] = integer(value)
    elif key in ("rx_rate", "tx_rate"):
        setattr(rec, key, rate(value))
    else:
        return False
    return True


def information_element(value):
    """One information element, from its name and arguments."""
    words = shlex.split(value)
    if not words:
        raise WorldError("ie = NAME ARGS...")
    try:
        return build_ie(words[0], words[1:])
    except (ValueError, IndexError, KeyError) as e:
        raise WorldError(f"ie {words[0]}: {e}") from None


def set_cell(rec, key, value, world):
    if key == "bssid":
        rec.bssid = mac(value)
    elif key in ("frequency", "capability", "signal", "beacon_interval"):
        setattr(rec, key, integer(value))
    elif key == "status":
        if value not in BSS_STATUS:
            raise WorldError(f"status = authenticated|associated|ibss: {value}")
        rec.status = BSS_STATUS[value]
    elif key == "ie":
        rec.ies += information_element(value)
    elif key == "fresh":
        if value not in ("yes", "no"):
            raise WorldError(f"fresh = yes|no: {value}")
        rec.fresh = value == "yes"
    else:
        return False
    return True


def set_control_lines(rec, key, value, world):
    """Any key: one KEY=VALUE line of the control socket's answer, in order."""
    rec.append((key, value))
    return True


def set_netdev(rec, key, value, world):
    if key not in ("ifindex", "type"):
        return False
    setattr(rec, key, integer(value))
    return True


def set_regulatory(rec, key, value, world):
    if key != "country":
        return False
    if len(value) != 2:
        raise WorldError(f"country = two letters: {value}")
    world.country = value
    return True


def set_responder(rec, key, value, world):
    if key == "family_id":
        world.family_id = integer(value)
    elif key == "chunk":
        world.chunk = integer(value)
    elif key == "fail":
        parse_faults(value, world.faults)
    elif key == "interrupted":
        for word in value.split():
            if word not in REQUESTS:
                raise WorldError(f"interrupted: not a request: {word}")
            world.interrupted.add(word)
    else:
        return False
    return True


def open_section(world, kind, args):
    """The record a section header starts, and the function that sets its keys."""
    one = len(args) == 1
    if kind == "wiphy" and one:
        if any(w.name == args[0] for w in world.wiphys):
            return world.wiphy(args[0]), set_wiphy
        rec = new_wiphy(world, args[0])
        world.wiphys.append(rec)
        return rec, set_wiphy
    if kind == "band":
        return new_band(world, args), set_band
    if kind == "interface" and one:
        if any(i.name == args[0] for i in world.interfaces):
            return world.interface(args[0]), set_interface
        rec = new_interface(world, args[0])
        world.interfaces.append(rec)
        return rec, set_interface
    if kind == "station" and one:
        rec = Record("station", mac=None, signal=None, counters={}, rx_rate=None, tx_rate=None,
                     hostapd={}, gone=False)
        world.interface(args[0]).stations.append(rec)
        return rec, set_station
    if kind == "bss" and one:
        rec = Record("bss", bssid=None, frequency=None, capability=0x0001, signal=None,
                     beacon_interval=100, status=None, ies=b"", fresh=False)
        world.interface(args[0]).cells.append(rec)
        return rec, set_cell
    if kind in ("hostapd", "wpa_supplicant") and one:
        iface = world.interface(args[0])
        if getattr(iface, kind) is None:
            setattr(iface, kind, [])
        return getattr(iface, kind), set_control_lines
    if kind == "netdev" and one:
        rec = Record(args[0], ifindex=0, type=1)
        world.netdevs.append(rec)
        return rec, set_netdev
    if kind == "regulatory" and not args:
        return None, set_regulatory
    if kind == "responder" and not args:
        return None, set_responder
    raise WorldError(f"unknown section: [{' '.join([kind, *args])}]")


def value_of(text):
    """A value as written: quotes keep blanks; \\" and \\\\ stand for " and \\."""
    if len(text) >= 2 and text[0] == '"' and text[-1] == '"':
        return text[1:-1].replace('\\"', '"').replace("\\\\", "\\")
    return text


def load(text):
    world = World()
    rec, setter = None, None
    for number, line in enumerate(text.splitlines(), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        try:
            if line.startswith("[") and line.endswith("]"):
                words = line[1:-1].split()
                if not words:
                    raise WorldError("empty section header")
                rec, setter = open_section(world, words[0], words[1:])
                continue
            key, eq, value = line.partition("=")
            if not eq or setter is None:
                raise WorldError("expected KEY = VALUE inside a section")
            key = key.strip()
            value = value.strip() if key == "ie" else value_of(value.strip())
            if not setter(rec, key, value, world):
                raise WorldError(f"unknown key: {key}")
        except WorldError as e:
            raise WorldError(f"line {number}: {e}") from None
    for i in world.interfaces:
        if i.ifindex <= 0 or i.wiphy is None:
            raise WorldError(f"[interface {i.name}] needs ifindex and wiphy")
    for n in world.netdevs:
        if n.ifindex <= 0:
            raise WorldError(f"[netdev {n.name}] needs ifindex")
    return world
