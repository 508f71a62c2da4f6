#!/usr/bin/env python3
"""Windows program figures: size and imports of waktoria.exe, its timer cadence and its start-up under Wine.

Run by hand (not in ctest/CI), after `cmake --workflow --preset win32`:
    python3 bench/win32/bench.py [--runs 3] [--build build/win32]
    python3 bench/win32/bench.py --mode startup [--startups 7] [--baseline OLD.exe]
Each cadence run starts a 0 h 1 min period inside the end-to-end harness's Wine guard (a private prefix
whose system32\\shutdown.exe is the recording fake, verified before the program starts) and times every
caption change and the shutdown. The start-up mode starts the program and the reference window
(bench/win32/reference_window.cpp: a bare window of the same size with one label) in turn, in the same
guard and with one running Wine server, and times each from the start to its window being mapped and to
its contents being painted; medians, and the program's as ratios to the reference's. --baseline adds
another build of the program to the same rounds (a before-and-after in one run).
"""
import argparse
import json
import os
import re
import signal
import statistics
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.join(ROOT, "bench"))
from benchlib import TICKS, cadence, click_at, deviations, mapped_and_painted, ms  # noqa: E402
from harness.common import Skip, log, wait_until  # noqa: E402
from harness.guards import WineGuard  # noqa: E402
from harness.programs import WineProgram  # noqa: E402
from harness.session import XSession  # noqa: E402
from harness.layout import Layout  # noqa: E402
from harness.window import HOURS, MINUTES, MULAI, App  # noqa: E402
from harness.xlib import Display, TitleWatcher  # noqa: E402

# The known DLLs, which Windows always takes from the system directory (tests/win32/check_imports.cmake).
SYSTEM_DLLS = {"advapi32.dll", "comdlg32.dll", "gdi32.dll", "imagehlp.dll", "kernel32.dll", "msvcrt.dll",
               "ole32.dll", "oleaut32.dll", "psapi.dll", "rpcrt4.dll", "setupapi.dll", "shell32.dll",
               "shlwapi.dll", "user32.dll", "ws2_32.dll"}


def now():
    # Wine's QueryPerformanceCounter and GetTickCount64 follow the host's CLOCK_MONOTONIC_RAW (the harness
    # checks this on every run), so the fake's stamp and these host stamps share one clock.
    return WineGuard.clock()


def size_and_imports(exe):
    size = os.path.getsize(exe)
    out = subprocess.run(["i686-w64-mingw32-objdump", "-p", exe], check=True, stdout=subprocess.PIPE,
                         text=True).stdout
    dlls = re.findall(r"DLL Name:\s*(\S+)", out)
    foreign = [d for d in dlls if d.lower() not in SYSTEM_DLLS]
    print(f"waktoria.exe: {size} bytes = {size / 1024:.1f} KiB (goal <= 256 KiB: "
          f"{'met' if size <= 256 * 1024 else 'MISSED'})")
    print("imports:", ", ".join(dlls), "" if not foreign else f"-- NOT system DLLs: {foreign}")
    return {"bytes": size, "imports": dlls, "foreign_imports": foreign}


