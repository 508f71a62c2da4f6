"""The sessions the programs run in. Session: what each has (its folder, the processes it started, the
environment of its clients, commands run there, screenshots, private D-Bus buses). XSession: Xvfb at 96
DPI with openbox over a plain-coloured desktop, and the xdotool, xwininfo and xprop questions and inputs
the scenarios and benchmarks use on it. WaylandSession: the base of a headless Wayland compositor of a
suite's own."""

import os
import re
import subprocess

from . import xlib
from .common import Processes, Skip, log, need_tools, wait_until
from .images import Image, hex_colour

IMPORT = "/usr/bin/import"  # the real ImageMagick, as for images.CONVERT
DESKTOP = (255, 128, 0)     # the root window's colour, which must show through the see-through parts
SCREEN = "1280x1024x24"


def private_folder(path):
    """The folder, made if need be, that only its owner may enter (as XDG_RUNTIME_DIR must be)."""
    os.makedirs(path, mode=0o700, exist_ok=True)
    os.chmod(path, 0o700)
    return path


class Session:
    """What every session has: its folder `workdir`, the processes it started (`procs`, all ended by
    close()) and the environment of its clients (`env`, set by start()). Use as a context manager, or
    call start() and close()."""

    def __init__(self, workdir, processes=None):
        self.workdir = os.path.abspath(workdir)
        self.procs = processes or Processes()
        self.env = None

    def __enter__(self):
        os.makedirs(self.workdir, exist_ok=True)
        self.start()
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def start(self):
        raise NotImplementedError

    def close(self):
        self.procs.stop_all()

    def client_env(self, base, runtime, **more):
        """`base` with a HOME of this session's own under its folder, its runtime folder and `more`."""
        home = os.path.join(self.workdir, "home")
        os.makedirs(home, exist_ok=True)
        return dict(base, HOME=home, XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                    XDG_CACHE_HOME=os.path.join(home, ".cache"), **more)

    def run(self, argv, check=True, timeout=30, **kwargs):
        """A command on this session, its output as text."""
        done = subprocess.run([str(a) for a in argv], env=self.env, capture_output=True, text=True,
                              timeout=timeout, **kwargs)
        if check and done.returncode != 0:
            raise RuntimeError(f"{' '.join(map(str, argv))} failed ({done.returncode}): {done.stderr.strip()}")
        return done

    def call(self, service, path, method, *args, check=True):
        """A D-Bus method call on the session's bus (gdbus's: its reply as text in .stdout)."""
        return self.run(["gdbus", "call", "--session", "--dest", service, "--object-path", path, "--method", method,
                         *args], check=check)

    def property_of(self, service, path, interface, name):
        """A D-Bus property as gdbus writes it ("(<true>,)"), None when it cannot be read."""
        done = self.call(service, path, "org.freedesktop.DBus.Properties.Get", interface, name, check=False)
        return done.stdout if done.returncode == 0 else None

    def screenshot(self, path):
        """The whole screen as it is seen, saved as PNG; returns it as an Image."""
        os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
        self.capture(os.path.abspath(path))
        return Image.load(path)

    def capture(self, path):
        """Saves the whole screen as the PNG `path`."""
        raise NotImplementedError

    def session_bus(self, log_file, what):
        """Starts a D-Bus session bus of this session's own (output to `log_file`) and returns its
        address; Skip naming `what` it was for when none comes."""
        read_end, write_end = os.pipe()
        self.procs.start(["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--print-address={write_end}"],
                         env=self.env, pass_fds=(write_end,), stdout=log_file, stderr=log_file)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            address = pipe.readline().strip()
        if not address:
            raise Skip(f"no private D-Bus session bus for {what} could be started")
        return address

    def system_bus(self, log_file, what):
        """Starts a system bus of this session's own that anyone may use and no service is on (nothing
        reached through it powers off) and returns its address; Skip naming `what` it was for when none
        comes."""
        socket = os.path.join(self.workdir, "system_bus_socket")
        config = os.path.join(self.workdir, "system-bus.conf")
        with open(config, "w") as f:
            f.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN" '
                    '"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
                    f"<busconfig><type>system</type><listen>unix:path={socket}</listen><auth>EXTERNAL</auth>"
                    '<policy context="default"><allow user="*"/><allow own="*"/><allow send_destination="*"/>'
                    '<allow receive_sender="*"/></policy></busconfig>\n')
        self.procs.start(["dbus-daemon", f"--config-file={config}", "--nofork", "--nopidfile"], env=self.env,
                         stdout=log_file, stderr=log_file)
        if not wait_until(lambda: os.path.exists(socket), 30):
            raise Skip(f"no private system bus for {what} could be started")
        return f"unix:path={socket}"


