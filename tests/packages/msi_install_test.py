#!/usr/bin/env python3
"""The Windows installer in a fresh private Wine prefix guarded by the end-to-end tests' fake shutdown:
Windows Vista is refused; a silent install gives the program, its Start-menu entry and (with AUTOSTART=1)
its log-on start; the installed program runs the 0 h 0 min period; this build's installer replaces the
previous build's (program file, product, log-on start), which then refuses to go over it with a message; a
silent uninstall leaves no file or registry key of ours. Another build of this version (as the signed
one of a commit is to the unsigned one) and this build replace each other, and build 0 (of a source
tarball) replaces the 1.00 of the builds before build numbers. In a 64-bit prefix
(--arch win64) the 32-bit package goes into Program Files (x86) and the 32-bit view of the registry.
Usage: msi_install_test.py PACKAGES_JSON [--arch win32|win64]"""

import argparse
import ntpath
import os
import re
import shutil
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from packages import (build_msi, legacy_msi, licence_crlf, msi_property, msi_table, older_exe,  # noqa: E402
                      older_version, run, settings, sha256)

# Where the package installs on each Windows: a 64-bit one gives a 32-bit package Program Files (x86).
PROGRAM_FILES = {"win32": "C:\\Program Files", "win64": "C:\\Program Files (x86)"}
RUN_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"
UNINSTALL_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
# The all-users Start menu is where a per-machine install puts its entry; Wine's installer always uses
# the user's own (its ProgramMenuFolder ignores ALLUSERS, a known gap), so either one is accepted.
MENUS = ("ProgramData\\Microsoft\\Windows\\Start Menu\\Programs",
         "users\\{user}\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs")
# Made by Windows Installer for its own records and left, empty, once nothing is installed.
INSTALLER_FOLDERS = ("drive_c/windows/Installer",)
INSTALLER_KEYS = re.compile(r"\\\\Installer\\\\(Features|Products|UpgradeCodes|UserData\\\\S-1-5-18\\\\(Components|Products))$")
# Made by the system itself: the user's console settings, once a console program (the end command,
# shutdown.exe, is one) first runs.
SYSTEM_KEYS = re.compile(r"^Console$")


def squished(guid):
    """A GUID as Windows Installer writes it in registry key names: each part reversed, the last two by byte."""
    hexes = guid.strip("{}").split("-")
    swap = lambda part: "".join(part[i + 1] + part[i] for i in range(0, len(part), 2))  # noqa: E731
    return (hexes[0][::-1] + hexes[1][::-1] + hexes[2][::-1] + swap(hexes[3]) + swap(hexes[4])).upper()


def shortcut(path):
    """The target, working folder, description and icon of a .lnk file (MS-SHLLINK)."""
    with open(path, "rb") as f:
        data = f.read()
    flags = struct.unpack_from("<I", data, 0x14)[0]
    at = 0x4C
    if flags & 0x01:  # an item ID list
        at += 2 + struct.unpack_from("<H", data, at)[0]
    target = None
    if flags & 0x02:  # link info, with the target's local path
        size, header, info_flags, _, base = struct.unpack_from("<IIIII", data, at)
        if info_flags & 1:
            target = data[at + base:data.index(b"\0", at + base)].decode("latin-1")
        at += size
    strings = {}
    for bit, name in ((0x04, "description"), (0x08, "relative"), (0x10, "workdir"), (0x20, "arguments"),
                      (0x40, "icon")):
        if flags & bit:
            count = struct.unpack_from("<H", data, at)[0]
            width = 2 if flags & 0x80 else 1
            raw = data[at + 2:at + 2 + count * width]
            strings[name] = raw.decode("utf-16-le" if width == 2 else "latin-1").rstrip("\0")
            at += 2 + count * width
    return dict(strings, target=target)


