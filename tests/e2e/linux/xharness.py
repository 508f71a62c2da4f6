"""Runs the real Linux program safely: a private mount namespace whose shutdown is a recording fake,
an Xvfb display with openbox, and helpers to drive and photograph windows. Used by the end-to-end test
and by the benchmarks, so both reach the program in exactly the same guarded way."""

import ctypes
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

SKIP = 77  # the end-to-end test's SKIP_RETURN_CODE
INSIDE_MARK = "WAKTORIA_E2E_INSIDE_NAMESPACE"
HOST_NS_MARK = "WAKTORIA_E2E_HOST_MNT_NS"
WORKDIR_MARK = "WAKTORIA_E2E_WORKDIR"
TOKEN = "WAKTORIA-FAKE-SHUTDOWN-OK"
# Everything that can power the machine off by a plain command; each one becomes the fake.
POWER_COMMANDS = ("shutdown", "halt", "poweroff", "reboot")
SYSTEMCTL = "/usr/bin/systemctl"
IMPORT = "/usr/bin/import"    # real ImageMagick; a `convert` earlier on PATH may be a stand-in
CONVERT = "/usr/bin/convert"
DESKTOP = (255, 128, 0)       # the root window's colour, which must show through the cut-out parts
CYAN = (0, 255, 255)
DISPLAYS = range(120, 130)


class Skip(Exception):
    """The check cannot guarantee that no real shutdown is reachable (or lacks a tool), so it must not run."""


def log(*parts):
    print(time.strftime("%H:%M:%S"), *parts, flush=True)


# ---------------------------------------------------------------- the private mount namespace

def run_in_private_namespace(script, args, prefix="waktoria-e2e-", keep=False):
    """Outside: check what is needed and run `script args` again in a private mount namespace.
    Returns the exit code the caller should end with. Inside (marker set) returns None."""
    if os.environ.get(INSIDE_MARK) == "1":
        return None
    if os.geteuid() != 0:
        print("SKIP: needs root, to make a private mount namespace with a fake shutdown", flush=True)
        return SKIP
    if shutil.which("unshare") is None:
        print("SKIP: unshare (util-linux) is missing", flush=True)
        return SKIP
    probe = subprocess.run(["unshare", "--mount", "--propagation", "private", "true"],
                           capture_output=True, text=True)
    if probe.returncode != 0:
        print("SKIP: `unshare --mount` does not work here:", probe.stderr.strip(), flush=True)
        return SKIP
    host_sbin = os.lstat("/usr/sbin/shutdown") if os.path.lexists("/usr/sbin/shutdown") else None
    # The work dir is made and removed out here: inside, a bind of /usr/sbin sits in it, and deleting
    # through that would delete the system's files. Out here it is only an empty directory.
    workdir = make_workdir(prefix)
    env = dict(os.environ, **{INSIDE_MARK: "1", HOST_NS_MARK: os.readlink("/proc/self/ns/mnt"),
                              WORKDIR_MARK: workdir})
    child = subprocess.Popen(["unshare", "--mount", "--propagation", "private", "--",
                              sys.executable, script] + list(args), env=env, preexec_fn=_end_with_parent)
    try:
        code = child.wait()
    except BaseException:
        child.send_signal(signal.SIGTERM)
        child.wait()
        raise
    # The fake must have stayed inside: the host's shutdown has to be exactly what it was.
    after = os.lstat("/usr/sbin/shutdown") if os.path.lexists("/usr/sbin/shutdown") else None
    if (host_sbin is None) != (after is None) or (
            host_sbin and (host_sbin.st_ino, host_sbin.st_dev) != (after.st_ino, after.st_dev)):
        print("ERROR: the host's /usr/sbin/shutdown changed during the run", flush=True)
        return 1
    if code in (0, SKIP) and not keep:
        remove_tree(workdir)
    else:
        print("work dir kept:", workdir, flush=True)
    return code


def remove_tree(path):
    """Deletes a work dir without ever crossing into another file system (a mount inside it)."""
    top = os.lstat(path).st_dev
    for root, dirs, files in os.walk(path, topdown=False):
        if os.lstat(root).st_dev != top or os.path.ismount(root):
            raise RuntimeError(f"refusing to delete {root}: a mount point")
        for name in files + [d for d in dirs if os.path.islink(os.path.join(root, d))]:
            os.unlink(os.path.join(root, name))
        for name in dirs:
            full = os.path.join(root, name)
            if not os.path.islink(full):
                os.rmdir(full)
    os.rmdir(path)


