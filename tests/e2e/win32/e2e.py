#!/usr/bin/env python3
"""End-to-end test of waktoria.exe under Wine: the real window driven with xdotool on a private Xvfb."""
import argparse
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import X, log, wait_for  # noqa: E402

CLIENT = (380, 309)                 # client area at 96 DPI
COMBO1 = (96 + 28, 80 + 14)         # points inside the hours and minutes lists and the start button
COMBO2 = (232 + 28, 80 + 14)
MULAI = (160 + 28, 120 + 27)
FRAME = (14, 188, 351, 105)         # the black frame
CLOCK = re.compile(r"^\d\d:\d\d:\d\d$")
BOX = "^System Message$"
START = "00:01:05"                  # the period picked in the lists: 0 h, 1 min and (Combo3) 5 s


class Checks:
    def __init__(self):
        self.failures = []

    def check(self, ok, what, detail=""):
        log("ok  " if ok else "FAIL", what, ("-- " + str(detail)) if detail and not ok else "")
        if not ok:
            self.failures.append(f"{what}: {detail}")
        return ok


def seconds_of(clock):
    h, m, s = (int(p) for p in clock.split(":"))
    return 3600 * h + 60 * m + s


class App:
    """One running waktoria.exe and its window."""

    def __init__(self, session, exe, checks):
        self.s, self.x, self.c = session, X(session), checks
        self.proc = session.start_program(exe)
        self.window = None
        self.origin = None

    def find_window(self):
        found = wait_for(lambda: self.x.search("^Waktoria$"), 90, 0.25)
        if not found:
            raise RuntimeError("no window titled Waktoria appeared (exit status %r)" % self.proc.poll())
        self.window = found[0]
        time.sleep(1.0)   # let Wine map, shape and paint it
        return self.window

    def locate_client(self, image):
        """Client origin on the root: from the X window's geometry, confirmed by the black frame."""
        gx, gy, gw, gh = self.x.geometry(self.window)
        if (gw, gh) == CLIENT:
            guess = (gx, gy)          # the window manager draws the frame outside this X window
        else:
            border = (gw - CLIENT[0]) // 2    # Wine draws it inside: equal borders, caption on top
            guess = (gx + border, gy + gh - CLIENT[1] - border)
        origin = guess if frame_score(image, guess) >= 0.95 else None
        if origin is None:
            best = max(((frame_score(image, (gx + dx, gy + dy)), (gx + dx, gy + dy))
                        for dy in range(0, max(1, gh - CLIENT[1] + 1)) for dx in range(0, max(1, gw - CLIENT[0] + 1))),
                       default=(0, None))
            origin = best[1] if best[0] >= 0.95 else None
        self.c.check(origin is not None, "the black frame lies at client 14,188 (351x105)",
                     f"X window {gx},{gy} {gw}x{gh}, geometry suggests client at {guess}")
        self.origin = origin or guess
        log("X window", (gx, gy, gw, gh), "client origin", self.origin)
        return self.origin

    def at(self, point):
        return self.origin[0] + point[0], self.origin[1] + point[1]

    def client_rect(self):
        return (self.origin[0], self.origin[1], CLIENT[0], CLIENT[1])

    def title(self):
        return self.x.name(self.window)

    def pick(self, combo, downs):
        """Drops the list with a click, then takes item `downs` (0 = "0") with the keyboard."""
        self.x.click(*self.at(combo))
        time.sleep(0.3)
        self.x.key("Home", *(["Down"] * downs), "Return")

    def box(self, timeout=10):
        found = wait_for(lambda: self.x.search(BOX), timeout, 0.1)
        return found[0] if found else None

    def box_gone(self, timeout=10):
        return wait_for(lambda: not self.x.search(BOX), timeout, 0.1)

    def answer(self, key):
        box = self.box()
        if box is None:
            return False
        if self.x.active() != box:
            self.x.activate(box)
        self.x.key(key)
        return bool(self.box_gone())

    def next_clock(self, after=None, timeout=4):
        """Waits for a clock caption different from `after`; returns it or None."""
        def probe():
            t = self.title()
            return t if t and CLOCK.match(t) and t != after else None
        return wait_for(probe, timeout, 0.02)

    def clocks(self, count, timeout, after=None):
        """The next `count` distinct clock captions after the caption `after`."""
        seen = []
        deadline = time.monotonic() + timeout
        while len(seen) < count and time.monotonic() < deadline:
            t = self.next_clock(seen[-1] if seen else after, deadline - time.monotonic())
            if t:
                seen.append(t)
        return seen

    def close_request(self):
        self.x.activate(self.window)
        self.x.key("alt+F4")

    def exit_status(self, timeout):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None


