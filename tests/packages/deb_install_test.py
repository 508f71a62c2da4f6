#!/usr/bin/env python3
"""The .deb on a throwaway view of this system: apt installs it with its dependencies, the installed
program runs the 0 h 0 min period inside the end-to-end tests' shutdown guard, the menu entry and icons
are where desktops look, and purging takes every installed file away again. The machine itself keeps
nothing (checked afterwards). Usage: deb_install_test.py PACKAGES_JSON"""

import functools
import json
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import throwaway  # noqa: E402
import packages  # noqa: E402
from packages import deb822, licence  # noqa: E402

PROGRAM = "/usr/bin/waktoria"
MENU_ENTRY = "/usr/share/applications/waktoria.desktop"
COPYRIGHT = "/usr/share/doc/waktoria/copyright"
APT_ENV = dict(os.environ, DEBIAN_FRONTEND="noninteractive", LC_ALL="C.UTF-8")


# apt may take its time over a package's dependencies.
run = functools.partial(packages.run, timeout=600)


def package_state():
    """What the running system says about the package: its dpkg status line and the program file."""
    status = run("dpkg-query", "-W", "-f=${Status} ${Version}", "waktoria").stdout
    return status, os.path.lexists(PROGRAM)


def owners(path):
    """The packages dpkg lists for a path (empty when none)."""
    out = run("dpkg-query", "-S", path)
    if out.returncode != 0:
        return set()
    return {p.strip() for line in out.stdout.splitlines() for p in line.rsplit(":", 1)[0].split(",")}


def inside(settings):
    """Everything that happens in the throwaway view; returns the exit code."""
    import scenarios
    from harness.checks import Checks
    from harness.common import SKIP

    checks = Checks()
    c = checks.check
    deb = settings["deb"]

    out = run("apt-get", "install", "-y", "-q", "--no-install-recommends", deb, env=APT_ENV)
    installed = c(out.returncode == 0, "apt-get installs the .deb with its dependencies",
                  out.stdout[-2000:] + out.stderr[-2000:])
    status = run("dpkg-query", "-W", "-f=${Status} ${Version}", "waktoria").stdout
    c(status == f"install ok installed {settings['deb_version']}", "dpkg has it installed", status)
    if not installed:
        return 1
    files = run("dpkg-query", "-L", "waktoria").stdout.splitlines()

    # Where a desktop finds the program, its menu entry and the entry's icon.
    which = run("sh", "-c", "command -v waktoria", env=dict(os.environ, PATH="/usr/local/bin:/usr/bin:/bin"))
    c(which.stdout.strip() == PROGRAM, "waktoria on the PATH is " + PROGRAM, which.stdout)
    valid = run("desktop-file-validate", MENU_ENTRY)
    c(valid.returncode == 0 and not valid.stdout, "the menu entry is in applications/ and valid",
      valid.stdout + valid.stderr)
    for size in settings["icon_sizes"]:
        icon = f"/usr/share/icons/hicolor/{size}x{size}/apps/waktoria.png"
        c(os.path.isfile(icon), f"the {size} px icon is in the hicolor theme", icon)
    # The licence, where Debian keeps every package's: the Expat text, word for word LICENSE's terms.
    texts = []
    if os.path.isfile(COPYRIGHT):
        with open(COPYRIGHT, encoding="utf-8") as f:
            texts = [p["License"] for p in deb822(f.read()) if "Files" not in p and "License" in p]
    c(texts == ["Expat\n" + licence(settings)[1]], f"{COPYRIGHT} holds the licence, Expat", texts)

    # The installed program, guarded exactly as the end-to-end tests guard the built one.
    work = os.path.join(settings["work"], "deb-e2e")
    scenario = scenarios.run_guarded("linux", PROGRAM, settings["linux_fake"], work, settings["layout"],
                                     names=["zero_period_shuts_down"])
    c(scenario in (0, SKIP), "the installed program ends a 0 h 0 min period with one shutdown call", scenario)

    check_purged(c, files)

    # The commit before this one's package, then this one's over it, as a seat gets a new release.
    older = settings.get("older_deb")
    if older:
        older_version = older_deb_version(settings)
        out = run("apt-get", "install", "-y", "-q", "--no-install-recommends", older, env=APT_ENV)
        c(out.returncode == 0, f"apt-get installs the older {older_version}", out.stdout[-2000:] + out.stderr[-2000:])
        out = run("apt-get", "install", "-y", "-q", "--no-install-recommends", deb, env=APT_ENV)
        c(out.returncode == 0 and "Unpacking waktoria" in out.stdout,
          f"apt-get upgrades it to {settings['deb_version']}", out.stdout[-2000:] + out.stderr[-2000:])
        status = run("dpkg-query", "-W", "-f=${Status} ${Version}", "waktoria").stdout
        c(status == f"install ok installed {settings['deb_version']}", "dpkg has the newer one installed", status)
        c(packages.sha256(PROGRAM) == settings["deb_program_sha256"], f"{PROGRAM} is the newer package's program")
        out = run("apt-get", "install", "-y", "-q", "--no-install-recommends", older, env=APT_ENV)
        c(out.returncode != 0 and "downgrade" in (out.stdout + out.stderr).lower(),
          "apt-get refuses the older one over it, and says it would downgrade",
          out.stdout[-2000:] + out.stderr[-2000:])
        status = run("dpkg-query", "-W", "-f=${Status} ${Version}", "waktoria").stdout
        c(status == f"install ok installed {settings['deb_version']}", "and the newer one stays", status)
        files = run("dpkg-query", "-L", "waktoria").stdout.splitlines()
        check_purged(c, files)
    else:
        print("SKIP: build 0 has no earlier build to upgrade from", flush=True)

    return checks.report(skipped=scenario == SKIP)


