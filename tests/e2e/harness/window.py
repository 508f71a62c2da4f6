"""Driving one running program through its window, the same way for both programs: where the controls
are, picks from the lists, clicks, keys, message boxes, the caption and its changes."""

import os
import re
import time

from .common import Processes, exit_status, how_ended, log, native_stacks, process_state, still_running, wait_until
from .xlib import TitleWatcher

# The table's names of the controls the scenarios use (harness/layout.py has where they lie).
HOURS, MINUTES, MULAI, FRAME = "Combo1", "Combo2", "cmdexecute", "Frame1"
WINDOW_NAME = "Waktoria"     # the main window's caption while no period runs
BOX_NAME = "System Message"  # the title of the boxes that ask or warn
# The same as patterns of a whole window name (xdotool's --name); the boxes that report a failure are
# titled as the main window is (whose caption is a clock then).
TITLE = ERROR_BOX = f"^{WINDOW_NAME}$"
MESSAGE_BOX = f"^{BOX_NAME}$"
CLOCK = re.compile(r"^\d\d:\d\d:\d\d$")
LONG = 30  # generous bound for anything the program should do at once, on a busy machine


def seconds_of(clock):
    hours, minutes, seconds = (int(p) for p in clock.split(":"))
    return 3600 * hours + 60 * minutes + seconds