def frame_score(image, origin):
    """Share of sample points inside the black frame (away from its caption and border) that are black."""
    x0, y0, w, h = FRAME
    points = [(origin[0] + x0 + 10 + i * (w - 20) // 11, origin[1] + y0 + 34 + j * (h - 44) // 4)
              for i in range(12) for j in range(5)]
    inside = [p for p in points if 0 <= p[0] < image.width and 0 <= p[1] < image.height]
    if len(inside) < len(points):
        return 0.0
    return sum(image.pixel(*p) == (0, 0, 0) for p in inside) / len(points)


def look(app, image, checks, what):
    rect = app.client_rect()
    desktop = image.count(harness.DESKTOP, rect)
    cyan = image.count(harness.CYAN, (0, 0, image.width, image.height))
    checks.check(desktop > 0, f"{what}: the desktop shows through the see-through parts", f"{desktop} pixels")
    checks.check(cyan == 0, f"{what}: no pixel of the key colour is visible", f"{cyan} cyan pixels")
    log(f"{what}: {desktop} desktop-coloured pixels inside the client area, {cyan} cyan pixels on screen")


def idle_window_and_warning(session, exe, checks, shots):
    """Layout and see-through look; MULAI with a list empty warns and changes nothing; close -> Yes."""
    app = App(session, exe, checks)
    app.find_window()
    image = harness.screenshot(session, os.path.join(shots, "idle.png"))
    app.locate_client(image)
    checks.check(app.title() == "Waktoria", "the opening caption is Waktoria", app.title())
    look(app, image, checks, "idle window")

    for picked, what in ((False, "nothing picked"), (True, "only the hours picked")):
        if picked:
            app.pick(COMBO1, 0)
        app.x.click(*app.at(MULAI))
        box = app.box()
        checks.check(box is not None, f"MULAI with {what} shows a System Message box")
        if box is None:
            continue
        if what == "nothing picked":
            look(app, harness.screenshot(session, os.path.join(shots, "warning.png")), checks,
                 "with the warning open")
        app.x.key("Return")
        checks.check(bool(app.box_gone()), f"Return closes the warning ({what})")
        time.sleep(2.5)   # more than two ticks: a period that had started would show a clock
        checks.check(app.title() == "Waktoria" and app.proc.poll() is None,
                     f"still idle after the warning ({what})", app.title())

    app.close_request()
    checks.check(app.answer("y"), "closing the idle window asks, and Yes answers it")
    status = app.exit_status(20)
    checks.check(status == 0, "the program ends with status 0 after close -> Yes", status)


def period_abort_and_close(session, exe, checks, shots):
    """0 h 1 min 5 s started from the keyboard, counted in the caption, aborted and closed by keyboard."""
    app = App(session, exe, checks)
    app.find_window()
    app.locate_client(harness.screenshot(session, os.path.join(shots, "before-start.png")))
    app.pick(COMBO1, 0)
    app.pick(COMBO2, 1)
    # Tab order from Combo2: the unseen Combo3 (seconds, picked here by keyboard: Home is "0", five
    # Downs make "5"), Option1, Option2, Option3, then MULAI.
    app.x.key("Tab", "Home", *(["Down"] * 5))
    app.x.key(*(["Tab"] * 4), "space")
    first = app.next_clock(timeout=5)
    checks.check(first is not None, "Tab from Combo2 goes by Combo3 and Option1..3 to MULAI; space starts",
                 first)
    if first is None:
        app.x.click(*app.at(MULAI))
    seen = ([first] if first else []) + app.clocks(3 - (1 if first else 0), 8, first)
    checks.check(seen[:1] == [START], "the first tick shows the picked time, seconds from Combo3", seen)
    checks.check(len(seen) == 3 and all(seconds_of(a) - seconds_of(b) == 1 for a, b in zip(seen, seen[1:])),
                 "each tick counts one second down in the caption", seen)
    look(app, harness.screenshot(session, os.path.join(shots, "running.png")), checks, "running window")

    # While running ABORT is the only control that takes the focus, so Tab lands on it from anywhere.
    app.x.key("Tab", "space")
    box = app.box(4)
    checks.check(box is not None, "after the start, Tab reaches ABORT and space asks Are you sure ?",
                 "no box: the keyboard reaches no control once MULAI has disabled itself")
    if box is None:
        raise RuntimeError("the abort confirmation never appeared")
    before = app.title()
    checks.check(app.answer("n"), "n answers No in the abort box")
    after = app.clocks(2, 5, before)
    checks.check(len(after) == 2 and seconds_of(after[-1]) < seconds_of(before),
                 "after No the countdown goes on", f"{before} then {after}")

    app.x.key("Tab", "Return")
    checks.check(app.box() is not None, "Return on ABORT brings the abort box again")
    checks.check(app.answer("y"), "y answers Yes in the abort box")
    checks.check(bool(wait_for(lambda: app.title() == "TIME OUT", 5)), "after Yes the caption is TIME OUT",
                 app.title())
    time.sleep(2.5)
    checks.check(app.title() == "TIME OUT", "TIME OUT stays: the timer is off", app.title())

    # The lists keep their picks, so a new start counts from the same time again.
    app.x.click(*app.at(MULAI))
    restart = app.next_clock(timeout=5)
    checks.check(restart == START, "a new start counts again from the listed time", restart)

    app.close_request()
    checks.check(app.answer("n"), "closing asks, and n answers No")
    checks.check(bool(wait_for(lambda: app.x.wm_state(app.window) == "Iconic", 10)),
                 "after No the window is minimised", app.x.wm_state(app.window))
    was = app.title()
    later = app.clocks(2, 5, was)
    checks.check(len(later) == 2 and app.proc.poll() is None and seconds_of(later[-1]) < seconds_of(was),
                 "minimised, the countdown goes on", f"{was} then {later}")

    app.x.activate(app.window)
    checks.check(bool(wait_for(lambda: app.x.wm_state(app.window) == "Normal", 10)),
                 "the minimised window can be restored", app.x.wm_state(app.window))
    app.close_request()
    checks.check(app.answer("y"), "closing again, y answers Yes")
    status = app.exit_status(20)
    checks.check(status == 0, "close -> Yes ends the running program with status 0", status)
    records = session.fake_records()
    checks.check(records == [], "close -> Yes runs no shutdown", records)


def zero_period_shuts_down(session, exe, checks, shots):
    """0 h 0 min: the first tick shows 00:00:00, starts system32\\shutdown.exe and the program ends."""
    app = App(session, exe, checks)
    app.find_window()
    app.locate_client(harness.screenshot(session, os.path.join(shots, "zero-before.png")))
    app.pick(COMBO1, 0)
    app.pick(COMBO2, 0)
    titles = harness.TitleWatcher(session.display, app.window)
    time.sleep(0.5)
    app.x.click(*app.at(MULAI))
    records = wait_for(session.fake_records, 20, 0.05) or []
    status = app.exit_status(20)
    time.sleep(0.5)
    titles.close()
    checks.check(len(records) == 1, "exactly one shutdown is started", records)
    if records:
        r = records[0]
        checks.check(r.get("cmdline") == "shutdown -s -t 00", "its command line is exactly shutdown -s -t 00",
                     repr(r.get("cmdline")))
        checks.check(r.get("exe", "").lower() == "c:\\windows\\system32\\shutdown.exe",
                     "the program run is the system directory's shutdown.exe", r.get("exe"))
        checks.check(r.get("show") == "2", "it is started minimised (window style 2)", r.get("show"))
    checks.check(status == 0, "then the program ends with status 0", status)
    # Not a check: the program's last caption, set just before it ends, never reaches the X server
    # under Wine (the X request is still unsent when the process goes), whatever the program does.
    log("caption changes the X server saw after the click:", titles.texts())

def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--exe", required=True, help="waktoria.exe")
    parser.add_argument("--fake", required=True, help="the recording fake shutdown.exe")
    parser.add_argument("--work", required=True, help="folder for the prefix, logs and screenshots")
    args = parser.parse_args()
    shots = os.path.join(args.work, "screens")
    os.makedirs(shots, exist_ok=True)

    session = harness.Session(args.work, args.fake)
    harness.install_signal_cleanup(session)
    checks = Checks()
    try:
        try:
            session.setup()
        except harness.Skip as why:
            print("SKIP:", why, flush=True)
            return harness.SKIP
        for scenario in (idle_window_and_warning, period_abort_and_close, zero_period_shuts_down):
            log("==", scenario.__name__)
            try:
                scenario(session, args.exe, checks, shots)
            except Exception as error:  # one broken scenario must not hide the others' results
                checks.check(False, scenario.__name__ + " ran to its end", repr(error))
            # Each scenario starts its own program; nothing of it may outlive the scenario.
            session.run("wineserver", "-k", timeout=30, check=False)
            session.run("wineserver", "-w", timeout=30, check=False)
            session.clear_fake_log()
    finally:
        session.close()
    log("screenshots in", shots)
    if checks.failures:
        print("\n%d check(s) failed:\n  " % len(checks.failures) + "\n  ".join(checks.failures), flush=True)
        return 1
    print("all checks passed", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
