#!/usr/bin/env python3
"""The harness's own check of what a wait for a window that never comes says: a stand-in program
(fakes/no_window.cpp) started as the real one is, under its guard, on the harness's Xvfb with openbox,
that hangs, that ends with a status and (Linux) that a signal ends. The failure must say which; for
the one that hangs it must say that it still runs, and its threads' stacks and the X server's windows
must be in the log. Exit status 0 when every check passed, 1 when one failed, 77 when the guard could
not be made safe (then nothing ran)."""

import contextlib
import io
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import programs, runner  # noqa: E402
from harness.common import Stop  # noqa: E402
from harness.guards import LinuxGuard, WineGuard  # noqa: E402
from harness.window import LONG  # noqa: E402

# Seconds the one that hangs is given: the diagnosis, not the patience, is what is checked. The ones
# that end are given as long as a program is (LONG): their wait ends with them, however slow the start.
WAIT = 3
NO_WINDOW = "with 0 X window(s) of its pid, under window manager openbox; the session's openbox runs (pid "

# name -> the stand-in's arguments, how long its window is waited for, what the failure must say and
# what the log must hold, per program. The stacks must show the stand-in's own waiting thread.
CASES = {
    "hangs": (("hang",), WAIT, {"linux": ("still runs", "state S (sleeping), 2 thread(s)", NO_WINDOW),
                                "win32": ("still runs", NO_WINDOW)},
              {"linux": ("wait_for_ever", "Root window id"),
               "win32": ("Backtracing for thread", "no_window.exe)", "Root window id")}),
    "exits": (("exit", "3"), LONG, {"linux": ("ended with status 3",), "win32": ("ended with status 3",)}, {}),
    "aborts": (("abort",), LONG, {"linux": ("ended with signal 6 (SIGABRT)",)}, {}),
}


def no_window_case(name, args, timeout, said, logged):
    def scenario(ctx):
        c, program = ctx.checks, ctx.program.name
        ctx.program.args = args
        out, failure = io.StringIO(), None
        try:
            with contextlib.redirect_stdout(out):
                ctx.app(name, window_timeout=timeout, watch=False)
        except (AssertionError, Stop) as error:
            failure = str(error)
        finally:
            sys.stdout.write(out.getvalue())  # the log as the harness wrote it
        c.check(failure is not None and all(text in failure for text in said[program]),
                f"the stand-in that {name} fails the wait, saying {' and '.join(said[program])}", failure)
        for text in logged.get(program, ()):
            c.check(text in out.getvalue(), f"the log of the stand-in that {name} holds {text!r}")
    return scenario


def window_wait():
    parser = runner.arguments(__doc__)
    parser.add_argument("--program", required=True, choices=("linux", "win32"),
                        help="linux, or win32: then --exe is run under Wine")
    parser.add_argument("--prefix", help="win32: the Wine prefix (kept between runs)")
    args = parser.parse_args()
    if args.program == "linux":
        program = programs.LinuxProgram(args.exe, LinuxGuard(args.fake, args.work))
    else:
        prefix = args.prefix or os.path.join(args.work, "prefix")
        program = programs.WineProgram(args.exe, WineGuard(args.fake, prefix))
    suite = {name: no_window_case(name, *cases) for name, cases in CASES.items()}
    names = [name for name, (_, _, said, _) in CASES.items() if program.name in said]
    return runner.run_in_guard(program, args.work, suite, names, args.layout)


if __name__ == "__main__":
    sys.exit(window_wait())
