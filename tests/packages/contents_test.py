#!/usr/bin/env python3
"""What the three packages hold and say, checked without installing them: the .deb's files, fields and
Debian's linters, the installer's tables, the zip's files. Usage: contents_test.py PACKAGES_JSON"""

import gzip
import json
import os
import platform
import re
import shutil
import struct
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from packages import (build_msi, deb822, licence, licence_crlf, msi_property, msi_table, older_exe,  # noqa: E402
                      run, settings)

SETTINGS = {}

# Every file of the .deb and its mode; directories are checked apart.
DEB_FILES = {
    "usr/bin/waktoria": 0o755,
    "usr/share/applications/waktoria.desktop": 0o644,
    "usr/share/doc/waktoria/changelog.Debian.gz": 0o644,
    "usr/share/doc/waktoria/copyright": 0o644,
    "usr/share/icons/hicolor/16x16/apps/waktoria.png": 0o644,
    "usr/share/icons/hicolor/32x32/apps/waktoria.png": 0o644,
    "usr/share/icons/hicolor/48x48/apps/waktoria.png": 0o644,
    "usr/share/man/man1/waktoria.1.gz": 0o644,
    "usr/share/metainfo/invalid.waktoria.waktoria.metainfo.xml": 0o644,
}

# Lintian warnings that stay, each with the reason; any other warning or error fails.
LINTIAN_KEPT = {
    # Debian's archive wants a first upload to close its "intent to package" bug; this package is
    # handed to operators, not uploaded, so there is no such bug.
    "initial-upload-closes-no-bugs",
}

# Flags that every compiled source of the Linux program must have had (Debian's hardening, with
# stack clash protection and, on x86, control-flow protection).
HARDENING_FLAGS = ("-D_FORTIFY_SOURCE=2", "-O2", "-fstack-protector-strong", "-Werror=format-security",
                   "-fstack-clash-protection")
if platform.machine() in ("x86_64", "i686"):
    HARDENING_FLAGS += ("-fcf-protection",)

EXE_LIMIT = 256 * 1024  # the Windows program stays a small single file


def png_size(path):
    """(width, height) from a PNG's header, or None for anything else."""
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


class Release(unittest.TestCase):
    def test_version_is_the_programs_with_the_build_number(self):
        self.assertEqual(SETTINGS["version"], f"{SETTINGS['program_version']}.{SETTINGS['build_number']}")
        self.assertEqual(SETTINGS["deb_version"], f"{SETTINGS['version']}-{SETTINGS['deb_revision']}")
        git = run("git", "-C", SETTINGS["source_dir"], "rev-list", "--count", "HEAD")
        if git.returncode != 0:
            self.skipTest("no git history: the build number was given, " + git.stderr.strip())
        self.assertEqual(SETTINGS["build_number"], int(git.stdout))
        when = run("git", "-C", SETTINGS["source_dir"], "log", "-1", "--format=%ct", check=True).stdout
        if os.environ.get("SOURCE_DATE_EPOCH"):
            self.skipTest("SOURCE_DATE_EPOCH dates this build")
        self.assertEqual(SETTINGS["release_epoch"], int(when))

    def test_a_later_build_number_sorts_after_an_earlier_one(self):
        # dpkg's order, and Windows Installer's: the first three parts as numbers, each up to 65535.
        major, minor, build = (int(p) for p in SETTINGS["version"].split("."))
        for earlier, later in ((9, 10), (99, 100), (SETTINGS["build_number"], SETTINGS["build_number"] + 1)):
            with self.subTest(earlier=earlier, later=later):
                a, b = (f"{SETTINGS['program_version']}.{n}-1" for n in (earlier, later))
                self.assertEqual(run("dpkg", "--compare-versions", a, "lt", b).returncode, 0, (a, b))
        self.assertLessEqual((major, minor, build), (255, 255, 65535))

    def test_sums_name_each_package_and_sha256sum_checks_them(self):
        with open(SETTINGS["sums"]) as f:
            names = [line.split("  ", 1)[1] for line in f.read().splitlines()]
        self.assertEqual(sorted(names), sorted(os.path.basename(SETTINGS[p]) for p in ("deb", "msi", "zip")))
        out = run("sha256sum", "-c", "--strict", os.path.basename(SETTINGS["sums"]), cwd=SETTINGS["package_dir"])
        self.assertEqual(out.returncode, 0, out.stdout + out.stderr)
        self.assertEqual(out.stdout.count(": OK"), 3, out.stdout)


