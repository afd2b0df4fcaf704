"""Servers on loopback for the vude end-to-end tests.

Every server listens on 127.0.0.1 (nginx also on ::1) on ports picked at run
time, and is stopped by its fixture's finalizer.

Fixtures (scope in brackets):

- ``certs`` [session]: a CA and a server certificate made with openssl for
  "localhost", 127.0.0.1 and ::1.  Attributes ``ca``, ``cert``, ``key``
  (paths as strings).
- ``nginx`` [module]: nginx serving ``nginx.docroot`` (a Path; write the
  files a test needs into it, with names unique within the module) over
  HTTP/1.1 (``http_port``), HTTPS (``https_port``), HTTP/2 over TLS
  (``h2_port``) and cleartext HTTP/2 with prior knowledge (``h2c_port``).
  ``nginx.url(path, scheme="http")`` builds a URL; scheme is one of "http",
  "https", "h2" (HTTPS port speaking HTTP/2 via ALPN) and "h2c".  PUT and
  DELETE work below "/upload/" (files land in ``docroot / "upload"``).
  ``nginx.ca`` is the CA file to pass with --cacert.  ``nginx.log()``
  returns the access-log lines written so far as dicts with the keys
  method, uri, status, protocol, request_length, bytes_sent.
  ``nginx.timings()`` returns the same requests with their connection and
  times; below "/slow/" every answer is sent at 256 KiB/s.
- ``scripted_http`` [function; the server itself lives for the module]: a
  small HTTP/1.1 server in this process whose answers are scripted per path
  and which records every request.  See ``ScriptedHttpServer``.
- ``ftp_server`` [module]: pyftpdlib serving ``ftp_server.root`` with
  anonymous access (read and write) and the user ``ftp_server.user`` /
  ``ftp_server.password``.  ``ftp_server.url(path)`` builds an anonymous
  URL; ``ftp_server.commands`` lists every command line received (for
  --quote tests); ``ftp_server.reset()`` clears it.
- ``vude`` [function]: ``vude(*args, input=None, env=None, timeout=60,
  cwd=None)`` runs build/bin/vude with an empty HOME and returns the
  CompletedProcess (bytes stdout and stderr).
"""
import http.server
import os
import shutil
import signal
import socket
import socketserver
import subprocess
import threading
import time
import warnings
from dataclasses import dataclass, field

import pytest

from suite_helpers import free_port, program


# ---------------------------------------------------------------- helpers

def vude_path():
    """The vude program under test ($BUILD_BIN, else build/bin of the tree),
    for tests that start it themselves."""
    return program("vude")


