"""vude's source directories are layers: a file includes headers of its own
layer or of lower ones only, and declares no record of a higher layer ahead
(which would let it hold one without including it). The order is the one the
README's layout section states; test files and test fixtures may include
anything, as may the program entry beside the layers.

Every quoted include is resolved as the compiler does: against the including
file's folder, then against vude/ (the include directory of its library);
files in subfolders and every header suffix count."""
import os
import pathlib
import re
import shutil

from suite_helpers import SOURCE_DIR

SUFFIXES = (".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp", ".hxx", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
# A record defined ("struct Name {", also with a base or attributes) and one
# declared ahead ("struct Name;").
DEFINITION = re.compile(r"^\s*(?:struct|class|union|enum(?:\s+class)?)\s+(\w+)\s*(?:final\s*)?[:{]",
                        re.M)
DECLARATION = re.compile(r"^\s*(?:struct|class|union|enum(?:\s+class)?)\s+(\w+)\s*(?::\s*[\w:]+\s*)?;",
                         re.M)
ORDER_LINE = re.compile(r"^Layers of vude, lowest first: (.+)$", re.M)


def layer_order():
    readme = (SOURCE_DIR / "README.md").read_text()
    match = ORDER_LINE.search(readme)
    assert match, "README.md states no order of vude's layers"
    return [name.strip(" `.") for name in match.group(1).split("<")]


def is_test_code(path):
    return path.name.endswith(("_test.cc", "_fixture.h", "_testing.h"))


def resolve(root, path, name):
    """The file a quoted include names, or None when none exists."""
    for base in (path.parent, root):
        candidate = pathlib.Path(os.path.normpath(base / name))
        if candidate.is_file():
            return candidate
    return None


def layer_of(root, path):
    """The layer folder of a file below root; None for one beside the layers
    (the program entry) or outside root."""
    try:
        parts = path.relative_to(root).parts
    except ValueError:
        return None
    return parts[0] if len(parts) > 1 else None


def direction_faults(root, order):
    """(file, layer, what) for every include or ahead declaration of a higher
    layer, every include that names no file, and (directory, None, None) for
    a directory that is in no layer."""
    rank = {name: i for i, name in enumerate(order)}
    sources = sorted(p for p in root.rglob("*") if p.is_file() and p.suffix in SUFFIXES)
    defined = {}
    for path in sources:
        layer = layer_of(root, path)
        if layer in rank and not is_test_code(path):
            for name in DEFINITION.findall(path.read_text()):
                defined.setdefault(name, set()).add(layer)
    found = [(d.name, None, None) for d in sorted(root.iterdir())
             if d.is_dir() and d.name not in rank]
    for path in sources:
        layer = layer_of(root, path)
        if layer not in rank or is_test_code(path):
            continue
        relative = str(path.relative_to(root))
        text = path.read_text()
        for name in INCLUDE.findall(text):
            target = resolve(root, path, name)
            if target is None:
                found.append((relative, None, f'"{name}" names no file'))
                continue
            target_layer = layer_of(root, target)
            if rank.get(target_layer, -1) > rank[layer]:
                found.append((relative, target_layer, f'includes "{name}"'))
        for name in DECLARATION.findall(text):
            higher = [other for other in defined.get(name, ()) if rank[other] > rank[layer]]
            if higher and layer not in defined.get(name, ()):
                found.append((relative, min(higher, key=rank.get), f"declares {name}"))
    return found


def test_no_include_points_up():
    assert direction_faults(SOURCE_DIR / "vude", layer_order()) == []


def test_faults_planted_in_a_copy_are_found(tmp_path):
    root = tmp_path / "vude"
    shutil.copytree(SOURCE_DIR / "vude", root, ignore=shutil.ignore_patterns("__pycache__"))
    planted = {
        # (file, text): the fault it should be reported as, or None
        ("foundation/up.h", '#include "../cli/help.h"\n'): ("cli", 'includes "../cli/help.h"'),
        ("foundation/deep/inner.cc", '#include "transfer/run.h"\n'):
            ("transfer", 'includes "transfer/run.h"'),
        ("foundation/deep/relative.hpp", '#include "../../output/trace.h"\n'):
            ("output", 'includes "../../output/trace.h"'),
        ("builders/part.hh", '#include "cli/help.h"\n'): ("cli", 'includes "cli/help.h"'),
        ("builders/ahead.h", "struct RunState;\nstruct TransferJob;\n"):
            ("output", "declares TransferJob"),
        ("cli/typo.cc", '#include "cli/no_such.h"\n'): (None, '"cli/no_such.h" names no file'),
        # Allowed: own layer through a relative name, lower layers, test code,
        # a record declared ahead in its own layer.
        ("output/sibling.cc", '#include "trace.h"\n#include "../foundation/records.h"\n'): None,
        ("foundation/records_extra.h", "struct OptionGroup;\n"): None,
        ("foundation/deep/a_test.cc", '#include "transfer/run.h"\n'): None,
        ("builders/job_fixture.h", '#include "transfer/run.h"\n'): None,
    }
    for (name, text), _ in planted.items():
        (root / name).parent.mkdir(parents=True, exist_ok=True)
        (root / name).write_text(text)
    (root / "stray").mkdir()
    (root / "stray/c.cc").write_text("")
    expected = [(name, *fault) for (name, _), fault in planted.items() if fault]
    expected.append(("stray", None, None))
    assert sorted(direction_faults(root, layer_order()), key=str) == sorted(expected, key=str)
