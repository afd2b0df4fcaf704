"""Real web servers in front of scriptgate, on loopback: lighttpd spawning
it through mod_fastcgi's bin-path, and nginx passing to a scriptgate that
spawn-fcgi started. Both hand URLs ending in .cgi to the program of that
name in the document root, and /git/<path> to the program <root>/git with
PATH_INFO /<path>."""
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


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return None


class Server:
    """A started web server: `port`, `scriptgate_pids()`, `stop()`."""

    def __init__(self, name, port, procs, log):
        self.name, self.port, self.procs, self.log = name, port, procs, log

    def scriptgate_pids(self):
        found = []
        for p in self.procs:
            if process_name(p.pid) == "scriptgate":
                found.append(p.pid)
            found += [c for c in children_of(p.pid) if process_name(c) == "scriptgate"]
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
            if process_name(gate) == "scriptgate":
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


def start_nginx(tmp_path, www, scriptgate, env):
    port = free_port()
    sock = tmp_path / "nginx-fcgi.sock"
    gate_err = open(tmp_path / "scriptgate.err", "wb")
    gate = subprocess.Popen(["spawn-fcgi", "-n", "-s", str(sock), "--", scriptgate],
                            stdin=subprocess.DEVNULL, stdout=gate_err, stderr=subprocess.STDOUT,
                            env=dict(env, UCI_CONFDIR=str(tmp_path)))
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
events {{ worker_connections 64; }}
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
    server {{
        listen 127.0.0.1:{port};
        root {www};
        location ~ \\.cgi$ {{
            fastcgi_pass unix:{sock};
            fastcgi_param SCRIPT_FILENAME $document_root$fastcgi_script_name;
            fastcgi_param SCRIPT_NAME $fastcgi_script_name;
{cgi_params}        }}
        location ~ ^/git(/.*)$ {{
            fastcgi_pass unix:{sock};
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


STARTERS = {"lighttpd": start_lighttpd, "nginx": start_nginx}
