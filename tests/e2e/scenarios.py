"""The end-to-end scenarios, one set for both programs: each drives the real window the way an attendant
does and checks the same captions, boxes, pictures and end on the Linux program and on waktoria.exe.

Use from another script (tests/e2e on sys.path):
    import scenarios
    code = scenarios.run_guarded("linux", "/usr/bin/waktoria", fake, workdir, names=["zero_period_shuts_down"])
which enters the program's guard, starts an X session, runs the named scenarios (all when names is None)
and returns 0 (all checks passed), 1 (a check failed) or 77 (the guard could not be made safe: nothing
ran). Under Wine the program may be a C:\\... path inside the guard's prefix, installed there by
prepare=lambda guard: guard.wine("msiexec", "/i", package, "/qn"). The screenshots go to SHOTS
(default WORKDIR/screenshots). See harness/__init__.py for the parts."""

import os
import subprocess
import time
import traceback

from harness import programs
from harness.common import SKIP, Skip, log, wait_until
from harness.session import CYAN, DESKTOP, XSession
from harness.window import CLIENT, COMBO1, COMBO2, ERROR_BOX, FRAME, LONG, MULAI, App, seconds_of

START = "00:01:05"  # the period the running scenario picks: 0 h, 1 min and (in the unseen Combo3) 5 s


class Stop(Exception):
    """A check failed that the rest of the scenario depends on."""


class Checks:
    """Checks that go on after a failure, so one run reports everything that is wrong."""

    def __init__(self):
        self.failures = []
        self.passed = 0

    def check(self, ok, what, detail=""):
        log("ok  " if ok else "FAIL", what, f"-- {detail}" if detail != "" and not ok else "")
        if ok:
            self.passed += 1
        else:
            self.failures.append(f"{what}: {detail}")
        return ok

    def require(self, ok, what, detail=""):
        if not self.check(ok, what, detail):
            raise Stop(what)

    def report(self, skipped=False):
        """Prints the outcome; returns the exit status: 1 when a check failed, else 77 when a part was
        `skipped` (it said why), else 0."""
        if self.failures:
            print(f"\n{len(self.failures)} check(s) failed, {self.passed} passed:\n  " +
                  "\n  ".join(self.failures), flush=True)
            return 1
        if skipped:
            log("a part was skipped (see above); everything else passed")
            return SKIP
        print(f"all {self.passed} checks passed", flush=True)
        return 0


class Context:
    """What a scenario works with: the program (and its guard), the X session, the checks."""

    def __init__(self, program, session, shots, checks):
        self.program, self.guard, self.x, self.shots, self.checks = program, program.guard, session, shots, checks
        self.apps = []
        self.started = []  # the names of the programs started, whose logs a failure shows

    def app(self, name):
        self.started.append(name)
        app = App(self.program, self.x, name, self.shots)
        self.apps.append(app)
        return app

    def shot(self, name):
        path = os.path.join(self.shots, f"{name}.png")
        image = self.x.screenshot(path)
        log("screenshot", path)
        return image

    def end_apps(self):
        for app in self.apps:
            app.close()
        self.apps = []


