"""What the package tests share: their settings (written by the package build), running tools, and
building the installer of another version the way the build makes it."""

import json
import os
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


def build_msi(s, version, output):
    """The installer of `version` from the same program file, with the build's own script and names."""
    run(s["cmake"], f"-DVERSION={version}", f"-DEXE={s['win32_program']}", f"-DICON={s['icon']}",
        f"-DMANUFACTURER={s['manufacturer']}", f"-DPRODUCT={s['product']}", f"-DDESCRIPTION={s['description']}",
        f"-DWIXL={s['wixl']}", f"-DWORK={output}.work", f"-DOUTPUT={output}", "-P", s["make_msi"], check=True)
    shutil.rmtree(output + ".work")
    return output


def msi_table(msi, table):
    """The rows of one table of an installer, as lists of fields (msiinfo's three header lines off)."""
    out = run("msiinfo", "export", msi, table, check=True).stdout
    return [line.split("\t") for line in out.splitlines()[3:]]


def msi_property(msi, name):
    return {row[0]: row[1] for row in msi_table(msi, "Property")}[name]
