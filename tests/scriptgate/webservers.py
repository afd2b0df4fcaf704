"""Real web servers in front of scriptgate, on loopback: lighttpd spawning
it through mod_fastcgi's bin-path, and nginx and Apache passing to a
scriptgate that spawn-fcgi started. All hand URLs ending in .cgi to the
program of that name in the document root; lighttpd and nginx also hand
/git/<path> to the program <root>/git with PATH_INFO /<path>. nginx (with
`keep=True`) and Apache keep their FastCGI connections open between
requests and reuse them; nginx sets the keep flag in any case."""
import os
import signal
import socket
import subprocess
import time

from suite_helpers import free_port


def wait_port(port, proc, timeout=15):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if proc.poll() is not None:
            raise RuntimeError(f"server exited with {proc.returncode}")
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError("server did not start")


def children_of(pid):
    out = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            out.append(int(entry))
    return out


def is_scriptgate(pid):
    """Whether pid runs scriptgate, natively or under the ARM emulator
    (whose process is named after the emulator)."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            args = f.read().split(b"\0")
    except OSError:
        return False
    return any(os.path.basename(a) == b"scriptgate" for a in args[:4])


class Server:
    """A started web server: `port`, `scriptgate_pids()`, `stop()`."""

    def __init__(self, name, port, procs, log):
        self.name, self.port, self.procs, self.log = name, port, procs, log

    def scriptgate_pids(self):
        found = []
        for p in self.procs:
            if is_scriptgate(p.pid):
                found.append(p.pid)
            found += [c for c in children_of(p.pid) if is_scriptgate(c)]
        return found

    def stop(self):
        gates = self.scriptgate_pids()
        for p in self.procs:
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
        for p in self.procs:
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        for gate in gates:
            if is_scriptgate(gate):
                os.kill(gate, signal.SIGKILL)
        for f in self.log:
            f.close()


def start_lighttpd(tmp_path, www, scriptgate, env):
    port = free_port()
    conf = tmp_path / "lighttpd.conf"
    conf.write_text(f"""
server.document-root = "{www}"
server.bind = "127.0.0.1"
server.port = {port}
server.errorlog = "{tmp_path}/lighttpd-error.log"
server.upload-dirs = ("{tmp_path}")
server.max-request-size = 65536
server.modules = ("mod_fastcgi")
fastcgi.server = (".cgi" => ((
    "socket" => "{tmp_path}/lighttpd-fcgi.sock",
    "bin-path" => "{scriptgate}",
    "bin-environment" => ("UCI_CONFDIR" => "{tmp_path}", "PATH" => "/usr/bin:/bin"),
    "max-procs" => 1,
    "check-local" => "disable",
)), "/git" => ((
    "socket" => "{tmp_path}/lighttpd-git.sock",
    "bin-path" => "{scriptgate}",
    "bin-environment" => ("UCI_CONFDIR" => "{tmp_path}", "PATH" => "/usr/bin:/bin"),
    "max-procs" => 1,
    "check-local" => "disable",
)))
""")
    out = open(tmp_path / "lighttpd.out", "wb")
    proc = subprocess.Popen(["lighttpd", "-D", "-f", str(conf)], stdout=out, stderr=subprocess.STDOUT,
                            stdin=subprocess.DEVNULL, env=env)
    server = Server("lighttpd", port, [proc], [out])
    try:
        wait_port(port, proc)
    except Exception:
        server.stop()
        raise
    return server


def spawn_gate(tmp_path, name, scriptgate, env, where, args=()):
    """scriptgate started by spawn-fcgi on `where` (its -s or -a/-p
    arguments) for the web server `name`; spawn-fcgi execs it, so the
    process is scriptgate's."""
    gate_err = open(tmp_path / f"scriptgate-{name}.err", "wb")
    gate = subprocess.Popen(["spawn-fcgi", "-n", *where, "--", scriptgate, *args],
                            stdin=subprocess.DEVNULL, stdout=gate_err, stderr=subprocess.STDOUT,
                            env=dict(env, UCI_CONFDIR=str(tmp_path)))
    return gate, gate_err