class Deb(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.deb = SETTINGS["deb"]
        cls.tree = tempfile.mkdtemp(prefix="deb-", dir=SETTINGS["work"])
        run("dpkg-deb", "-R", cls.deb, cls.tree, check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tree)

    def path(self, rel):
        return os.path.join(self.tree, rel)

    def field(self, name):
        return run("dpkg-deb", "-f", self.deb, name, check=True).stdout.strip()

    def test_name_and_fields_follow_the_project_version(self):
        arch = run("dpkg", "--print-architecture", check=True).stdout.strip()
        self.assertEqual(os.path.basename(self.deb), f"waktoria_{SETTINGS['deb_version']}_{arch}.deb")
        self.assertEqual(self.field("Package"), "waktoria")
        self.assertEqual(self.field("Version"), SETTINGS["deb_version"])
        self.assertEqual(self.field("Architecture"), arch)
        changelog = run("dpkg-parsechangelog", "-l", "-", "-SVersion", check=True,
                        input=gzip.open(self.path("usr/share/doc/waktoria/changelog.Debian.gz"), "rt").read())
        self.assertEqual(changelog.stdout.strip(), SETTINGS["deb_version"])

    def test_depends_on_what_it_loads_and_on_the_font_it_draws_with(self):
        depends = [alt.strip() for alt in self.field("Depends").split(",")]
        names = [re.sub(r"\s*\(.*\)", "", d) for d in depends]
        # dpkg-shlibdeps' part: Qt's X11 platform plugin and image readers come with libqt6gui6.
        for library in ("libqt6core6", "libqt6gui6", "libqt6widgets6", "libstdc++6", "libc6"):
            self.assertIn(library, names)
        # What shlibdeps cannot see: Arial is not on Debian, its metric twin is.
        self.assertIn("fonts-liberation | fonts-liberation2", names)
        self.assertIn("qt6-wayland", self.field("Recommends"))

    def test_holds_exactly_its_files_with_their_modes(self):
        found = {}
        for root, _dirs, files in os.walk(self.path("usr")):
            for name in files:
                full = os.path.join(root, name)
                found[os.path.relpath(full, self.tree)] = os.stat(full).st_mode & 0o7777
        self.assertEqual(found, DEB_FILES)
        listing = run("dpkg-deb", "-c", self.deb, check=True).stdout.splitlines()
        for line in listing:
            with self.subTest(line=line):
                self.assertRegex(line, r"^\S+ root/root ")
                if line.startswith("d"):
                    self.assertTrue(line.startswith("drwxr-xr-x"))

    def test_lintian_finds_no_error_and_only_the_kept_warnings(self):
        out = run("lintian", "--display-level", ">=warning", "--tag-display-limit", "0", self.deb,
                  timeout=300)
        tags = re.findall(r"^([EW]): waktoria[^:]*: (\S+)", out.stdout, re.M)
        self.assertNotIn("E", {level for level, _ in tags}, out.stdout)
        self.assertLessEqual({tag for _, tag in tags}, LINTIAN_KEPT, out.stdout)

    def test_copyright_is_machine_readable_and_holds_the_licence(self):
        with open(self.path("usr/share/doc/waktoria/copyright"), encoding="utf-8") as f:
            header, *paragraphs = deb822(f.read())
        self.assertEqual(header["Format"], "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
        self.assertEqual(header["Upstream-Name"], "Waktoria")
        self.assertIn("Upstream-Contact", header)
        files = [p for p in paragraphs if "Files" in p]
        self.assertEqual([(p["Files"], p["License"]) for p in files], [("*", "Expat")])
        notice, terms = licence(SETTINGS)
        self.assertEqual("Copyright (c) " + files[0]["Copyright"], notice)
        # The full text once, in a paragraph of its own, and word for word (line for line) LICENSE's terms.
        texts = [p["License"] for p in paragraphs if "Files" not in p]
        self.assertEqual(texts, ["Expat\n" + terms])

    def test_program_is_hardened(self):
        program = self.path("usr/bin/waktoria")
        # Control-flow protection needs a toolchain whose start files carry it (not Debian 12's); the
        # fortify check is a false alarm here: the only fortifiable calls (memcpy, memmove, memset) have
        # sizes known only at run time, so it is proved from the compile flags below instead.
        out = run("hardening-check", "--nocfprotection", "--nofortify", program)
        self.assertEqual(out.returncode, 0, out.stdout + out.stderr)
        for feature in ("Position Independent Executable", "Stack protected", "Read-only relocations",
                        "Immediate binding"):
            self.assertRegex(out.stdout, rf"{feature}: yes", feature)
        with open(os.path.join(SETTINGS["linux_build"], "compile_commands.json")) as f:
            commands = json.load(f)
        source_root = SETTINGS["source_dir"]
        own = [c for c in commands if c["file"].startswith(source_root) and "/tests/" not in c["file"]]
        self.assertTrue(own, "no compile commands of the program's own sources")
        for command in own:
            with self.subTest(source=os.path.relpath(command["file"], source_root)):
                for flag in HARDENING_FLAGS:
                    self.assertIn(f" {flag} ", f" {command['command']} ")

    def test_menu_entry_and_appstream_data_validate(self):
        desktop = self.path("usr/share/applications/waktoria.desktop")
        out = run("desktop-file-validate", desktop)
        self.assertEqual((out.returncode, out.stdout + out.stderr), (0, ""))
        entry = dict(line.split("=", 1) for line in open(desktop).read().splitlines() if "=" in line)
        self.assertEqual((entry["Exec"], entry["Icon"]), ("waktoria", "waktoria"))
        metainfo = self.path(next(f for f in DEB_FILES if f.startswith("usr/share/metainfo/")))
        for check in (["validate", "--no-net", metainfo], ["validate-tree", "--no-net", self.tree]):
            with self.subTest(check=check[0]):
                out = run("appstreamcli", *check)
                self.assertEqual(out.returncode, 0, out.stdout + out.stderr)
        text = open(metainfo).read()
        component = re.search(r"<id>(.*)</id>", text).group(1)
        self.assertEqual(os.path.basename(metainfo), component + ".metainfo.xml")
        self.assertIn('<launchable type="desktop-id">waktoria.desktop</launchable>', text)
        self.assertIn(f'<release version="{SETTINGS["version"]}"', text)
        # The program's licence, and one for the data itself that software centres may show and reuse.
        self.assertIn("<project_license>MIT</project_license>", text)
        self.assertRegex(text, r"<metadata_license>(FSFAP|CC0-1\.0)</metadata_license>")

    def test_icons_have_the_size_of_their_folder(self):
        for rel in (f for f in DEB_FILES if f.endswith(".png")):
            with self.subTest(icon=rel):
                size = int(re.search(r"/(\d+)x\1/", rel).group(1))
                self.assertEqual(png_size(self.path(rel)), (size, size))

    def test_manual_page_renders_without_warnings(self):
        page = self.path("usr/share/man/man1/waktoria.1.gz")
        env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80")
        out = run("man", "--warnings", "-E", "UTF-8", "-l", page, env=env)
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(out.stderr, "")
        self.assertIn("waktoria - countdown timer", out.stdout)
        self.assertIn(f"Waktoria {SETTINGS['version']}", out.stdout)


def package_code(msi):
    """The package code of an installer, from its summary information."""
    info = run("msiinfo", "suminfo", msi, check=True).stdout
    return re.search(r"^Revision number \(UUID\): (\S+)", info, re.M).group(1)


class Msi(unittest.TestCase):
    msi = property(lambda self: SETTINGS["msi"])

    def properties(self):
        return {row[0]: row[1] for row in msi_table(self.msi, "Property")}

    def test_name_version_and_branding(self):
        self.assertEqual(os.path.basename(self.msi), f"waktoria-{SETTINGS['version']}.msi")
        props = self.properties()
        self.assertEqual(props["ProductVersion"], SETTINGS["version"])
        self.assertEqual(props["Manufacturer"], SETTINGS["manufacturer"])
        self.assertEqual(props["ProductName"], SETTINGS["product"])
        self.assertEqual(props["ALLUSERS"], "1")  # per machine

    def test_upgrade_code_never_changes(self):
        # Every released installer finds its predecessors by this code: a new one would install beside them.
        self.assertEqual(self.properties()["UpgradeCode"], "{91555435-CF68-4DD5-8535-35E677E36919}")

    def test_product_and_package_codes_are_the_same_for_the_same_file_and_new_for_another(self):
        # Windows refuses an installer of an installed product code with another package code (error
        # 1638): another program file of the same version (a signed one, say) must be another product.
        this = SETTINGS["version"]
        other_exe = older_exe(SETTINGS, os.path.join(SETTINGS["work"], "code-other.exe"))
        codes = {}
        for name, version, exe in (("again", this, None), ("again", this, None), ("other exe", this, other_exe),
                                   ("other version", "9.99", None)):
            out = build_msi(SETTINGS, version, os.path.join(SETTINGS["work"], "code.msi"), exe=exe)
            with open(out, "rb") as f:
                codes.setdefault(name, set()).add((msi_property(out, "ProductCode"), package_code(out), f.read()))
            os.remove(out)
        os.remove(other_exe)
        self.assertEqual(len(codes["again"]), 1, "a rebuild gives the same file")
        (product, package, data), = codes["again"]
        if not SETTINGS["signed"]:
            with open(self.msi, "rb") as f:
                self.assertEqual(data, f.read(), "the build's own installer is that file")
        for name in ("other exe", "other version"):
            (other_product, other_package, _), = codes[name]
            self.assertNotEqual(other_product, product, name)
            self.assertNotEqual(other_package, package, name)

    def test_upgrade_takes_off_older_versions_and_other_builds_of_this_one(self):
        # Attributes: 1 carries the features over, 2 only detects, 512 takes VersionMax in, 256 VersionMin.
        rows = {row[6]: (row[1], row[2], int(row[4])) for row in msi_table(self.msi, "Upgrade")}
        self.assertEqual(rows, {"WIX_UPGRADE_DETECTED": ("", SETTINGS["version"], 1 | 512),
                                "WIX_DOWNGRADE_DETECTED": (SETTINGS["version"], "", 2)})
        secure = self.properties()["SecureCustomProperties"].split(";")
        self.assertLessEqual(set(rows), set(secure))

    def test_launch_conditions_refuse_a_downgrade_and_windows_before_7(self):
        # VersionNT is 601 on Windows 7 and more on every later one; taking the product off is never refused.
        conditions = {row[0]: row[1] for row in msi_table(self.msi, "LaunchCondition")}
        product = SETTINGS["product"]
        self.assertEqual(conditions, {
            "NOT WIX_DOWNGRADE_DETECTED": f"A newer version of {product} is already installed.",
            "Installed OR VersionNT >= 601": f"{product} needs Windows 7 or later.",
        })
        sequence = {row[0]: row[1] for row in msi_table(self.msi, "InstallExecuteSequence")}
        self.assertIn("LaunchConditions", sequence)

    def test_is_a_32_bit_package_holding_the_built_program(self):
        info = run("msiinfo", "suminfo", self.msi, check=True).stdout
        self.assertRegex(info, r"Template: Intel;1033")
        out = tempfile.mkdtemp(prefix="msi-", dir=SETTINGS["work"])
        try:
            files = run("msiextract", "-C", out, self.msi, check=True).stdout.splitlines()
            self.assertEqual(sorted(files), ["Program Files/Waktoria/LICENSE.txt",
                                             "Program Files/Waktoria/waktoria.exe"])
            with open(os.path.join(out, "Program Files", "Waktoria", "waktoria.exe"), "rb") as f:
                packed = f.read()
            with open(os.path.join(out, "Program Files", "Waktoria", "LICENSE.txt"), "rb") as f:
                packed_licence = f.read()
        finally:
            shutil.rmtree(out)
        with open(SETTINGS["packed_program"], "rb") as f:
            self.assertEqual(packed, f.read())
        # The licence beside the program: LICENSE with CRLF line ends, which Notepad shows right.
        self.assertEqual(packed_licence, licence_crlf(SETTINGS))
        self.assertNotRegex(packed_licence, rb"[^\r]\n")


class Zip(unittest.TestCase):
    def test_holds_the_program_a_readme_and_the_licence(self):
        path = SETTINGS["zip"]
        self.assertEqual(os.path.basename(path), f"waktoria-{SETTINGS['version']}-win32.zip")
        with zipfile.ZipFile(path) as z:
            self.assertEqual(sorted(z.namelist()), ["LICENSE.txt", "README.txt", "waktoria.exe"])
            exe, readme = z.read("waktoria.exe"), z.read("README.txt")
            licence_txt = z.read("LICENSE.txt")
        with open(SETTINGS["packed_program"], "rb") as f:
            self.assertEqual(exe, f.read())
        self.assertLess(len(exe), EXE_LIMIT)
        self.assertEqual(exe[:2], b"MZ")
        # Notepad on older Windows shows a file with bare line feeds as one line.
        self.assertNotRegex(readme, rb"[^\r]\n")
        text = readme.decode("ascii")
        self.assertIn(f"Waktoria {SETTINGS['version']}", text)
        self.assertIn("shutdown -s -t 00", text)
        self.assertIn("allowed to shut", text)
        self.assertIn("LICENSE.txt", text)
        self.assertEqual(licence_txt, licence_crlf(SETTINGS))
        self.assertNotRegex(licence_txt, rb"[^\r]\n")


if __name__ == "__main__":
    SETTINGS.update(settings(sys.argv.pop(1)))
    unittest.main(verbosity=2)
