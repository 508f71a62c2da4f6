"""The X session the programs run in: Xvfb at 96 DPI with openbox over a plain-coloured desktop, and the
xdotool, xwininfo and xprop questions and inputs the scenarios and benchmarks use on it."""

import os
import re
import subprocess

from .common import Processes, Skip, log, need_tools, wait_until
from .images import Image

IMPORT = "/usr/bin/import"  # the real ImageMagick, as for images.CONVERT
DESKTOP = (255, 128, 0)     # the root window's colour, which must show through the see-through parts
SCREEN = "1280x1024x24"


class XSession:
    """An Xvfb screen with openbox, its own HOME and runtime folder under `workdir`. Use as a context
    manager, or call start() and close(); everything it started is ended by close()."""

    def __init__(self, workdir, processes=None, displays=range(120, 130)):
        self.workdir = os.path.abspath(workdir)
        self.procs = processes or Processes()
        self.displays = displays
        self.display = None
        self.env = None

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def _start_xvfb(self, number):
        """Xvfb on :number (any free one when None); returns ':N' once it listens, or None."""
        read_end, write_end = os.pipe()
        argv = ["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN, "-dpi", "96",
                "-nolisten", "tcp", "-noreset"]
        if number is not None:
            argv.insert(1, f":{number}")
        errlog = open(os.path.join(self.workdir, "xvfb.log"), "a")
        proc = self.procs.start(argv, pass_fds=(write_end,), stdout=errlog, stderr=errlog)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            line = pipe.readline().strip()  # Xvfb writes its display number once it accepts clients
        if not line:
            self.procs.stop(proc)
            return None
        return f":{line}"

    def start(self):
        need_tools("Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "xsetroot", "xrdb", IMPORT, "/usr/bin/convert")
        os.makedirs(self.workdir, exist_ok=True)
        home = os.path.join(self.workdir, "home")
        runtime = os.path.join(self.workdir, "xdg-runtime")
        os.makedirs(home, exist_ok=True)
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        os.chmod(runtime, 0o700)
        for number in list(self.displays) + [None]:
            if number is not None and (os.path.exists(f"/tmp/.X{number}-lock") or
                                       os.path.exists(f"/tmp/.X11-unix/X{number}")):
                continue
            self.display = self._start_xvfb(number)
            if self.display:
                break
        if not self.display:
            raise Skip("no X display could be started")
        self.env = dict(os.environ, DISPLAY=self.display, HOME=home, XDG_RUNTIME_DIR=runtime,
                        XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_CACHE_HOME=os.path.join(home, ".cache"))
        for var in ("WAYLAND_DISPLAY", "XAUTHORITY"):
            self.env.pop(var, None)
        self.run(["xsetroot", "-solid", "#%02x%02x%02x" % DESKTOP])
        # Qt takes its DPI from Xft.dpi, not from the server's -dpi.
        subprocess.run(["xrdb", "-merge"], input="Xft.dpi: 96\n", text=True, env=self.env, check=True,
                       capture_output=True, timeout=30)
        wmlog = open(os.path.join(self.workdir, "openbox.log"), "w")
        self.procs.start(["openbox", "--sm-disable"], env=self.env, stdout=wmlog, stderr=wmlog)
        wait_until(lambda: "window id" in self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                    check=False).stdout, 30, "openbox running")
        log("X display", self.display, "with openbox ready")
        return self

    def close(self):
        self.procs.stop_all()

    # -- commands on this display

    def run(self, argv, check=True, timeout=30):
        done = subprocess.run([str(a) for a in argv], env=self.env, capture_output=True, text=True,
                              timeout=timeout)
        if check and done.returncode != 0:
            raise RuntimeError(f"{' '.join(map(str, argv))} failed ({done.returncode}): {done.stderr.strip()}")
        return done

    def xdotool(self, *args, check=True, timeout=30):
        return self.run(["xdotool", *args], check=check, timeout=timeout).stdout

    def windows_of(self, pid, name=None):
        """Visible windows of a process (Qt and Wine both set _NET_WM_PID), named by a regex if given."""
        args = ["search", "--all", "--onlyvisible", "--pid", pid]  # --all: pid AND name, not OR
        if name is not None:
            args += ["--name", name]
        return [int(w) for w in self.xdotool(*args, check=False, timeout=15).split()]

    def title(self, window):
        done = self.run(["xdotool", "getwindowname", window], check=False, timeout=15)
        return done.stdout.rstrip("\n") if done.returncode == 0 else None

    def geometry(self, window):
        """The X window's absolute position and size (x, y, width, height). Not xdotool's: under openbox
        it adds the frame's offset twice."""
        out = self.run(["xwininfo", "-id", window]).stdout
        get = lambda key: int(re.search(key + r":\s+(-?\d+)", out).group(1))  # noqa: E731
        return (get("Absolute upper-left X"), get("Absolute upper-left Y"), get("Width"), get("Height"))

    def screen_size(self):
        """(width, height) of the screen."""
        out = self.run(["xwininfo", "-root"]).stdout
        return (int(re.search(r"Width:\s+(\d+)", out).group(1)), int(re.search(r"Height:\s+(\d+)", out).group(1)))

    def wm_state(self, window):
        """('Normal'|'Iconic'|None, set of _NET_WM_STATE atoms)."""
        out = self.run(["xprop", "-id", window, "WM_STATE", "_NET_WM_STATE"], check=False).stdout
        state = re.search(r"window state:\s*(\w+)", out)
        net = re.search(r"_NET_WM_STATE\(ATOM\) = (.*)", out)
        return (state.group(1) if state else None,
                set(a.strip() for a in net.group(1).split(",")) if net else set())

    def minimised(self, window):
        state, net = self.wm_state(window)
        return state == "Iconic" or "_NET_WM_STATE_HIDDEN" in net

    def activate(self, window):
        self.xdotool("windowactivate", "--sync", window, check=False, timeout=30)

    def active(self):
        out = self.xdotool("getactivewindow", check=False).strip()
        return int(out) if out else None

    def click(self, x, y, button=1):
        """A click at an absolute screen position."""
        self.xdotool("mousemove", "--sync", x, y)
        self.xdotool("click", button)

    def key(self, *keys, delay_ms=120):
        if keys:
            self.xdotool("key", "--delay", delay_ms, *keys)

    def screenshot(self, path):
        """The whole screen as it is seen, saved as PNG; returns it as an Image."""
        os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
        self.run([IMPORT, "-window", "root", path], timeout=60)
        return Image.load(path)

