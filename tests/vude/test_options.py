"""What a user sees of vude's options: their error lines and exit statuses,
their warnings, and what they put into the request that reaches a server."""
import email.utils
import os

import pytest

from conftest import Response
from suite_helpers import free_port, refused_url, unwrap

HINT = b"vude: try 'vude --help' for more information\n"


@pytest.mark.parametrize("args, status, lines", [
    (["-f", "--fail-with-body"], 2,
     b"vude: You must select either --fail or --fail-with-body, not both.\n"
     b"vude: option --fail-with-body: is badly used here\n"),
    (["--hostpubmd5", "0123456789abcdef0123456789abcde"], 2,
     b"vude: option --hostpubmd5: is badly used here\n"),
    (["--max-redirs", "-2"], 2,
     b"vude: option --max-redirs: expected a proper numerical parameter\n"),
    (["--tlsauthtype", "PSK"], 2,
     b"vude: option --tlsauthtype: the installed libcurl version doesn't support this\n"),
    (["--proto-default", "nosuchproto"], 1,
     b"vude: option --proto-default: a specified protocol is unsupported by libcurl\n"),
    (["--local-port", "2000-1000"], 2, b"vude: option --local-port: is badly used here\n"),
    (["--proto", "https,*"], 2, b"vude: option --proto: is badly used here\n"),
    (["-r", "99999999999999999999"], 2,
     b"Warning: unsupported range point\nvude: option -r: is badly used here\n"),
    (["-F", "a=b", "-I"], 2,
     b"Warning: You can only select one HTTP request method! You asked for both HEAD "
     b"(-I, --head) and multipart formpost (-F, --form).\n"
     b"vude: option -I: is badly used here\n"),
    (["--parallel-max", "-1"], 2,
     b"vude: option --parallel-max: expected a positive numerical parameter\n"),
])
def test_refused_options_print_their_line_and_stop(vude, scripted_http, args, status, lines):
    result = vude(*args, scripted_http.url("/never"))
    assert result.returncode == status
    assert unwrap(result.stderr, (b"Warning: ", b"vude: ")) == lines + HINT
    assert scripted_http.requests == []


def test_fail_modes_may_differ_between_groups(vude, scripted_http):
    scripted_http.script("/a", Response(404, b"a"))
    scripted_http.script("/b", Response(404, b"b"))
    result = vude("-s", "-f", scripted_http.url("/a"), "-:", "--fail-with-body",
                  scripted_http.url("/b"))
    # --fail drops the body, --fail-with-body keeps it; both fail with 22.
    assert result.stdout == b"b"
    assert result.returncode == 22


def test_engine_list_runs_no_transfer(vude, scripted_http):
    result = vude("--engine", "LIST", scripted_http.url("/never"))
    assert result.returncode == 0
    assert scripted_http.requests == []


@pytest.mark.parametrize("args, shown", [
    (["-s"], False),
    (["-s", "-S"], True),
    (["-S", "-s"], True),
    (["-sS"], True),
])
def test_silent_and_show_error_in_either_order(vude, args, shown):
    result = vude(*args, refused_url())
    assert result.returncode == 7
    assert result.stdout == b""
    if shown:
        assert result.stderr.startswith(b"vude: (7) ")
    else:
        assert result.stderr == b""


def test_a_later_trace_option_warns_that_it_overrides(vude, tmp_path, scripted_http):
    scripted_http.script("/t", Response(200, b"body"))
    trace = tmp_path / "trace.txt"
    result = vude("--trace-ascii", trace, "-v", scripted_http.url("/t"))
    assert result.returncode == 0
    assert result.stderr.startswith(
        b"Warning: -v, --verbose overrides an earlier trace/verbose option\n")
    # Verbose output went to the error stream instead of the trace file.
    assert b"> GET /t HTTP/1.1" in result.stderr
    assert not trace.exists()
    result = vude("-v", "-v", scripted_http.url("/t"))
    assert result.returncode == 0
    assert b"overrides" not in result.stderr


def test_range_without_dash_gets_one(vude, scripted_http):
    scripted_http.script("/r", Response(206, b"tail"))
    result = vude("-r", "500", scripted_http.url("/r"))
    assert result.returncode == 0
    assert unwrap(result.stderr, (b"Warning: ", b"vude: ")).startswith(
        b"Warning: A specified range MUST include at least one dash (-). "
        b"Appending one for you!\n")
    assert scripted_http.requests[0].headers["Range"] == "bytes=500-"


def test_data_pieces_reach_the_server_joined(vude, tmp_path, scripted_http):
    scripted_http.script("/d", Response(200, b"ok"))
    lines = tmp_path / "lines"
    lines.write_bytes(b"x\r\ny\n")
    binary = tmp_path / "binary"
    binary.write_bytes(b"1\x002")
    result = vude("-s", "-d", "a", "-d", f"@{lines}", "--data-binary", f"@{binary}",
                  "--data-urlencode", "n=a &c", "--data-urlencode", "@-",
                  "--data-raw", "@raw", scripted_http.url("/d"), input=b"s t")
    assert result.returncode == 0, result.stderr
    request = scripted_http.requests[0]
    assert request.method == "POST"
    assert request.body == b"a&xy&1\x002&n=a+%26c&s+t&@raw"


