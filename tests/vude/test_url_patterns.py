"""URL patterns as a user types them: expansion order, #N output names and
the syntax errors with their caret line."""
import pytest

from conftest import Response


def test_pattern_expands_in_order_and_names_outputs(vude, scripted_http, tmp_path):
    for path in ("/a1", "/a2", "/b1", "/b2"):
        scripted_http.script(path, Response(200, path.encode()))
    r = vude("-s", scripted_http.url("/{a,b}[1-2]"), "-o", tmp_path / "out_#2_#1")
    assert r.returncode == 0, r.stderr
    assert [q.path for q in scripted_http.requests] == ["/a1", "/a2", "/b1", "/b2"]
    for letter in "ab":
        for digit in "12":
            assert (tmp_path / f"out_{digit}_{letter}").read_bytes() == f"/{letter}{digit}".encode()


def test_stepped_and_padded_ranges(vude, scripted_http):
    scripted_http.default = Response(200, b"")
    r = vude("-s", scripted_http.url("/[001-010:4]/[a-e:2]"))
    assert r.returncode == 0, r.stderr
    assert [q.path for q in scripted_http.requests] == [
        "/001/a", "/001/c", "/001/e", "/005/a", "/005/c", "/005/e",
        "/009/a", "/009/c", "/009/e"]


@pytest.mark.parametrize("url, message", [
    ("http://h/{one,two", b"vude: (3) unmatched brace in URL position 10:\n"
                          b"http://h/{one,two\n         ^\n"),
    ("http://h/[3-1]", b"vude: (3) bad range in URL position 15:\n"
                       b"http://h/[3-1]\n              ^\n"),
    ("http://h/x}", b"vude: (3) unmatched close brace/bracket in URL position 11:\n"
                    b"http://h/x}\n          ^\n"),
])
def test_syntax_errors_show_the_position(vude, url, message):
    r = vude(url)
    assert r.returncode == 3
    assert r.stderr == message


def test_silent_hides_pattern_errors_unless_show_error(vude):
    assert vude("-s", "http://h/[z-a]").stderr == b""
    r = vude("-sS", "http://h/[z-a]")
    assert r.returncode == 3
    assert r.stderr.startswith(b"vude: (3) bad range in URL position 15:\n")


def test_ipv6_literal_is_not_a_range(vude, nginx):
    (nginx.docroot / "v6.txt").write_text("six\n")
    r = vude("-s", nginx.url("/v6.txt", host="::1"))
    assert r.returncode == 0, r.stderr
    assert r.stdout == b"six\n"
