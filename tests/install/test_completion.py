"""The bash and zsh completion of vude, generated from its option table.

Completion is exercised by loading the generated bash file into a real bash
and calling the completion function the way readline does (COMP_WORDS and
COMP_CWORD), in a directory with a few files to offer.
"""
import os
import pathlib
import shutil
import subprocess

import pytest

BUILD_DIR = pathlib.Path(os.environ.get("BUILD_DIR", pathlib.Path(__file__).resolve().parents[2] / "build"))
COMPLETION = BUILD_DIR / "completion"
BASH_FILE = COMPLETION / "vude.bash"

FILES = ("alpha.txt", "be ta.txt")
DIRS = ("dir1",)
EVERYTHING = {"alpha.txt", "be ta.txt", "dir1"}


def option_table():
    """(name, letter, kind) rows of vude's option table."""
    out = (COMPLETION / "option_table.tsv").read_text()
    return [tuple(line.split("\t")[:2]) + (int(line.split("\t")[2]),) for line in out.splitlines()]


def quote(word):
    return "'" + word.replace("'", "'\\''") + "'"


@pytest.fixture
def complete(tmp_path):
    """complete(*cases) -> list of candidate sets, one per case; a case is the
    list of words after "vude", the last one being completed."""
    for name in FILES:
        (tmp_path / name).write_text("x")
    for name in DIRS:
        (tmp_path / name).mkdir()
    if not BASH_FILE.exists():
        pytest.fail(f"{BASH_FILE} is not built")

    def run(*cases):
        lines = [f"source {quote(str(BASH_FILE))}",
                 'comp() { COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*";'
                 ' COMP_POINT=${#COMP_LINE}; COMPREPLY=(); _vude;'
                 " local IFS=$'\\t'; printf '%s\\n' \"${COMPREPLY[*]}\"; }"]
        lines += ["comp vude " + " ".join(quote(w) for w in case) for case in cases]
        result = subprocess.run(["bash", "--norc", "--noprofile", "-c", "\n".join(lines)],
                                cwd=tmp_path, capture_output=True, text=True, timeout=120)
        assert result.returncode == 0 and result.stderr == "", result.stderr
        out = result.stdout.split("\n")[:-1]
        assert len(out) == len(cases)
        return [set(line.split("\t")) - {""} for line in out]
    return run


CASES = [
    # long names: unique and shared prefixes, case ignored, "--no-" only for booleans
    (["--verb"], {"--verbose"}),
    (["--VERB"], {"--verbose"}),
    (["--http2"], {"--http2", "--http2-prior-knowledge"}),
    (["--no-verb"], {"--no-verbose"}),
    (["--no-dat"], set()),
    (["--no"], {"--noproxy", "--no-alpn", "--no-buffer", "--no-keepalive", "--no-npn",
                "--no-progress-meter", "--no-sessionid"}),  # the "--no-" forms of the help
    (["--proxy-tlsv"], {"--proxy-tlsv1"}),
    # file names after options that take one, also in clusters and abbreviated
    (["-o", ""], EVERYTHING),
    (["--output", "al"], {"alpha.txt"}),
    (["-so", "a"], {"alpha.txt"}),
    (["-T", "be"], {"be ta.txt"}),
    (["--uploa", "d"], {"dir1"}),
    (["-K", "--", "x", "-o", "al"], {"alpha.txt"}),
    (["-u", "a", ":", "b", "-o", "al"], {"alpha.txt"}),  # bash splits a:b at the colon
    # no file names where the value is no file, already given, or ambiguous
    (["--url", "al"], set()),
    (["-os", "al"], set()),
    (["--out", "al"], set()),
    (["-H", "al"], set()),
    # the help category after --help and -h, options still completing there
    (["--help", "ht"], {"http"}),
    (["-h", "CAT"], {"category"}),
    (["-vh", "a"], {"all", "auth"}),
    (["-h", "--verb"], {"--verbose"}),
    # after "--" every word is a URL; "--" as an option value does not count
    (["--", "--ver"], set()),
    (["-o", "--", "--ver"], {"--verbose", "--version"}),
]


def test_prefixes_complete_as_the_program_parses(complete):
    got = complete(*[words for words, _ in CASES])
    for (words, expected), candidates in zip(CASES, got):
        assert candidates == expected, words


def test_every_option_of_the_table_completes_its_value(complete):
    rows = option_table()
    cases = []
    for name, letter, kind in rows:
        cases.append(["--" + name, ""])
        if letter:
            cases.append(["-" + letter, ""])
    got = iter(complete(*cases))
    for name, letter, kind in rows:
        for form in ["--" + name] + (["-" + letter] if letter else []):
            candidates = next(got)
            if kind == 3:
                assert candidates == EVERYTHING, form
            elif name == "help":
                assert "http" in candidates and "alpha.txt" not in candidates, form
            else:
                assert not candidates & EVERYTHING, form


def test_lone_dash_offers_every_short_and_long_form(complete):
    rows = option_table()
    (candidates,) = complete(["-"])
    expected = {"--" + name for name, _, _ in rows} | {"-" + letter for _, letter, _ in rows if letter}
    assert expected <= candidates
    assert {c for c in candidates - expected if not c.startswith("--no-")} == set()


ZSH_DRIVER = r"""
# Types each line of "$@" into an interactive zsh with a tab after it, then
# wraps the completed line into a print command whose output is <<line>>.
zmodload zsh/zpty
zpty z zsh -f -i
zpty -w z 'PS1="> "; fpath=(%(dir)s $fpath); autoload -Uz compinit; compinit -u -D; vude() { :; }'
all=""
integer n=0
for line in "$@"; do
  n+=1
  zpty -w -n z "$line"$'\t'
  zpty -w -n z $'\x01print -r -- $\'\\x3c\\x3c\'"\x05"$\'\\x3e\\x3e\'\n'
  for i in {1..200}; do
    zpty -r -t z chunk && all+=$chunk
    lines=("${(@f)${all//$'\r'/}}")
    done_lines=(${(M)lines:#<<*})
    (( $#done_lines >= n )) && break
    sleep 0.05
  done
done
print -r -- "${all//$'\r'/}"
zpty -d z
"""


def test_zsh_completes_names_values_and_categories(tmp_path):
    if shutil.which("zsh") is None:
        pytest.skip("needs zsh")
    (tmp_path / "alpha.txt").write_text("x")
    functions = tmp_path / "functions"
    functions.mkdir()
    shutil.copy(COMPLETION / "_vude", functions / "_vude")
    cases = {
        "vude --verb": "vude --verbose",
        "vude --no-verb": "vude --no-verbose",
        "vude -o al": "vude -o alpha.txt",
        "vude --upload-file al": "vude --upload-file alpha.txt",
        "vude --help ht": "vude --help http",
        "vude -- --verb": "vude -- --verb",
    }
    script = ZSH_DRIVER % {"dir": str(functions)}
    env = {"HOME": str(tmp_path), "PATH": os.environ["PATH"], "TERM": "xterm"}
    result = subprocess.run(["zsh", "-f", "-c", script, "zsh", *cases], cwd=tmp_path, env=env,
                            capture_output=True, text=True, timeout=120)
    lines = [line.split("<<", 1)[1].split(">>", 1)[0].strip()
             for line in result.stdout.split("\n") if line.startswith("<<")]
    assert lines == list(cases.values()), result.stdout