def test_unreadable_data_file_warns_and_posts_empty(vude, tmp_path, scripted_http):
    scripted_http.script("/d", Response(200, b"ok"))
    result = vude("-d", "@missing", scripted_http.url("/d"), cwd=tmp_path)
    assert result.returncode == 0
    assert unwrap(result.stderr, (b"Warning: ", b"vude: ")).startswith(
        b'Warning: Couldn\'t read data from file "missing", this makes an empty POST.\n')
    assert scripted_http.requests[0].method == "POST"
    assert scripted_http.requests[0].body == b""


def test_headers_from_a_file_and_from_standard_input(vude, tmp_path, scripted_http):
    scripted_http.script("/h", Response(200, b"ok"))
    headers = tmp_path / "headers"
    headers.write_bytes(b"X-One: 1\r\n\r\nX-Two: 2\n")
    result = vude("-s", "-H", f"@{headers}", "-H", "@-", scripted_http.url("/h"),
                  input=b"X-Three: 3\n")
    assert result.returncode == 0, result.stderr
    sent = scripted_http.requests[0].headers
    assert (sent["X-One"], sent["X-Two"], sent["X-Three"]) == ("1", "2", "3")
    result = vude("-H", "@nothere", scripted_http.url("/h"), cwd=tmp_path)
    assert result.returncode == 0
    assert result.stderr.startswith(b"Warning: Failed to open nothere!\n")


def test_referer_with_auto(vude, scripted_http):
    scripted_http.script("/from", Response(302, b"", headers={"Location": "/to"}))
    scripted_http.script("/to", Response(200, b"ok"))
    result = vude("-s", "-L", "-e", "http://start.example/;auto", scripted_http.url("/from"))
    assert result.returncode == 0, result.stderr
    first, second = scripted_http.requests
    assert first.headers["Referer"] == "http://start.example/"
    # The followed redirect names the page it came from.
    assert second.headers["Referer"] == scripted_http.url("/from")


def test_time_condition_from_a_date_a_file_and_neither(vude, tmp_path, scripted_http):
    scripted_http.script("/z", Response(200, b"ok"))
    result = vude("-s", "-z", "Sun, 06 Nov 1994 08:49:37 GMT", scripted_http.url("/z"))
    assert result.returncode == 0
    assert scripted_http.requests[-1].headers["If-Modified-Since"] == \
        "Sun, 06 Nov 1994 08:49:37 GMT"

    stamped = tmp_path / "stamped"
    stamped.write_bytes(b"x")
    os.utime(stamped, (1000000000, 1000000000))
    result = vude("-s", "-z", f"-{stamped}", scripted_http.url("/z"))
    assert result.returncode == 0
    assert scripted_http.requests[-1].headers["If-Unmodified-Since"] == \
        email.utils.formatdate(1000000000, usegmt=True)

    result = vude("-z", "no such date", scripted_http.url("/z"))
    assert result.returncode == 0
    assert unwrap(result.stderr, (b"Warning: ", b"vude: ")).startswith(
        b"Warning: Illegal date format for -z, --time-cond (and not a file name). "
        b"Disabling time condition. See vude_getdate(3) for valid date syntax.\n")
    last = scripted_http.requests[-1].headers
    assert last["If-Modified-Since"] is None and last["If-Unmodified-Since"] is None


def test_last_proxy_option_wins(vude, scripted_http):
    scripted_http.script("http://target.example/x", Response(200, b"proxied"))
    proxy = f"127.0.0.1:{scripted_http.port}"
    result = vude("-s", "--socks5", f"127.0.0.1:{free_port()}", "-x", proxy,
                  "http://target.example/x")
    assert result.returncode == 0, result.stderr
    assert result.stdout == b"proxied"
    assert scripted_http.requests[0].path == "http://target.example/x"


def test_write_out_format_from_a_file(vude, tmp_path, scripted_http):
    scripted_http.script("/w", Response(200, b"ok"))
    fmt = tmp_path / "fmt"
    fmt.write_bytes(b"[%{http_code}\n]\n")
    result = vude("-s", "-w", f"@{fmt}", scripted_http.url("/w"))
    assert result.stdout == b"ok[200]"
    result = vude("-w", "@nofmt", scripted_http.url("/w"), cwd=tmp_path)
    assert result.stdout == b"ok"
    assert result.stderr.startswith(b"Warning: Failed to read nofmt\n")
    result = vude("-w", "@-", scripted_http.url("/w"), input=b"")
    assert result.stderr.startswith(b"Warning: Failed to read <stdin>\n")
    result = vude("-s", "-w", "@-", scripted_http.url("/w"), input=b"<%{http_code}>")
    assert result.stdout == b"ok<200>"


def test_ignored_ssl_versions_warn(vude, scripted_http):
    scripted_http.script("/v", Response(200, b"ok"))
    result = vude("-2", "-3", scripted_http.url("/v"))
    assert result.returncode == 0
    assert result.stderr.startswith(b"Warning: Ignores instruction to use SSLv2\n"
                                    b"Warning: Ignores instruction to use SSLv3\n")
