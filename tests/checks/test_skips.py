"""Skips of the end-to-end suites (tests/conftest.py): allowed only with a
reason that names a missing outside requirement ("needs ..."), and shown by
CTest as skipped, never as passed. Planted in a scratch suite that runs with
the real conftest.py."""
import json
import os
import shutil
import subprocess

import pytest

from suite_helpers import SOURCE_DIR

HEADER = "import pytest\n\n"
CASES = {
    "passes": "def test_a():\n    pass\n",
    "needs_zsh": 'def test_b():\n    pytest.skip("needs zsh")\n',
    "needs_root_mark": '@pytest.mark.skipif(True, reason="needs root")\ndef test_c():\n    pass\n',
    "own_program_fails": 'def test_d():\n    pytest.skip("vude does not fetch HTTP yet")\n',
    "mark_without_need": '@pytest.mark.skipif(True, reason="not root")\ndef test_e():\n    pass\n',
    "module_without_need": 'pytest.skip("later", allow_module_level=True)\n',
    "fails": "def test_f():\n    assert False\n",
}


@pytest.mark.parametrize("cases, exit_code", [
    (["passes"], 0),
    (["passes", "needs_zsh", "needs_root_mark"], 77),
    (["passes", "own_program_fails"], 1),
    (["passes", "needs_zsh", "mark_without_need"], 1),
    (["module_without_need"], 2),
    (["needs_zsh", "fails"], 1),
])
def test_a_skip_needs_a_named_requirement_and_is_no_pass(tmp_path, cases, exit_code):
    suite = tmp_path / "tests"
    suite.mkdir()
    for name in ("conftest.py", "suite_helpers.py"):
        shutil.copy(SOURCE_DIR / "tests" / name, suite / name)
    (tmp_path / "pytest.ini").write_text("[pytest]\n")
    (suite / "test_planted.py").write_text(HEADER + "\n\n".join(CASES[c] for c in cases))
    env = dict(os.environ, SKIP_EXIT_CODE="77")
    r = subprocess.run(["/usr/bin/python3", "-m", "pytest", "-q", "-p", "no:cacheprovider",
                        "tests/test_planted.py"], cwd=tmp_path, env=env, capture_output=True,
                       text=True, timeout=120)
    assert r.returncode == exit_code, r.stdout + r.stderr
    if "own_program_fails" in cases:
        assert "names no missing requirement" in r.stdout


def test_ctest_reports_the_skip_code_as_skipped():
    listing = subprocess.run(["ctest", "--test-dir", os.environ["BUILD_DIR"],
                              "--show-only=json-v1"], capture_output=True, text=True, check=True)
    e2e = [t for t in json.loads(listing.stdout)["tests"] if t["name"].startswith("e2e_")]
    assert e2e
    for test in e2e:
        properties = {p["name"]: p["value"] for p in test["properties"]}
        assert properties.get("SKIP_RETURN_CODE") == 77, test["name"]
        assert "SKIP_EXIT_CODE=77" in properties["ENVIRONMENT"], test["name"]
