"""Running a suite: a list of scenarios, each a function of one Context, inside the program's guard and
(unless the suite brings its own desktops) one X session, every failure reported with the rest."""

import argparse
import os
import signal
import sys
import traceback

from .checks import Checks
from .common import SKIP, Processes, Skip, Stop, log
from .layout import Layout
from .session import XSession
from .window import App


class Context:
    """What a scenario works with: the program (and its guard), the X session (None where the suite
    starts desktops of its own, in `work` with `procs`), the layout, the checks and the screenshots."""

    def __init__(self, program, session, shots, checks, layout, work=None, procs=None):
        self.program, self.guard, self.x, self.shots, self.checks = program, program.guard, session, shots, checks
        self.layout, self.work, self.procs = layout, work, procs
        self.apps = []
        self.started = []  # the names of the programs started, whose logs a failure shows

    def app(self, name, program=None, session=None, **options):
        """The program (or `program`) started as `name` on the session (or `session`); ended with the
        scenario."""
        self.started.append(name)
        app = App(program or self.program, session or self.x, name, self.shots, self.layout, **options)
        self.apps.append(app)
        return app

    def shot(self, name, screen=None):
        """A screenshot of the session (or of `screen`, a desktop of the suite's own), saved as NAME.png."""
        path = os.path.join(self.shots, f"{name}.png")
        image = (screen or self.x).screenshot(path)
        log("screenshot", path)
        return image

    def end_apps(self):
        for app in self.apps:
            app.close()
        self.apps = []

    def tail_logs(self, lines=15):
        """The last lines of the started programs' logs and the X server's and window manager's (empty
        ones left out), or without a session of every log of the run."""
        if self.x is not None:
            paths = [os.path.join(self.x.workdir, f"{name}.log") for name in self.started + ["xvfb", "openbox"]]
        else:
            paths = [os.path.join(folder, name) for folder, _, files in os.walk(self.work)
                     for name in sorted(f for f in files if f.endswith(".log"))]
        for path in paths:
            if os.path.exists(path) and os.path.getsize(path):
                with open(path, errors="replace") as f:
                    print(f"--- {path} (tail)\n" + "".join(f.readlines()[-lines:]), flush=True)


def run_suite(ctx, suite, names):
    """Runs the named scenarios of `suite` (name -> function of the context) in turn; returns the Checks.
    Every program a scenario started is ended after it, and the fake's record cleared."""
    for name in names:
        log("==", name)
        ctx.guard.clear()
        try:
            suite[name](ctx)
        except Skip:
            raise
        except Exception as error:  # one broken scenario must not hide the others' results
            ctx.checks.check(False, f"{name} ran to its end", repr(error))
            if not isinstance(error, Stop):
                traceback.print_exc()
            ctx.tail_logs()
        finally:
            ctx.end_apps()
            ctx.started = []
            ctx.guard.clear()
    return ctx.checks


def run_in_guard(program, work, suite, names, layout, shots=None, prepare=None, session=True):
    """Everything from guard to report: 0 all checks passed, 1 a check failed, 77 skipped (said why).
    `prepare(guard)`, if given, runs once the guard is in place and before any scenario: it may install
    the program there (guard.wine("msiexec", "/i", package, "/qn") under Wine). Without `session` the
    suite starts its desktops itself, with the context's procs, all ended afterwards."""
    work = os.path.abspath(work)
    shots = os.path.abspath(shots or os.path.join(work, "screenshots"))
    checks = Checks()
    try:
        if prepare is None:
            program.available()
        os.makedirs(shots, exist_ok=True)
        with program.guard:
            if prepare is not None:
                prepare(program.guard)
                program.available()
            # Read once the guard stands: where it cannot, the run skips whether the build wrote it or not.
            layout = layout if isinstance(layout, Layout) else Layout.load(layout)
            if session:
                with XSession(os.path.join(work, "session"), displays=program.displays) as x:
                    run_suite(Context(program, x, shots, checks, layout, work), suite, names)
            else:
                procs = Processes()
                try:
                    run_suite(Context(program, None, shots, checks, layout, work, procs), suite, names)
                finally:
                    procs.stop_all()
    except Skip as why:
        print("SKIP:", why, flush=True)
        return SKIP
    log("screenshots in", shots)
    return checks.report()


def arguments(doc):
    """The parser every suite's script starts from, with what all of them take; a ctest timeout or ^C
    still leaves the guard and ends the session's processes."""
    for signum in (signal.SIGTERM, signal.SIGINT):
        signal.signal(signum, lambda number, _frame: sys.exit(128 + number))
    parser = argparse.ArgumentParser(description=doc, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--exe", required=True, help="the program")
    parser.add_argument("--fake", required=True, help="the built recording fake shutdown of that platform")
    parser.add_argument("--work", required=True, help="folder for the guard, the session, logs and screenshots")
    parser.add_argument("--layout", required=True, help="the layout.json the build wrote from the control table")
    return parser
