"""The OpenWrt package recipe (packaging/openwrt/routertools/Makefile), run
with GNU make against a small stand-in for the SDK's make files: its install
steps assemble each package from a real `cmake --install` of this build,
every package carries the metadata the SDK needs, and each program's package
depends on the packages of the shared libraries the program is linked with.
"""
import os
import pathlib
import re
import shutil
import subprocess

import pytest

from conftest import SOURCE_DIR, sanitized_build

BUILD_DIR = pathlib.Path(os.environ.get("BUILD_DIR", SOURCE_DIR / "build"))
RECIPE = SOURCE_DIR / "packaging" / "openwrt" / "routertools" / "Makefile"

# Just enough of the SDK: the install macros as OpenWrt defines them, and a
# BuildPackage that records each package's fields and makes a target that
# runs its install step into $(ROOT)/<package>.
RULES_MK = """\
INSTALL_DIR:=install -d -m0755
INSTALL_BIN:=install -m0755
INSTALL_DATA:=install -m0644
INSTALL_CONF:=install -m0600
CP:=cp -fpR
CXX_DEPENDS:=+libstdcpp
"""
PACKAGE_MK = """\
PKG_BUILD_DIR ?= $(BUILD_DIR)/$(PKG_NAME)-$(PKG_VERSION)
define BuildPackage
$(eval TITLE:=)$(eval SECTION:=)$(eval CATEGORY:=)$(eval DEPENDS:=)
$(eval $(Package/$(1)))
PACKAGES += $(1)
INFO_$(1) := $(1)|$(TITLE)|$(SECTION)|$(CATEGORY)|$(DEPENDS)|$(strip $(Package/$(1)/conffiles))|$(if $(Package/$(1)/description),yes)
package-$(1):
\trm -rf $(ROOT)/$(1)
\tmkdir -p $(ROOT)/$(1)
\t$$(call Package/$(1)/install,$(ROOT)/$(1))
endef
info:
\t@printf '%s\\n' $(foreach p,$(PACKAGES),'$(INFO_$(p))')
prepare:
\t$(Build/Prepare)
staging:
\trm -rf $(ROOT)/staging
\tmkdir -p $(ROOT)/staging
\t$(call Build/InstallDev,$(ROOT)/staging)
"""

# Shared libraries of the build machine and the OpenWrt packages that
# provide them on the router; the C library and the compiler runtime come
# with every image.
LIBRARY_PACKAGES = {
    "libcurl": "libcurl",
    "libglib-2.0": "glib2",
    "libev": "libev",
    "libnl-genl-3": "libnl-genl",
    "libnl-3": "libnl-genl",  # libnl-genl pulls in the core library
    "libstdc++": "libstdcpp",
}
BASE = {"libc", "libm", "libgcc_s", "libpthread", "libdl", "librt", "ld-linux-x86-64"}


@pytest.fixture(scope="module")
def recipe(tmp_path_factory):
    """make(target, *settings, fails=False): the recipe run on a staged install."""
    if shutil.which("make") is None:
        pytest.fail("make is not installed")
    top = tmp_path_factory.mktemp("sdk")
    (top / "include").mkdir()
    (top / "rules.mk").write_text(RULES_MK)
    (top / "include" / "package.mk").write_text(PACKAGE_MK)
    (top / "include" / "cmake.mk").write_text("")
    stage = tmp_path_factory.mktemp("pkg-install")
    result = subprocess.run(["cmake", "--install", str(BUILD_DIR), "--prefix", "/usr"],
                            env=dict(os.environ, DESTDIR=str(stage)),
                            capture_output=True, text=True, timeout=300)
    assert result.returncode == 0, result.stdout + result.stderr
    root = tmp_path_factory.mktemp("packages")

    def make(target, *settings, fails=False):
        """Runs the recipe's `target` from an unrelated directory; returns its
        output (standard error when `fails`)."""
        result = subprocess.run(
            ["make", "-s", "-f", str(RECIPE), target, f"TOPDIR={top}", f"INCLUDE_DIR={top / 'include'}",
             f"PKG_INSTALL_DIR={stage}", f"PKG_BUILD_DIR={SOURCE_DIR}", f"ROOT={root}", *settings],
            capture_output=True, text=True, timeout=120, cwd=top)
        assert (result.returncode != 0) == fails, result.stdout + result.stderr
        return result.stderr if fails else result.stdout
    make.root = root
    return make


