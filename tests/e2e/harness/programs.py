"""The per-program adapters: how each program is started under its guard, where its client area lies in
its X window, and what its end command looks like in the fake's record. Everything else is shared."""

import os
import subprocess

from . import xlib
from .common import Skip, command_output, log, native_stacks
from .guards import Call, LinuxGuard, WineGuard


class Program:
    name = None
    displays = range(120, 130)  # where this program's X session looks for a free display first
    expected_shutdown = None    # a guards.Call with the fields the end command must have
    forced_shutdown = None      # the same for its forced form, where the seat has one
    shutdown_fields = {}        # field of Call -> how a check names it
    seat_answers = ("success", "refuse")  # what the guard's fake can answer, as this system's seats do
    args = ()                   # what it is started with after its path

    def __init__(self, exe, guard):
        # The program runs in the session's folder, so a relative path would name something else there.
        windows_path = len(exe) > 2 and exe[1:3] == ":\\"
        self.exe, self.guard = exe if windows_path else os.path.abspath(exe), guard

    def available(self):
        """Raises Skip when the program file is not there (not built, not installed)."""
        path = self.exe
        if not (os.path.isfile(path) and os.access(path, os.X_OK)):
            raise Skip(f"the program is not there: {path!r}")

    def env(self, base):
        return self.guard.env(base)

    def start(self, session, name, procs):
        """Starts the program on the session's display once the guard confirms it is still in place;
        its output goes to NAME.log in the session's work folder."""
        self.guard.ready()
        with open(os.path.join(session.workdir, f"{name}.log"), "w") as out:
            proc = procs.start(self.guard.command(self.exe) + list(self.args), cwd=session.workdir,
                               env=self.env(session.env), stdout=out, stderr=subprocess.STDOUT)
        log(f"[{name}] started, pid {proc.pid}")
        return proc

    def stacks(self, proc, session):
        """The running program's threads' stacks as a debugger sees them from outside, as text."""
        return native_stacks(proc.pid)

    def flood(self, session, app, count):
        """Gives the window `count` close requests at once (and, where another program can post them,
        as many ABORT clicks), the way any program of the session can. Returns what was given."""
        raise NotImplementedError

    def client_guess(self, geometry, client_size):
        """Where the client area most likely starts, from the X window's (x, y, width, height); None
        while the window cannot be this program's at that size."""
        return geometry[0], geometry[1]


class LinuxProgram(Program):
    """The Qt program. Its X window is its client area where the window manager frames it (with a
    compositing manager), and its client area below a title bar of its own where it draws one (an
    X11 desktop without one)."""
    name = "linux"
    displays = range(120, 130)
    expected_shutdown = Call(program="/sbin/shutdown", command=("/sbin/shutdown", "-h", "now"))
    shutdown_fields = {"command": "its argument vector"}
    seat_answers = ("success", "refuse", "flood", "torrent", "words", "stays")

    def env(self, base):
        env = self.guard.env(base)
        env["QT_QPA_PLATFORM"] = "xcb"
        for var in ("QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_FONT_DPI",
                    "QT_ENABLE_HIGHDPI_SCALING"):
            env.pop(var, None)
        return env

    def client_guess(self, geometry, client_size):
        x, y, width, height = geometry
        if width != client_size[0] or height < client_size[1]:
            return None
        return x, y + height - client_size[1]

    def flood(self, session, app, count):
        # Qt takes no posted clicks: the close requests are sent as client messages.
        xlib.send_close_requests(session.display, app.win, count)
        return f"{count} sent close requests"


class WaylandProgram(LinuxProgram):
    """The Qt program as a Wayland client: no X display to fall back to."""

    def env(self, base):
        env = super().env(base)
        env["QT_QPA_PLATFORM"] = "wayland"
        env.pop("DISPLAY", None)
        return env


class ScaledProgram(LinuxProgram):
    """The Qt program on X11 with Qt's scaling settings of its own (environment variables)."""

    def __init__(self, exe, guard, settings):
        super().__init__(exe, guard)
        self.settings = settings

    def env(self, base):
        env = super().env(base)
        env.update(self.settings)
        return env


class WineProgram(Program):
    """waktoria.exe under Wine. Wine may draw the title bar itself, so the X window can hold the frame."""
    name = "win32"
    displays = range(140, 150)
    # The system directory's shutdown.exe, which in a 64-bit prefix is the one in syswow64.
    expected_shutdown = property(lambda self: Call(program=self.guard.program_shutdown, command="shutdown -s -t 00",
                                                   show="2"))
    forced_shutdown = property(lambda self: Call(program=self.guard.program_shutdown,
                                                 command="shutdown -s -f -t 00", show="2"))
    # A Windows seat may also be locked, and another program may hold its session's end back.
    seat_answers = ("success", "refuse", "locked", "held")
    shutdown_fields = {"command": "its command line", "program": "the file run",
                       "show": "the window style (2: minimised)"}

    poster = None  # the built post_click.exe, which posts to the window as another program

    def flood(self, session, app, count):
        if not self.poster:
            raise Skip("no post_click.exe given to post to the window")
        for args in (("--close", str(count)), ("cmdabort", str(count))):
            done = self.guard.wine(self.poster, *args, base=session.env)
            if done.returncode != 0:
                raise RuntimeError(f"post_click {' '.join(args)} failed ({done.returncode})")
        return f"{count} posted close requests and {count} posted ABORT clicks"

    def stacks(self, proc, session):
        """Every thread's stack of every process of the prefix (the program's and Wine's own, such as
        its desktop's explorer.exe), as winedbg sees them."""
        return command_output(["winedbg", "--command", "bt all"], self.guard.env(session.env))

    def available(self):
        path = self.guard.unix_path(self.exe)
        if not os.path.isfile(path):
            raise Skip(f"the program is not there: {self.exe!r}")

    def client_guess(self, geometry, client_size):
        x, y, width, height = geometry
        if (width, height) == client_size:
            return x, y
        border = (width - client_size[0]) // 2  # equal borders left, right and below; the caption on top
        return x + border, y + height - client_size[1] - border


def make(program, exe, fake, workdir, arch=None):
    """The adapter and its (not yet entered) guard for program 'linux' or 'win32'. Linux: the guard's
    namespace folders go under workdir. Windows: the prefix is workdir/prefix (workdir/prefix-win64 for
    `arch` "win64"), kept between runs."""
    if program == "linux" and arch is None:
        return LinuxProgram(exe, LinuxGuard(fake, workdir))
    if program == "win32":
        arch = arch or "win32"
        prefix = os.path.join(workdir, "prefix" if arch == "win32" else f"prefix-{arch}")
        return WineProgram(exe, WineGuard(fake, prefix, arch))
    raise ValueError(f"no such program: {program!r}" + (f" for {arch}" if arch else ""))
