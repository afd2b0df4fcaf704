"""The example of docs/rizuvu-sim.md is a valid file and prints what the
document shows."""
import pathlib
import re

DOC = pathlib.Path(__file__).resolve().parent.parent.parent / "docs" / "rizuvu-sim.md"


def example_and_transcript():
    text = DOC.read_text()
    after = text.split("## Example", 1)[1]
    example = re.search(r"^```\n(.*?)^```$", after, re.S | re.M).group(1)
    transcript = after.split("With this file:", 1)[1]
    runs = []
    for line in transcript.splitlines():
        if not line.startswith("    ") and line.strip():
            break
        line = line[4:]
        if line.startswith("$ RIZUVU_SIM=example.sim rizuvu "):
            runs.append((line.split()[3:], []))
        elif runs:
            runs[-1][1].append(line)
    return example, runs


def test_documented_example(sim):
    example, runs = example_and_transcript()
    assert len(runs) == 3
    rizuvu = sim(example)
    for args, shown in runs:
        r = rizuvu(*args)
        assert r.returncode == 0 and r.stderr == b"", (args, r.stderr)
        expected = "\n".join(shown).rstrip("\n") + "\n"
        assert r.stdout.decode().rstrip("\n") + "\n" == expected, args