def frame_score(image, origin, frame, s=lambda v: v):
    """Share of sample points inside the black frame (clear of its caption and border) that are black;
    `frame` is its rectangle in the client area, `s` scales the margins' 96 DPI pixels as the window is."""
    x0, y0, w, h = frame
    m, top = s(10), s(34)
    points = [(origin[0] + x0 + m + i * (w - 2 * m) // 11, origin[1] + y0 + top + j * (h - top - m) // 4)
              for i in range(12) for j in range(5)]
    if not all(0 <= x < image.width and 0 <= y < image.height for x, y in points):
        return 0.0
    return sum(image.pixel(x, y) == (0, 0, 0) for x, y in points) / len(points)


def find_client(image, geometry, guess, client, score):
    """The client area's origin on the screen: the guess if the black frame lies where it should from
    there (score(image, origin) >= 0.95), else the one place inside the X window where it does, else
    None."""
    if score(image, guess) >= 0.95:
        return guess
    gx, gy, gw, gh = geometry
    best = max(((score(image, (gx + dx, gy + dy)), (gx + dx, gy + dy))
                for dy in range(max(1, gh - client[1] + 1)) for dx in range(max(1, gw - client[0] + 1))),
               default=(0.0, None))
    return best[1] if best[0] >= 0.95 else None


def art_share(image, origin, picture, layout, step=9):
    """The share of the picture's opaque pixels, clear of the controls and every `step`-th along each
    way, that the screen shows unchanged with the client area at origin (0 when it is off the screen)."""
    width, height = layout.client
    if not (0 <= origin[0] <= image.width - width and 0 <= origin[1] <= image.height - height):
        return 0.0
    hits = total = 0
    for y in range(0, min(picture.height, height), step):
        for x in range(0, min(picture.width, width), step):
            px = picture.opaque_pixel(x, y)
            if px and not layout.covered((x, y)):
                total += 1
                hits += image.pixel(origin[0] + x, origin[1] + y) == px
    return hits / total


def find_on_screen(image, picture, layout):
    """The client area's origin on the screen, or None: where the frame's top row (black from its left
    edge to its right) lies, the place nearby where the picture's artwork is seen best, if it is."""
    frame = layout.rect(FRAME)
    needle, start, rows = b"\0\0\0" * int(frame[2] * 0.9), 0, 0
    while rows < 40:
        i = image.rgb.find(needle, start)
        if i < 0:
            return None
        start = i + 1
        if i % 3:
            continue
        x, y = (i // 3) % image.width, (i // 3) // image.width
        start, rows = 3 * (y + 1) * image.width, rows + 1  # on with the next row
        near = [(x - frame[0] + dx, y - frame[1] + dy) for dy in range(-8, 9) for dx in range(-8, 9)]
        framed = [p for p in near if frame_score(image, p, frame) >= 0.95]
        if framed:
            share, best = max((art_share(image, p, picture, layout), p) for p in framed)
            if share >= 0.9:
                return best
    return None


# What a window asks of its window manager, and what one sets on a window it has taken in.
WM_MARKS = ("WM_STATE", "_NET_FRAME_EXTENTS", "_OB_APP_TYPE", "_NET_WM_STATE", "_NET_WM_DESKTOP", "WM_HINTS",
            "WM_NORMAL_HINTS", "_NET_WM_WINDOW_TYPE", "_MOTIF_WM_HINTS", "WM_TRANSIENT_FOR", "_NET_WM_USER_TIME")


def why_no_window(program, session, proc, name):
    """Why a wait for the program's window gave up, in a line: whether it has ended and how, or that it
    still runs, with how many X windows of its own, under which window manager and how the session's
    openbox is; its and openbox's threads' stacks, its windows' marks and the X server's window tree
    then go to the test's log."""
    if proc.poll() is not None:
        return f"the program ended with {how_ended(proc.returncode)}"
    state = process_state(proc.pid)
    log(f"[{name}] the program still runs ({state}); its threads' stacks:")
    print(program.stacks(proc, session).rstrip(), flush=True)
    log(f"[{name}] the X server's windows (xwininfo -root -tree):")
    tree = session.run(["xwininfo", "-root", "-tree"], check=False)
    print((tree.stdout + tree.stderr).rstrip(), flush=True)
    # Its own windows, mapped or not: none made, one the window manager never mapped, one misnamed.
    own = session.run(["xdotool", "search", "--pid", proc.pid], check=False).stdout.split()
    for window in own:
        info = session.run(["xwininfo", "-id", window], check=False).stdout
        found = re.search(r"xwininfo: Window id: (.*)", info), re.search(r"Map State: (\w+)", info)
        log(f"[{name}] its window {' '.join(m.group(1) for m in found if m)}, with these properties (xprop):")
        # A window manager leaves its marks there (WM_STATE, _NET_FRAME_EXTENTS) once it has taken it in.
        print(session.run(["xprop", "-id", window, *WM_MARKS], check=False).stdout.rstrip(), flush=True)
    manager = re.search(r'"(.*)"', session.window_manager() or "") if hasattr(session, "window_manager") else None
    return (f"the program still runs ({state}) with {len(own)} X window(s) of its pid, under window manager "
            f"{manager.group(1) if manager else 'none'}{window_manager_state(session, name)}; its threads' stacks "
            "and the X server's windows are in the log")


def window_manager_state(session, name):
    """How the window manager the session started (openbox; another may have replaced it since) is, its
    stacks to the log while it runs: the name it left on the root window stays there after it has
    stopped, and says nothing of whether it handles what comes to it. Empty without one."""
    wm = getattr(session, "wm", None)
    if wm is None:
        return ""
    if wm.poll() is not None:
        return f"; the session's openbox ended with {how_ended(wm.returncode)}"
    state = process_state(wm.pid)
    log(f"[{name}] the session's openbox's threads' stacks:")
    print(native_stacks(wm.pid).rstrip(), flush=True)
    return f"; the session's openbox runs ({state})"


class App:
    """One running program and its main window, laid out as `layout` (a harness.layout.Layout) says at
    `dpi` (the layout's design DPI unless told). Starting it waits for the window, for its client area to
    be painted (the black frame found in a screenshot saved as NAME-start.png under `shots`) and starts
    watching its caption, giving up after `window_timeout` seconds for each, saying why (why_no_window).
    close() ends whatever is left of it."""

    def __init__(self, program, session, name, shots, layout, procs=None, watch=True, dpi=None, window_timeout=90):
        dpi = layout.design_dpi if dpi is None else dpi
        self.program, self.x, self.name, self.layout, self.dpi = program, session, name, layout, dpi
        self.client = layout.client_at(dpi)
        self.frame = layout.controls[FRAME].rect(dpi)
        self.procs = procs or Processes()
        self.titles = None
        self.proc = program.start(session, name, self.procs)
        try:
            self.win = self._window_wait(self._main_window, f"a window named {WINDOW_NAME}", window_timeout, 0.05)
            log(f"[{name}] window {self.win} of pid {self.proc.pid}")
            if watch:
                self.titles = TitleWatcher(session.display, self.win)
            self.x.activate(self.win)
            self.geometry = self.guess = None
            self.origin = self._window_wait(lambda: still_running(self.proc, name, "its window was painted") and
                                            self._locate(os.path.join(shots, f"{name}-start.png")),
                                            f"the client area painted, its black frame at {self.frame[0]},"
                                            f"{self.frame[1]}", min(60, window_timeout), 0.3)
            log(f"[{name}] X window {self.geometry}, client area at {self.origin}")
        except BaseException:
            self.close()
            raise

    def _window_wait(self, condition, what, timeout, interval):
        """wait_until, whose failure also says why_no_window."""
        try:
            return self.wait(condition, what, timeout, interval)
        except AssertionError as error:
            raise AssertionError(f"{error}: {why_no_window(self.program, self.x, self.proc, self.name)}") from None

    def s(self, value):
        """A length in pixels at the design's DPI (96), at the window's DPI."""
        design = self.layout.design_dpi
        return (value * self.dpi + design // 2) // design

    def frame_score(self, image, origin):
        return frame_score(image, origin, self.frame, self.s)

    def _main_window(self):
        still_running(self.proc, self.name, "its window came")
        found = self.x.windows_of(self.proc.pid, TITLE)
        return found[0] if found else None

    def _locate(self, path):
        geometry = self.x.geometry(self.win)
        if geometry[2] < self.client[0] or geometry[3] < self.client[1]:
            return None
        self.geometry = geometry
        self.guess = self.program.client_guess(geometry, self.client)
        if self.guess is None:
            return None
        return find_client(self.x.screenshot(path), geometry, self.guess, self.client, self.frame_score)

    def wait(self, condition, what, timeout=LONG, interval=0.05):
        return wait_until(condition, timeout, f"[{self.name}] {what}", interval)

    # -- where things are

    def point(self, control):
        """Where a click on the control (its name in the table) lands, in client pixels at 96 DPI."""
        return self.layout.click_point(control)

    def at(self, point):
        """A point of the client area at 96 DPI, on the screen."""
        return self.origin[0] + self.s(point[0]), self.origin[1] + self.s(point[1])

    def client_rect(self):
        return (*self.origin, *self.client)

    # -- state

    def alive(self):
        return self.proc.poll() is None

    def title(self):
        return self.x.title(self.win)

    def popups(self):
        return [w for w in self.x.windows_of(self.proc.pid) if w != self.win]

    def _boxes(self, title):
        return [w for w in self.x.windows_of(self.proc.pid, title) if w != self.win]

    def boxes(self, title=MESSAGE_BOX):
        """The open boxes of that title (BOX_NAME unless told)."""
        return self._boxes(title)

    def message_box(self, timeout=LONG, title=MESSAGE_BOX):
        """The open box of that title (BOX_NAME unless told), or None after `timeout` seconds."""
        found = wait_until(lambda: self._boxes(title), timeout, interval=0.1)
        return found[0] if found else None

    def box_gone(self, timeout=LONG, title=MESSAGE_BOX):
        return bool(wait_until(lambda: not self._boxes(title), timeout, interval=0.1))

    def mark(self):
        """A place in the caption's history, for clocks(since=...)."""
        return len(self.titles.changes)

    def captions(self, since=0):
        return self.titles.texts(since)

    def clocks(self, count, since, timeout=LONG):
        """The first `count` clock captions after mark `since`, as soon as there are that many (fewer
        after `timeout` seconds)."""
        def enough():
            seen = [t for t in self.captions(since) if t and CLOCK.match(t)]
            return seen[:count] if len(seen) >= count else None
        got = wait_until(enough, timeout, interval=0.05)
        return got or [t for t in self.captions(since) if t and CLOCK.match(t)]

    # -- input

    def click(self, control):
        self.x.click(*self.at(self.point(control)))

    def key(self, *keys):
        self.x.key(*keys)

    def pick(self, combo, downs):
        """Picks item number `downs` (0 is the first, "0") from the list named `combo` the way a user
        does: open the list with a click, move with the keyboard, Return."""
        before = len(self.popups())
        self.click(combo)
        self.wait(lambda: len(self.popups()) > before, "the list's popup to open")
        self.key("Home", *(["Down"] * downs), "Return")
        self.wait(lambda: len(self.popups()) == before, "the list's popup to close")

    def answer(self, *keys, title=MESSAGE_BOX, activate=True):
        """Answers the open message box with the keyboard; True once it is gone. Without `activate` the
        keys go wherever the keyboard is: the box must have it already."""
        box = self.message_box(title=title)
        if box is None:
            return False
        if activate and self.x.active() != box:
            self.x.activate(box)
        self.key(*keys)
        return self.box_gone(title=title)

    def request_close(self):
        self.x.activate(self.win)
        self.key("alt+F4")  # openbox turns this into the window's close request

    def exit_status(self, timeout=LONG):
        return exit_status(self.proc, timeout)

    def close(self):
        if self.titles is not None:
            time.sleep(0.2)  # a last notice may still be on its way
            self.titles.close()
        self.procs.stop(self.proc)
        self.program.guard.after_program()