class Prefix:
    """The guarded prefix and the questions the checks ask of it. Wine's own menu builder is off, so that
    nothing of the installed entry is mirrored into a Linux desktop's menus."""

    def __init__(self, guard, work):
        self.guard = guard
        self.installed = PROGRAM_FILES[guard.arch] + "\\Waktoria\\waktoria.exe"
        self.licence = ntpath.join(ntpath.dirname(self.installed), "LICENSE.txt")
        home = os.path.join(work, "home")
        os.makedirs(home, exist_ok=True)
        self.base = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        self.base.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                         XDG_DATA_HOME=os.path.join(home, ".local", "share"))

    def env(self):
        env = self.guard.env(self.base)
        env["WINEDLLOVERRIDES"] += ";winemenubuilder.exe=d"
        return env

    def wine(self, *args, timeout=300):
        argv = list(args) if args[0] in ("wineboot", "wineserver") else ["wine", *args]
        return run(*argv, env=self.env(), timeout=timeout)

    def settle(self):
        """Waits until Wine has written everything to the prefix's files."""
        self.wine("wineserver", "-w")

    def msiexec(self, action, package, *args):
        done = self.wine("msiexec", action, self.guard.windows_path(package), *args)
        self.settle()
        return done.returncode

    def unix(self, windows_path):
        return self.guard.unix_path(windows_path)

    def files(self):
        top = self.guard.prefix
        return {os.path.relpath(os.path.join(root, n), top) for root, dirs, names in os.walk(top)
                for n in dirs + names}

    def registry_text(self):
        text = ""
        for name in ("system.reg", "user.reg", "userdef.reg"):
            path = os.path.join(self.guard.prefix, name)
            if os.path.exists(path):
                with open(path, encoding="utf-8", errors="replace") as f:
                    text += f.read()
        return text

    def keys(self):
        return set(re.findall(r"^\[([^\]]+)\]", self.registry_text(), re.M))

    def value(self, key, name, view="32"):
        """A value in the registry's 32-bit view, the program's own, or in the 64-bit one (view "64")."""
        out = self.wine("reg", "query", key, "/v", name, f"/reg:{view}")
        found = re.search(rf"^\s*{re.escape(name)}\s+REG_\w+\s+(.*?)\r?$", out.stdout, re.M)
        return found.group(1) if found else None

    def products(self):
        """(DisplayName, DisplayVersion) of every installed product named like ours."""
        out = self.wine("reg", "query", UNINSTALL_KEY, "/s", "/reg:32").stdout
        found = []
        for block in re.split(r"\r?\n(?=HKEY_)", out):
            name = re.search(r"^\s*DisplayName\s+REG_SZ\s+(.*?)\r?$", block, re.M)
            version = re.search(r"^\s*DisplayVersion\s+REG_SZ\s+(.*?)\r?$", block, re.M)
            if name and name.group(1) == "Waktoria":
                found.append((name.group(1), version.group(1) if version else None))
        return found

    def menu_entries(self):
        user = os.environ.get("USER") or "root"
        found = []
        for menu in MENUS:
            path = self.unix("C:\\" + menu.format(user=user) + "\\Waktoria.lnk")
            if os.path.exists(path):
                found.append(path)
        return found


def content(path):
    """A file's bytes, or None when it is not there."""
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def check_installed(c, prefix, s, version, autostart, program=None):
    installed, licence = prefix.installed, prefix.licence
    program = program or s["packed_program"]
    c(sha256(prefix.unix(installed)) == sha256(program), f"{installed} is {os.path.basename(program)} by its hash")
    c(content(prefix.unix(licence)) == licence_crlf(s), f"{licence} is LICENSE with CRLF line ends")
    c(prefix.products() == [("Waktoria", version)], f"one product is installed: Waktoria {version}",
      prefix.products())
    entries = prefix.menu_entries()
    if c(len(entries) == 1, "one Start-menu entry Waktoria", entries):
        link = shortcut(entries[0])
        c(link["target"] == installed, "the entry starts the installed program", link)
        c(link.get("workdir", "").rstrip("\\") == ntpath.dirname(installed), "in its folder", link)
        icon = link.get("icon", "")
        c(content(prefix.unix(icon)) == content(s["icon"]), "with the program's icon", icon)
    run_value = prefix.value(RUN_KEY, "Waktoria")
    if autostart:
        c(run_value == f'"{installed}"', "AUTOSTART=1: every log-on starts the program", run_value)
    else:
        c(run_value is None, "without AUTOSTART the program is not started at log-on", run_value)
    if prefix.guard.arch == "win64":
        # A 32-bit package's value lies under Wow6432Node, which Windows also starts at log-on.
        native = prefix.value(RUN_KEY, "Waktoria", view="64")
        c(native is None, "the log-on start is in the 32-bit view of the registry only", native)