def wait_for_port(port, host="127.0.0.1", timeout=10.0, process=None):
    """Waits until something accepts connections on host:port."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if process is not None and process.poll() is not None:
            return False
        try:
            with socket.create_connection((host, port), timeout=0.5):
                return True
        except OSError:
            time.sleep(0.05)
    return False


def stop_process(process, sig=signal.SIGTERM):
    if process.poll() is None:
        process.send_signal(sig)
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


@pytest.fixture
def vude(run, clean_env):
    """vude(*args, input=None, stdin=None, env=None, timeout=60, cwd=None) ->
    CompletedProcess with bytes stdout and stderr.  `stdin` is an open file
    handed to the program as its standard input at its current offset (use
    either it or `input`)."""
    def _vude(*args, stdin=None, **kwargs):
        if stdin is None:
            return run("vude", *args, **kwargs)
        env = dict(clean_env)
        env.update(kwargs.pop("env", None) or {})
        return subprocess.run([program("vude"), *map(str, args)], stdin=stdin, capture_output=True,
                              env=env, timeout=kwargs.pop("timeout", 60), **kwargs)
    return _vude


# ------------------------------------------------------------ certificates

@dataclass
class Certs:
    ca: str
    cert: str
    key: str


@pytest.fixture(scope="session")
def certs(tmp_path_factory):
    """A CA and a server certificate for localhost, 127.0.0.1 and ::1."""
    d = tmp_path_factory.mktemp("certs")

    def openssl(*args):
        subprocess.run(["openssl", *args], cwd=d, check=True, capture_output=True)

    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    openssl("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "30",
            "-subj", "/CN=Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", *ec, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost")
    (d / "ext.cnf").write_text(
        "subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1\n"
        "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-out", "server.pem", "-days", "30", "-extfile", "ext.cnf")
    return Certs(ca=str(d / "ca.pem"), cert=str(d / "server.pem"), key=str(d / "server.key"))


# -------------------------------------------------------------------- nginx

NGINX_CONF = """\
daemon off;
master_process on;
worker_processes 1;
{user}
pid {dir}/nginx.pid;
error_log {dir}/error.log info;
events {{ worker_connections 512; }}
http {{
    log_format plain '$request_method $request_uri $status $server_protocol $request_length $bytes_sent';
    access_log {dir}/access.log plain;
    log_format timing '$connection $msec $request_time $server_protocol $request_uri';
    access_log {dir}/timing.log timing;
    client_body_temp_path {dir}/body;
    proxy_temp_path {dir}/proxy;
    fastcgi_temp_path {dir}/fastcgi;
    uwsgi_temp_path {dir}/uwsgi;
    scgi_temp_path {dir}/scgi;
    default_type application/octet-stream;
    types {{
        text/html html;
        text/plain txt;
        application/json json;
    }}
    client_max_body_size 0;
    server {{
        listen 127.0.0.1:{http_port};
        listen [::1]:{http_port};
        listen 127.0.0.1:{https_port} ssl;
        listen [::1]:{https_port} ssl;
        listen 127.0.0.1:{h2_port} ssl http2;
        listen 127.0.0.1:{h2c_port} http2;
        server_name localhost;
        ssl_certificate {cert};
        ssl_certificate_key {key};
        root {docroot};
        location /slow/ {{
            limit_rate 256k;
        }}
        location /upload/ {{
            dav_methods PUT DELETE MKCOL;
            create_full_put_path on;
        }}
    }}
}}
"""


class NginxServer:
    """nginx on loopback; see the module docstring for the attributes."""

    def __init__(self, base, certs):
        self.dir = base
        self.docroot = base / "docroot"
        (self.docroot / "upload").mkdir(parents=True)
        self.ca = certs.ca
        self.certs = certs
        self.process = None

    def start(self):
        for _ in range(5):
            self.http_port = free_port()
            self.https_port = free_port()
            self.h2_port = free_port()
            self.h2c_port = free_port()
            conf = NGINX_CONF.format(
                user="user root;" if os.geteuid() == 0 else "",
                dir=self.dir, docroot=self.docroot, cert=self.certs.cert, key=self.certs.key,
                http_port=self.http_port, https_port=self.https_port, h2_port=self.h2_port,
                h2c_port=self.h2c_port)
            (self.dir / "nginx.conf").write_text(conf)
            self.process = subprocess.Popen(
                [shutil.which("nginx") or "/usr/sbin/nginx", "-p", str(self.dir), "-e", str(self.dir / "error.log"),
                 "-c", str(self.dir / "nginx.conf")],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            if all(wait_for_port(p, process=self.process)
                   for p in (self.http_port, self.https_port, self.h2_port, self.h2c_port)):
                return
            stop_process(self.process)
        raise RuntimeError("nginx did not start: " + (self.dir / "error.log").read_text())

    def stop(self):
        if self.process:
            stop_process(self.process, signal.SIGQUIT)

    def url(self, path="/", scheme="http", host="127.0.0.1"):
        """URL of `path` on the server; scheme "http", "https", "h2" or "h2c"."""
        if not path.startswith("/"):
            path = "/" + path
        port, real = {"http": (self.http_port, "http"), "https": (self.https_port, "https"),
                      "h2": (self.h2_port, "https"), "h2c": (self.h2c_port, "http")}[scheme]
        if real == "https" and host == "127.0.0.1":
            host = "localhost"
        if ":" in host:
            host = "[" + host + "]"
        return f"{real}://{host}:{port}{path}"

    def log(self):
        """Access-log lines so far, oldest first (nginx writes them when the
        request ends)."""
        path = self.dir / "access.log"
        if not path.exists():
            return []
        keys = ("method", "uri", "status", "protocol", "request_length", "bytes_sent")
        return [dict(zip(keys, line.split(" "))) for line in path.read_text().splitlines()]

    def timings(self):
        """Timing-log lines so far as dicts: connection (nginx's serial
        number of the connection), start and end (seconds, from the end time
        and the request time), protocol, uri."""
        path = self.dir / "timing.log"
        if not path.exists():
            return []
        rows = []
        for line in path.read_text().splitlines():
            connection, end, took, protocol, uri = line.split(" ")
            rows.append({"connection": connection, "start": float(end) - float(took),
                         "end": float(end), "protocol": protocol, "uri": uri})
        return rows


@pytest.fixture(scope="module")
def nginx(tmp_path_factory, certs):
    """nginx serving a temporary document root; see the module docstring."""
    server = NginxServer(tmp_path_factory.mktemp("nginx"), certs)
    server.start()
    yield server
    server.stop()


# ---------------------------------------------------- scripted HTTP server

@dataclass
class Response:
    """One scripted answer.

    status, reason: status line ("reason" defaults to the standard phrase).
    headers: extra header lines as a dict or a list of (name, value) pairs.
    body: bytes (str is encoded as UTF-8).
    delay: seconds to wait before sending anything.
    chunk_size, chunk_delay: send the body in pieces of chunk_size bytes with
        chunk_delay seconds between them (a slow body).
    drop_after: send only this many body bytes (with the full Content-Length)
        and then close the connection.
    content_length: send a Content-Length header (otherwise the body ends
        when the connection closes).
    chunked: send the body with chunked transfer encoding.
    close: close the connection after this answer.
    """
    status: int = 200
    body: bytes = b""
    headers: object = None
    reason: str = None
    delay: float = 0.0
    chunk_size: int = 0
    chunk_delay: float = 0.0
    drop_after: int = None
    content_length: bool = True
    chunked: bool = False
    close: bool = False


@dataclass
class Request:
    """One recorded request. `headers` is an email.message.Message (lookups
    ignore case; get_all() for repeated headers); `body` is the decoded
    body (chunked bodies are joined)."""
    method: str
    path: str
    version: str
    headers: object
    body: bytes
    raw_headers: list = field(default_factory=list)


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def __getattr__(self, name):
        # Every method (GET, PUT, a custom -X verb ...) is served alike.
        if name.startswith("do_"):
            return self._serve
        raise AttributeError(name)

    def _read_body(self):
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            body = b""
            while True:
                line = self.rfile.readline()
                if not line:
                    break
                size = int(line.split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    break
                body += self.rfile.read(size)
                self.rfile.readline()
            return body
        length = int(self.headers.get("Content-Length", "0") or 0)
        return self.rfile.read(length) if length else b""

    def _serve(self):
        server = self.server.owner
        with server.lock:
            server.active += 1
            server.max_concurrent = max(server.max_concurrent, server.active)
        try:
            body = self._read_body()
            request = Request(self.command, self.path, self.request_version, self.headers, body,
                              list(self.headers.items()))
            with server.lock:
                server.requests.append(request)
            response = server.answer_for(request)
            self._send(response)
        finally:
            with server.lock:
                server.active -= 1

    def _send(self, r):
        if r.delay:
            time.sleep(r.delay)
        body = r.body.encode() if isinstance(r.body, str) else r.body
        self.send_response_only(r.status, r.reason)
        headers = r.headers or {}
        items = headers.items() if isinstance(headers, dict) else headers
        names = set()
        for k, v in items:
            self.send_header(k, str(v))
            names.add(k.lower())
        if r.chunked:
            self.send_header("Transfer-Encoding", "chunked")
        elif r.content_length and "content-length" not in names:
            self.send_header("Content-Length", str(len(body)))
        if r.close or r.drop_after is not None or not (r.content_length or r.chunked):
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        if self.command == "HEAD":
            self.wfile.flush()
            return
        if r.drop_after is not None:
            body = body[:r.drop_after]
        step = r.chunk_size or len(body) or 1
        for i in range(0, len(body), step):
            piece = body[i:i + step]
            if r.chunked:
                piece = b"%x\r\n%s\r\n" % (len(piece), piece)
            self.wfile.write(piece)
            self.wfile.flush()
            if r.chunk_delay and i + step < len(body):
                time.sleep(r.chunk_delay)
        if r.chunked and r.drop_after is None:
            self.wfile.write(b"0\r\n\r\n")
        self.wfile.flush()
        if r.drop_after is not None:
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


class _ThreadingServer(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 128

    # Connections accepted and not yet finished, so that a reset can wait for
    # the last test's stragglers (an aborted upload is still being read when
    # the client has already exited) instead of recording them for the next.
    def process_request(self, request, client_address):
        with self.owner.idle:
            self.owner.connections += 1
        super().process_request(request, client_address)

    def process_request_thread(self, request, client_address):
        try:
            super().process_request_thread(request, client_address)
        finally:
            with self.owner.idle:
                self.owner.connections -= 1
                self.owner.idle.notify_all()


class ScriptedHttpServer:
    """HTTP/1.1 server whose answers are scripted per path.

    server.url(path) -> "http://127.0.0.1:PORT/path"
    server.script(path, *responses) answers requests for `path` (the request
        target including any query string, or without it when no script
        matches the full target) with the given Response objects in turn;
        the last one repeats.  A Response may be replaced by a callable
        taking the Request and returning a Response.
    server.default: the Response for unscripted paths (404 by default).
    server.requests: every Request received, in order.
    server.max_concurrent: the most requests being served at the same time.
    server.reset(): forgets scripts and recordings (done before every test).
    """

    def __init__(self):
        self.lock = threading.Lock()
        self.idle = threading.Condition()
        self.connections = 0
        self.httpd = _ThreadingServer(("127.0.0.1", 0), _Handler)
        self.httpd.owner = self
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.reset()

    def reset(self):
        with self.idle:
            self.idle.wait_for(lambda: self.connections == 0, timeout=10)
        with self.lock:
            self.scripts = {}
            self.requests = []
            self.active = 0
            self.max_concurrent = 0
            self.default = Response(404, b"not found\n")

    def url(self, path="/"):
        if not path.startswith("/"):
            path = "/" + path
        return f"http://127.0.0.1:{self.port}{path}"

    def script(self, path, *responses):
        with self.lock:
            self.scripts[path] = list(responses)

    def answer_for(self, request):
        with self.lock:
            queue = self.scripts.get(request.path)
            if queue is None:
                queue = self.scripts.get(request.path.split("?", 1)[0])
            if not queue:
                answer = self.default
            else:
                answer = queue.pop(0) if len(queue) > 1 else queue[0]
        return answer(request) if callable(answer) else answer

    def start(self):
        self.thread.start()

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


@pytest.fixture(scope="module")
def _scripted_http_server():
    server = ScriptedHttpServer()
    server.start()
    yield server
    server.stop()


@pytest.fixture
def scripted_http(_scripted_http_server):
    """The module's ScriptedHttpServer, reset for this test."""
    _scripted_http_server.reset()
    return _scripted_http_server


