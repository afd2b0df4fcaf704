#!/usr/bin/python3
"""Builds the gzip-compressed cpio archive that the kernel stage boots.

    initramfs.py OUT --tree DIR --triplet TRIPLET --kernel-release REL \
        [--libdir DIR]... [--program SRC=DEST]... [--file SRC=DEST]... \
        [--module NAME]...

--tree is where the Debian packages were unpacked (kernel modules, busybox,
hostapd, wpa_supplicant, lighttpd, regulatory.db). Programs are copied with
every shared library they need (readelf's NEEDED entries, looked up in the
tree and then in the --libdir directories), modules with every module they
depend on (the depends= entry of their .modinfo section), in loading order
into /modules/order.
"""
import argparse
import gzip
import os
import pathlib
import subprocess
import sys

LIB_SUBDIRS = ("lib/{t}", "usr/lib/{t}", "lib", "usr/lib")


def needed(path):
    out = subprocess.run(["readelf", "-d", str(path)], capture_output=True, text=True,
                         check=True).stdout
    interp = subprocess.run(["readelf", "-l", str(path)], capture_output=True, text=True,
                            check=True).stdout
    names = [line.split("[", 1)[1].split("]", 1)[0]
             for line in out.splitlines() if "(NEEDED)" in line]
    for line in interp.splitlines():
        if "Requesting program interpreter:" in line:
            names.append(line.split(":", 1)[1].strip(" ]"))
    return names


def find_library(name, search):
    if name.startswith("/"):
        for root in search:
            candidate = root / name.lstrip("/")
            if candidate.exists():
                return candidate, name
        return None, name
    for directory in search:
        candidate = directory / name
        if candidate.exists():
            return candidate, None
    return None, None


class Archive:
    """Files of the archive by their path inside it."""

    def __init__(self):
        self.entries = {}  # path -> (mode, data or link target)

    def add_dir(self, path):
        parts = pathlib.PurePosixPath(path).parts
        for i in range(1, len(parts) + 1):
            sub = "/".join(parts[:i])
            self.entries.setdefault(sub, ("dir", None))

    def add_file(self, path, data, mode=0o644):
        path = path.lstrip("/")
        if os.path.dirname(path):
            self.add_dir(os.path.dirname(path))
        self.entries[path] = ("file", (data, mode))

    def add_link(self, path, target):
        path = path.lstrip("/")
        if os.path.dirname(path):
            self.add_dir(os.path.dirname(path))
        self.entries[path] = ("link", target)

    def write(self, out):
        blob = bytearray()
        ino = 1

        def entry(name, mode, data):
            nonlocal ino
            name_bytes = name.encode() + b"\0"
            header = "070701" + "".join(f"{v:08x}" for v in (
                ino, mode, 0, 0, 1, 0, len(data), 0, 0, 0, 0, len(name_bytes), 0))
            ino += 1
            blob.extend(header.encode())
            blob.extend(name_bytes)
            blob.extend(b"\0" * (-(110 + len(name_bytes)) % 4))
            blob.extend(data)
            blob.extend(b"\0" * (-len(data) % 4))

        for path in sorted(self.entries):
            kind, value = self.entries[path]
            if kind == "dir":
                entry(path, 0o040755, b"")
            elif kind == "link":
                entry(path, 0o120777, value.encode())
            else:
                data, mode = value
                entry(path, 0o100000 | mode, data)
        entry("TRAILER!!!", 0, b"")
        with gzip.open(out, "wb", compresslevel=1) as f:
            f.write(bytes(blob))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--tree", required=True, type=pathlib.Path)
    ap.add_argument("--triplet", required=True)
    ap.add_argument("--kernel-release", required=True)
    ap.add_argument("--libdir", action="append", default=[], type=pathlib.Path)
    ap.add_argument("--program", action="append", default=[])
    ap.add_argument("--file", action="append", default=[])
    ap.add_argument("--module", action="append", default=[])
    args = ap.parse_args()

    arc = Archive()
    for d in ("bin", "sbin", "usr/bin", "usr/sbin", "proc", "sys", "dev", "tmp", "etc",
              "run", "var/run", "var/log", "lib/firmware", "modules"):
        arc.add_dir(d)

    search = [args.tree / s.format(t=args.triplet) for s in LIB_SUBDIRS]
    search += args.libdir
    roots = [args.tree, pathlib.Path("/")]
    missing = []
    done = set()

    def add_elf(src, dest):
        arc.add_file(dest, src.read_bytes(), 0o755)
        for name in needed(src):
            if name in done:
                continue
            done.add(name)
            lib, absolute = find_library(name, roots if name.startswith("/") else search)
            if lib is None:
                missing.append(f"{name} (needed by {src})")
                continue
            lib = lib.resolve()
            add_elf(lib, absolute or f"/lib/{name}")

    for pair in args.program:
        src, _, dest = pair.partition("=")
        src = pathlib.Path(src)
        add_elf(src, dest or f"/bin/{src.name}")
    for pair in args.file:
        src, _, dest = pair.partition("=")
        src = pathlib.Path(src)
        mode = 0o755 if os.access(src, os.X_OK) else 0o644
        arc.add_file(dest, src.read_bytes(), mode)

    moddir = args.tree / "lib/modules" / args.kernel_release
    index = {p.name.split(".ko")[0].replace("-", "_"): p for p in moddir.rglob("*.ko*")}
    order = []

    def add_module(name):
        name = name.replace("-", "_")
        if name in order:
            return
        path = index.get(name)
        if path is None:
            missing.append(f"module {name}")
            return
        data = path.read_bytes()
        if path.name.endswith(".xz"):
            data = subprocess.run(["xz", "-dc", str(path)], capture_output=True,
                                  check=True).stdout
        for dep in modinfo_depends_bytes(data):
            add_module(dep)
        arc.add_file(f"/modules/{name}.ko", data)
        order.append(name)

    for m in args.module:
        add_module(m)
    arc.add_file("/modules/order", ("\n".join(order) + "\n").encode())
    if missing:
        print("initramfs: not found: " + ", ".join(missing), file=sys.stderr)
        return 1
    arc.write(args.out)
    return 0


def modinfo_depends_bytes(data):
    key = b"\0depends="
    at = data.find(key)
    if at < 0:
        return []
    end = data.index(b"\0", at + len(key))
    return [m for m in data[at + len(key):end].decode().split(",") if m]


if __name__ == "__main__":
    sys.exit(main())
