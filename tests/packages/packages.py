"""What the package tests share: their settings (written by the package build), running tools, the
project's licence, and building the installer of another version the way the build makes it."""

import json
import os
import re
import shutil
import subprocess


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