class WaylandSession(Session):
    """A headless Wayland compositor of a suite's own; start() starts it and sets `env`."""

    def wayland_env(self, runtime, display):
        """The environment of the compositor's clients: none of the host's display, Qt or sway settings."""
        base = {k: v for k, v in os.environ.items()
                if not k.startswith(("WAYLAND_", "QT_", "SWAY")) and k not in ("DISPLAY", "XAUTHORITY")}
        return self.client_env(base, runtime, WAYLAND_DISPLAY=display)


class XSession(Session):
    """An Xvfb screen with openbox, its own HOME and runtime folder under `workdir`."""

    def __init__(self, workdir, processes=None, displays=range(120, 130)):
        super().__init__(workdir, processes)
        self.displays = displays
        self.display = None
        self.wm = None  # the window manager's process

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
        runtime = private_folder(os.path.join(self.workdir, "xdg-runtime"))
        for number in list(self.displays) + [None]:
            if number is not None and (os.path.exists(f"/tmp/.X{number}-lock") or
                                       os.path.exists(f"/tmp/.X11-unix/X{number}")):
                continue
            self.display = self._start_xvfb(number)
            if self.display:
                break
        if not self.display:
            raise Skip("no X display could be started")
        base = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "XAUTHORITY")}
        self.env = self.client_env(base, runtime, DISPLAY=self.display)
        self.run(["xsetroot", "-solid", hex_colour(DESKTOP)])
        self.set_dpi(96)
        wmlog = open(os.path.join(self.workdir, "openbox.log"), "w")
        self.wm = self.procs.start(["openbox", "--sm-disable"], env=self.env, stdout=wmlog, stderr=wmlog)
        wait_until(self.window_manager, 30, "openbox running")
        # Its name is on the root window before its event loop runs; a program started then may wait
        # for ever for its window, its map request held by openbox unhandled.
        if not xlib.window_manager_answers(self.display, 30):
            raise AssertionError("openbox did not answer a request for a window's frame extents within 30 s")
        log("X display", self.display, "with openbox ready")
        return self

    # -- commands on this display

    def set_dpi(self, dpi):
        """The DPI Qt takes the desktop's scale from: Xft.dpi, not the server's -dpi."""
        subprocess.run(["xrdb", "-merge"], input=f"Xft.dpi: {dpi}\n", text=True, env=self.env, check=True,
                       capture_output=True, timeout=30)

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

    def window_manager(self):
        """What xprop says of the running window manager's _NET_WM_NAME, in lower case; None while no
        window manager runs."""
        check = re.search(r"window id # (0x[0-9a-f]+)", self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                                 check=False).stdout)
        if not check:
            return None
        return self.run(["xprop", "-id", check.group(1), "_NET_WM_NAME"], check=False).stdout.lower()

    def compositing(self):
        """Whether a compositing manager runs: the selection _NET_WM_CM_S0 has an owner."""
        display = xlib.Display(self.display)
        try:
            return bool(display.selection_owner("_NET_WM_CM_S0"))
        finally:
            display.close()

    def frame_extents(self, window):
        """(left, right, top, bottom) of the frame the window manager says it gave the window, or None."""
        out = self.run(["xprop", "-id", window, "_NET_FRAME_EXTENTS"], check=False).stdout
        found = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", out)
        return tuple(int(v) for v in found.groups()) if found else None

    def capture(self, path):
        self.run([IMPORT, "-window", "root", path], timeout=60)
