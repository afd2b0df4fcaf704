"""The header callback seen from outside: header dumps, ETag files, output
names from Content-Disposition with their safety rules, --include and the
header count."""
import os

import pytest

from conftest import Response


@pytest.fixture
def workdir(tmp_path):
    """An empty directory to run in (tmp_path also holds the home directory)."""
    d = tmp_path / "work"
    d.mkdir()
    return d


def attachment(name_part, body=b"payload\n"):
    return Response(200, body, headers={"Content-Disposition": f"attachment; {name_part}"})


def test_dump_header_collects_every_transfer(vude, scripted_http, tmp_path):
    scripted_http.script("/one", Response(200, b"1", headers={"X-First": "yes"}))
    scripted_http.script("/two", Response(201, b"2"))
    dump = tmp_path / "headers.txt"
    dump.write_text("stale\n")
    r = vude("-s", "-D", dump, scripted_http.url("/one"), scripted_http.url("/two"))
    assert (r.returncode, r.stdout) == (0, b"12")
    text = dump.read_bytes()
    assert text.startswith(b"HTTP/1.1 200 OK\r\nX-First: yes\r\n")
    assert b"\r\n\r\nHTTP/1.1 201 Created\r\n" in text
    assert text.endswith(b"\r\n\r\n") and b"stale" not in text

    r = vude("-s", "-D", "-", scripted_http.url("/two"))
    assert r.stdout == b"HTTP/1.1 201 Created\r\nContent-Length: 1\r\n\r\n2"


def test_header_dump_write_failure_fails_the_transfer(vude, scripted_http):
    scripted_http.script("/one", Response(200, b"1"))
    r = vude("-s", "-D", "/dev/full", scripted_http.url("/one"))
    assert r.returncode == 23


def test_etag_is_saved_and_sent_back(vude, scripted_http, tmp_path):
    scripted_http.script("/tagged", Response(200, b"v1", headers={"ETag": '"abc"'}))
    tag = tmp_path / "etag.txt"
    r = vude("-s", "--etag-save", tag, scripted_http.url("/tagged"))
    assert (r.returncode, r.stdout) == (0, b"v1")
    assert tag.read_bytes() == b'"abc"\n'

    r = vude("-s", "--etag-compare", tag, scripted_http.url("/tagged"))
    assert r.returncode == 0
    assert scripted_http.requests[-1].headers["If-None-Match"] == '"abc"'


def test_blank_etag_writes_nothing(vude, scripted_http, tmp_path):
    scripted_http.script("/blank", Response(200, b"x", headers=[("ETag", "   ")]))
    tag = tmp_path / "etag.txt"
    r = vude("-s", "--etag-save", tag, scripted_http.url("/blank"))
    assert r.returncode == 0
    assert tag.read_bytes() == b""


@pytest.mark.parametrize("name_part, saved_as", [
    ('filename="report.pdf"', "report.pdf"),
    ("filename=a.txt; size=3", "a.txt"),
    ('filename="../../escape.txt"', "escape.txt"),
    ('filename="C:\\\\temp\\\\win.txt"', "win.txt"),
    ('filename="dir/"', "dl"),            # rejected: the URL's name is used
    ('FILENAME="upper.txt"', "dl"),       # the parameter name is case-sensitive
])
def test_remote_header_name(vude, scripted_http, tmp_path, name_part, saved_as):
    scripted_http.script("/dl", attachment(name_part))
    top = tmp_path / "top"
    work = top / "work" / "deeper"
    work.mkdir(parents=True)
    r = vude("-s", "-O", "-J", scripted_http.url("/dl"), cwd=work)
    assert r.returncode == 0, r.stderr
    assert [p.name for p in work.iterdir()] == [saved_as]
    assert (work / saved_as).read_bytes() == b"payload\n"
    assert sorted(p.name for p in top.rglob("*")) == sorted(["work", "deeper", saved_as])


def test_header_name_never_overwrites_and_honours_output_dir(vude, scripted_http, workdir):
    scripted_http.script("/dl", attachment('filename="kept.txt"'))
    (workdir / "kept.txt").write_bytes(b"mine")
    r = vude("--no-progress-meter", "-O", "-J", scripted_http.url("/dl"), cwd=workdir)
    assert r.returncode == 23
    assert r.stderr == (b"Warning: Failed to create the file kept.txt: File exists\n"
                        b"vude: (23) Failed writing header\n")
    assert (workdir / "kept.txt").read_bytes() == b"mine"

    (workdir / "into").mkdir()
    r = vude("-s", "-O", "-J", "--output-dir", "into", scripted_http.url("/dl"), cwd=workdir)
    assert r.returncode == 0, r.stderr
    assert (workdir / "into" / "kept.txt").read_bytes() == b"payload\n"


