#!/usr/bin/env python3
"""What the Linux program opens on its way to the painted window: started under `strace -f -e
trace=openat` inside the Linux guard, on the harness's Xvfb with openbox, until its window is painted.
No image-format plugin (nor the JPEG library one of them pulls in) may be opened or even looked at: the
program's artwork is PNG, which it reads without asking the plugins for the format. Exit status 0 when
the check passed, 1 when it failed, 77 when the guard or strace could not be had (then the program was
not started). --show prints every file opened."""

import os
import re
import subprocess
import sys
import time
import types

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                                "bench"))
from benchlib import mapped_and_painted  # noqa: E402
from harness import programs, runner, xlib  # noqa: E402
from harness.checks import no_shutdown  # noqa: E402
from harness.common import log, need_tools, wait_until  # noqa: E402
from harness.window import TITLE  # noqa: E402

# A path the trace must not show: Qt's image-format plugins (their folder too: looking there for a
# plugin costs a scan of every file in it) and the JPEG library.
FORBIDDEN = re.compile(r"/imageformats(/|$)|/libjpeg\.so")
OPENED = re.compile(r'^(\d+)\s+openat\([^"]*"([^"]*)"')


def children(pid):
    found = []
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/children") as f:
            found += [int(p) for p in f.read().split()]
    return found


def opened(trace):
    """(pid, path) of each openat in an strace -f output, in order."""
    with open(trace, errors="replace") as f:
        return [(int(m.group(1)), m.group(2)) for m in map(OPENED.match, f) if m]


def startup_opens_no_image_plugin(ctx):
    """The program started under strace until its window is painted: no image plugin is opened."""
    c = ctx.checks
    need_tools("strace")
    trace = os.path.join(ctx.work, "startup.strace")
    ctx.guard.ready()
    log_file = open(os.path.join(ctx.x.workdir, "traced.log"), "w")
    tracer = ctx.x.procs.start(["strace", "-f", "-qq", "-e", "trace=openat", "-o", trace, "--", ctx.program.exe],
                               cwd=ctx.x.workdir, env=ctx.program.env(ctx.x.env), stdout=log_file,
                               stderr=subprocess.STDOUT)
    try:
        pid = wait_until(lambda: (children(tracer.pid) or [None])[0], 30, "the traced program to start")
        # Slowed by the trace, on a busy machine: its window named first, with a generous bound.
        wait_until(lambda: ctx.x.windows_of(pid, TITLE), 90, f"a window named Waktoria of the traced pid {pid}")
        display = xlib.Display(ctx.x.display)
        try:
            t0 = time.monotonic()
            process = types.SimpleNamespace(pid=pid)
            mapped, painted, _, _ = mapped_and_painted(display, process, t0, time.monotonic, "waktoria")
        finally:
            display.close()
        log(f"traced program {pid}: mapped after {mapped * 1000:.0f} ms, painted after {painted * 1000:.0f} ms "
            "(slowed by the trace)")
    finally:
        # The program, not strace: a tracer told to end lets its tracee run on.
        for child in children(tracer.pid) if tracer.poll() is None else []:
            os.kill(child, 15)
        try:
            tracer.wait(30)
        except subprocess.TimeoutExpired:
            tracer.kill()
        log_file.close()
        ctx.guard.after_program()
    files = opened(trace)
    c.require(any(path.endswith("libQt6Gui.so.6") for _, path in files),
              "the trace holds the program's own opens (Qt's libraries)", f"{len(files)} opens")
    if ctx.show:
        for who, path in files:
            print(who, path)
    bad = sorted({path for _, path in files if FORBIDDEN.search(path)})
    c.check(not bad, "no image-format plugin nor the JPEG library is opened on the way to the painted window",
            bad)
    no_shutdown(ctx)


def trace_startup():
    parser = runner.arguments(__doc__)
    parser.add_argument("--show", action="store_true", help="print every file the program opened")
    args = parser.parse_args()
    program = programs.make("linux", args.exe, args.fake, os.path.abspath(args.work))

    def traced(ctx):
        ctx.show = args.show
        startup_opens_no_image_plugin(ctx)
    suite = {"startup_opens_no_image_plugin": traced}
    return runner.run_in_guard(program, args.work, suite, list(suite), args.layout)


if __name__ == "__main__":
    sys.exit(trace_startup())
