"""The guest's console log of the kernel stage, read into its result blocks:
a line "@@BEGIN <name> [uptime]", the output, "@@RC <status>", "@@END <name>".
Shared by the checks of tests/kernel/."""
import os

import pytest


def read_blocks(path):
    """{name: (exit status, output)}, and "@@done" telling whether the guest
    finished its scenario."""
    blocks = {}
    name = None
    lines = []
    with open(path, "rb") as f:
        text = f.read().decode("utf-8", "replace").replace("\r", "")
    for line in text.split("\n"):
        if line.startswith("@@BEGIN "):
            name, lines = line.split()[1], []
        elif line.startswith("@@END ") and name is not None:
            rc = 0
            if lines and lines[-1].startswith("@@RC "):
                rc = int(lines.pop()[5:])
            blocks[name] = (rc, "\n".join(lines))
            name = None
        elif name is not None:
            lines.append(line)
    blocks["@@done"] = (0, "yes" if "@@DONE" in text else "")
    return blocks


@pytest.fixture(scope="module")
def blocks():
    path = os.environ.get("KERNEL_CONSOLE_LOG")
    if not path:
        pytest.skip("needs a guest's console log in KERNEL_CONSOLE_LOG (scripts/test-kernel)")
    return read_blocks(path)


def out(blocks, name):
    assert name in blocks, f"the guest recorded no {name}"
    return blocks[name][1]


def keyvals(text):
    return dict(line.split("=", 1) for line in text.splitlines() if "=" in line)