def check_purged(c, files):
    """apt purges the package, and nothing of what it installed is left."""
    out = run("apt-get", "purge", "-y", "-q", "waktoria", env=APT_ENV)
    c(out.returncode == 0, "apt-get purges it", out.stdout[-2000:] + out.stderr[-2000:])
    status = run("dpkg-query", "-W", "-f=${Status}", "waktoria")
    c(status.returncode != 0 or status.stdout.startswith("unknown ok not-installed"),
      "dpkg knows nothing of it any more", status.stdout)
    left_files = [p for p in files if os.path.lexists(p) and (os.path.islink(p) or not os.path.isdir(p))]
    c(left_files == [], "every file it installed is gone", left_files)
    # A folder stays only while another package has it too.
    left_dirs = [p for p in files if p != "/." and os.path.isdir(p) and not os.path.islink(p)
                 and not owners(p) - {"waktoria"}]
    c(left_dirs == [], "every folder it made is gone or another package's", left_dirs)
    # Nothing named after it is left anywhere in what the view changed (dpkg's lists, caches, config).
    left = [os.path.relpath(os.path.join(root, name), throwaway.UPPER)
            for root, dirs, names in os.walk(throwaway.UPPER) for name in dirs + names
            if "waktoria" in name.lower()]
    c(left == [], "no file named after it is left on the system", left)


def older_deb_version(settings):
    return f"{packages.older_version(settings)}-{settings['deb_revision']}"


def deb_install_test():
    with open(sys.argv[1]) as f:
        settings = json.load(f)
    sys.path.insert(0, os.path.join(settings["source_dir"], "tests", "e2e"))
    # Made out here: the older package, and the newer one's program to know it by.
    work = os.path.join(settings["work"], "deb-upgrade")
    os.makedirs(work, exist_ok=True)
    if packages.older_version(settings):
        settings["older_deb"] = packages.older_deb(settings, work)
    program = os.path.join(work, "newer")
    shutil.rmtree(program, ignore_errors=True)
    packages.run("dpkg-deb", "-x", settings["deb"], program, check=True)
    settings["deb_program_sha256"] = packages.sha256(os.path.join(program, PROGRAM.lstrip("/")))
    before = package_state()
    # Parents first: a folder inside another is bound after it, over it.
    visible = sorted({settings["source_dir"], settings["binary_dir"], os.path.dirname(settings["deb"])})
    code = throwaway.run_in_view(os.path.join(settings["work"], "views"), visible, lambda: inside(settings))
    after = package_state()
    if after != before:
        print(f"ERROR: the machine's own dpkg state changed: {before} -> {after}", flush=True)
        return 1
    return code


if __name__ == "__main__":
    sys.exit(deb_install_test())
