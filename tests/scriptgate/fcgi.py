"""A small FastCGI client for talking to scriptgate at the wire level."""
import socket
import struct

BEGIN_REQUEST, ABORT_REQUEST, END_REQUEST, PARAMS, STDIN, STDOUT, STDERR, DATA, \
    GET_VALUES, GET_VALUES_RESULT, UNKNOWN_TYPE = range(1, 12)
RESPONDER = 1
KEEP_CONN = 1


def record(rtype, rid, content=b"", padding=None, version=1):
    if padding is None:
        padding = (8 - len(content) % 8) % 8
    return struct.pack(">BBHHBB", version, rtype, rid, len(content), padding, 0) + content + b"\0" * padding


def begin(rid=1, flags=0, role=RESPONDER):
    return record(BEGIN_REQUEST, rid, struct.pack(">HB5x", role, flags))


def length(n, long=False):
    if n < 128 and not long:
        return bytes([n])
    return struct.pack(">I", n | 0x80000000)


def pair(name, value, long_name=False, long_value=False):
    if isinstance(name, str):
        name = name.encode()
    if isinstance(value, str):
        value = value.encode()
    return length(len(name), long_name) + length(len(value), long_value) + name + value


def params_records(rid, params):
    """PARAMS records carrying the pairs, then the empty PARAMS record."""
    body = b"".join(pair(k, v) for k, v in params)
    return stream_records(PARAMS, rid, body)


def stdin_records(rid, data):
    return stream_records(STDIN, rid, data)


def stream_records(rtype, rid, data):
    """Records of at most 65535 bytes carrying data, then the empty record."""
    parts = [record(rtype, rid, data[i:i + 65535]) for i in range(0, len(data), 65535)]
    return b"".join(parts) + record(rtype, rid)


def request(rid, params, body=b"", flags=0):
    """A whole request: BEGIN_REQUEST, PARAMS, STDIN."""
    return begin(rid, flags) + params_records(rid, params) + stdin_records(rid, body)


class Record:
    def __init__(self, version, rtype, rid, content, padding):
        self.version, self.type, self.id, self.content, self.padding = version, rtype, rid, content, padding

    def end_status(self):
        """(application status, protocol status) of an END_REQUEST."""
        app, proto = struct.unpack(">IB3x", self.content)
        return app, proto

    def __repr__(self):
        return f"Record(type={self.type}, id={self.id}, len={len(self.content)}, pad={self.padding})"


def recv_exact(sock, n):
    buf = b""
    while len(buf) < n:
        chunk = sock.recv(n - len(buf))
        if not chunk:
            return None if not buf else buf
        buf += chunk
    return buf


def read_record(sock):
    """The next record, or None at the end of the stream."""
    head = recv_exact(sock, 8)
    if head is None:
        return None
    if len(head) < 8:
        raise AssertionError(f"truncated header {head!r}")
    version, rtype, rid, clen, plen, _ = struct.unpack(">BBHHBB", head)
    body = recv_exact(sock, clen + plen) if clen + plen else b""
    if body is None or len(body) < clen + plen:
        raise AssertionError("truncated record")
    return Record(version, rtype, rid, body[:clen], body[clen:])


class Response:
    def __init__(self, records):
        self.records = records
        self.stdout = b"".join(r.content for r in records if r.type == STDOUT)
        self.stderr = b"".join(r.content for r in records if r.type == STDERR)
        ends = [r for r in records if r.type == END_REQUEST]
        self.end = ends[-1] if ends else None

    @property
    def status(self):
        return self.end.end_status() if self.end else None


def read_response(sock, rid=None):
    """Records up to and including the END_REQUEST (of `rid` when given),
    or to the end of the stream."""
    records = []
    while True:
        r = read_record(sock)
        if r is None:
            break
        records.append(r)
        if r.type == END_REQUEST and (rid is None or r.id == rid):
            break
    return Response(records)


def connect(path, timeout=30):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.settimeout(timeout)
    s.connect(str(path))
    return s


def at_eof(sock, timeout=5):
    """True when the peer closed its side (after dropping any data)."""
    sock.settimeout(timeout)
    try:
        while True:
            data = sock.recv(65536)
            if not data:
                return True
    except socket.timeout:
        return False
    except ConnectionResetError:
        return True