# ---------------------------------------------------------------- FTP server

class FtpServer:
    """pyftpdlib on loopback; see the module docstring."""
    user = "user"
    password = "secret"

    def __init__(self, root):
        with warnings.catch_warnings():
            # the Debian build still imports deprecated standard modules
            warnings.simplefilter("ignore")
            from pyftpdlib.authorizers import DummyAuthorizer
            from pyftpdlib.handlers import FTPHandler
            from pyftpdlib.servers import ThreadedFTPServer

        self.root = root
        self.commands = []
        owner = self

        class Handler(FTPHandler):
            def pre_process_command(self, line, cmd, arg):
                owner.commands.append(line)
                return super().pre_process_command(line, cmd, arg)

        authorizer = DummyAuthorizer()
        authorizer.add_user(self.user, self.password, str(root), perm="elradfmwMT")
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")  # write access for anonymous is intended
            authorizer.add_anonymous(str(root), perm="elradfmwMT")
        Handler.authorizer = authorizer
        Handler.banner = "test ftp ready"
        Handler.permit_foreign_addresses = True
        self.server = ThreadedFTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.address[1]
        self.thread = threading.Thread(target=self.server.serve_forever,
                                       kwargs={"timeout": 0.2, "handle_exit": False}, daemon=True)

    def url(self, path="/", user=None):
        if not path.startswith("/"):
            path = "/" + path
        auth = f"{self.user}:{self.password}@" if user else ""
        return f"ftp://{auth}127.0.0.1:{self.port}{path}"

    def reset(self):
        self.commands.clear()

    def start(self):
        self.thread.start()

    def stop(self):
        self.server.close_all()


@pytest.fixture(scope="module")
def ftp_server(tmp_path_factory):
    """An FTP server with upload and quote support; see the module docstring."""
    import logging
    logging.getLogger("pyftpdlib").setLevel(logging.WARNING)
    server = FtpServer(tmp_path_factory.mktemp("ftproot"))
    server.start()
    yield server
    server.stop()