def clock_text(seconds):
    return "%02d:%02d:%02d" % (seconds // 3600, seconds // 60 % 60, seconds % 60)


def counts_down(clocks):
    return len(clocks) >= 2 and all(seconds_of(a) - seconds_of(b) == 1 for a, b in zip(clocks, clocks[1:]))


def look(ctx, app, image, what):
    """The desktop shows through the see-through parts, no pixel on screen is the key colour, the rest of
    the window is drawn and the frame's inside is black."""
    c = ctx.checks
    client = app.client_rect()
    through = image.count(DESKTOP, client)
    cyan = image.find(CYAN)
    c.check(through > 0, f"{what}: the desktop shows through the see-through parts", f"{through} pixels")
    c.check(cyan is None, f"{what}: no pixel of the key colour is visible", f"the first at {cyan}")
    drawn = CLIENT[0] * CLIENT[1] - through
    c.check(drawn > CLIENT[0] * CLIENT[1] // 10, f"{what}: the window itself is drawn", f"{drawn} pixels")
    fx, fy, fw, fh = FRAME
    inner = (client[0] + fx + 20, client[1] + fy + 40, fw - 40, fh - 50)
    black = image.count((0, 0, 0), inner)
    c.check(black > inner[2] * inner[3] // 2, f"{what}: the frame's inside is black", f"{black} black pixels")
    log(f"{what}: {through} desktop-coloured pixels inside the client area, first cyan pixel: {cyan}")


def check_shutdown(ctx, calls, forced=False):
    """Exactly one end command (then, with `forced`, its forced form once), in the program's own terms
    (the adapter says which)."""
    c, program = ctx.checks, ctx.program
    expected = [program.expected_shutdown] + ([program.forced_shutdown] if forced else [])
    what = "the shutdown, then its forced form once," if forced else "exactly one shutdown"
    c.check(len(calls) == len(expected), f"{what} is started", calls)
    for n, (call, want_call) in enumerate(zip(calls, expected)):
        for field in ("program", "command", "show"):
            want = getattr(want_call, field)
            if want is not None:
                name = program.shutdown_fields.get(field, field)
                c.check(getattr(call, field) == want, f"call {n + 1}: {name} is exactly {want!r}",
                        repr(getattr(call, field)))


# ---------------------------------------------------------------- the scenarios

def idle_window_and_warning(ctx):
    """The opening caption and look; MULAI with a list empty warns and changes nothing; close, Yes, ends."""
    c = ctx.checks
    app = ctx.app("idle")
    c.check(app.origin == app.guess, "the client area is 380x309 where the X window puts it (96 DPI)",
            f"X window {app.geometry}, client found at {app.origin}, expected at {app.guess}")
    c.check(app.title() == "Waktoria", "the opening caption is Waktoria", app.title())
    look(ctx, app, ctx.shot("idle"), "idle window")

    for picks, what in (((), "nothing picked"), ((COMBO1,), "only the hours picked")):
        for combo in picks:
            app.pick(combo, 0)
        mark = app.mark()
        app.click(MULAI)
        c.require(app.message_box() is not None, f"MULAI with {what} shows a System Message box")
        if not picks:
            look(ctx, app, ctx.shot("warning"), "with the warning open")
        c.check(app.answer("Return"), f"Return closes the warning ({what})")
        time.sleep(2.5)  # more than two ticks: a period that had started would show a clock
        changed = [t for t in app.captions(mark) if t != "Waktoria"]
        c.check(app.title() == "Waktoria" and not changed and app.alive(), f"still idle after the warning ({what})",
                f"caption {app.title()!r}, changes {changed}, running {app.alive()}")

    c.check(ctx.guard.calls() == [], "no shutdown is recorded while idle", ctx.guard.calls())
    app.request_close()
    c.check(app.answer("y"), "closing the idle window asks, and y answers Yes")
    status = app.exit_status()
    c.check(status == 0, "the program ends with status 0 after close -> Yes", status)
    c.check(ctx.guard.calls() == [], "close -> Yes runs no shutdown", ctx.guard.calls())


def period_abort_and_close(ctx):
    """0 h 1 min 5 s started from the keyboard and counted in the caption; abort No and Yes, a restart,
    close No (minimised, still counting) and close Yes (ends without a shutdown)."""
    c = ctx.checks
    app = ctx.app("running")
    app.pick(COMBO1, 0)
    app.pick(COMBO2, 1)
    # Tab order from Combo2: the unseen Combo3 (seconds, picked here by keyboard: Home is "0", five
    # Downs make "5"), the option buttons' group (one tab stop), then MULAI.
    mark = app.mark()
    app.key("Tab", "Home", *(["Down"] * 5))
    app.key("Tab", "Tab", "space")
    seen = app.clocks(3, mark, timeout=10)
    c.require(bool(seen), "Tab from Combo2 goes by Combo3 and the option group to MULAI; space starts",
              f"captions {app.captions(mark)}")
    expected = [clock_text(seconds_of(START) - n) for n in range(3)]
    c.check(seen[:1] == [START], "the first tick shows the picked time, seconds from Combo3", seen)
    c.check(app.captions(mark)[:3] == expected, "each tick counts one second down in the caption, from the first on",
            app.captions(mark))
    look(ctx, app, ctx.shot("running"), "running window")

    # While running ABORT is the only control that takes the focus, so Tab lands on it from anywhere.
    app.key("Tab", "space")
    c.require(app.message_box(5) is not None, "after the start, Tab reaches ABORT and space asks Are you sure ?")
    before, mark = app.title(), app.mark()
    c.check(app.answer("n"), "n answers No in the abort box")
    after = app.clocks(2, mark, 5)
    c.check(len(after) == 2 and counts_down(after) and seconds_of(after[0]) < seconds_of(before),
            "after No the countdown goes on", f"{before} then {after}")

    app.key("Tab", "Return")
    c.require(app.message_box(5) is not None, "Return on ABORT brings the abort box again")
    c.check(app.answer("y"), "y answers Yes in the abort box")
    c.check(bool(wait_until(lambda: app.title() == "TIME OUT", 5)), "after Yes the caption is TIME OUT", app.title())
    mark = app.mark()
    time.sleep(3)  # three ticks' worth: a timer still running would have written the clock again
    c.check(app.title() == "TIME OUT" and app.captions(mark) == [] and app.alive(), "TIME OUT stays: the timer is off",
            f"{app.title()!r}, changes {app.captions(mark)}")

    # The lists keep their picks, so a new start counts from the same time again.
    mark = app.mark()
    app.click(MULAI)
    restart = app.clocks(2, mark, 5)
    c.check(restart[:1] == [START] and counts_down(restart), "a new start counts again from the listed time", restart)

    app.request_close()
    c.check(app.answer("n"), "closing asks, and n answers No")
    c.check(bool(wait_until(lambda: app.x.minimised(app.win), 10)), "after No the window is minimised",
            app.x.wm_state(app.win))
    was, mark = app.title(), app.mark()
    later = app.clocks(2, mark, 5)
    c.check(len(later) == 2 and app.alive() and counts_down(later) and seconds_of(later[0]) < seconds_of(was),
            "minimised, the countdown goes on", f"{was} then {later}")

    app.x.activate(app.win)
    c.check(bool(wait_until(lambda: app.x.wm_state(app.win)[0] == "Normal", 10)),
            "the minimised window can be restored", app.x.wm_state(app.win))
    app.request_close()
    c.check(app.answer("y"), "closing again, y answers Yes")
    status = app.exit_status()
    c.check(status == 0, "close -> Yes ends the running program with status 0", status)
    c.check(ctx.guard.calls() == [], "close -> Yes runs no shutdown", ctx.guard.calls())


def start_period(app, minutes=0):
    """0 h and `minutes` picked and MULAI clicked (with 0 min the first tick is the period's end).
    Returns the caption mark from just before the click."""
    app.pick(COMBO1, 0)
    app.pick(COMBO2, minutes)
    mark = app.mark()
    app.click(MULAI)
    return mark


def zero_period_shuts_down(ctx):
    """0 h 0 min: the first tick shows 00:00:00, starts the system's shutdown once, and the program ends."""
    c = ctx.checks
    app = ctx.app("zero")
    mark = start_period(app)
    calls = ctx.guard.wait_for_calls(1, LONG)
    status = app.exit_status()
    time.sleep(0.3)  # the window's last notices
    check_shutdown(ctx, calls)
    c.check(status == 0, "then the program ends with status 0", status)
    c.check(app.captions(mark) == ["00:00:00"], "the caption shows 00:00:00 before the program ends",
            app.captions(mark))




def refused_end_is_reported(ctx):
    """A seat that refuses the shutdown (no right to it): the end command runs once, a box titled
    Waktoria stands in front of the window at 00:00:00, and once it is answered the program ends with
    status 1."""
    c = ctx.checks
    ctx.guard.answer("refuse")
    app = ctx.app("refused")
    mark = start_period(app)
    box = app.message_box(title=ERROR_BOX)
    c.require(box is not None, "a refused shutdown brings a box titled Waktoria")
    c.check(app.title() == "00:00:00" and app.alive(), "behind it the window shows 00:00:00 and waits",
            f"caption {app.title()!r}, running {app.alive()}")
    time.sleep(0.5)  # the box's paint
    ctx.shot("refused")
    check_shutdown(ctx, ctx.guard.calls())
    c.check(app.answer("Return", title=ERROR_BOX), "Return closes the box")
    status = app.exit_status()
    c.check(status == 1, "then the program ends with status 1", status)
    c.check(app.captions(mark) == ["00:00:00"], "the caption showed 00:00:00 to the end", app.captions(mark))
    check_shutdown(ctx, ctx.guard.calls())


def locked_machine_is_forced(ctx):
    """A locked Windows seat refuses the unforced shutdown (1271): the program forces it once, and the
    forced shutdown ends the session and the program."""
    c = ctx.checks
    ctx.guard.answer("locked")
    app = ctx.app("locked")
    start_period(app)
    calls = ctx.guard.wait_for_calls(2, LONG)
    status = app.exit_status()
    check_shutdown(ctx, calls, forced=True)
    c.check(status == 0, "the forced shutdown ends the program with status 0", status)
    c.check(app.message_box(0, title=ERROR_BOX) is None, "and no failure is reported")


def held_session_end_is_forced(ctx):
    """Another program with unsaved work holds the session's end back (it was asked first, and said
    no): the program's wait for the session's end runs out, it forces the shutdown once, and that ends
    the session, the other program and the program."""
    c, guard = ctx.checks, ctx.guard
    notes = os.path.join(ctx.x.workdir, "unsaved-work-asked.txt")
    if os.path.exists(notes):
        os.remove(notes)
    guard.ready()
    with open(os.path.join(ctx.x.workdir, "unsaved-work.log"), "w") as out:
        other = ctx.x.procs.start(guard.command(guard.unsaved_work) + [guard.windows_path(notes)],
                                  cwd=ctx.x.workdir, env=guard.env(ctx.x.env), stdout=out,
                                  stderr=subprocess.STDOUT)
    wait_until(lambda: ctx.x.windows_of(other.pid, "^Unsaved work$"), LONG, "the window with unsaved work")
    app = ctx.app("held")
    start_period(app)
    calls = guard.wait_for_calls(2, LONG + 40)  # the program waits out its bound for the session's end
    status = app.exit_status()
    asked = open(notes).read().split() if os.path.exists(notes) else []
    c.check(asked[:1] == ["asked"], "the session's end asked the program with unsaved work, which said no",
            asked)
    check_shutdown(ctx, calls, forced=True)
    c.check(status == 0, "the forced shutdown ends the program with status 0", status)
    c.check(bool(wait_until(lambda: other.poll() is not None, LONG)),
            "and the program with unsaved work with it")


def two_second_period(ctx, app, what="the caption counts"):
    """0 h 0 min, and a 2 typed in the unseen Combo3 after a Tab: the period counts 00:00:02,
    00:00:01, 00:00:00, then the end command once and the program ends with status 0."""
    c = ctx.checks
    app.pick(COMBO1, 0)
    app.pick(COMBO2, 0)
    app.key("Tab", "2")
    mark = app.mark()
    app.click(MULAI)
    calls = ctx.guard.wait_for_calls(1, LONG)
    status = app.exit_status()
    time.sleep(0.3)
    c.check(app.captions(mark) == ["00:00:02", "00:00:01", "00:00:00"],
            f"{what} 00:00:02, 00:00:01, 00:00:00", app.captions(mark))
    check_shutdown(ctx, calls)
    c.check(status == 0, "then the program ends with status 0", status)


def seconds_list_by_tab(ctx):
    """Tab from Combo2 reaches the unseen Combo3; a 2 typed there makes a 2 s period from 0 h 0 min."""
    two_second_period(ctx, ctx.app("seconds"))


def second_start_brings_the_first_forward(ctx):
    """A second start while a period runs in the minimised window opens no window of its own and ends
    with status 0; the running window comes back restored and in front, still counting; close -> Yes."""
    c = ctx.checks
    app = ctx.app("first")
    mark = start_period(app, minutes=1)
    c.require(len(app.clocks(1, mark, 10)) == 1, "the first program counts", app.captions(mark))
    app.request_close()
    c.check(app.answer("n"), "closing asks, and n answers No")
    c.require(bool(wait_until(lambda: app.x.minimised(app.win), 10)), "the first window is minimised",
              app.x.wm_state(app.win))

    ctx.started.append("second")
    second = ctx.program.start(ctx.x, "second", app.procs)
    try:
        # Polled while it runs: a window of its own shows here before the program could end.
        windows = wait_until(lambda: ctx.x.windows_of(second.pid) or second.poll() is not None, LONG)
        c.check(windows is True, "the second start opens no window", windows)
        ended = wait_until(lambda: second.poll() is not None, LONG)
        c.check(ended and second.returncode == 0, "the second start ends with status 0", second.poll())
    finally:
        app.procs.stop(second)
    c.check(bool(wait_until(lambda: app.x.wm_state(app.win)[0] == "Normal" and not app.x.minimised(app.win), 10)),
            "the running window is restored", app.x.wm_state(app.win))
    c.check(bool(wait_until(lambda: app.x.active() == app.win, 10)), "the running window is the active one",
            f"active {app.x.active()}, the first's {app.win}")
    was, mark = app.title(), app.mark()
    later = app.clocks(2, mark, 5)
    c.check(len(later) == 2 and counts_down(later) and seconds_of(later[0]) < seconds_of(was),
            "the running window still counts down", f"{was} then {later}")

    app.request_close()
    c.check(app.answer("y"), "closing the running window, y answers Yes")
    c.check(app.exit_status() == 0, "close -> Yes ends it with status 0", app.proc.poll())
    c.check(ctx.guard.calls() == [], "no shutdown is recorded", ctx.guard.calls())


SCENARIOS = {f.__name__: f for f in (idle_window_and_warning, period_abort_and_close, zero_period_shuts_down,
                                     seconds_list_by_tab, second_start_brings_the_first_forward,
                                     refused_end_is_reported, locked_machine_is_forced,
                                     held_session_end_is_forced)}
# The seat's answer a scenario needs of the guard's fake: it runs only where the program's seats give it.
NEEDS = {"refused_end_is_reported": "refuse", "locked_machine_is_forced": "locked",
         "held_session_end_is_forced": "held"}


# ---------------------------------------------------------------- running them

def _tail(path, lines=15):
    if os.path.exists(path) and os.path.getsize(path):
        with open(path, errors="replace") as f:
            print(f"--- {os.path.basename(path)} (tail)\n" + "".join(f.readlines()[-lines:]), flush=True)


def run(program, session, shots, names=None):
    """Runs the named scenarios (all when None) with an entered guard and a started session; returns the
    Checks. Every program a scenario started is ended after it, and the fake's record cleared."""
    checks = Checks()
    ctx = Context(program, session, shots, checks)
    for name in names or [n for n in SCENARIOS if NEEDS.get(n, "success") in program.seat_answers]:
        log("==", name)
        ctx.guard.clear()
        try:
            SCENARIOS[name](ctx)
        except Skip:
            raise
        except Exception as error:  # one broken scenario must not hide the others' results
            checks.check(False, f"{name} ran to its end", repr(error))
            if not isinstance(error, Stop):
                traceback.print_exc()
            for started in ctx.started:
                _tail(os.path.join(session.workdir, f"{started}.log"))
        finally:
            ctx.end_apps()
            ctx.started = []
            ctx.guard.clear()
    return checks


def run_guarded(program_name, exe, fake, workdir, shots=None, names=None, prepare=None, arch=None):
    """Everything from guard to report: 0 all checks passed, 1 a check failed, 77 skipped (said why).
    `prepare(guard)`, if given, runs once the guard is in place and before any scenario: it may install
    the program there (guard.wine("msiexec", "/i", package, "/qn") under Wine). `arch` is the Wine
    prefix's (programs.make)."""
    workdir = os.path.abspath(workdir)
    shots = os.path.abspath(shots or os.path.join(workdir, "screenshots"))
    unknown = [n for n in names or () if n not in SCENARIOS]
    if unknown:
        raise ValueError(f"no such scenario: {', '.join(unknown)} (there are: {', '.join(SCENARIOS)})")
    program = programs.make(program_name, exe, fake, workdir, arch)
    try:
        if prepare is None:
            program.available()
        os.makedirs(shots, exist_ok=True)
        with program.guard:
            if prepare is not None:
                prepare(program.guard)
                program.available()
            with XSession(os.path.join(workdir, "session"), displays=program.displays) as session:
                checks = run(program, session, shots, names)
    except Skip as why:
        print("SKIP:", why, flush=True)
        return SKIP
    log("screenshots in", shots)
    return checks.report()