def workdir_inside():
    """The work dir the outer process made for this namespace."""
    path = os.environ.get(WORKDIR_MARK, "")
    if os.environ.get(INSIDE_MARK) != "1" or not os.path.isdir(path):
        raise Skip("no work dir from the outer process")
    return path


def _mountinfo_line(mount_point):
    found = None
    with open("/proc/self/mountinfo") as f:
        for line in f:
            fields = line.split()
            if fields[4] == mount_point:
                found = fields  # the last one listed is the one on top
    return found


class FakeShutdown:
    """Puts a recording fake in place of every power-off command, inside this (private) namespace only."""

    def __init__(self, workdir, fake_binary):
        self.workdir = workdir
        self.fake_binary = os.path.abspath(fake_binary)
        self.log_path = os.path.join(workdir, "shutdown-calls.log")
        self.sbin = os.path.join(workdir, "sbin")
        self.orig = os.path.join(workdir, "orig-sbin")

    def install(self):
        """Binds a copy-directory of /usr/sbin over /usr/sbin (a bind onto the symlink /usr/sbin/shutdown
        would follow it to systemctl), then verifies that each power-off path runs the fake."""
        if os.environ.get(INSIDE_MARK) != "1":
            raise Skip("refusing to install the fake outside the private namespace")
        host_ns = os.environ.get(HOST_NS_MARK, "")
        if not host_ns or os.readlink("/proc/self/ns/mnt") == host_ns:
            raise Skip("not in a private mount namespace (same mount namespace as the caller)")
        if not (os.path.isfile(self.fake_binary) and os.access(self.fake_binary, os.X_OK)):
            raise Skip(f"fake shutdown program missing: {self.fake_binary}")
        self._mount(["--make-rprivate", "/"])
        os.makedirs(self.sbin)
        os.makedirs(self.orig)
        self._mount(["--bind", "/usr/sbin", self.orig])
        self._mount(["-o", "remount,bind,ro", self.orig])  # nothing done here can change the system's files
        wrapper = os.path.join(self.workdir, "fake-wrapper.sh")
        with open(wrapper, "w") as f:
            f.write(f"#!/bin/sh\nexec '{self.fake_binary}' '{self.log_path}' \"$0\" \"$@\"\n")
        os.chmod(wrapper, 0o755)
        for name in os.listdir(self.orig):
            target = os.path.join(self.sbin, name)
            if name in POWER_COMMANDS:
                shutil.copy(wrapper, target)
            elif os.path.islink(os.path.join(self.orig, name)):
                # Relative links resolve from /usr/sbin itself, where this directory will sit.
                os.symlink(os.readlink(os.path.join(self.orig, name)), target)
            else:
                os.symlink(os.path.join(self.orig, name), target)
        for name in POWER_COMMANDS:
            if not os.path.lexists(os.path.join(self.sbin, name)):
                shutil.copy(wrapper, os.path.join(self.sbin, name))
        self._mount(["--bind", self.sbin, "/usr/sbin"])
        if os.path.exists(SYSTEMCTL):
            self._mount(["--bind", wrapper, SYSTEMCTL])
        self.verify()

    def verify(self):
        for path in ["/sbin/shutdown", "/usr/sbin/shutdown", "/sbin/poweroff", "/sbin/halt",
                     "/sbin/reboot"]:
            mine = os.stat(os.path.join(self.sbin, os.path.basename(path)))
            seen = os.lstat(path)
            if not stat.S_ISREG(seen.st_mode) or (seen.st_ino, seen.st_dev) != (mine.st_ino, mine.st_dev):
                raise Skip(f"{path} is not the fake after the bind mount")
        line = _mountinfo_line("/usr/sbin")
        if line is None or any(f.startswith("shared:") for f in line[6:line.index("-")]):
            raise Skip("the bind mount over /usr/sbin is not private to this namespace")
        # Only now, with the files proven to be the fake, is it safe to run them.
        for path in ["/sbin/shutdown", "/usr/sbin/shutdown"] + ([SYSTEMCTL] if os.path.exists(SYSTEMCTL) else []):
            out = subprocess.run([path, "--verify-fake"], capture_output=True, text=True, timeout=20)
            if out.returncode != 0 or f"{TOKEN} {path}" not in out.stdout:
                raise Skip(f"`{path} --verify-fake` did not reach the fake: {out.stdout!r} {out.stderr!r}")
        if self.calls():
            raise Skip("the fake recorded calls during its own verification")
        log("fake shutdown verified at /sbin/shutdown, /usr/sbin/shutdown and", SYSTEMCTL)

    def calls(self):
        """Each recorded call as (monotonic time, argv list)."""
        if not os.path.exists(self.log_path):
            return []
        result = []
        with open(self.log_path) as f:
            for line in f:
                fields = line.rstrip("\n").split("\t")
                result.append((float(fields[0]), fields[2:]))
        return result

    def wait_for_calls(self, count, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            calls = self.calls()
            if len(calls) >= count:
                return calls
            time.sleep(0.05)
        return self.calls()

    @staticmethod
    def _mount(args):
        done = subprocess.run(["mount"] + args, capture_output=True, text=True)
        if done.returncode != 0:
            raise Skip(f"mount {' '.join(args)} failed: {done.stderr.strip()}")


# ---------------------------------------------------------------- processes and the X session

def _end_with_parent():
    """In the child before exec: if the harness is killed (a ctest timeout), its children get SIGTERM
    instead of living on as orphans."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


class Processes:
    """Every process this harness starts, so that exactly those (by PID) are ended afterwards."""

    def __init__(self):
        self.started = []

    def start(self, argv, **kwargs):
        proc = subprocess.Popen(argv, preexec_fn=_end_with_parent, **kwargs)
        self.started.append(proc)
        return proc

    def stop(self, proc, grace=5.0):
        if proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(grace)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()

    def stop_all(self):
        for proc in reversed(self.started):
            try:
                self.stop(proc)
            except Exception as err:  # keep going: the rest must still be ended
                log("could not stop", proc.pid, err)


def need_tools(*names):
    missing = [n for n in names if shutil.which(n) is None and not os.path.exists(n)]
    if missing:
        raise Skip("missing tools: " + " ".join(missing) + " (tools/install-deps e2e)")


class XSession:
    """An Xvfb screen at 96 DPI with openbox and a plain-coloured desktop."""

    def __init__(self, workdir, processes):
        self.workdir = workdir
        self.procs = processes
        self.display = None
        self.env = None

    def start(self):
        need_tools("Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "xsetroot", IMPORT, CONVERT)
        home = os.path.join(self.workdir, "home")
        runtime = os.path.join(self.workdir, "xdg-runtime")
        os.makedirs(home, exist_ok=True)
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        first = int(os.environ.get("WAKTORIA_E2E_DISPLAY_FIRST", DISPLAYS.start))
        for number in range(first, first + len(DISPLAYS)):
            if os.path.exists(f"/tmp/.X{number}-lock") or os.path.exists(f"/tmp/.X11-unix/X{number}"):
                continue
            errlog = open(os.path.join(self.workdir, f"xvfb-{number}.log"), "w")
            xvfb = self.procs.start(["Xvfb", f":{number}", "-screen", "0", "1280x1024x24", "-dpi", "96",
                                     "-nolisten", "tcp", "-noreset"], stdout=errlog, stderr=errlog)
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline and xvfb.poll() is None:
                if os.path.exists(f"/tmp/.X11-unix/X{number}"):
                    break
                time.sleep(0.05)
            if xvfb.poll() is None and os.path.exists(f"/tmp/.X11-unix/X{number}"):
                self.display = f":{number}"
                break
            self.procs.stop(xvfb)  # display taken by someone else meanwhile: try the next
        if self.display is None:
            raise Skip(f"no free X display in :{first}..:{first + len(DISPLAYS) - 1}")
        self.env = dict(os.environ, DISPLAY=self.display, HOME=home, XDG_RUNTIME_DIR=runtime,
                        QT_QPA_PLATFORM="xcb", XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        XDG_CACHE_HOME=os.path.join(home, ".cache"))
        for var in ("WAYLAND_DISPLAY", "XAUTHORITY", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
                    "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_FONT_DPI"):
            self.env.pop(var, None)
        self.wait_until(lambda: self.run(["xdpyinfo"] if shutil.which("xdpyinfo") else ["xprop", "-root"],
                                         check=False).returncode == 0, 30, "X server answering")
        self.run(["xsetroot", "-solid", "#%02x%02x%02x" % DESKTOP])
        wmlog = open(os.path.join(self.workdir, "openbox.log"), "w")
        self.procs.start(["openbox", "--sm-disable"], env=self.env, stdout=wmlog, stderr=wmlog)
        self.wait_until(lambda: "window id" in self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                         check=False).stdout, 30, "openbox running")
        log("X display", self.display, "with openbox ready")

    def run(self, argv, check=True, timeout=30):
        done = subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=timeout)
        if check and done.returncode != 0:
            raise RuntimeError(f"{' '.join(argv)} failed ({done.returncode}): {done.stderr.strip()}")
        return done

    def xdotool(self, *args, check=True, timeout=30):
        return self.run(["xdotool"] + [str(a) for a in args], check=check, timeout=timeout).stdout

    @staticmethod
    def wait_until(condition, timeout, what, interval=0.05):
        deadline = time.monotonic() + timeout
        while True:
            value = condition()
            if value:
                return value
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out after {timeout} s waiting for: {what}")
            time.sleep(interval)

    # -- windows

    def windows_of(self, pid, name=None):
        args = ["search", "--all", "--onlyvisible", "--pid", pid]  # --all: pid AND name, not OR
        if name is not None:
            args += ["--name", name]
        out = self.xdotool(*args, check=False, timeout=15)
        return [int(w) for w in out.split()]

    def wait_window(self, pid, name, timeout=30, proc=None):
        def found():
            if proc is not None and proc.poll() is not None:
                raise AssertionError(f"program exited ({proc.returncode}) while waiting for window {name!r}")
            wins = self.windows_of(pid, name)
            return wins[0] if wins else None
        return self.wait_until(found, timeout, f"a window named {name!r} of pid {pid}", interval=0.1)

    def title(self, window):
        done = self.run(["xdotool", "getwindowname", str(window)], check=False, timeout=15)
        return done.stdout.rstrip("\n") if done.returncode == 0 else None

    def geometry(self, window):
        """The client window's absolute position and size (x, y, width, height)."""
        out = self.run(["xwininfo", "-id", str(window)]).stdout
        value = {k: int(re.search(rf"{k}:\s+(-?\d+)", out).group(1))
                 for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")}
        return (value["Absolute upper-left X"], value["Absolute upper-left Y"], value["Width"], value["Height"])

    def wm_state(self, window):
        """('Normal'|'Iconic'|..., set of _NET_WM_STATE atoms)."""
        out = self.run(["xprop", "-id", str(window), "WM_STATE", "_NET_WM_STATE"], check=False).stdout
        state = re.search(r"window state:\s*(\w+)", out)
        net = re.search(r"_NET_WM_STATE\(ATOM\) = (.*)", out)
        return (state.group(1) if state else None,
                set(a.strip() for a in net.group(1).split(",")) if net else set())

    def click(self, window, x, y):
        self.xdotool("mousemove", "--window", window, x, y, "click", "1")

    def key(self, *keys):
        self.xdotool("key", "--delay", "60", *keys)

    # -- pictures

    def screenshot(self, path):
        """The whole screen as it is seen, saved as PNG; returns an Image."""
        self.run([IMPORT, "-window", "root", path], timeout=60)
        return Image.load(path)


class Image:
    """A decoded RGB screenshot (pixel rows from ImageMagick's raw output)."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    @classmethod
    def load(cls, path):
        size = subprocess.run([CONVERT, path, "-format", "%w %h", "info:"], capture_output=True, text=True,
                              check=True).stdout.split()
        raw = subprocess.run([CONVERT, path, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
        width, height = int(size[0]), int(size[1])
        if len(raw) != width * height * 3:
            raise RuntimeError(f"unexpected raw size for {path}")
        return cls(width, height, raw)

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def count(self, colour, rect=None):
        x0, y0, w, h = rect if rect else (0, 0, self.width, self.height)
        needle = bytes(colour)
        total = 0
        for y in range(max(0, y0), min(self.height, y0 + h)):
            row = self.data[(y * self.width + max(0, x0)) * 3:(y * self.width + min(self.width, x0 + w)) * 3]
            total += sum(1 for i in range(0, len(row), 3) if row[i:i + 3] == needle)
        return total

    def find(self, colour):
        """The first pixel of exactly this colour, or None."""
        needle = bytes(colour)
        start = 0
        while True:
            i = self.data.find(needle, start)
            if i < 0:
                return None
            if i % 3 == 0:
                return ((i // 3) % self.width, (i // 3) // self.width)
            start = i + 1


def make_workdir(prefix):
    base = os.environ.get("WAKTORIA_E2E_TMP") or None
    return tempfile.mkdtemp(prefix=prefix, dir=base)