def packages(recipe):
    out = {}
    for line in recipe("info").splitlines():
        name, title, section, category, depends, conffiles, description = line.split("|")
        out[name] = dict(title=title, section=section, category=category,
                         depends=depends.split(), conffiles=conffiles.split(),
                         description=description)
    return out


def test_three_packages_with_the_fields_the_sdk_needs(recipe):
    found = packages(recipe)
    assert sorted(found) == ["rizuvu", "scriptgate", "vude"]
    for name, fields in found.items():
        assert fields["title"] and fields["section"] and fields["category"], name
        assert fields["description"] == "yes", name


@pytest.mark.parametrize("package, files", [
    ("vude", {"usr/bin/vude": 0o755, "usr/share/doc/vude/ssl-certificates.md": 0o644}),
    ("scriptgate", {"usr/sbin/scriptgate": 0o755, "etc/config/misc": 0o600,
                    "etc/init.d/scriptgate": 0o755}),
    ("rizuvu", {"usr/sbin/rizuvu": 0o755}),
])
def test_packages_contain_their_files(recipe, package, files):
    recipe("package-" + package)
    root = recipe.root / package
    contents = {str(p.relative_to(root)): p.stat().st_mode & 0o777
                for p in root.rglob("*") if p.is_file()}
    assert contents == files
    for conffile in packages(recipe)[package]["conffiles"]:
        assert conffile.lstrip("/") in contents


def test_development_files_go_to_the_staging_directory(recipe):
    recipe("staging")
    root = recipe.root / "staging"
    for path in ("usr/include/rizuvu.h", "usr/include/rizuvu_records.h", "usr/lib/librizuvu.a",
                 "usr/lib/pkgconfig/rizuvu.pc"):
        assert (root / path).is_file(), path


def test_prepare_copies_the_checkout_and_refuses_anything_else(recipe, tmp_path):
    copy = tmp_path / "copy"
    recipe("prepare", f"PKG_BUILD_DIR={copy}")
    assert (copy / "CMakeLists.txt").is_file() and (copy / "vude" / "CMakeLists.txt").is_file()
    assert not list(copy.glob("build*")) and not (copy / ".git").exists()

    elsewhere = tmp_path / "elsewhere"
    (elsewhere / "data").mkdir(parents=True)
    refused = tmp_path / "refused"
    for source in (str(elsewhere), ""):
        message = recipe("prepare", f"PKG_BUILD_DIR={refused}", f"ROUTERTOOLS_SOURCE={source}",
                         fails=True)
        assert "is no checkout of routertools" in message
        assert not refused.exists()


def needed_libraries(binary):
    out = subprocess.run(["readelf", "-d", str(binary)], capture_output=True, text=True,
                         check=True).stdout
    return {re.sub(r"\.so(\.[\d.]+)?$", "", name)
            for name in re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out)}


@sanitized_build
@pytest.mark.parametrize("package", ["vude", "scriptgate", "rizuvu"])
def test_packages_depend_on_what_their_program_links(recipe, package):
    if shutil.which("readelf") is None:
        pytest.skip("needs readelf")
    depends = {d.lstrip("+") for d in packages(recipe)[package]["depends"]}
    linked = needed_libraries(BUILD_DIR / "bin" / package) - BASE
    for library in linked:
        assert library in LIBRARY_PACKAGES, f"{package} links {library}: which package has it?"
        assert LIBRARY_PACKAGES[library] in depends, f"{package} links {library}"
    # and on no library package it does not link: such as the C++ runtime's,
    # which would put libstdc++ onto the router's flash for nothing
    unlinked = set(LIBRARY_PACKAGES.values()) - {LIBRARY_PACKAGES[lib] for lib in linked}
    assert depends & unlinked == set()
