#!/usr/bin/env python3
"""What a loop of connects and closes to the Linux program's session lock socket costs the program, run by
hand (not by ctest or CI): the CPU time of every thread of the program while another process connects and
closes as fast as it can for SECONDS, next to the same program's CPU time over as long idle, measured in
the same run; with --against, a second build of the program interleaved with the first. Runs inside the
end-to-end harness's Linux guard.
Usage: bench/linux/lock_flood.py [--runs N] [--seconds S] [--build DIR] [--against PROGRAM]"""

import argparse
import glob
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path[:0] = [os.path.join(ROOT, "tests", "e2e"), os.path.dirname(HERE)]
import benchlib  # noqa: E402
from harness import common, guards, layout, programs, session, window  # noqa: E402

# Another process: connects and closes until its time is up, then prints how many it made.
LOOP = """
import socket, sys, time
path, until, count = sys.argv[1], time.monotonic() + float(sys.argv[2]), 0
while time.monotonic() < until:
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        s.connect(path)
        count += 1
    except OSError:
        pass
    s.close()
print(count)
"""


def cpu_over(app, seconds, path=None):
    """The program's CPU seconds over `seconds`, with the connect loop running when `path` is given, and
    the loop's connections."""
    before = benchlib.cpu_ns(app.proc.pid)
    loop = subprocess.Popen([sys.executable, "-c", LOOP, path, str(seconds)], stdout=subprocess.PIPE,
                            text=True) if path else None
    time.sleep(seconds)
    connects = int(loop.communicate(timeout=120)[0]) if loop else 0
    time.sleep(0.5)  # what the program still had queued
    return (benchlib.cpu_ns(app.proc.pid) - before) / 1e9, connects


def measure(program, x, name, shots, table, seconds):
    """The program started on session `x`: its CPU seconds idle and with the loop, and the loop's connects."""
    program.available()
    app = window.App(program, x, name, shots, table, watch=False)
    try:
        path = max(glob.glob(os.path.join(x.env["XDG_RUNTIME_DIR"], "waktoria-*.socket")),
                   key=os.path.getmtime)  # the newest: an earlier run may have left one
        idle, _ = cpu_over(app, seconds)
        loop, connects = cpu_over(app, seconds, path)
    finally:
        app.close()
    return idle, loop, connects


def flood_bench():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=3, help="rounds, each program once a round (default 3)")
    parser.add_argument("--seconds", type=float, default=10, help="length of each loop (default 10)")
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "linux"), help="the linux preset's tree")
    parser.add_argument("--against", help="another build of the program, measured in the same rounds")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    work = os.path.join(build, "bench-lock-flood")
    builds = {"program": os.path.join(build, "qt", "waktoria")}
    if args.against:
        builds["against"] = os.path.abspath(args.against)
    guard = guards.LinuxGuard(os.path.join(build, "tests", "e2e", "fake_shutdown"), work)
    table = layout.Layout.load(os.path.join(build, "tests", "e2e", "layout.json"))
    shots = os.path.join(work, "shots")
    results = {name: {"idle": [], "loop": [], "connects": []} for name in builds}
    try:
        os.makedirs(shots, exist_ok=True)
        with guard:
            for run in range(args.runs):
                for name, exe in builds.items():
                    # A session of its own each: a program that raised its window for every request leaves
                    # the window manager busy with them for a while after it has gone.
                    with session.XSession(os.path.join(work, f"session-{name}-{run}")) as x:
                        idle, loop, connects = measure(programs.LinuxProgram(exe, guard), x, f"{name}-{run}",
                                                       shots, table, args.seconds)
                    common.log(f"{name} run {run}: idle {idle:.3f} s, loop {loop:.3f} s CPU, {connects} connects")
                    for key, value in (("idle", idle), ("loop", loop), ("connects", connects)):
                        results[name][key].append(value)
    except common.Skip as why:
        print("SKIP:", why, flush=True)
        return common.SKIP
    for name, figures in results.items():
        loop, idle = statistics.median(figures["loop"]), statistics.median(figures["idle"])
        connects = statistics.median(figures["connects"])
        print(f"{builds[name]}: median over {args.runs} runs of {args.seconds:g} s: CPU {loop:.3f} s with the "
              f"loop ({connects:.0f} connects, {1e6 * loop / max(connects, 1):.1f} us each), {idle:.3f} s idle "
              f"(min/max loop {min(figures['loop']):.3f}/{max(figures['loop']):.3f} s)", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(flood_bench())
