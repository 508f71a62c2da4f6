"""Runs waktoria.exe under Wine on a private X display, in a prefix whose shutdown.exe is a recording fake."""
import hashlib
import os
import re
import secrets
import shutil
import signal
import subprocess
import sys
import time

SKIP = 77  # ctest SKIP_RETURN_CODE: the checks could not be made safe, so they did not run

IMPORT = "/usr/bin/import"    # real ImageMagick; the `convert` first on PATH is a stand-in
CONVERT = "/usr/bin/convert"
DESKTOP = (0xFF, 0x80, 0x00)  # root colour that must show through the see-through parts
CYAN = (0x00, 0xFF, 0xFF)     # the key colour, which must never be seen

# Wine runs its own builtin shutdown.exe even over a native file in system32 unless told otherwise.
DLL_OVERRIDES = "mscoree,mshtml=;shutdown.exe=n"


def _die_with_parent():
    """In the child before exec: a SIGKILLed harness (a ctest timeout) still takes its children along."""
    import ctypes
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


class Skip(Exception):
    """The environment cannot guarantee a safe run; the reason is the message."""


def log(*parts):
    print(time.strftime("%H:%M:%S"), *parts, flush=True)


def wait_for(predicate, timeout, interval=0.05):
    """Polls until predicate() is truthy; returns its value, or None after timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(interval)


class Session:
    """Xvfb + openbox + a Wine prefix with the verified fake; tears down only what it started."""

    def __init__(self, work, fake_exe, displays=range(140, 150)):
        self.work = os.path.abspath(work)
        self.fake_exe = fake_exe
        self.displays = displays
        self.procs = []          # Popen objects this session started, stopped in reverse order
        self.prefix = os.path.join(self.work, "prefix")
        self.display = None
        self.prefix_ready = False
        self.fake_verified = False
        os.makedirs(self.work, exist_ok=True)

    # ---- environment -------------------------------------------------------------------------
    def env(self):
        env = dict(os.environ)
        for key in ("WAYLAND_DISPLAY", "WINELOADER", "WINESERVER", "WAKTORIA_FAKE_SHUTDOWN_LOG"):
            env.pop(key, None)
        env.update(DISPLAY=self.display or "", WINEPREFIX=self.prefix, WINEARCH="win32",
                   WINEDEBUG="-all", WINEDLLOVERRIDES=DLL_OVERRIDES)
        return env

    def run(self, *cmd, timeout=60, check=True, **kw):
        return subprocess.run(cmd, env=self.env(), timeout=timeout, check=check,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw)

    def spawn(self, *cmd, **kw):
        kw.setdefault("stdout", subprocess.DEVNULL)
        kw.setdefault("stderr", subprocess.DEVNULL)
        proc = subprocess.Popen(cmd, env=self.env(), preexec_fn=_die_with_parent, **kw)
        self.procs.append(proc)
        return proc

    # ---- X display ---------------------------------------------------------------------------
    def _start_xvfb(self, number):
        """Starts Xvfb on :number (or any free one when number is None); returns the display or None."""
        read_end, write_end = os.pipe()
        args = ["Xvfb", "-displayfd", str(write_end), "-dpi", "96", "-screen", "0", "1280x1024x24",
                "-nolisten", "tcp", "-noreset"]
        if number is not None:
            args.insert(1, f":{number}")
        errlog = open(os.path.join(self.work, "xvfb.log"), "a")
        proc = subprocess.Popen(args, pass_fds=(write_end,), stdout=errlog, stderr=errlog,
                                preexec_fn=_die_with_parent)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            line = pipe.readline().strip()   # Xvfb writes the display number once it listens
        if not line:
            proc.wait(timeout=10)
            return None
        self.procs.append(proc)
        return f":{line}"

    def start_desktop(self):
        for number in list(self.displays) + [None]:
            if number is not None and os.path.exists(f"/tmp/.X{number}-lock"):
                continue
            self.display = self._start_xvfb(number)
            if self.display:
                break
        if not self.display:
            raise Skip("no X display could be started")
        log("Xvfb on", self.display)
        self.spawn("openbox", "--sm-disable")
        if not wait_for(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in
                        self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False).stdout, 15):
            raise Skip("openbox did not start on " + self.display)
        self.run("xsetroot", "-solid", "#%02x%02x%02x" % DESKTOP)

    # ---- Wine prefix with the recording fake -------------------------------------------------
    @property
    def system32(self):
        return os.path.join(self.prefix, "drive_c", "windows", "system32")

    @property
    def fake_log(self):
        return os.path.join(self.system32, "shutdown-calls.log")

    def make_prefix(self):
        if not os.path.exists(os.path.join(self.prefix, "system.reg")):
            log("creating the Wine prefix", self.prefix)
            shutil.rmtree(self.prefix, ignore_errors=True)
            self.run("wineboot", "-i", timeout=240, check=False)
        self.run("wineserver", "-w", timeout=240, check=False)
        if not os.path.isdir(self.system32):
            raise Skip("wineboot did not make " + self.system32)
        self.prefix_ready = True

    def install_and_verify_fake(self):
        """Puts the fake in place of system32\\shutdown.exe and proves that Wine runs it there."""
        target = os.path.join(self.system32, "shutdown.exe")
        shutil.copyfile(self.fake_exe, target)
        if digest(target) != digest(self.fake_exe):
            raise Skip("the fake did not land in " + target)
        self.clear_fake_log()
        token = "--probe-" + secrets.token_hex(6)
        self.run("wine", "C:\\windows\\system32\\shutdown.exe", token, timeout=120, check=False)
        # The same name, found by the search Windows itself does, must reach the fake as well.
        self.run("wine", "shutdown", token + "-bare", timeout=120, check=False)
        records = self.fake_records()
        lines = [r.get("cmdline", "") for r in records]
        if len(records) != 2 or not lines[0].endswith(" " + token) or not lines[1].endswith(" " + token + "-bare"):
            raise Skip("Wine did not run the fake for system32\\shutdown.exe (records: %r); "
                       "refusing to start waktoria.exe" % lines)
        for record in records:
            if not record.get("exe", "").lower().endswith("\\system32\\shutdown.exe"):
                raise Skip("the probe ran from an unexpected place: %r" % record.get("exe"))
        self.clear_fake_log()
        self.fake_verified = True
        log("fake shutdown.exe verified in", self.system32)
        return records

    def clear_fake_log(self):
        try:
            os.remove(self.fake_log)
        except FileNotFoundError:
            pass

    def fake_records(self):
        try:
            with open(self.fake_log, encoding="utf-8") as f:
                text = f.read()
        except FileNotFoundError:
            return []
        return [parse_record(line) for line in text.split("\n")[:-1]]  # only finished lines

    def setup(self):
        self.start_desktop()
        self.make_prefix()
        self.install_and_verify_fake()
        return self

    # ---- the program -------------------------------------------------------------------------
    def start_program(self, exe):
        if not self.fake_verified:
            raise Skip("the fake shutdown.exe is not verified in this prefix")
        return self.spawn("wine", exe, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)

    # ---- teardown ----------------------------------------------------------------------------
    def close(self):
        if self.prefix_ready:
            # Ends every Windows process of THIS prefix only (WINEPREFIX is ours).
            self.run("wineserver", "-k", timeout=30, check=False)
            self.run("wineserver", "-w", timeout=30, check=False)
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait(timeout=5)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def parse_record(line):
    record = {}
    for field in line.split("\t"):
        key, _, value = field.partition("=")
        record[key] = re.sub(r"\\(.)", lambda m: {"t": "\t", "n": "\n", "r": "\r"}.get(m[1], m[1]), value)
    return record


def install_signal_cleanup(session):
    """SIGTERM (ctest timeout) and SIGINT still tear the session down."""
    def handler(signum, _frame):
        session.close()
        sys.exit(128 + signum)
    signal.signal(signal.SIGTERM, handler)
    signal.signal(signal.SIGINT, handler)


# ---- X helpers ---------------------------------------------------------------------------------
class X:
    """xdotool/xprop/xwininfo on the session's display."""

    def __init__(self, session):
        self.s = session

    def search(self, name_regex):
        """Mapped windows whose name matches."""
        out = self.s.run("xdotool", "search", "--onlyvisible", "--name", name_regex, check=False).stdout.split()
        return [int(w) for w in out]

    def name(self, window):
        r = self.s.run("xdotool", "getwindowname", str(window), check=False)
        return r.stdout.rstrip("\n") if r.returncode == 0 else None

    def geometry(self, window):
        """(x, y, width, height) of the X window on the root, frame included if Wine draws it."""
        out = self.s.run("xwininfo", "-id", str(window)).stdout
        get = lambda key: int(re.search(key + r":\s+(-?\d+)", out).group(1))
        return (get("Absolute upper-left X"), get("Absolute upper-left Y"), get("Width"), get("Height"))

    def wm_state(self, window):
        out = self.s.run("xprop", "-id", str(window), "WM_STATE", check=False).stdout
        m = re.search(r"window state:\s+(\w+)", out)
        return m.group(1) if m else None

    def activate(self, window):
        self.s.run("xdotool", "windowactivate", "--sync", str(window), check=False, timeout=15)

    def click(self, x, y, button=1):
        self.s.run("xdotool", "mousemove", "--sync", str(x), str(y))
        time.sleep(0.1)
        self.s.run("xdotool", "click", str(button))

    def key(self, *keys):
        for k in keys:
            self.s.run("xdotool", "key", k)
            time.sleep(0.15)

    def active(self):
        r = self.s.run("xdotool", "getactivewindow", check=False)
        return int(r.stdout) if r.returncode == 0 and r.stdout.strip() else None


