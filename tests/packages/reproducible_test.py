#!/usr/bin/env python3
"""The same source gives the same bytes: this build and the second one (second_build.py: another folder,
a later time, no git history) have byte-identical program files, packages and sums. Where two files differ
it says where: diffoscope's report when it is installed, else the first differing byte and the section
or archive member it falls in. Usage: reproducible_test.py PACKAGES_JSON"""

import os
import re
import shutil
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from packages import run, settings  # noqa: E402
from second_build import paths  # noqa: E402


def sections(path):
    """(name, file offset, size) of each section of an ELF or PE file, as objdump lists them."""
    with open(path, "rb") as f:
        magic = f.read(2)
    tool = "objdump" if magic == b"\x7fE" else "i686-w64-mingw32-objdump" if magic == b"MZ" else None
    if not tool or not shutil.which(tool):
        return []
    out = run(tool, "-h", path).stdout
    found = []
    for m in re.finditer(r"^\s*\d+\s+(\S+)\s+([0-9a-f]+)\s+[0-9a-f]+\s+[0-9a-f]+\s+([0-9a-f]+)", out, re.M):
        found.append((m.group(1), int(m.group(3), 16), int(m.group(2), 16)))
    return found


def where(path, offset):
    """What lies at `offset` in the file: a section, a zip member, or the headers."""
    for name, start, size in sections(path):
        if start and start <= offset < start + size:  # a section without contents lies at 0
            return f"section {name} (+{offset - start:#x})"
    if zipfile.is_zipfile(path):
        with zipfile.ZipFile(path) as z:
            for info in sorted(z.infolist(), key=lambda i: i.header_offset, reverse=True):
                if info.header_offset <= offset:
                    return f"zip member {info.filename} (+{offset - info.header_offset:#x} from its header)"
    return "no section (the headers, or an archive's own structure)"


def explain(first, second):
    """Where two files differ, as a text."""
    if shutil.which("diffoscope"):
        done = run("diffoscope", "--no-progress", "--max-report-size", "200000", "--text", "-", first, second,
                   timeout=600)
        lines = done.stdout.splitlines()
        return "\n".join(lines[:80] + ([f"... ({len(lines) - 80} more lines)"] if len(lines) > 80 else []))
    with open(first, "rb") as f:
        a = f.read()
    with open(second, "rb") as f:
        b = f.read()
    at = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
    count = sum(x != y for x, y in zip(a, b)) + abs(len(a) - len(b))
    return (f"{len(a)} and {len(b)} bytes, {count} of them differ; the first at {at:#x}, in "
            f"{where(first, at)} (diffoscope, not installed, would show all: tools/install-deps package)")


def reproducible_test():
    s = settings(sys.argv[1])
    _top, source, binary, packages = paths(s)
    if not os.path.isdir(packages):
        print("ERROR: the second build is missing (second_build.py build runs first)", flush=True)
        return 1
    here_binary = s["binary_dir"]
    here_packages = s["package_dir"]
    # Each file of this build and the second build's at the same place.
    pairs = [
        ("waktoria.exe", s["win32_program"], os.path.join(binary, os.path.relpath(s["win32_program"], here_binary))),
        ("the Linux waktoria", os.path.join(s["linux_build"], "qt", "waktoria"),
         os.path.join(binary, os.path.relpath(s["linux_build"], here_binary), "qt", "waktoria")),
    ]
    for key in ("deb", "msi", "zip", "sums"):
        pairs.append((os.path.basename(s[key]), s[key], os.path.join(packages, os.path.relpath(s[key], here_packages))))
    if s["signed"]:
        # A signature holds the time it was made and, with a time stamp, the server's answer: two signings
        # of one file differ. The second build is not signed; compare an unsigned build instead.
        print("SKIP: this build signs the Windows files, whose signatures differ on every signing; the "
              "unsigned build of the package preset is the one compared", flush=True)
        return 77
    failed = 0
    for name, first, second in pairs:
        if not os.path.exists(second):
            print(f"FAIL {name}: the second build has no {second}", flush=True)
            failed += 1
            continue
        with open(first, "rb") as f, open(second, "rb") as g:
            same = f.read() == g.read()
        if same:
            print(f"ok   {name} is the same in both builds ({os.path.getsize(first)} bytes)", flush=True)
        else:
            failed += 1
            print(f"FAIL {name} differs: {first} and {second}\n{explain(first, second)}", flush=True)
    print(f"{len(pairs) - failed} passed, {failed} failed", flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(reproducible_test())
