"""What the package tests share: their settings (written by the package build), running tools, the
project's licence, and building the installer of another version the way the build makes it."""

import hashlib
import json
import os
import re
import shutil
import struct
import subprocess
import uuid


def settings(path):
    with open(path) as f:
        values = json.load(f)
    os.makedirs(values["work"], exist_ok=True)
    return values


def run(*argv, **kwargs):
    kwargs.setdefault("capture_output", True)
    kwargs.setdefault("text", True)
    kwargs.setdefault("timeout", 300)
    return subprocess.run([str(a) for a in argv], **kwargs)


def build_msi(s, version, output, exe=None):
    """The installer of `version` from the packed program file (or `exe`), with the build's own script
    and names."""
    run(s["cmake"], f"-DVERSION={version}", f"-DEXE={exe or s['packed_program']}", f"-DICON={s['icon']}",
        f"-DMANUFACTURER={s['manufacturer']}", f"-DPRODUCT={s['product']}", f"-DDESCRIPTION={s['description']}",
        f"-DLICENSE={s['licence_txt']}", f"-DWIXL={s['wixl']}", f"-DPYTHON={s['python']}",
        f"-DEPOCH={s['release_epoch']}", f"-DWORK={output}.work", f"-DOUTPUT={output}", "-P", s["make_msi"],
        check=True)
    shutil.rmtree(output + ".work")
    return output


def legacy_msi(s, output, exe):
    """The installer of the builds before build numbers, version 1.00 (`exe` in it), as they made it: its
    product code drawn from the version alone and an upgrade table that takes off older versions only."""
    build_msi(s, "1.00", output, exe=exe)
    upgrade = msi_property(output, "UpgradeCode")
    code = "{" + str(uuid.uuid5(uuid.UUID(upgrade.strip("{}")), "1.00")).upper() + "}"
    run("msibuild", output,
        "-q", f"UPDATE `Property` SET `Value` = '{code}' WHERE `Property` = 'ProductCode'",
        "-q", "DELETE FROM `Upgrade` WHERE `ActionProperty` = 'WIX_UPGRADE_DETECTED'",
        "-q", "INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMax`, `Attributes`, `ActionProperty`) "
              f"VALUES ('{upgrade}', '1.00', 1, 'WIX_UPGRADE_DETECTED')", check=True)
    return output


def msi_table(msi, table):
    """The rows of one table of an installer, as lists of fields (msiinfo's three header lines off)."""
    out = run("msiinfo", "export", msi, table, check=True).stdout
    return [line.split("\t") for line in out.splitlines()[3:]]


def msi_property(msi, name):
    return {row[0]: row[1] for row in msi_table(msi, "Property")}[name]


def licence(s):
    """The project's LICENSE as (its copyright line, its terms): the text after the title and that line."""
    with open(s["licence"], encoding="utf-8") as f:
        _title, notice, terms = f.read().split("\n\n", 2)
    return notice, terms.rstrip("\n")


def licence_crlf(s):
    """The bytes of LICENSE.txt as the Windows packages carry it: LICENSE with CRLF line ends."""
    with open(s["licence"], "rb") as f:
        return f.read().replace(b"\n", b"\r\n")


def deb822(text):
    """The paragraphs of a Debian control-style file (as debian/copyright), each a dict of its fields. A
    field's value is its first line and its continuation lines, unfolded: one leading space off, and a
    line of a lone "." is an empty one."""
    paragraphs = []
    for block in re.split(r"\n\s*\n", text.strip("\n")):
        fields, name = {}, None
        for line in block.split("\n"):
            if line[:1] in (" ", "\t"):
                fields[name].append("" if line.strip() == "." else line[1:])
            else:
                name, value = line.split(":", 1)
                fields[name] = [value.strip()]
        paragraphs.append({k: "\n".join(v) for k, v in fields.items()})
    return paragraphs


def older_version(s):
    """The version the packages of the commit before this one carry (None when this is build 0)."""
    if s["build_number"] == 0:
        return None
    return f"{s['program_version']}.{s['build_number'] - 1}"


def older_exe(s, output):
    """waktoria.exe as an earlier build could have made it: the packed program with a time stamp in its
    PE header, so that it runs the same but differs from the packed one by its bytes."""
    with open(s["packed_program"], "rb") as f:
        data = bytearray(f.read())
    header = struct.unpack_from("<I", data, 0x3C)[0]
    if data[header:header + 4] != b"PE\0\0":
        raise ValueError(f"{s['packed_program']} has no PE header")
    struct.pack_into("<I", data, header + 8, s["release_epoch"] - 86400)
    with open(output, "wb") as f:
        f.write(data)
    return output


def older_deb(s, work):
    """The .deb as the commit before this one would have made it: the older version, and a program file
    that differs from this one's (an earlier build's bytes; it is never run)."""
    version = older_version(s)
    tree = os.path.join(work, "older-deb")
    shutil.rmtree(tree, ignore_errors=True)
    run("dpkg-deb", "-R", s["deb"], tree, check=True)
    control = os.path.join(tree, "DEBIAN", "control")
    with open(control) as f:
        text = f.read()
    text = re.sub(r"^Version: .*$", f"Version: {version}-{s['deb_revision']}", text, count=1, flags=re.M)
    with open(control, "w") as f:
        f.write(text)
    program = os.path.join(tree, "usr", "bin", "waktoria")
    with open(program, "ab") as f:
        f.write(b"\0an earlier build\0")
    with open(program, "rb") as f:
        digest = hashlib.md5(f.read()).hexdigest()
    md5sums = os.path.join(tree, "DEBIAN", "md5sums")
    with open(md5sums) as f:
        lines = [f"{digest}  usr/bin/waktoria" if line.endswith("  usr/bin/waktoria") else line
                 for line in f.read().splitlines()]
    with open(md5sums, "w") as f:
        f.write("\n".join(lines) + "\n")
    output = os.path.join(work, f"waktoria_{version}-{s['deb_revision']}_older.deb")
    run("dpkg-deb", "--root-owner-group", "-Zxz", "--build", tree, output, check=True)
    shutil.rmtree(tree)
    return output


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()