def cadence_run(session, program, layout, reference_exe, index, shots):
    """One 0 h 1 min period of waktoria.exe, with the reference ticker counting alongside."""
    guard = program.guard
    guard.ready()
    reference = session.procs.start(guard.command(reference_exe), env=guard.env(session.env),
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ref_window = wait_until(lambda: session.windows_of(reference.pid, "^Reference$"), 60, interval=0.25)
    if not ref_window:
        raise RuntimeError("the reference ticker did not open its window")
    ref_window = ref_window[0]
    rx, ry, rw, rh = session.geometry(ref_window)

    app = App(program, session, f"cadence-{index}", shots, layout, session.procs, watch=False)
    app.pick(HOURS, 0)
    app.pick(MINUTES, 1)
    guard.clear()
    spy = TitleWatcher(session.display, app.win, now)
    ref_spy = TitleWatcher(session.display, ref_window, now)

    seen = {}
    stop = threading.Event()

    def poll_log():   # when the fake's record first appears, polled every millisecond
        while not stop.is_set():
            try:
                if os.path.getsize(guard.log_path) > 0:
                    seen["t"] = now()
                    return
            except OSError:
                pass
            time.sleep(0.001)
    threading.Thread(target=poll_log, daemon=True).start()

    floor = []   # the host's own lateness: a thread waking at the program's due times

    def host_floor(t0):
        for n in range(1, TICKS + 1):
            due = t0 + n * layout.tick
            while (left := due - now()) > 0:
                time.sleep(left)
            floor.append(now() - due)

    time.sleep(0.5)
    click = click_at(session, app.at(app.point(MULAI)), now)
    threading.Thread(target=host_floor, args=(click,), daemon=True).start()
    ref_click = click_at(session, (rx + rw // 2, ry + rh // 2), now)

    records = [c.raw for c in guard.wait_for_calls(1, TICKS * layout.tick + 30)]
    status = app.exit_status(30)
    try:
        reference.wait(timeout=30)
    except subprocess.TimeoutExpired:
        pass
    time.sleep(0.3)
    stop.set()
    spy.close()
    ref_spy.close()
    app.close()
    if len(records) != 1 or records[0].get("cmdline") != "shutdown -s -t 00":
        raise RuntimeError(f"run {index}: unexpected shutdown records {records}")

    r = records[0]
    stamped = int(r["qpc"]) / int(r["qpf"])
    polled = seen.get("t")
    # The fake stamps itself before writing; the poll sees the file right after, on the same clock.
    clock_agrees = polled is not None and 0 <= polled - stamped < 0.05
    fake_started = (stamped if clock_agrees else polled) - click
    # Wine's process creation time (same clock as the fake's system time) marks the CreateProcess call.
    startup = (int(r["filetime"]) - int(r["created"])) / 1e7 if r.get("created") else None
    called = fake_started - startup if startup is not None and 0 <= startup < 2 else None

    dev = deviations(spy.changes, click, layout.tick)
    ref_dev = deviations(ref_spy.changes, ref_click, layout.tick)
    result = {
        "run": index, "exit_status": status, "show": r.get("show"), "click_clock_s": round(click, 6),
        "program": cadence(dev), "reference": cadence(ref_dev),
        "shutdown_called_s": None if called is None else round(called, 4),
        "shutdown_called_deviation_ms": ms(None if called is None else called - TICKS * layout.tick),
        "fake_started_s": round(fake_started, 4), "fake_clock": "QPC" if clock_agrees else "file poll",
        "process_startup_ms": ms(startup),
        "host_floor_median_ms": ms(statistics.median(floor)) if floor else None,
        "host_floor_worst_ms": ms(max(floor)) if floor else None,
    }
    log("run", index, json.dumps(result))
    result["deviations_ms"] = {n: ms(d) for n, d in sorted(dev.items())}
    result["reference_deviations_ms"] = {n: ms(d) for n, d in sorted(ref_dev.items())}
    return result


def startup_once(session, guard, display, exe):
    """Seconds from the start to the window being mapped (managed and viewable), and to its contents
    being painted (the first grab that matches what the window settles on within 0.7 s)."""
    guard.ready()
    t0 = now()
    proc = session.procs.start(guard.command(exe), env=guard.env(session.env), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    mapped, painted, _, grabs = mapped_and_painted(display, proc, t0, now, exe)
    session.procs.stop(proc)
    wait_until(lambda: display.managed_window_of(proc.pid) is None, 30, f"{exe}: its window gone")
    return {"mapped_ms": ms(mapped), "painted_ms": ms(painted), "grabs": grabs}


def startup(session, program, reference_exe, baseline_exe, rounds):
    """Rounds of one start of each, in turn, on one Wine server kept running (as on a machine that has
    started other Windows programs): medians and the programs' ratios to the reference."""
    guard = program.guard
    subjects = [("program", program.exe), ("reference", reference_exe)]
    if baseline_exe:
        subjects.insert(1, ("baseline", baseline_exe))
    # No output kept: the server stays, and would hold a pipe open for as long.
    subprocess.run(["wineserver", "-p"], env=guard.env(session.env), stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60, check=False)
    display = Display(session.display)
    runs = {name: [] for name, _ in subjects}
    try:
        for name, exe in subjects:  # the first start of each fills the caches: not counted
            startup_once(session, guard, display, exe)
        for i in range(1, rounds + 1):
            for name, exe in subjects:
                r = startup_once(session, guard, display, exe)
                runs[name].append(r)
                log(f"startup {name} #{i}:", json.dumps(r))
    finally:
        display.close()
        guard.after_program()
    summary = {name: {key: statistics.median(r[key] for r in rs) for key in ("mapped_ms", "painted_ms")}
               for name, rs in runs.items()}
    for name in runs:
        if name != "reference":
            summary[name]["ratio_to_reference"] = {
                key: round(summary[name][key] / summary["reference"][key], 3) for key in ("mapped_ms", "painted_ms")}
    summary["rounds"] = rounds
    return {"runs": runs, "summary": summary}


def bench_win32():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "win32"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--exe", help="default: BUILD/win32/waktoria.exe")
    parser.add_argument("--fake", help="default: BUILD/tests/e2e/fake_shutdown.exe")
    parser.add_argument("--layout", help="default: BUILD/tests/e2e/layout.json, the control table's")
    parser.add_argument("--reference", help="default: BUILD/bench/win32/reference_ticker.exe "
                                            "(start-up: BUILD/bench/win32/reference_window.exe)")
    parser.add_argument("--mode", choices=("cadence", "startup"), default="cadence")
    parser.add_argument("--startups", type=int, default=7, help="start-up rounds (default 7)")
    parser.add_argument("--baseline", help="start-up: another waktoria.exe measured in the same rounds")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    exe = args.exe or os.path.join(args.build, "win32", "waktoria.exe")
    fake = args.fake or os.path.join(args.build, "tests", "e2e", "fake_shutdown.exe")
    layout_json = args.layout or os.path.join(args.build, "tests", "e2e", "layout.json")
    reference_name = "reference_window.exe" if args.mode == "startup" else "reference_ticker.exe"
    reference_exe = os.path.abspath(args.reference or os.path.join(args.build, "bench", "win32", reference_name))
    baseline_exe = os.path.abspath(args.baseline) if args.baseline else None
    for path in (exe, fake, layout_json, reference_exe) + ((baseline_exe,) if baseline_exe else ()):
        if not os.path.exists(path):
            sys.exit(f"missing {path}: build the win32 preset first")
    layout = Layout.load(layout_json)

    figures = {"size": size_and_imports(exe)}
    if args.runs <= 0:
        return 0
    work = os.path.join(args.build, "bench-win32")
    shots = os.path.join(work, "screens")
    os.makedirs(shots, exist_ok=True)
    program = WineProgram(exe, WineGuard(fake, os.path.join(work, "prefix")))
    # A ctest-style SIGTERM or ^C still ends the prefix's processes and the session.
    for signum in (signal.SIGTERM, signal.SIGINT):
        signal.signal(signum, lambda number, _frame: sys.exit(128 + number))
    runs = []
    try:
        # The guard refuses to go on unless the fake is what Wine runs as shutdown.exe.
        with program.guard, XSession(os.path.join(work, "session"), displays=program.displays) as session:
            if args.mode == "startup":
                figures["startup"] = startup(session, program, reference_exe, baseline_exe, args.startups)
            else:
                for i in range(1, args.runs + 1):
                    runs.append(cadence_run(session, program, layout, reference_exe, i, shots))
    except Skip as why:
        sys.exit(f"not measured: {why}")
    if args.mode == "startup":
        with open(os.path.join(work, "startup.json"), "w") as f:
            json.dump(figures, f, indent=1)
        print(json.dumps(figures["startup"]["summary"], indent=1))
        return 0

    def med(get):
        values = [get(r) for r in runs if get(r) is not None]
        return statistics.median(values) if values else None

    def worst(get):
        return max((get(r) for r in runs), key=abs)

    summary = {"runs": len(runs), "expected_shutdown_s": round(TICKS * layout.tick, 4),
               "shutdown_called_s_median": med(lambda r: r["shutdown_called_s"]),
               "shutdown_called_deviation_ms_worst": worst(lambda r: r["shutdown_called_deviation_ms"]),
               "fake_started_s_median": med(lambda r: r["fake_started_s"]),
               "fake_clock": sorted({r["fake_clock"] for r in runs}),
               "host_floor_worst_ms": worst(lambda r: r["host_floor_worst_ms"])}
    for who in ("program", "reference"):
        summary[who] = {key: (worst if key.startswith(("worst", "jitter")) else med)(lambda r: r[who][key])
                        for key in ("first_tick_ms", "median_deviation_ms", "worst_deviation_ms", "jitter_ms",
                                    "creep_ms_per_tick", "last10_minus_first10_ms")}
        summary[who]["ticks_seen"] = [r[who]["ticks_seen"] for r in runs]
    summary["program_minus_reference_median_deviation_ms"] = round(
        summary["program"]["median_deviation_ms"] - summary["reference"]["median_deviation_ms"], 2)
    figures.update(runs=runs, summary=summary)
    with open(os.path.join(work, "figures.json"), "w") as f:
        json.dump(figures, f, indent=1)
    print(json.dumps(summary, indent=1))
    return 0


if __name__ == "__main__":
    sys.exit(bench_win32())
