"""Configuration files read by a real run: the default file, its lookup and
lines whose options reach the server."""
import pytest

from conftest import Response


def joined(text):
    """The text of the warnings with every line break inside them removed:
    wrapping cuts long file names anywhere, so only the whole text can be
    compared."""
    return text.replace(b"\nWarning: ", b"")


def test_default_file_lines_reach_the_server(vude, home, scripted_http):
    scripted_http.script("/post", Response(200, b"done"))
    rc = home / ".vuderc"
    rc.write_text(
        "# a comment\n"
        "// another\n"
        "* and another\n"
        "\n"
        "data=foo\n"
        'header = "X-Q: a\\tb\\"c\\\\"\n'
        "header = X-A:1 2\n"
        "help\n"
        "no-progress-meter\n"
        f"url = {scripted_http.url('/post')}\n")
    r = vude()
    assert (r.returncode, r.stdout) == (0, b"done"), r.stderr
    assert joined(r.stderr) == (
        f"Warning: {rc}:7: warning: 'header' uses unquoted whitespace in the line that may "
        "cause side-effects!\n").encode()
    (request,) = scripted_http.requests
    assert request.method == "POST"
    assert request.body == b"foo"
    assert request.headers.get("X-Q") == 'a\tb"c\\'
    assert request.headers.get("X-A") == "1"


def test_data_with_dash_is_one_unknown_name(vude, tmp_path, scripted_http):
    scripted_http.script("/get", Response(200, b"ok"))
    rc = tmp_path / "rc"
    rc.write_text(f"--data=foo\nurl {scripted_http.url('/get')}\n")
    r = vude("--no-progress-meter", "-K", str(rc))
    assert r.returncode == 0
    assert joined(r.stderr) == f"Warning: {rc}:1: warning: '--data=foo' is unknown\n".encode()
    (request,) = scripted_http.requests
    assert (request.method, request.body) == ("GET", b"")


@pytest.mark.parametrize("places, used", [
    (("home",), "home"),
    (("home", "xdg"), "xdg"),
    (("home", "xdg", "vude_home"), "vude_home"),
    (("home", "xdg_without_file"), "home"),
])
def test_lookup_of_the_default_file(vude, home, tmp_path, places, used):
    env = {}
    for place in places:
        if place == "home":
            d = home
        else:
            d = tmp_path / place
            d.mkdir()
            env["VUDE_HOME" if place == "vude_home" else "XDG_CONFIG_HOME"] = str(d)
        if place != "xdg_without_file":
            (d / ".vuderc").write_text(f"from-{place}\n")
    r = vude("--version", env=env)
    assert r.returncode == 0
    assert joined(r.stderr) == (
        f"Warning: {tmp_path}/{used}/.vuderc:1: "
        f"warning: 'from-{used}' is unknown\n").encode()
