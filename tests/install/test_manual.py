"""The manual pages built from docs/man: they list what the programs really
accept, and they are valid pages.

vude's page must have one entry for every row of the help table, written
exactly like the row's synopsis, and the help table must agree with the
option table (letters, names, which options take a value); the option table
names that have no help row must at least be mentioned in the page.
"""
import os
import pathlib
import re
import shutil
import subprocess

import pytest


BUILD_DIR = pathlib.Path(os.environ.get("BUILD_DIR", pathlib.Path(__file__).resolve().parents[2] / "build"))
MAN = BUILD_DIR / "docs" / "man"


def page(name):
    path = MAN / name
    if not path.exists():
        pytest.fail(f"{path} is not built")
    return path.read_text()


def plain(roff):
    """Roff text without font changes and zero-width escapes."""
    return re.sub(r"\\f[BIRP]|\\&", "", roff).replace("\\\\", "\\")


def entries(roff, section):
    """The tag lines of the indented entries of one section."""
    lines = roff.splitlines()
    start = lines.index(f".SH {section}")
    out = []
    for i in range(start + 1, len(lines) - 1):
        if lines[i].startswith(".SH "):
            break
        if lines[i + 1] == ".RS 4" and not lines[i].startswith("."):
            out.append(plain(lines[i]))
    return out


def option_table():
    """{name: (letter, kind)} of vude's option table."""
    out = (BUILD_DIR / "completion" / "option_table.tsv").read_text()
    rows = {}
    for line in out.splitlines():
        name, letter, kind = line.split("\t")
        rows[name] = (letter, int(kind))
    return rows


def help_synopses(run):
    result = run("vude", "--help", "all")
    assert result.returncode == 0
    lines = result.stdout.decode().splitlines()[1:]
    # " %-18s  %s": the synopsis ends at the first double blank after its "--".
    return [re.match(r" (.*?--.*?)(?:  |$)", line).group(1).strip() for line in lines]


def split_synopsis(synopsis):
    """("-o", "output", "<file>") from "-o, --output <file>"."""
    m = re.fullmatch(r"(?:-(.), )?--(\S+)(?: (.+))?", synopsis)
    assert m, synopsis
    return m.group(1) or "", m.group(2), m.group(3)


def test_vude_page_lists_exactly_the_help_rows(run):
    assert entries(page("vude.1"), "OPTIONS") == help_synopses(run)


def test_help_rows_agree_with_the_option_table(run):
    table = option_table()
    documented = set()
    for synopsis in help_synopses(run):
        letter, name, argument = split_synopsis(synopsis)
        if name not in table and name.startswith("no-") and table.get(name[3:], ("", 0))[1] == 1:
            name = name[3:]
        assert name in table, synopsis
        documented.add(name)
        assert table[name][0] == letter, synopsis
        assert (table[name][1] in (2, 3)) == (argument is not None) or name == "help", synopsis
    text = plain(page("vude.1"))
    for name in set(table) - documented:
        assert f"--{name}" in text, name
    letters = [letter for letter, _ in table.values() if letter]
    assert len(letters) == len(set(letters))


def test_scriptgate_page_lists_the_options_of_its_help(run, tmp_path):
    result = run("scriptgate", "--help", env={"UCI_CONFDIR": str(tmp_path)})
    assert result.returncode == 0
    helped = re.findall(r"^\s+(-\w), (--[\w-]+)(?:=(\w+))?", result.stdout.decode(), re.M)
    listed = [tuple(re.fullmatch(r"(-\w), (--[\w-]+)(?: (\w+))?", e).groups(default=""))
              for e in entries(page("scriptgate.8"), "OPTIONS")]
    assert sorted(listed) == sorted(helped)


def test_rizuvu_page_lists_the_commands_of_its_usage(run):
    result = run("rizuvu", "wlan0")
    assert result.returncode == 1
    usage = re.findall(r"rizuvu <\w+> (\w+)", result.stderr.decode())
    listed = [e.split()[0] for e in entries(page("rizuvu.8"), "COMMANDS")]
    assert listed == usage


@pytest.mark.parametrize("name", ["vude.1", "scriptgate.8", "rizuvu.8"])
def test_entries_and_examples_keep_their_lines(name):
    lines = page(name).splitlines()
    filled = True
    for i, line in enumerate(lines[:-1]):
        if line in (".nf", ".fi"):
            filled = line == ".fi"
        elif lines[i + 1] == ".RS 4" and not line.startswith("."):
            # An entry's tag begins a paragraph of its own; after a text
            # line it runs on from that text.
            assert lines[i - 1].startswith("."), f"entry runs into the text before it: {plain(line)}"
        elif line == ".RS 4" and lines[i - 1].startswith(".") and filled:
            # An indented block of its own is an example: filled, its lines
            # would be joined into one.
            block = []
            for inner in lines[i + 1:]:
                if inner == ".RE":
                    break
                if not inner.startswith("."):
                    block.append(inner)
            # A list item (its bullet or number hung out to the left) is
            # text, filled on purpose.
            if block and block[0].startswith("\\h'-04'"):
                continue
            block = [plain(inner) for inner in block]
            assert len(block) <= 1, f"example lines are joined: {block}"


@pytest.mark.parametrize("name", ["vude.1", "scriptgate.8", "rizuvu.8"])
def test_pages_are_valid_roff(name):
    roff = page(name)
    section = name.rsplit(".", 1)[1]
    assert re.search(rf'^\.TH "{name.rsplit(".", 1)[0]}" "{section}"', roff, re.M)
    for required in ("NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "SEE ALSO"):
        assert f".SH {required}" in roff, required
    if shutil.which("groff") is None:
        pytest.skip("needs groff")
    result = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z", str(MAN / name)],
                            capture_output=True, text=True)
    assert result.returncode == 0 and result.stderr == "", result.stderr