def test_empty_header_name_fails(vude, scripted_http, workdir):
    scripted_http.script("/dl", attachment('filename=""'))
    r = vude("--no-progress-meter", "-O", "-J", scripted_http.url("/dl"), cwd=workdir)
    assert r.returncode == 23
    assert r.stderr.startswith(b"Warning: Remote filename has no length!\n")
    assert list(workdir.iterdir()) == []


def latin1(raw):
    """The header text whose bytes on the wire are `raw`."""
    return raw.decode("latin-1")


# C1 controls (0x80 to 0x9F) count too: a terminal takes the raw byte 0x9B,
# and in UTF-8 the character U+009B, for the escape that starts a command.
@pytest.mark.parametrize("byte", ["\x1b", "\x07", "\t", "\x7f", "\x01", "\x9b",
                                  latin1("\u009b".encode()), "\x85"],
                         ids=["escape", "bell", "tab", "delete", "start-of-heading", "csi",
                              "csi-in-utf-8", "next-line"])
def test_header_name_with_control_bytes_fails(vude, scripted_http, workdir, byte):
    scripted_http.script("/dl", attachment(f'filename="bad{byte}name.txt"'))
    r = vude("--no-progress-meter", "-O", "-J", scripted_http.url("/dl"), cwd=workdir)
    assert r.returncode == 23
    assert r.stderr.startswith(b"Warning: Remote filename has control characters!\n")
    assert list(workdir.iterdir()) == []


# Bytes 0x80 to 0x9F inside UTF-8 characters ("Û" is C3 9B) and Latin-1
# letters are no controls.
@pytest.mark.parametrize("name", ["Ûber.txt".encode(), "naïve—2.txt".encode(), b"caf\xe9.txt"],
                         ids=["utf-8-with-9b", "utf-8", "latin-1"])
def test_header_name_with_letters_beyond_ascii_is_kept(vude, scripted_http, workdir, name):
    scripted_http.script("/dl", attachment(f'filename="{latin1(name)}"'))
    r = vude("--no-progress-meter", "-O", "-J", scripted_http.url("/dl"), cwd=workdir)
    assert r.returncode == 0, r.stderr
    assert (workdir / os.fsdecode(name)).read_bytes() == b"payload\n"


@pytest.mark.parametrize("response", [
    # libcurl takes the name up to the raw line feed, then fails on the rest
    Response(200, b"payload\n", headers={"Content-Disposition": 'attachment; filename="a\nb"'}),
    # the connection ends after the headers, before any of the body
    Response(200, b"payload\n", drop_after=0,
             headers={"Content-Disposition": 'attachment; filename="cut.txt"'}),
], ids=["raw-line-feed", "no-body"])
def test_failed_transfer_leaves_no_empty_file_of_its_own(vude, scripted_http, workdir,
                                                         response):
    scripted_http.script("/dl", response)
    r = vude("--no-progress-meter", "-O", "-J", scripted_http.url("/dl"), cwd=workdir)
    assert r.returncode != 0
    assert r.stderr.count(b"vude: (") == 1, r.stderr
    assert list(workdir.iterdir()) == []


def test_first_header_name_wins_across_redirects(vude, scripted_http, workdir):
    scripted_http.script("/hop", Response(302, b"", headers=[
        ("Location", "/final"), ("Content-Disposition", 'attachment; filename="first.txt"')]))
    scripted_http.script("/final", attachment('filename="second.txt"', b"final body\n"))
    r = vude("-s", "-L", "-O", "-J", scripted_http.url("/hop"), cwd=workdir)
    assert r.returncode == 0, r.stderr
    assert [p.name for p in workdir.iterdir()] == ["first.txt"]
    assert (workdir / "first.txt").read_bytes() == b"final body\n"


def test_include_writes_headers_before_the_body(vude, scripted_http, tmp_path):
    scripted_http.script("/inc", Response(200, b"body\n", headers={"Content-Type": "text/plain"}))
    out = tmp_path / "inc.txt"
    r = vude("-s", "-i", "-o", out, scripted_http.url("/inc"))
    assert r.returncode == 0
    assert out.read_bytes() == (b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"
                                b"Content-Length: 5\r\n\r\nbody\n")


def test_header_count_is_of_the_last_response(vude, scripted_http):
    scripted_http.script("/hop", Response(301, b"", headers={"Location": "/end", "X-A": "1"}))
    scripted_http.script("/end", Response(200, b"", headers={"X-B": "2", "X-C": "3"}))
    r = vude("-s", "-L", "-w", "%{num_headers}", scripted_http.url("/hop"))
    assert (r.returncode, r.stdout) == (0, b"3")  # X-B, X-C and Content-Length
