#!/usr/bin/env python3
"""A second build of the packages from the same source, in another folder and later: the source as git
archives it (the work tree's uncommitted changes included), unpacked without its history and without
the files' times (tar -xm), configured with the package preset and the first build's number. The folder
is reached through a symlink, and both the link's path and the one it resolves to have a space, an "@"
(as CI workspaces named job@2 do) and letters beyond ASCII, which the compiler's and dpkg's path
handling must not let into the packages. Run as root, it builds as another user (nobody), with another
umask and home. The reproducibility and signing tests use it.
Usage: second_build.py PACKAGES_JSON build|clean"""

import grp
import os
import pwd
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from packages import run, settings  # noqa: E402


# The folder the second build is made in, and the symlink it is reached through.
REAL = "real tree@1 é"
LINK = "job@2 ünï"


def paths(s):
    top = os.path.join(s["work"], "second")
    source = os.path.join(top, LINK, "waktoria-source")
    return top, source, os.path.join(source, "build", "package-work"), os.path.join(source, "build", "packages")


def unpack_source(s, source):
    """The tree git would hand out for this work tree, or a copy of the tree where it has no history.
    Returns the environment the build needs beyond the source: the release time for a copy, which
    carries none."""
    env = {}
    stamp = os.path.join(source, "cmake", "release-epoch")
    git = run("git", "-C", s["source_dir"], "rev-parse", "--show-toplevel")
    if git.returncode == 0 and os.path.realpath(git.stdout.strip()) == os.path.realpath(s["source_dir"]):
        # A commit of the work tree as it is when it has changes (not HEAD's).
        changed = run("git", "-C", s["source_dir"], "stash", "create", check=True).stdout.strip()
        commit = changed or "HEAD"
        archive = os.path.join(os.path.dirname(source), "source.tar")
        run("git", "-C", s["source_dir"], "archive", "--format=tar", "-o", archive, commit, check=True)
        os.makedirs(source)
        # Unpacked the way that loses the files' times: each is dated now, not with the commit.
        run("tar", "-xmf", archive, "-C", source, check=True)
        os.remove(archive)
        when = run("git", "-C", s["source_dir"], "log", "-1", "--format=%ct", commit, check=True).stdout.strip()
        with open(stamp) as f:
            stamped = f.read().strip()
        if stamped != when:
            raise SystemExit(f"ERROR: git archive wrote {stamped!r} into {stamp}, not the commit's time {when}")
        if changed:
            # The commit of the changes is dated now: the first build's release time says when they are from,
            # given the same way an archive gives it.
            with open(stamp, "w") as f:
                f.write(f"{s['release_epoch']}\n")
    else:
        shutil.copytree(s["source_dir"], source, ignore=shutil.ignore_patterns("build", ".git"))
        env["SOURCE_DATE_EPOCH"] = str(s["release_epoch"])
    return env


def other_user(top):
    """(user, group) that the build runs as, nobody when this runs as root and nobody can reach the
    folder, which is then given to it; else None, and this user builds."""
    if os.geteuid() != 0:
        return None
    try:
        user, group = pwd.getpwnam("nobody"), grp.getgrgid(pwd.getpwnam("nobody").pw_gid)
    except KeyError:
        print("NOTE: there is no user nobody: the second build runs as root", flush=True)
        return None
    reach = subprocess.run(["test", "-x", os.path.dirname(top)], user=user.pw_uid, group=user.pw_gid,
                           extra_groups=[])
    if reach.returncode != 0:
        print(f"NOTE: nobody cannot reach {os.path.dirname(top)}: the second build runs as root", flush=True)
        return None
    for root, dirs, files in os.walk(top):
        for name in [root] + [os.path.join(root, n) for n in dirs + files]:
            os.lchown(name, user.pw_uid, user.pw_gid)
    return user.pw_name, group.gr_name


def build_again(s):
    top, source, binary, _packages = paths(s)
    shutil.rmtree(top, ignore_errors=True)
    os.makedirs(os.path.join(top, REAL))
    os.symlink(REAL, os.path.join(top, LINK))
    started = time.monotonic()
    # The path through the symlink is the one the build is given: the shell's logical working folder.
    env = dict(os.environ, PWD=source, **unpack_source(s, source))
    home = os.path.join(top, "home")
    os.makedirs(home)
    env.update(HOME=home, XDG_CACHE_HOME=os.path.join(home, ".cache"))
    who = other_user(top)
    as_user = {"user": who[0], "group": who[1], "extra_groups": []} if who else {}
    jobs = str(max(2, os.cpu_count() or 2))
    configure = ["cmake", "--preset", "package", f"-DWAKTORIA_BUILD_NUMBER={s['build_number']}",
                 f"-DWAKTORIA_DEB_REVISION={s['deb_revision']}", f"-DWAKTORIA_PACKAGE_JOBS={jobs}"]
    for argv in (configure, ["cmake", "--build", binary]):
        print("+", " ".join(argv), flush=True)
        done = subprocess.run(argv, cwd=source, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True, timeout=1200, umask=0o077, **as_user)
        if done.returncode != 0:
            print(done.stdout[-6000:], flush=True)
            print(f"ERROR: {argv[0]} {argv[1]} of the second build failed ({done.returncode})", flush=True)
            return 1
    print(f"the second build took {time.monotonic() - started:.0f} s in {source}, as {who[0] if who else 'this user'}",
          flush=True)
    return 0


def clean(s):
    shutil.rmtree(paths(s)[0], ignore_errors=True)
    return 0


if __name__ == "__main__":
    s = settings(sys.argv[1])
    sys.exit({"build": build_again, "clean": clean}[sys.argv[2]](s))
