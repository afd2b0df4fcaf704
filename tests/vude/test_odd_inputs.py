"""Inputs that are not what they seem: files that report no size but have
content, directories named as data, and limits that make a step fail."""
import os
import pathlib

import pytest

from conftest import Response
from test_forms import received_parts

# A regular file that stat reports as empty although reading it gives text.
SIZELESS = "/proc/version"


@pytest.fixture
def sizeless():
    content = pathlib.Path(SIZELESS).read_bytes()
    assert os.stat(SIZELESS).st_size == 0 and content
    return content


def form_payload(request):
    _, parts = received_parts(request)
    return [(p.get_filename(), p.get_payload(decode=True)) for p in parts]


# The same file named on the command line or given as standard input ("-").
@pytest.mark.parametrize("option, value, on_stdin, expected", [
    ("-T", SIZELESS, False, "body"),
    ("-F", f"f=@{SIZELESS}", False, [("version", "content")]),
    ("-F", f"f=<{SIZELESS}", False, [(None, "content")]),
    ("-F", "f=@-", True, [("-", "content")]),
    ("-F", "f=<-", True, [(None, "content")]),
], ids=["upload", "form-file", "form-content", "form-file-stdin", "form-content-stdin"])
def test_file_reporting_size_zero_is_sent_whole(vude, scripted_http, sizeless, option, value,
                                                on_stdin, expected):
    scripted_http.default = Response(201, b"")
    with open(SIZELESS if on_stdin else os.devnull, "rb") as stdin:
        r = vude("-sS", option, value, scripted_http.url("/in"), stdin=stdin)
    assert r.returncode == 0, r.stderr
    request = scripted_http.requests[0]
    if expected == "body":
        assert request.body == sizeless
    else:
        assert form_payload(request) == [(name, sizeless) for name, _ in expected]


def test_empty_file_still_sends_an_empty_body(vude, scripted_http, tmp_path):
    scripted_http.default = Response(201, b"")
    empty = tmp_path / "empty"
    empty.write_bytes(b"")
    r = vude("-sS", "-T", empty, scripted_http.url("/in"))
    assert r.returncode == 0, r.stderr
    upload = scripted_http.requests[0]
    assert (upload.body, upload.headers["Content-Length"]) == (b"", "0")


@pytest.mark.parametrize("option, value", [
    ("-F", "a=@folder"), ("-F", "a=<folder"), ("-d", "@folder"), ("--data-binary", "@folder"),
    ("--data-urlencode", "name@folder"), ("-H", "@folder"), ("-T", "folder"),
])
def test_directory_as_input_fails_the_transfer(vude, scripted_http, tmp_path, option, value):
    (tmp_path / "folder").mkdir()
    scripted_http.default = Response(200, b"ok")
    r = vude("--no-progress-meter", option, value, scripted_http.url("/in"), cwd=tmp_path)
    assert r.returncode == 26
    assert r.stderr == (b"Warning: Can't read 'folder': Is a directory\n"
                        b"vude: (26) Failed to open/read local data from file/application\n")
    assert scripted_http.requests == []


@pytest.mark.parametrize("args, line", [
    (["-b", "a=" + "x" * 4094], b"vude: (27) Cookies of --cookie longer than 4095 bytes\n"),
    (["-o", "x" * 10240 + "#1"], b"vude: (27) Output file name longer than 10239 bytes\n"),
], ids=["cookie", "output-name"])
def test_limits_are_named(vude, scripted_http, args, line):
    scripted_http.default = Response(200, b"ok")
    r = vude("--no-progress-meter", *args, scripted_http.url("/{one}"))
    assert r.returncode == 27
    assert r.stderr.endswith(line), r.stderr
    assert scripted_http.requests == []
