"""A throwaway view of this very system for installing a package into: a child process in a private mount
namespace whose root is an overlay of the real root over a layer in memory. What the child installs,
changes or removes ends with it; the machine keeps nothing. Needs root (it skips otherwise)."""

import ctypes
import os
import subprocess
import sys
import tempfile
import threading
import traceback

CLONE_NEWNS = 0x00020000
SKIP = 77
UPPER = "/run/throwaway-changes"  # inside the view: the layer that holds everything changed in it
OLD_ROOT = "/run/throwaway-host"  # where the host's root is while the view takes its place


class Unavailable(Exception):
    """The view cannot be made here; nothing was installed."""


def _enter(base, visible):
    """In the child: the private namespace, the overlay at base/root, the system's and the caller's
    folders bound into it, and then that overlay as this process's root."""
    from harness.common import mount  # the harness is on the path once the test has begun

    libc = ctypes.CDLL(None, use_errno=True)
    host_ns = os.readlink("/proc/self/ns/mnt")
    if libc.unshare(CLONE_NEWNS) != 0:
        raise Unavailable("cannot make a private mount namespace: " + os.strerror(ctypes.get_errno()))
    if os.readlink("/proc/self/ns/mnt") == host_ns:
        raise Unavailable("unshare left this process in the host's mount namespace")
    # From here on no mount made by this process reaches the host's namespace.
    mount("--make-rprivate", "/", failure=Unavailable)
    mount("-t", "tmpfs", "-o", "mode=0755", "throwaway", base, failure=Unavailable)
    for name in ("upper", "work", "root"):
        os.mkdir(os.path.join(base, name))
    root = os.path.join(base, "root")
    mount("-t", "overlay", "throwaway-root", "-o",
          f"lowerdir=/,upperdir={base}/upper,workdir={base}/work", root, failure=Unavailable)
    # The overlay shows the root file system only: the kernel's file systems, and the folders the caller
    # reads and writes for real (sources, build tree, logs), are bound in at their own paths; those
    # without what is mounted below them, so that this very overlay does not show up inside itself.
    for path, how in [("/dev", "--rbind"), ("/proc", "--rbind"), ("/sys", "--rbind")] + \
                     [(p, "--bind") for p in visible]:
        inside = root + path
        os.makedirs(inside, exist_ok=True)
        mount(how, path, inside, failure=Unavailable)
    # What the view has changed so far, readable from inside as UPPER.
    os.makedirs(root + UPPER)
    mount("--bind", os.path.join(base, "upper"), root + UPPER, failure=Unavailable)
    # The overlay becomes the namespace's own root, not just this process's (as chroot would make it):
    # a guard that steps into a nested namespace and back lands on the overlay again, never on the host.
    old = root + OLD_ROOT
    os.makedirs(old)
    done = subprocess.run(["pivot_root", root, old], capture_output=True, text=True)
    if done.returncode != 0:
        raise Unavailable("pivot_root failed: " + done.stderr.strip())
    os.chdir("/")
    if os.stat("/").st_dev == os.stat(OLD_ROOT).st_dev:
        raise Unavailable("pivot_root left the old root in place")
    subprocess.run(["umount", "--lazy", OLD_ROOT], check=True)
    os.rmdir(OLD_ROOT)
    with open("/proc/self/mountinfo") as f:
        top = next(line.split() for line in f if line.split()[4] == "/")
    if top[top.index("-") + 1] != "overlay":
        raise Unavailable("the view's root is not the overlay: " + " ".join(top))


def run_in_view(work, visible, body):
    """Runs body() in a child inside the throwaway view and returns its exit code: body's (an int), 1 when
    it raised, SKIP when the view could not be made. `visible` are folders that stay the real ones."""
    if os.geteuid() != 0:
        print("SKIP: needs root, to make a private mount namespace with an overlay over the root", flush=True)
        return SKIP
    if threading.active_count() != 1:
        raise RuntimeError("throwaway.run_in_view must be called while this process has a single thread")
    os.makedirs(work, exist_ok=True)
    # An empty folder on the host that the child's memory layer is mounted on; only the child sees it.
    base = tempfile.mkdtemp(prefix="throwaway-", dir=work)
    sys.stdout.flush()
    sys.stderr.flush()
    pid = os.fork()
    if pid == 0:
        code = 1
        try:
            try:
                _enter(base, visible)
            except Unavailable as why:
                print("SKIP:", why, flush=True)
                code = SKIP
            else:
                code = body()
        except BaseException:
            traceback.print_exc()
        finally:
            sys.stdout.flush()
            sys.stderr.flush()
            os._exit(code)
    _, status = os.waitpid(pid, 0)
    os.rmdir(base)  # still empty out here, or something went past the namespace
    return os.waitstatus_to_exitcode(status)
