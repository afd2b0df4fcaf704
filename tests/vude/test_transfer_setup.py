"""How vude turns its URL entries into transfers and configures them: upload
and URL patterns, --get fields, header dumps, ETag files, remote names,
resuming, the CA variables of the environment, credentials and the default
user agent, checked at real servers on loopback."""
import os
import pathlib
import subprocess
import time

import pytest

from conftest import Response, vude_path
from suite_helpers import unwrap

CA_VARIABLES = ("VUDE_CA_BUNDLE", "SSL_CERT_DIR", "SSL_CERT_FILE")


def run_vude(args, env, input=None, timeout=60):
    """Runs vude without a controlling terminal, so password prompts read
    standard input."""
    return subprocess.run([vude_path(), *map(str, args)], input=input, capture_output=True,
                          env=env, start_new_session=True, timeout=timeout)


@pytest.fixture
def base_env(clean_env):
    """The test environment without CA variables."""
    return {k: v for k, v in clean_env.items() if k not in CA_VARIABLES}


def paths(server):
    return [(r.method, r.path) for r in server.requests]


# ------------------------------------------------------------ walking entries

def test_upload_names_times_urls_in_order(vude, scripted_http, tmp_path):
    (tmp_path / "a.up").write_bytes(b"A")
    (tmp_path / "b.up").write_bytes(b"B")
    scripted_http.default = Response(201, b"")
    r = vude("-s", "-T", "{a,b}.up", scripted_http.url("/d[1-3]/"), cwd=tmp_path)
    assert r.returncode == 0, r.stderr
    assert paths(scripted_http) == [("PUT", f"/d{i}/{n}.up") for n in "ab" for i in (1, 2, 3)]
    assert [req.body for req in scripted_http.requests] == [b"A"] * 3 + [b"B"] * 3


def test_upload_pattern_stays_with_its_url(vude, scripted_http, tmp_path):
    (tmp_path / "a.up").write_bytes(b"A")
    (tmp_path / "b.up").write_bytes(b"B")
    scripted_http.default = Response(200, b"ok\n")
    r = vude("-s", "-T", "{a,b}.up", scripted_http.url("/up/"), scripted_http.url("/plain"),
             cwd=tmp_path)
    assert r.returncode == 0, r.stderr
    assert paths(scripted_http) == [("PUT", "/up/a.up"), ("PUT", "/up/b.up"), ("GET", "/plain")]
    assert r.stdout == b"ok\n" * 3


def test_upload_name_is_appended_to_a_directory_url(vude, scripted_http, tmp_path):
    (tmp_path / "sub").mkdir()
    (tmp_path / "sub" / "my file.txt").write_bytes(b"data")
    scripted_http.default = Response(201, b"")
    host = scripted_http.url("").rstrip("/")
    for url in (host + "/dir/", host, host + "/dir/named"):
        r = vude("-s", "-T", "sub/my file.txt", url, cwd=tmp_path)
        assert r.returncode == 0, r.stderr
    assert paths(scripted_http) == [("PUT", "/dir/my%20file.txt"), ("PUT", "/my%20file.txt"),
                                    ("PUT", "/dir/named")]


