"""vude's source directories are layers: a file includes headers of its own
layer or of lower ones only. The order is the one the README's layout
section states; test files and test fixtures may include anything."""
import os
import pathlib
import re

SOURCE_DIR = pathlib.Path(os.environ.get("SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/[^"]+"', re.M)
ORDER_LINE = re.compile(r"^Layers of vude, lowest first: (.+)$", re.M)


def layer_order():
    readme = (SOURCE_DIR / "README.md").read_text()
    match = ORDER_LINE.search(readme)
    assert match, "README.md states no order of vude's layers"
    return [name.strip(" `.") for name in match.group(1).split("<")]


def is_test_code(path):
    return path.name.endswith(("_test.cc", "_fixture.h", "_testing.h"))


def upward_includes(root, order):
    """(file, included layer) for every include of a higher layer, and
    (directory, None) for a directory that is in no layer."""
    rank = {name: i for i, name in enumerate(order)}
    found = []
    for directory in sorted(p for p in root.iterdir() if p.is_dir()):
        if directory.name not in rank:
            found.append((directory.name, None))
            continue
        for path in sorted(directory.iterdir()):
            if path.suffix not in (".cc", ".h") or is_test_code(path):
                continue
            for layer in INCLUDE.findall(path.read_text()):
                if rank.get(layer, -1) > rank[directory.name]:
                    found.append((f"{directory.name}/{path.name}", layer))
    return found


def test_no_include_points_up():
    assert upward_includes(SOURCE_DIR / "vude", layer_order()) == []


def test_an_upward_include_is_found(tmp_path):
    for layer, name, text in [
            ("low", "a.cc", '#include "low/a.h"\n#include "high/b.h"\n'),
            ("low", "a_test.cc", '#include "high/b.h"\n'),
            ("low", "job_fixture.h", '#include "high/b.h"\n'),
            ("high", "b.cc", '#include "low/a.h"\n#include <curl/curl.h>\n'),
            ("stray", "c.cc", "")]:
        (tmp_path / layer).mkdir(exist_ok=True)
        (tmp_path / layer / name).write_text(text)
    assert upward_includes(tmp_path, ["low", "high"]) == [("low/a.cc", "high"), ("stray", None)]
