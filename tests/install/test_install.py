"""`cmake --install` of the build into a staging directory (DESTDIR): every
file lands where a system expects it, and what was installed works from
there (the programs run, the UCI sample is read, a program builds against
the installed library and header through pkg-config).
"""
import os
import pathlib
import re
import shutil
import subprocess

import pytest

from conftest import sanitized_build

BUILD_DIR = pathlib.Path(os.environ.get("BUILD_DIR", pathlib.Path(__file__).resolve().parents[2] / "build"))


def cache_value(name):
    for line in (BUILD_DIR / "CMakeCache.txt").read_text().splitlines():
        if line.startswith(name + ":"):
            return line.split("=", 1)[1]
    return None


@pytest.fixture(scope="module")
def staged(tmp_path_factory):
    """(DESTDIR, prefix inside it, the configuration directory inside it)."""
    dest = tmp_path_factory.mktemp("stage")
    env = dict(os.environ, DESTDIR=str(dest))
    result = subprocess.run(["cmake", "--install", str(BUILD_DIR)], env=env,
                            capture_output=True, text=True, timeout=300)
    assert result.returncode == 0, result.stdout + result.stderr
    prefix = cache_value("CMAKE_INSTALL_PREFIX")
    # GNUInstallDirs puts the configuration of a /usr installation into /etc.
    sysconf = "/etc" if prefix == "/usr" else prefix.rstrip("/") + "/etc"
    # Everything installed went below DESTDIR, and nothing else did.
    manifest = set((BUILD_DIR / "install_manifest.txt").read_text().splitlines())
    staged_files = {"/" + str(p.relative_to(dest)) for p in dest.rglob("*") if not p.is_dir()}
    assert manifest and staged_files == manifest
    return dest, dest / prefix.lstrip("/"), dest / sysconf.lstrip("/")


@pytest.mark.parametrize("path, mode", [
    ("bin/vude", 0o755),
    ("sbin/scriptgate", 0o755),
    ("sbin/rizuvu", 0o755),
    ("include/rizuvu.h", 0o644),
    ("include/rizuvu_records.h", 0o644),
    ("share/man/man1/vude.1", 0o644),
    ("share/man/man8/scriptgate.8", 0o644),
    ("share/man/man8/rizuvu.8", 0o644),
    ("share/bash-completion/completions/vude", 0o644),
    ("share/zsh/site-functions/_vude", 0o644),
    ("share/doc/vude/ssl-certificates.md", 0o644),
    ("share/doc/rizuvu/rizuvu-sim.md", 0o644),
    ("share/doc/scriptgate/examples/lighttpd-scriptgate.conf", 0o644),
    ("share/doc/scriptgate/examples/nginx-scriptgate.conf", 0o644),
])
def test_files_land_in_their_places(staged, path, mode):
    _, prefix, _ = staged
    installed = prefix / path
    assert installed.is_file(), path
    assert installed.stat().st_mode & 0o777 == mode


def test_library_and_its_pkg_config_file_share_one_directory(staged):
    _, prefix, _ = staged
    (library,) = prefix.rglob("librizuvu.a")
    assert (library.parent / "pkgconfig" / "rizuvu.pc").is_file()


def test_programs_run_from_the_staging_directory(staged, tmp_path):
    _, prefix, _ = staged
    env = {"PATH": os.environ["PATH"], "HOME": str(tmp_path), "LC_ALL": "C"}
    version = subprocess.run([str(prefix / "bin/vude"), "--version"], env=env,
                             capture_output=True, text=True)
    assert version.returncode == 0 and version.stdout.startswith("vude ")
    usage = subprocess.run([str(prefix / "sbin/rizuvu"), "wlan0"], env=env,
                           capture_output=True, text=True)
    assert usage.returncode == 1 and usage.stderr.startswith("Usage:\n")


