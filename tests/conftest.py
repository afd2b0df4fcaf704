"""Fixtures shared by the end-to-end suites (the programs under test are
found by suite_helpers.program)."""
import os
import subprocess

import pytest

from suite_helpers import SOURCE_DIR, program  # noqa: F401


# Skips a test in a sanitizer build, whose programs link the sanitizer
# runtimes and whose libraries carry instrumentation that plain programs
# cannot link against.
sanitized_build = pytest.mark.skipif(os.environ.get("SANITIZED") == "1",
                                     reason="needs a build without sanitizers")

# A test skips only when something from outside this project that it needs
# is missing, and its reason names it: "needs <what>". Any other skip (say,
# one taken when a program of ours fails) turns into a failure. When CTest
# runs the suite ($SKIP_EXIT_CODE, see add_e2e_test), a run whose tests
# passed but skipped some ends with that code, which CTest reports as
# skipped, not passed.
SKIP_REASON = "needs "
skips_taken = []


def skip_reason(report):
    text = report.longrepr[2] if isinstance(report.longrepr, tuple) else str(report.longrepr)
    return text.removeprefix("Skipped: ")


def judge_skip(report):
    if not report.skipped or hasattr(report, "wasxfail"):
        return
    reason = skip_reason(report)
    if reason.startswith(SKIP_REASON):
        skips_taken.append(reason)
    else:
        report.outcome = "failed"
        report.longrepr = f'a skip names no missing requirement ("{SKIP_REASON}..."): {reason}'


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    judge_skip(outcome.get_result())


@pytest.hookimpl(hookwrapper=True)
def pytest_make_collect_report(collector):
    outcome = yield
    judge_skip(outcome.get_result())


def pytest_sessionfinish(session, exitstatus):
    code = os.environ.get("SKIP_EXIT_CODE")
    if code and exitstatus == 0 and skips_taken:
        session.exitstatus = int(code)


@pytest.fixture
def home(tmp_path):
    """An empty home directory, so no personal configuration leaks in."""
    h = tmp_path / "home"
    h.mkdir()
    return h


@pytest.fixture
def clean_env(home):
    """The environment a test runs the programs with: HOME empty, and none of
    the variables that would point them at personal settings."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("VUDE_HOME", "XDG_CONFIG_HOME", "COLUMNS", "RIZUVU_SIM", "UCI_CONFDIR")}
    env["HOME"] = str(home)
    env["LC_ALL"] = "C"
    return env


@pytest.fixture
def run(clean_env):
    """run(name, *args, input=None, env=None, timeout=60) -> CompletedProcess
    with bytes stdout and stderr."""
    def _run(name, *args, input=None, env=None, timeout=60, cwd=None):
        e = dict(clean_env)
        if env:
            e.update(env)
        return subprocess.run([program(name), *map(str, args)], input=input,
                              capture_output=True, env=e, timeout=timeout, cwd=cwd)
    return _run