def start_nginx(tmp_path, www, scriptgate, env, keep=False, args=()):
    """nginx with fastcgi_keep_conn, as the packaged sample has it; with
    `keep`, it also keeps up to 32 idle FastCGI connections (keepalive) and
    reuses them."""
    port = free_port()
    sock = tmp_path / "nginx-fcgi.sock"
    gate, gate_err = spawn_gate(tmp_path, "nginx", scriptgate, env, ["-s", str(sock)], args)
    for d in ("body", "fastcgi", "proxy", "scgi", "uwsgi"):
        (tmp_path / f"nginx-{d}").mkdir()
    cgi_params = "".join(f"            fastcgi_param {name} {value};\n" for name, value in (
        ("QUERY_STRING", "$query_string"), ("REQUEST_METHOD", "$request_method"),
        ("CONTENT_TYPE", "$content_type"), ("CONTENT_LENGTH", "$content_length"),
        ("REQUEST_URI", "$request_uri"), ("SERVER_PROTOCOL", "$server_protocol"),
        ("GATEWAY_INTERFACE", "CGI/1.1")))
    conf = tmp_path / "nginx.conf"
    conf.write_text(f"""
daemon off;
worker_processes 1;
user root;
pid {tmp_path}/nginx.pid;
error_log {tmp_path}/nginx-error.log;
events {{ worker_connections 512; }}
http {{
    access_log off;
    client_body_temp_path {tmp_path}/nginx-body;
    fastcgi_temp_path {tmp_path}/nginx-fastcgi;
    proxy_temp_path {tmp_path}/nginx-proxy;
    scgi_temp_path {tmp_path}/nginx-scgi;
    uwsgi_temp_path {tmp_path}/nginx-uwsgi;
    client_max_body_size 64m;
    # Above the bridge's 60 s kill timer, so that the kill is what ends a
    # program that runs too long.
    fastcgi_read_timeout 120s;
    upstream gate {{
        server unix:{sock};
{"        keepalive 32;" if keep else ""}
    }}
    fastcgi_keep_conn on;
    server {{
        listen 127.0.0.1:{port};
        root {www};
        location ~ \\.cgi$ {{
            fastcgi_pass gate;
            fastcgi_param SCRIPT_FILENAME $document_root$fastcgi_script_name;
            fastcgi_param SCRIPT_NAME $fastcgi_script_name;
{cgi_params}        }}
        location ~ ^/git(/.*)$ {{
            fastcgi_pass gate;
            fastcgi_param SCRIPT_FILENAME $document_root/git;
            fastcgi_param SCRIPT_NAME /git;
            fastcgi_param PATH_INFO $1;
{cgi_params}        }}
    }}
}}
""")
    out = open(tmp_path / "nginx.out", "wb")
    proc = subprocess.Popen(["nginx", "-p", str(tmp_path), "-c", str(conf), "-e", f"{tmp_path}/nginx-error.log"],
                            stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, env=env)
    server = Server("nginx", port, [proc, gate], [out, gate_err])
    try:
        wait_port(port, proc)
        end = time.monotonic() + 10
        while not sock.exists() and time.monotonic() < end:
            time.sleep(0.05)
    except Exception:
        server.stop()
        raise
    return server


APACHE_MODULES = "/usr/lib/apache2/modules"


def start_apache(tmp_path, www, scriptgate, env, args=()):
    """start_apache_once, again on fresh ports when another suite running at
    the same time took a port between free_port() and Apache's bind."""
    for attempt in range(3):
        try:
            return start_apache_once(tmp_path, www, scriptgate, env, args)
        except RuntimeError:
            seen = (tmp_path / "apache.out").read_bytes() + (tmp_path / "apache-error.log").read_bytes() \
                if (tmp_path / "apache-error.log").exists() else (tmp_path / "apache.out").read_bytes()
            if attempt == 2 or b"Address already in use" not in seen:
                raise


def start_apache_once(tmp_path, www, scriptgate, env, args=()):
    """Apache's event MPM in one process of 128 threads, passing .cgi URLs
    through mod_proxy_fcgi with enablereuse=on: a pool of up to 64 kept
    FastCGI connections to a scriptgate on a loopback TCP port. The threads
    outnumber the tests' clients: with every thread busy, Apache closes
    the clients' idle HTTP connections."""
    port, fport = free_port(), free_port()
    gate, gate_err = spawn_gate(tmp_path, "apache", scriptgate, env, ["-a", "127.0.0.1", "-p", str(fport)], args)
    run = tmp_path / "apache-run"
    run.mkdir(exist_ok=True)
    modules = "".join(f"LoadModule {m}_module {APACHE_MODULES}/mod_{m}.so\n"
                      for m in ("mpm_event", "authz_core", "proxy", "proxy_fcgi"))
    conf = tmp_path / "apache.conf"
    conf.write_text(f"""{modules}
ServerRoot "{tmp_path}"
ServerName 127.0.0.1
Listen 127.0.0.1:{port}
User nobody
Group nogroup
PidFile "{tmp_path}/apache.pid"
DefaultRuntimeDir "{run}"
ErrorLog "{tmp_path}/apache-error.log"
LogLevel warn
StartServers 1
ServerLimit 1
ThreadLimit 128
ThreadsPerChild 128
MaxRequestWorkers 128
MinSpareThreads 1
MaxSpareThreads 128
MaxConnectionsPerChild 0
KeepAlive On
MaxKeepAliveRequests 0
DocumentRoot "{www}"
ProxyTimeout 120
ProxyFCGIBackendType GENERIC
ProxyPassMatch "^/([^/]+\\.cgi)$" "fcgi://127.0.0.1:{fport}{www}/$1" enablereuse=on max=64
""")
    out = open(tmp_path / "apache.out", "wb")
    proc = subprocess.Popen(["apache2", "-f", str(conf), "-DFOREGROUND"], stdout=out, stderr=subprocess.STDOUT,
                            stdin=subprocess.DEVNULL, env=env)
    server = Server("apache", port, [proc, gate], [out, gate_err])
    try:
        wait_port(port, proc)
        wait_port(fport, gate)
    except Exception:
        server.stop()
        raise
    return server


STARTERS = {"lighttpd": start_lighttpd, "nginx": start_nginx}