def test_scriptgate_reads_the_installed_uci_sample(staged, tmp_path):
    _, prefix, sysconf = staged
    assert (sysconf / "config" / "misc").is_file()
    env = {"PATH": os.environ["PATH"], "UCI_CONFDIR": str(sysconf / "config")}
    # Started on /dev/null, it reads the settings and ends at the first accept.
    result = subprocess.run([str(prefix / "sbin/scriptgate")], env=env, stdin=subprocess.DEVNULL,
                            capture_output=True, text=True, timeout=30)
    assert result.returncode == 0
    assert result.stderr.startswith("fastcgi:718: accept failed on fd=0"), result.stderr

    # and the same without the file: the message that it is missing
    env["UCI_CONFDIR"] = str(tmp_path)
    result = subprocess.run([str(prefix / "sbin/scriptgate")], env=env, stdin=subprocess.DEVNULL,
                            capture_output=True, text=True, timeout=30)
    assert result.stderr.startswith("failed to load /etc/config/misc\n")


LIBRARY_USER = r"""
#include <rizuvu.h>
#include <cstdio>
int main() {
  std::printf("%s %s %d\n", RIZUVU_OPMODE_NAMES[RIZUVU_OPMODE_MASTER],
              rizuvu_backend_by_name("no-such-backend") ? "found" : "none",
              rizuvu_dbm2mw(20));
  rizuvu_finish();
  return 0;
}
"""


# Shared libraries of a C++ runtime, as NEEDED entries name them.
CXX_RUNTIMES = ("libstdc++.so", "libc++.so", "libc++abi.so", "libgcc_s.so")


def needed(path):
    """The NEEDED entries of an ELF file."""
    out = subprocess.run(["readelf", "-d", str(path)], capture_output=True, text=True, check=True)
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^]]+)\]", out.stdout)


def test_installed_programs_need_no_cxx_runtime(staged):
    if shutil.which("readelf") is None:
        pytest.skip("needs readelf")
    dest, _, _ = staged
    elves = [p for p in sorted(dest.rglob("*"))
             if p.is_file() and not p.is_symlink() and p.read_bytes()[:4] == b"\x7fELF"]
    assert {p.name for p in elves} >= {"vude", "scriptgate", "rizuvu"}
    runtimes = {str(p.relative_to(dest)): [n for n in needed(p) if n.startswith(CXX_RUNTIMES)]
                for p in elves}
    assert {p: n for p, n in runtimes.items() if n} == {}
    # and every dynamic one needs the C library: the check read real entries
    assert all(any(n.startswith("libc.so") for n in needed(p)) for p in elves)


@sanitized_build
@pytest.mark.parametrize("linker", ["g++", "gcc"])
def test_a_program_builds_against_the_installed_library(staged, tmp_path, linker):
    """Linked by the C driver too: librizuvu.a needs no C++ runtime of its user."""
    if shutil.which("pkg-config") is None or shutil.which("g++") is None:
        pytest.skip("needs pkg-config and g++")
    dest, prefix, _ = staged
    (library,) = prefix.rglob("librizuvu.a")
    env = dict(os.environ, PKG_CONFIG_PATH=str(library.parent / "pkgconfig"),
               PKG_CONFIG_SYSROOT_DIR=str(dest))
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "rizuvu"], env=env,
                           capture_output=True, text=True)
    assert flags.returncode == 0, flags.stderr
    source = tmp_path / "user.cc"
    source.write_text(LIBRARY_USER)
    binary = tmp_path / "user"
    plain = ["-fno-exceptions", "-fno-rtti"] if linker == "gcc" else []
    build = subprocess.run(["g++", "-std=c++20", *plain, "-c",
                            str(source), "-o", str(tmp_path / "user.o"), *flags.stdout.split()],
                           capture_output=True, text=True, timeout=300)
    assert build.returncode == 0, build.stderr
    link = subprocess.run([linker, str(tmp_path / "user.o"), "-o", str(binary),
                           *flags.stdout.split()], capture_output=True, text=True, timeout=300)
    assert link.returncode == 0, link.stderr
    result = subprocess.run([str(binary)], capture_output=True, text=True, env={})
    assert result.stdout == "Master none 100\n"
