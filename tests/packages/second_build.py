#!/usr/bin/env python3
"""A second build of the packages from the same source, in another folder and later: the source as git
archives it (the work tree's uncommitted changes included), unpacked without its history, configured with
the package preset and the first build's number. The reproducibility and signing tests use it.
Usage: second_build.py PACKAGES_JSON build|clean"""

import os
import shutil
import subprocess
import sys
import tarfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from packages import run, settings  # noqa: E402


def paths(s):
    top = os.path.join(s["work"], "second")
    source = os.path.join(top, "waktoria-source")
    return top, source, os.path.join(source, "build", "package-work"), os.path.join(source, "build", "packages")


def unpack_source(s, source):
    """The tree git would hand out for this work tree, or a copy of the tree where it has no history.
    Returns the environment the build needs beyond the source: the release time where the files' own
    (git archive dates them with the commit's) would not be this build's."""
    env = {}
    git = run("git", "-C", s["source_dir"], "rev-parse", "--show-toplevel")
    if git.returncode == 0 and os.path.realpath(git.stdout.strip()) == os.path.realpath(s["source_dir"]):
        # A commit of the work tree as it is when it has changes (not HEAD's), dated now: the first
        # build's release time then says when the source is from.
        changed = run("git", "-C", s["source_dir"], "stash", "create", check=True).stdout.strip()
        if changed:
            env["SOURCE_DATE_EPOCH"] = str(s["release_epoch"])
        archive = os.path.join(os.path.dirname(source), "source.tar")
        run("git", "-C", s["source_dir"], "archive", "--format=tar", "-o", archive, changed or "HEAD", check=True)
        os.makedirs(source)
        with tarfile.open(archive) as tar:
            tar.extractall(source)
        os.remove(archive)
    else:
        shutil.copytree(s["source_dir"], source, ignore=shutil.ignore_patterns("build", ".git"))
        env["SOURCE_DATE_EPOCH"] = str(s["release_epoch"])
    return env


def build_again(s):
    top, source, binary, _packages = paths(s)
    shutil.rmtree(top, ignore_errors=True)
    os.makedirs(top)
    started = time.monotonic()
    env = dict(os.environ, **unpack_source(s, source))
    jobs = str(max(2, os.cpu_count() or 2))
    configure = ["cmake", "--preset", "package", f"-DWAKTORIA_BUILD_NUMBER={s['build_number']}",
                 f"-DWAKTORIA_DEB_REVISION={s['deb_revision']}", f"-DWAKTORIA_PACKAGE_JOBS={jobs}"]
    for argv in (configure, ["cmake", "--build", binary]):
        print("+", " ".join(argv), flush=True)
        done = subprocess.run(argv, cwd=source, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True, timeout=1200)
        if done.returncode != 0:
            print(done.stdout[-6000:], flush=True)
            print(f"ERROR: {argv[0]} {argv[1]} of the second build failed ({done.returncode})", flush=True)
            return 1
    print(f"the second build took {time.monotonic() - started:.0f} s in {source}", flush=True)
    return 0


def clean(s):
    shutil.rmtree(paths(s)[0], ignore_errors=True)
    return 0


if __name__ == "__main__":
    s = settings(sys.argv[1])
    sys.exit({"build": build_again, "clean": clean}[sys.argv[2]](s))
