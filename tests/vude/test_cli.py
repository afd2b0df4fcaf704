"""The command line as a user meets it: error lines, exit statuses, the
requests that end the run early and the rules for the default configuration
file."""
import os
import subprocess

import pytest

from conftest import Response
from suite_helpers import program, unwrap

HINT = b"vude: try 'vude --help' for more information\n"


def test_no_arguments_prints_only_the_hint(vude):
    r = vude()
    assert (r.returncode, r.stdout, r.stderr) == (2, b"", HINT)


def test_no_arguments_and_a_config_without_url(vude, home):
    (home / ".vuderc").write_text("# nothing but options\nverbose\n")
    r = vude()
    assert (r.returncode, r.stdout, r.stderr) == (2, b"", HINT)


@pytest.mark.parametrize("args, line", [
    (["--ver"], b"vude: option --ver: is ambiguous\n"),
    (["--http1"], b"vude: option --http1: is ambiguous\n"),
    (["--bogus", "-v"], b"vude: option --bogus: is unknown\n"),
    (["--NO-verbose"], b"vude: option --NO-verbose: is unknown\n"),
    (["--no-verb"], b"vude: option --no-verb: is unknown\n"),
    (["--output=file"], b"vude: option --output=file: is unknown\n"),
    (["-"], b"vude: option -: is unknown\n"),
    (["-s%"], b"vude: option -s%: is unknown\n"),
    (["--no-data", "x"], b"vude: option --no-data: used '--no-' for option that isn't a boolean\n"),
    (["--no-remote-name"],
     b"vude: option --no-remote-name: used '--no-' for option that isn't a boolean\n"),
    (["http://127.0.0.1:9/", "-o"], b"vude: option -o: requires parameter\n"),
    (["--user-agent"], b"vude: option --user-agent: requires parameter\n"),
    (["-M"], b"Warning: built-in manual was disabled at build-time!\n"
             b"vude: option -M: is unknown\n"),
    (["--metalink"], b"vude: --metalink is disabled\n"
                     b"vude: option --metalink: is badly used here\n"),
    (["-J", "-i", "http://127.0.0.1:9/"],
     b"vude: --include and --remote-header-name cannot be combined\n"),
    (["-J", "-C", "-", "http://127.0.0.1:9/"],
     b"vude: --continue-at and --remote-header-name cannot be combined\n"),
])
def test_error_lines_exit_2(vude, args, line):
    r = vude(*args)
    assert (r.returncode, r.stdout, r.stderr) == (2, b"", line + HINT)


def test_unsupported_protocol_exits_1(vude):
    r = vude("--proto-default", "nosuchproto", "http://127.0.0.1:9/")
    assert r.returncode == 1
    assert r.stderr == (b"vude: option --proto-default: a specified protocol is unsupported "
                        b"by libcurl\n" + HINT)


def test_header_name_conflict_is_checked_in_the_last_group_only(vude, tmp_path):
    (tmp_path / "a").write_bytes(b"A")
    r = vude("--no-progress-meter", "-J", "-i", (tmp_path / "a").as_uri(), "--next",
             (tmp_path / "a").as_uri())
    assert (r.returncode, r.stderr) == (0, b"")
    assert r.stdout.endswith(b"\r\n\r\nAA")  # the first group includes headers


@pytest.mark.parametrize("args, first_line", [
    (["--help"], b"Usage: vude [options...] <url>\n"),
    (["-h", "-v"], b"Usage: vude [options...] <url>\n"),
    (["--help", "all"], b"Usage: vude [options...] <url>\n"),
    (["-V", "-v"], b"vude 7.79.1 (arm-openwrt-linux-gnu) "),
    (["--verbose", "--version", "--bogus"], b"vude 7.79.1 (arm-openwrt-linux-gnu) "),
    (["--engine", "LIST"], b"Build-time engines:\n"),
    (["-sV"], b"vude 7.79.1 (arm-openwrt-linux-gnu) "),
])
def test_requests_end_the_run_with_0(vude, args, first_line):
    r = vude(*args)
    assert r.returncode == 0
    assert r.stdout.startswith(first_line)
    assert r.stderr == b""


def test_options_apply_in_order_within_a_cluster(vude, tmp_path):
    (tmp_path / "in").write_bytes(b"payload")
    out = tmp_path / "out"
    # -s mutes the flag-like warning of the -o value that follows it.
    r = vude("-so", str(out), (tmp_path / "in").as_uri(), "-o-y", cwd=tmp_path)
    assert r.returncode == 0, r.stderr
    assert r.stderr == b""
    assert out.read_bytes() == b"payload"
    r = vude("--no-progress-meter", "-o-x", (tmp_path / "in").as_uri(), cwd=tmp_path)
    assert r.returncode == 0
    assert r.stderr == b"Warning: The file name argument '-x' looks like a flag.\n"
    assert (tmp_path / "-x").read_bytes() == b"payload"