# ---- screenshots -------------------------------------------------------------------------------
class Image:
    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.rgb[i:i + 3])

    def count(self, colour, rect):
        """Pixels of exactly this colour inside rect = (x, y, w, h), clipped to the image."""
        x0, y0, w, h = rect
        x1, y1 = min(self.width, x0 + w), min(self.height, y0 + h)
        x0, y0 = max(0, x0), max(0, y0)
        target = bytes(colour)
        n = 0
        for y in range(y0, y1):
            row = self.rgb[3 * (y * self.width + x0):3 * (y * self.width + x1)]
            n += sum(1 for i in range(0, len(row), 3) if row[i:i + 3] == target)
        return n


def screenshot(session, png_path):
    session.run(IMPORT, "-window", "root", png_path, timeout=60)
    ppm = subprocess.run([CONVERT, png_path, "-depth", "8", "ppm:-"], check=True,
                         stdout=subprocess.PIPE, timeout=60).stdout
    m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", ppm)
    width, height = int(m.group(1)), int(m.group(2))
    return Image(width, height, ppm[m.end():])


# ---- caption changes, from the X server's own notices ------------------------------------------
class TitleWatcher:
    """Every change of a window's _NET_WM_NAME as the X server reports it, stamped on arrival with
    `clock`, and the new text when it can still be read. Unlike `xprop -spy`, the last change before
    the window goes away is not lost: the notice comes even when the text can no longer be fetched."""

    PROPERTY_NOTIFY, PROPERTY_CHANGE_MASK = 28, 1 << 22

    def __init__(self, display, window, clock=time.monotonic):
        import ctypes
        import select
        self._ct, self._select, self.clock = ctypes, select, clock
        x = self.x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x.XConnectionNumber.argtypes = [ctypes.c_void_p]
        x.XPending.argtypes = [ctypes.c_void_p]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long,
                                         ctypes.c_long, ctypes.c_int, ctypes.c_ulong,
                                         ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
                                         ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                         ctypes.POINTER(ctypes.c_void_p)]
        # A window that is gone makes XGetWindowProperty fail; Xlib's default handler would exit.
        handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
        self._handler = handler_type(lambda _d, _e: 0)
        x.XSetErrorHandler(self._handler)
        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open " + display)
        self.window = window
        self.atom = x.XInternAtom(self.dpy, b"_NET_WM_NAME", 0)
        x.XSelectInput(self.dpy, window, self.PROPERTY_CHANGE_MASK)
        x.XFlush(self.dpy)
        self.changes = []            # (stamp, text or None)
        self._stop = False
        import threading
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _text(self):
        ct, x = self._ct, self.x
        kind, fmt, count, after = ct.c_ulong(), ct.c_int(), ct.c_ulong(), ct.c_ulong()
        data = ct.c_void_p()
        if x.XGetWindowProperty(self.dpy, self.window, self.atom, 0, 256, 0, 0, ct.byref(kind), ct.byref(fmt),
                                ct.byref(count), ct.byref(after), ct.byref(data)) != 0 or not data.value:
            return None
        text = ct.string_at(data.value, count.value).decode("utf-8", "replace")
        x.XFree(data)
        return text

    def _run(self):
        ct, x = self._ct, self.x
        event = (ct.c_long * 24)()
        fd = x.XConnectionNumber(self.dpy)
        while not self._stop:
            if not x.XPending(self.dpy):
                self._select.select([fd], [], [], 0.05)
                continue
            x.XNextEvent(self.dpy, event)
            stamp = self.clock()
            # XPropertyEvent: type, serial, send_event, display, window, atom, time, state.
            if event[0] & 0xFFFFFFFF == self.PROPERTY_NOTIFY and event[4] == self.window and \
                    event[5] & 0xFFFFFFFFFFFFFFFF == self.atom:
                self.changes.append((stamp, self._text()))

    def texts(self):
        return [text for _, text in self.changes]

    def close(self):
        self._stop = True
        self._thread.join(timeout=5)
        self.x.XCloseDisplay(self.dpy)
