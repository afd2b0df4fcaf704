"""Help, version and engine list as a user sees them on standard output."""
import re

import pytest

USAGE = "Usage: vude [options...] <url>"

SHORT_HELP = """Usage: vude [options...] <url>
 -d, --data <data>   HTTP POST data
 -f, --fail          Fail silently (no output at all) on HTTP errors
 -h, --help <category>  Get help for commands
 -i, --include       Include protocol response headers in the output
 -o, --output <file>  Write to file instead of stdout
 -O, --remote-name   Write output to a file named as the remote file
 -s, --silent        Silent mode
 -T, --upload-file <file>  Transfer local FILE to destination
 -u, --user <user:password>  Server user and password
 -A, --user-agent <name>  Send User-Agent <name> to server
 -v, --verbose       Make the operation more talkative
 -V, --version       Show version number and quit

This is not the full help, this menu is stripped into categories.
Use "--help category" to get an overview of all categories.
For all options use the manual or "--help all".
"""

CATEGORIES = [
    ("auth", "Different types of authentication methods"),
    ("connection", "Low level networking operations"),
    ("vude", "The command line tool itself"),
    ("dns", "General DNS options"),
    ("file", "FILE protocol options"),
    ("ftp", "FTP protocol options"),
    ("http", "HTTP and HTTPS protocol options"),
    ("imap", "IMAP protocol options"),
    ("misc", "Options that don't fit into any other category"),
    ("output", "Filesystem output"),
    ("pop3", "POP3 protocol options"),
    ("post", "HTTP Post specific options"),
    ("proxy", "All options related to proxies"),
    ("scp", "SCP protocol options"),
    ("sftp", "SFTP protocol options"),
    ("smtp", "SMTP protocol options"),
    ("ssh", "SSH protocol options"),
    ("telnet", "TELNET protocol options"),
    ("tftp", "TFTP protocol options"),
    ("tls", "All TLS/SSL related options"),
    ("upload", "All options for uploads"),
    ("verbose", "Options related to any kind of command line output of vude"),
]
CATEGORY_LIST = "".join(" %-11s %s\n" % row for row in CATEGORIES)

# The synopsis of a help row: an optional short form, then the long form
# starting in the fifth column, then an optional argument placeholder.
SYNOPSIS = re.compile(r"(-\S, |    )--([a-z0-9.-]+)( \S+)*")


def ok(result):
    """The text printed by a run that must succeed quietly."""
    assert result.returncode == 0, result.stderr
    assert result.stderr == b""
    return result.stdout.decode()


def row_names(lines):
    """The long names of help rows, checking that each row is laid out as the
    synopsis in 18 columns, two blanks and a one-line description."""
    names = []
    for line in lines:
        cut = line.find("  ", 5)
        synopsis, description = line[1:cut], line[cut:].lstrip(" ")
        m = SYNOPSIS.fullmatch(synopsis)
        assert m and description, line
        assert line == " %-18s  %s" % (synopsis, description)
        names.append(m.group(2))
    return names


def test_short_help(vude):
    assert ok(vude("--help")) == SHORT_HELP
    assert ok(vude("-h")) == SHORT_HELP


@pytest.mark.parametrize("word,heading,count,some", [
    ("HTTP", "http: HTTP and HTTPS protocol options", 52,
     ["http1.0", "data-urlencode", "user-agent"]),
    ("post", "post: HTTP Post specific options", 8,
     ["data", "data-ascii", "data-binary", "data-raw", "data-urlencode",
      "post301", "post302", "post303"]),
    ("Telnet", "telnet: TELNET protocol options", 1, ["telnet-option"]),
])
def test_category_help(vude, word, heading, count, some):
    lines = ok(vude("--help", word)).splitlines()
    assert lines[:2] == [USAGE, heading]
    names = row_names(lines[2:])
    assert len(names) == count
    assert names == sorted(names)
    assert set(some) <= set(names)


def test_all_rows_and_category_list(vude):
    lines = ok(vude("--help", "ALL")).splitlines()
    assert lines[0] == USAGE
    names = row_names(lines[1:])
    assert len(names) == 242 and len(set(names)) == 242
    assert names == sorted(names)
    assert " -d, --data <data>   HTTP POST data" in lines
    assert " -:, --next          Start a new group of options for the next URLs" in lines

    assert ok(vude("--help", "category")) == USAGE + "\n" + CATEGORY_LIST


@pytest.mark.parametrize("args", [("--help", "nosuch"), ("-h", "-v"), ("--help", "--version")])
def test_invalid_category_shows_the_list(vude, args):
    assert ok(vude(*args)) == (USAGE + "\nInvalid category provided, here is a list of all "
                               "categories:\n\n" + CATEGORY_LIST)


def test_version_block(vude):
    lines = ok(vude("--version", "--no-such-option")).splitlines()
    assert re.fullmatch(r"vude 7\.79\.1 \(arm-openwrt-linux-gnu\) libcurl/\S+.*", lines[0])
    assert lines[1] == "Release-Date: 2021-09-22"
    assert lines[2].startswith("Protocols: ") and lines[2].endswith(" ")
    protocols = lines[2][len("Protocols: "):].split()
    assert {"http", "https", "file", "ftp"} <= set(protocols)
    assert lines[3].startswith("Features: ")
    features = lines[3][len("Features: "):].split(" ")
    assert features == sorted(features, key=str.lower)
    assert {"SSL", "IPv6", "alt-svc", "AsynchDNS"} <= set(features)
    assert features.index("alt-svc") < features.index("AsynchDNS")
    # The installed libcurl is not the release this tool was made for.
    assert lines[4:] == ["WARNING: vude and libcurl versions do not match. "
                         "Functionality may be affected."]


def test_engine_list(vude):
    lines = ok(vude("--engine", "list")).splitlines()
    assert lines[0] == "Build-time engines:"
    assert len(lines) >= 2
    assert all(re.fullmatch(r"  \S.*", line) for line in lines[1:])