def test_double_dash_makes_the_rest_urls(vude, tmp_path):
    (tmp_path / "-v").write_bytes(b"dash")
    r = vude("--", "-v", cwd=tmp_path)
    # "-v" is a URL now (a file name relative to nothing), not verbose mode.
    assert b"== Info" not in r.stderr
    assert r.returncode != 0


# ------------------------------------------------ the default configuration

@pytest.fixture
def noisy_config(home):
    """A .vuderc whose only line produces a warning whenever it is read."""
    (home / ".vuderc").write_text("bogus\n")
    return home / ".vuderc"


@pytest.mark.parametrize("args, read", [
    (["--version"], True),
    (["--version", "-q"], True),    # only the first argument counts
    (["-q", "--version"], False),
    (["-qV"], False),               # -q with more letters
    (["-Q", "x", "--version"], True),  # -Q is the quote option
    (["--disable", "--version"], False),
    (["--DISABLE", "--version"], False),
    (["--disabled", "--version"], True),  # prefix of nothing: unknown, but read first
])
def test_first_argument_decides_on_the_default_file(vude, noisy_config, args, read):
    r = vude(*args)
    warned = b"'bogus' is unknown" in unwrap(r.stderr)
    assert warned == read, r.stderr


def test_q_alone_runs_without_url(vude, noisy_config):
    r = vude("-q")
    assert r.returncode == 2
    assert r.stderr == b"vude: no URL specified!\n" + HINT


def test_default_file_supplies_the_url(vude, home, tmp_path):
    (tmp_path / "page").write_bytes(b"from the default file\n")
    (home / ".vuderc").write_text(f'url = "{(tmp_path / "page").as_uri()}"\n'
                                  "no-progress-meter\n")
    r = vude()
    assert (r.returncode, r.stdout, r.stderr) == (0, b"from the default file\n", b"")


def test_config_from_standard_input_names_it_stdin(vude):
    r = vude("-K", "-", "--version",
             input=b"output = a b\nbogus\noutput = c d\n")
    assert r.returncode == 0
    assert unwrap(r.stderr) == (
        b"Warning: -:1: warning: 'output' uses unquoted whitespace in the line that may "
        b"cause side-effects!\n"
        b"Warning: <stdin>:2: warning: 'bogus' is unknown\n"
        b"Warning: <stdin>:3: warning: 'output' uses unquoted whitespace in the line that "
        b"may cause side-effects!\n")


def test_missing_config_file_warns_and_goes_on(vude):
    r = vude("-K", "/nonexistent/rc", "--version")
    assert r.returncode == 0
    assert r.stderr == b"Warning: error trying read config from the '/nonexistent/rc' file\n"


# ------------------------------------------------------------- the process

def test_closed_stdout_is_not_taken_by_an_opened_file(tmp_path, clean_env):
    """With descriptor 1 closed, the --stderr file must not become standard
    output, where the unbuffered body would then land."""
    (tmp_path / "in").write_bytes(b"body\n")
    err = tmp_path / "err"
    r = subprocess.run([program("vude"), "-N", "--stderr", str(err),
                        (tmp_path / "in").as_uri()],
                       env=clean_env, preexec_fn=lambda: os.close(1), timeout=30)
    assert r.returncode == 23  # writing to the occupied descriptor fails
    assert b"body" not in err.read_bytes()


def test_closed_stdin_reads_as_empty(tmp_path, clean_env):
    """A closed standard input reads as an empty file instead of waiting for
    a writer that never comes."""
    r = subprocess.run([program("vude"), "-K", "-", "--version"],
                       env=clean_env, capture_output=True,
                       preexec_fn=lambda: os.close(0), timeout=30)
    assert r.returncode == 0
    assert r.stdout.startswith(b"vude 7.79.1 ")
    assert r.stderr == b""


def test_next_groups_keep_their_own_settings(vude, scripted_http):
    scripted_http.script("/a", Response(200, b"a"))
    scripted_http.script("/b", Response(200, b"b"))
    r = vude("--no-progress-meter", "-H", "X-Only-A: 1", scripted_http.url("/a"), "-:", "-:",
             scripted_http.url("/b"))
    assert (r.returncode, r.stdout) == (0, b"ab"), r.stderr
    a, b = scripted_http.requests
    assert a.headers.get("X-Only-A") == "1"
    assert b.headers.get("X-Only-A") is None
