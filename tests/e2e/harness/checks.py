"""Checks that go on after a failure, and the checks every suite makes of the window: its look, its
clock captions, its end command."""

from .common import SKIP, Stop, log
from .images import CYAN
from .session import DESKTOP
from .window import seconds_of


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


def clock_text(seconds):
    return "%02d:%02d:%02d" % (seconds // 3600, seconds // 60 % 60, seconds % 60)


def counts_down(clocks):
    return len(clocks) >= 2 and all(seconds_of(a) - seconds_of(b) == 1 for a, b in zip(clocks, clocks[1:]))


def look(c, image, client, frame, what, s=lambda v: v):
    """The desktop shows through the see-through parts, no pixel on screen is the key colour, the rest of
    the window is drawn and the frame's inside is black. `client` is the client area on the screen,
    `frame` the frame's rectangle in it, `s` scales the margins' 96 DPI pixels as the window is."""
    through = image.count(DESKTOP, client)
    cyan = image.find(CYAN)
    c.check(through > 0, f"{what}: the desktop shows through the see-through parts", f"{through} pixels")
    c.check(cyan is None, f"{what}: no pixel of the key colour is visible", f"the first at {cyan}")
    area = client[2] * client[3]
    drawn = area - through
    c.check(drawn > area // 10, f"{what}: the window itself is drawn", f"{drawn} pixels")
    fx, fy, fw, fh = frame
    inner = (client[0] + fx + s(20), client[1] + fy + s(40), fw - s(40), fh - s(50))
    black = image.count((0, 0, 0), inner)
    c.check(black > inner[2] * inner[3] // 2, f"{what}: the frame's inside is black", f"{black} black pixels")
    log(f"{what}: {through} desktop-coloured pixels inside the client area, first cyan pixel: {cyan}")


def app_look(ctx, app, image, what):
    """look(...) of a running App's window."""
    look(ctx.checks, image, app.client_rect(), app.frame, what, app.s)


def no_shutdown(ctx, what="no shutdown is recorded"):
    """The fake has recorded no end command (yet)."""
    return ctx.checks.check(ctx.guard.calls() == [], what, ctx.guard.calls())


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
