"""The tree check of the configuration (cmake/tree_check.cmake): files
planted in a scratch copy of the tree, outside the build, fail the
configuration by name; files the build reaches do not."""
import pathlib
import re
import shutil
import subprocess

import pytest

from suite_helpers import SOURCE_DIR

# Planted files that nothing builds, runs, includes or lists.
STRAYS = [
    "fcgibridge/extra.cc",
    "fcgibridge/sub/nested.h",
    "wifiinfo/orphan.hpp",
    "libs/uci/sub/deep.cc",
    "libs/rizuvu/tables.hh",
    "fuzz/new_fuzz.cc",
    "vude/cli/extra/option.cc",
    "vude/output/orphan.hxx",
    "completion/helper.c",
    "tests/install/test_new.py",
    "tests/kernel/test_stage.py",
    "tests/rizuvu/nl80211/helper.py",
    "bench/probe.c",
]


def ignored(directory, names):
    """Build trees, caches and the fuzz corpora's files (their folders stay)."""
    here = pathlib.Path(directory)
    skip = {n for n in names
            if n in (".git", "__pycache__") or (here / n / "CMakeCache.txt").exists()}
    if here.parent.name == "corpus":
        skip |= {n for n in names if not (here / n).is_dir()}
    return skip


@pytest.fixture
def tree(tmp_path):
    copy = tmp_path / "src"
    shutil.copytree(SOURCE_DIR, copy, ignore=ignored, symlinks=True)
    return copy


def configure(tree, *options):
    return subprocess.run(["cmake", "-S", str(tree), "-B", str(tree.parent / "build"), "-G", "Ninja",
                           *options],
                          capture_output=True, text=True, timeout=300)


def reported(result):
    """The files the tree check names, or None when it did not fail."""
    match = re.search(r"neither built, nor run, nor included, nor listed:\n(.*?)\n\n",
                      result.stderr, re.S)
    if match is None:
        return None
    return sorted(line.strip() for line in match.group(1).splitlines() if line.strip())


def test_a_stray_file_anywhere_fails_the_configuration(tree):
    for name in STRAYS:
        (tree / name).parent.mkdir(parents=True, exist_ok=True)
        (tree / name).write_text("")
    # Reached through includes, also through "../": not strays.
    with open(tree / "fcgibridge/app.cc", "a") as f:
        f.write('#include "sub/reached.h"\n')
    (tree / "fcgibridge/sub/reached.h").write_text('#include "../deeper/up.hpp"\n')
    (tree / "fcgibridge/deeper").mkdir()
    (tree / "fcgibridge/deeper/up.hpp").write_text("")
    result = configure(tree)
    assert result.returncode != 0
    assert reported(result) == sorted(STRAYS), result.stderr


def test_listing_a_file_as_not_built_accepts_it(tree):
    (tree / "fcgibridge/extra.cc").write_text("")
    with open(tree / "fcgibridge/CMakeLists.txt", "a") as f:
        f.write('listed_not_built("kept for the test" extra.cc)\n')
    result = configure(tree)
    assert (result.returncode, reported(result)) == (0, None), result.stderr


def test_a_fuzz_target_without_its_corpus_fails_the_configuration(tree):
    if shutil.which("clang++") is None:
        pytest.skip("needs clang for the fuzz build")
    shutil.rmtree(tree / "fuzz/corpus/uci")
    result = configure(tree, "-DFUZZ=ON", "-DSANITIZE=ON", "-DBUILD_TESTS=OFF",
                       "-DCMAKE_C_COMPILER=clang", "-DCMAKE_CXX_COMPILER=clang++")
    assert result.returncode != 0
    assert "fuzz/corpus/uci is missing" in " ".join(result.stderr.split())