def rss_growth(nginx, env, extra):
    """Runs a pattern of a hundred million URLs and returns the resident
    memory (kB) after 300 and after 3000 transfers."""
    (nginx.docroot / "ts_small.txt").write_bytes(b"s")
    url = nginx.url("/ts_small.txt?n=[1-100000000]")
    start = len(nginx.log())
    process = subprocess.Popen([vude_path(), "-s", *extra, "-o", "/dev/null", url], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        def rss_after(count):
            deadline = time.monotonic() + 120
            while len(nginx.log()) - start < count:
                assert process.poll() is None, process.stderr.read()
                assert time.monotonic() < deadline, "transfers stopped"
                time.sleep(0.05)
            status = pathlib.Path(f"/proc/{process.pid}/status").read_text()
            return int(status.split("VmRSS:")[1].split()[0])
        return rss_after(300), rss_after(3000)
    finally:
        process.kill()
        process.wait()


@pytest.mark.parametrize("extra", [[], ["--parallel", "--parallel-max", "4"]],
                         ids=["serial", "parallel"])
def test_a_huge_pattern_runs_in_constant_memory(nginx, clean_env, extra):
    """The transfers of a pattern are made one at a time: the first starts at
    once and memory does not grow with the transfers made."""
    if b"__asan_init" in pathlib.Path(vude_path()).read_bytes():
        pytest.skip("needs a build without the address sanitizer, which keeps freed memory")
    early, late = rss_growth(nginx, clean_env, extra)
    assert late - early < 1024, f"grew from {early} kB to {late} kB"


def request_seen(server):
    r = server.requests[-1]
    return r.method, r.path, r.raw_headers, r.body


# A transfer set up after another one (of the group before it, or of the
# same entry list) sends what it would send as the only transfer of the run.
EARLIER_OPTIONS = [
    ["-u", "alice:pw"], ["-r", "0-1"], ["-X", "DELETE"], ["-A", "agent/1"],
    ["-e", "http://ref.invalid/"], ["-b", "a=1"], ["-d", "body"], ["-I"], ["--compressed"],
    ["-H", "X-First: 1"], ["--oauth2-bearer", "token"], ["-T", "UPLOAD"],
    ["-z", "Sun, 01 Jan 2023 00:00:00 GMT"], ["--http1.0"], ["-j", "-b", "UNUSED"],
    ["--request-target", "/elsewhere"], ["-x", "PROXY"], ["--netrc-file", "NETRC"],
    ["-C", "1"],
]


@pytest.mark.parametrize("earlier", [
    *([*options, "FIRST", "-:"] for options in EARLIER_OPTIONS),
    ["-T", "UPLOAD", "FIRST"],  # the upload belongs to the first URL only
], ids=lambda args: " ".join(args))
def test_later_transfer_keeps_nothing_of_the_earlier_one(scripted_http, base_env, tmp_path,
                                                           earlier):
    (tmp_path / "UPLOAD").write_bytes(b"up")
    (tmp_path / "NETRC").write_text("machine 127.0.0.1 login joe password secret\n")
    names = {"UPLOAD": str(tmp_path / "UPLOAD"), "UNUSED": str(tmp_path / "UNUSED"),
             "NETRC": str(tmp_path / "NETRC"), "FIRST": scripted_http.url("/first"),
             "PROXY": scripted_http.url("/")}
    scripted_http.default = Response(200, b"ok")
    scripted_http.script("/first", lambda req: Response(
        206, b"k", headers={"Content-Range": "bytes 1-1/2"}) if req.headers["Range"] == "bytes=1-"
        else Response(200, b"ok"))
    second = scripted_http.url("/second")
    r = run_vude(["-s", second], base_env)
    assert r.returncode == 0, r.stderr
    alone = request_seen(scripted_http)
    r = run_vude(["-s", *(names.get(a, a) for a in earlier), second], base_env)
    assert r.returncode == 0, r.stderr
    assert len(scripted_http.requests) == 3
    assert request_seen(scripted_http) == alone


# ----------------------------------------------------------- request data

def test_get_fields_join_the_url(vude, scripted_http):
    scripted_http.default = Response(200, b"")
    host = scripted_http.url("").rstrip("/")
    cases = [(host, "/?a=1&b=2"), (host + "/dir/file", "/dir/file?a=1&b=2"),
             (host + "/dir/q?x=1", "/dir/q?x=1&a=1&b=2")]
    for url, expected in cases:
        scripted_http.requests.clear()
        r = vude("-s", "-G", "-d", "a=1", "-d", "b=2", url)
        assert r.returncode == 0, r.stderr
        assert paths(scripted_http) == [("GET", expected)]

    scripted_http.requests.clear()
    r = vude("-s", "-G", "-I", "-d", "q=v", host + "/h")
    assert r.returncode == 0, r.stderr
    assert paths(scripted_http) == [("HEAD", "/h?q=v")]


def test_data_with_a_form_is_refused_before_any_request(vude, scripted_http):
    r = vude("-F", "f=v", "-d", "x=1", scripted_http.url("/conflict"))
    assert r.returncode == 2
    assert r.stderr == (b"Warning: You can only select one HTTP request method! You asked for "
                        b"both POST \nWarning: (-d, --data) and multipart formpost (-F, --form).\n")
    assert scripted_http.requests == []


def test_default_and_chosen_user_agent(vude, scripted_http):
    scripted_http.default = Response(200, b"")
    assert vude("-s", scripted_http.url("/ua")).returncode == 0
    assert vude("-s", "-A", "mine/2", scripted_http.url("/ua")).returncode == 0
    assert [r.headers["User-Agent"] for r in scripted_http.requests] == ["vude/7.79.1", "mine/2"]


# ------------------------------------------------------ files of a transfer

def test_header_dump_collects_every_transfer_of_the_run(vude, scripted_http, tmp_path):
    scripted_http.script("/h1", Response(200, b"1", headers={"X-Which": "one"}))
    scripted_http.script("/h2", Response(200, b"2", headers={"X-Which": "two"}))
    dump = tmp_path / "headers.txt"
    dump.write_bytes(b"stale content of an earlier run\n")
    r = vude("-s", "-D", dump, scripted_http.url("/h1"), scripted_http.url("/h2"))
    assert r.returncode == 0, r.stderr
    text = dump.read_bytes()
    assert b"stale" not in text
    assert text.count(b"HTTP/1.1 200") == 2
    assert text.index(b"X-Which: one") < text.index(b"X-Which: two")

    r = vude("-s", "-D", "missing/h.txt", scripted_http.url("/h1"), cwd=tmp_path)
    assert r.returncode == 23
    assert r.stderr == b""  # --silent hides the warning too
    r = vude("-D", "missing/h.txt", scripted_http.url("/h1"), cwd=tmp_path)
    assert r.stderr.startswith(b"Warning: Failed to open missing/h.txt\n")


@pytest.mark.parametrize("content, expected", [
    (None, '""'),            # no file yet, --etag-save given
    (b"", '""'),             # an empty file
    (b"\n", ""),             # one empty line
    (b'"v1"\r\n', '"v1"'),   # the line end is not part of the tag
])
def test_etag_compare_header(vude, scripted_http, tmp_path, content, expected):
    scripted_http.default = Response(200, b"body", headers={"ETag": '"new"'})
    tag = tmp_path / "tag.txt"
    if content is not None:
        tag.write_bytes(content)
    r = vude("-s", "--etag-compare", tag, "--etag-save", tag, scripted_http.url("/e"))
    assert r.returncode == 0, r.stderr
    assert scripted_http.requests[-1].headers.get_all("If-None-Match") == [expected]
    assert tag.read_bytes() == b'"new"\n'


def test_etag_compare_without_a_file(vude, scripted_http, tmp_path):
    r = vude("--etag-compare", "none.txt", scripted_http.url("/e"), cwd=tmp_path)
    assert r.returncode == 26
    assert r.stderr.startswith(b"vude: Failed to open none.txt\n")
    assert scripted_http.requests == []


def test_etag_header_is_sent_once_per_transfer(vude, scripted_http, tmp_path):
    scripted_http.default = Response(200, b"")
    tag = tmp_path / "tag.txt"
    tag.write_bytes(b'"abc"\n')
    r = vude("-s", "--etag-compare", tag, scripted_http.url("/e[1-3]"))
    assert r.returncode == 0, r.stderr
    assert [req.headers.get_all("If-None-Match") for req in scripted_http.requests] == \
        [['"abc"']] * 3


def test_remote_name_needs_a_file_part(vude, scripted_http, tmp_path):
    r = vude("-O", scripted_http.url("/dir/"), cwd=tmp_path)
    assert r.returncode == 23
    assert r.stderr.startswith(b"vude: Remote file name has no length!\n")
    assert scripted_http.requests == []

    scripted_http.script("/dir/", Response(200, b"named\n", headers={
        "Content-Disposition": 'attachment; filename="given.txt"'}))
    r = vude("-s", "-O", "-J", scripted_http.url("/dir/"), cwd=tmp_path)
    assert r.returncode == 0, r.stderr
    assert (tmp_path / "given.txt").read_bytes() == b"named\n"


def test_remote_name_keeps_the_query(vude, scripted_http, tmp_path):
    scripted_http.default = Response(200, b"q\n")
    r = vude("-s", "-O", "--output-dir", tmp_path, scripted_http.url("/get.cgi?id=7"))
    assert r.returncode == 0, r.stderr
    assert (tmp_path / "get.cgi?id=7").read_bytes() == b"q\n"


def test_resume_asks_for_the_rest_of_an_existing_file(vude, scripted_http, tmp_path):
    body = bytes(range(200))
    scripted_http.script("/r", lambda req: Response(206, body[100:], headers={
        "Content-Range": "bytes 100-199/200"}) if req.headers["Range"] else Response(200, body))
    part = tmp_path / "part.bin"
    part.write_bytes(body[:100])
    r = vude("-s", "-C", "-", "-o", part, scripted_http.url("/r"))
    assert r.returncode == 0, r.stderr
    assert scripted_http.requests[-1].headers["Range"] == "bytes=100-"
    assert part.read_bytes() == body

    fresh = tmp_path / "fresh.bin"
    r = vude("-s", "-C", "-", "-o", fresh, scripted_http.url("/r"))
    assert r.returncode == 0, r.stderr
    assert scripted_http.requests[-1].headers["Range"] is None
    assert fresh.read_bytes() == body


def test_silent_pattern_has_no_positions_or_separators(vude, scripted_http):
    scripted_http.default = Response(200, b"x\n")
    r = vude("-s", scripted_http.url("/s{1,2}"))
    assert (r.returncode, r.stdout, r.stderr) == (0, b"x\nx\n", b"")


# ------------------------------------------------------- CA locations

@pytest.fixture
def cert_dir(nginx, tmp_path):
    """A hashed certificate directory holding the test CA."""
    directory = tmp_path / "certdir"
    directory.mkdir()
    (directory / "ca.pem").write_bytes(pathlib.Path(nginx.ca).read_bytes())
    subprocess.run(["openssl", "rehash", str(directory)], check=True, capture_output=True)
    return str(directory)


def test_ca_locations_from_the_environment(nginx, base_env, cert_dir, tmp_path):
    (nginx.docroot / "ts_tls.txt").write_bytes(b"secure\n")
    url = nginx.url("/ts_tls.txt", scheme="https")
    bad = str(tmp_path / "no-such-ca.pem")
    cases = [
        ({}, 60),
        ({"VUDE_CA_BUNDLE": nginx.ca}, 0),
        ({"SSL_CERT_FILE": nginx.ca}, 0),
        ({"SSL_CERT_DIR": cert_dir}, 0),
        # VUDE_CA_BUNDLE comes first, then SSL_CERT_DIR, then SSL_CERT_FILE.
        ({"VUDE_CA_BUNDLE": nginx.ca, "SSL_CERT_DIR": bad, "SSL_CERT_FILE": bad}, 0),
        ({"SSL_CERT_DIR": cert_dir, "SSL_CERT_FILE": bad}, 0),
        ({"VUDE_CA_BUNDLE": bad, "SSL_CERT_FILE": nginx.ca}, 77),
    ]
    for variables, status in cases:
        r = run_vude(["-s", url], {**base_env, **variables})
        assert r.returncode == status, (variables, r.stderr)
        if status == 0:
            assert r.stdout == b"secure\n"

    # An explicit --cacert or --insecure leaves the environment alone.
    env = {**base_env, "VUDE_CA_BUNDLE": bad}
    assert run_vude(["-s", "--cacert", nginx.ca, url], env).returncode == 0
    assert run_vude(["-s", "-k", url], env).returncode == 0


# ------------------------------------------------------------ credentials

def test_password_prompts_count_groups(scripted_http, base_env):
    scripted_http.default = Response(200, b"")
    r = run_vude(["-s", "-u", "alice", scripted_http.url("/one"), "-:", "-u", "bob;AUTH=x",
                  scripted_http.url("/two")], base_env, input=b"pw1\npw2\n")
    assert r.returncode == 0, r.stderr
    assert r.stderr == (b"Enter host password for user 'alice' on URL #1:\n"
                        b"Enter host password for user 'bob' on URL #2:\n")
    assert scripted_http.requests[0].headers["Authorization"] == "Basic YWxpY2U6cHcx"  # alice:pw1


def test_password_prompt_leaves_the_upload_on_standard_input(scripted_http, base_env):
    scripted_http.default = Response(201, b"")
    r = run_vude(["-s", "-u", "carol", "-T", "-", scripted_http.url("/in")], base_env,
                 input=b"secret\nupload body\n")
    assert r.returncode == 0, r.stderr
    request = scripted_http.requests[-1]
    assert request.headers["Authorization"] == "Basic Y2Fyb2w6c2VjcmV0"  # carol:secret
    assert request.body == b"upload body\n"


def test_no_prompt_with_a_password_or_a_bearer_token(scripted_http, base_env):
    scripted_http.default = Response(200, b"")
    for args in (["-u", "dave:"], ["-u", "erin", "--oauth2-bearer", "tok"]):
        r = run_vude(["-s", *args, scripted_http.url("/np")], base_env, input=b"")
        assert (r.returncode, r.stderr) == (0, b""), args
    assert scripted_http.requests[0].headers["Authorization"] == "Basic ZGF2ZTo="  # dave:
    assert scripted_http.requests[1].headers["Authorization"] == "Bearer tok"


def test_anyauth_upload_from_standard_input_warns(vude, scripted_http):
    scripted_http.default = Response(201, b"")
    r = vude("--anyauth", "-T", "-", scripted_http.url("/w"), "--no-progress-meter",
             input=b"data")
    assert r.returncode == 0
    assert r.stderr.startswith(b"Warning: Using --anyauth or --proxy-anyauth with upload from")


# libcurl passes over both without a word; the transfers still run, and the
# warning comes once for the group, not per transfer.
@pytest.mark.parametrize("option, name, problem", [
    ("--netrc-file", "missing", "Cannot read the netrc file '{}': No such file or directory"),
    ("--netrc-file", "folder", "Cannot read the netrc file '{}': Is a directory"),
    ("--netrc-file", "netrc", None),
    ("-c", "missing/jar", "Cannot write the cookie jar '{}': No such file or directory"),
    ("-c", "folder", "Cannot write the cookie jar '{}': Is a directory"),
    ("-c", "jar", None),
], ids=["netrc-missing", "netrc-directory", "netrc", "jar-in-missing-directory",
        "jar-directory", "jar"])
def test_unusable_netrc_file_or_cookie_jar_is_named(vude, scripted_http, tmp_path, option, name,
                                                    problem):
    (tmp_path / "folder").mkdir()
    (tmp_path / "netrc").write_text("machine 127.0.0.1 login joe password secret\n")
    scripted_http.default = Response(200, b"ok", headers={"Set-Cookie": "flavour=oat"})
    r = vude("--no-progress-meter", option, name, scripted_http.url("/a"),
             scripted_http.url("/b"), cwd=tmp_path)
    assert (r.returncode, r.stdout) == (0, b"okok")
    assert unwrap(r.stderr).decode() == ("Warning: " + problem.format(name) + "\n"
                                         if problem else "")
    if name == "jar":
        assert "flavour\toat" in (tmp_path / name).read_text()
    if name == "netrc":
        assert scripted_http.requests[0].headers["Authorization"].startswith("Basic ")