def read_log(path):
    """A Windows Installer log, which msiexec writes in UTF-16 or in the ANSI code page."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return ""
    if data[:2] == b"\xff\xfe":
        return data[2:].decode("utf-16-le", errors="replace")
    return data.decode("latin-1")


def check_nothing_left(c, prefix, before_files, before_keys, codes):
    """No file, folder or key the installs made is left, and nothing names the program or its codes."""
    new_files = sorted(f for f in prefix.files() - before_files
                       if f.replace(os.sep, "/") not in INSTALLER_FOLDERS and not f.endswith(".log"))
    c(new_files == [], "no file or folder of ours is left", new_files[:20])
    text = prefix.registry_text().lower()
    marks = ["waktoria"] + [m for code in codes for m in (code.strip("{}"), squished(code))]
    found = sorted({m for m in marks if m.lower() in text})
    c(found == [], "no registry key or value names the program or its codes", found)
    new_keys = sorted(k for k in prefix.keys() - before_keys
                      if not INSTALLER_KEYS.search(k) and not SYSTEM_KEYS.search(k))
    c(new_keys == [], "no registry key is new but Windows Installer's own empty containers and the system's",
      new_keys[:20])


def one_product_a_version(c, prefix, s, other, legacy, build0):
    """Installers of one version that are not the same file each replace the installed one: `other` (this
    version with another program file) and this build, either over the other, and build 0 over the 1.00
    of the builds before build numbers (Windows Installer takes 1.00 and 1.00.0 for the same version)."""
    version = s["version"]

    def holds(version, exe, what):
        c(prefix.products() == [("Waktoria", version)] and sha256(prefix.unix(prefix.installed)) == sha256(exe),
          f"{what}: one product, Waktoria {version}, with {os.path.basename(exe)}", prefix.products())

    c(prefix.msiexec("/i", s["msi"], "/qn") == 0, f"{version} is installed again")
    c(prefix.msiexec("/i", other["msi"], "/qn") == 0, f"another build of {version} installs over it")
    holds(version, other["exe"], "it replaces the installed build")
    c(prefix.msiexec("/i", s["msi"], "/qn") == 0, "and this build over that one")
    check_installed(c, prefix, s, version, autostart=False)
    c(prefix.msiexec("/x", s["msi"], "/qn") == 0, f"msiexec /x removes {version}")

    c(prefix.msiexec("/i", legacy["msi"], "/qn") == 0, "the 1.00 of the builds before build numbers installs")
    holds("1.00", legacy["exe"], "it is installed")
    c(prefix.msiexec("/i", build0["msi"], "/qn") == 0, "build 0 installs over it")
    check_installed(c, prefix, s, build0["version"], autostart=False, program=build0["exe"])
    c(prefix.msiexec("/x", build0["msi"], "/qn") == 0, "msiexec /x removes build 0")


def msi_install_test():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("settings", help="the packages.json the package build wrote")
    parser.add_argument("--arch", choices=sorted(PROGRAM_FILES), default="win32", help="the Wine prefix's")
    args = parser.parse_args()
    s = settings(args.settings)
    sys.path.insert(0, os.path.join(s["source_dir"], "tests", "e2e"))
    import scenarios
    from harness.checks import Checks
    from harness import programs
    from harness.common import SKIP, Skip

    installed = PROGRAM_FILES[args.arch] + "\\Waktoria\\waktoria.exe"
    work = os.path.join(s["work"], "msi" if args.arch == "win32" else f"msi-{args.arch}")
    log = os.path.join(work, "refused.log")
    shutil.rmtree(work, ignore_errors=True)  # a fresh prefix, nothing from an earlier run
    os.makedirs(work)
    checks = Checks()
    c = checks.check
    # The installer of the commit before this one, with a program file that differs from this one's.
    previous = older_version(s)
    older = older_program = None
    if previous:
        older_program = older_exe(s, os.path.join(work, "older-waktoria.exe"))
        older = build_msi(s, previous, os.path.join(work, f"waktoria-{previous}.msi"), exe=older_program)
    # Installers of this version that are other files: another program file (an earlier build's bytes),
    # build 0 and the 1.00 of the builds before build numbers; on one prefix only.
    same = {}
    if args.arch == "win32":
        other_exe = older_program or older_exe(s, os.path.join(work, "other-waktoria.exe"))
        build0 = f"{s['program_version']}.0"
        same = {
            "other": {"exe": other_exe, "msi": build_msi(s, s["version"], os.path.join(work, "other.msi"), exe=other_exe)},
            "legacy": {"exe": other_exe, "msi": legacy_msi(s, os.path.join(work, "legacy-1.00.msi"), other_exe)},
            "build0": {"exe": s["packed_program"], "version": build0,
                       "msi": build_msi(s, build0, os.path.join(work, f"waktoria-{build0}.msi"))},
        }
    codes = [msi_property(m, "ProductCode") for m in [s["msi"], older] + [v["msi"] for v in same.values()] if m]
    codes += [msi_property(s["msi"], "UpgradeCode")]
    codes += [row[1] for row in msi_table(s["msi"], "Component")]
    before = {}

    def install(guard):
        """Inside the scenarios' guard, before the program runs: Windows Vista's refusal, then the first
        silent install and its checks."""
        prefix = Prefix(guard, work)
        guard.claim_windows("win7")
        before.update(files=prefix.files(), keys=prefix.keys())
        guard.claim_windows("vista")
        c(prefix.msiexec("/i", s["msi"], "/qn") != 0, "on Windows Vista the installer refuses: it needs Windows 7")
        c(not os.path.exists(prefix.unix(prefix.installed)) and prefix.products() == [], "and installs nothing",
          prefix.products())
        guard.claim_windows("win7")
        c(prefix.msiexec("/i", s["msi"], "/qn") == 0, "msiexec /i ... /qn installs silently")
        check_installed(c, prefix, s, s["version"], autostart=False)

    # The installed program, run by the end-to-end tests' own runner in its guarded prefix (in work).
    scenario = scenarios.run_guarded("win32", installed, s["win32_fake"], work, s["layout"],
                                     names=["zero_period_shuts_down"], prepare=install, arch=args.arch)
    if scenario == SKIP and not before:
        return SKIP  # the guard could not be made: nothing was installed or run
    c(scenario in (0, SKIP), "the installed program ends a 0 h 0 min period with one shutdown call", scenario)

    try:
        with programs.make("win32", installed, s["win32_fake"], work, args.arch).guard as guard:
            prefix = Prefix(guard, work)
            c(prefix.msiexec("/x", s["msi"], "/qn") == 0, "msiexec /x ... /qn uninstalls silently")
            check_nothing_left(c, prefix, before["files"], before["keys"], codes)
            if same:
                one_product_a_version(c, prefix, s, **same)
                check_nothing_left(c, prefix, before["files"], before["keys"], codes)

            if not older:
                print("SKIP: build 0 has no earlier build to upgrade from", flush=True)
                return checks.report(skipped=True)
            # A seat with the previous release and its log-on start gets this one, run the same way.
            c(prefix.msiexec("/i", older, "/qn", "AUTOSTART=1") == 0, f"installs {previous} with AUTOSTART=1")
            check_installed(c, prefix, s, previous, autostart=True, program=older_program)
            c(prefix.msiexec("/i", s["msi"], "/qn", "AUTOSTART=1") == 0, f"the {s['version']} installer runs over it")
            check_installed(c, prefix, s, s["version"], autostart=True)
            c(msi_property(older, "ProductCode") != msi_property(s["msi"], "ProductCode")
              and msi_property(older, "UpgradeCode") == msi_property(s["msi"], "UpgradeCode"),
              "as a major upgrade: its own product code, the same upgrade code")
            refused = prefix.msiexec("/i", older, "/qn", "/l*", prefix.guard.windows_path(log))
            said = read_log(log)
            # Refused by the launch condition on the newer product it found, whose message (the table's,
            # checked with the installer's contents) Wine leaves out of a silent install's log.
            detected = re.search(r"WIX_DOWNGRADE_DETECTED = \{", said)
            c(refused != 0 and detected, f"the {previous} installer refuses to go over {s['version']}: it found "
              "the newer one", said[-1500:])
            c(prefix.products() == [("Waktoria", s["version"])], f"and {s['version']} stays the one installed",
              prefix.products())
            c(prefix.msiexec("/x", s["msi"], "/qn") == 0, f"msiexec /x removes {s['version']} silently")
            check_nothing_left(c, prefix, before["files"], before["keys"], codes)
    except Skip as why:
        print("SKIP:", why, flush=True)
        return SKIP

    return checks.report(skipped=scenario == SKIP)


if __name__ == "__main__":
    sys.exit(msi_install_test())
