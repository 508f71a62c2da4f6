#!/usr/bin/env python3
"""Windows program figures: size and imports of waktoria.exe, and its timer cadence under Wine.

Run by hand (not in ctest/CI), after `cmake --workflow --preset win32`:
    python3 bench/win32/bench.py [--runs 3] [--build build/win32]
Each cadence run starts a 0 h 1 min period in a private Wine prefix whose system32\\shutdown.exe is the
recording fake (verified before the program starts) and times every caption change and the shutdown.
"""
import argparse
import ctypes
import json
import os
import re
import statistics
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e", "win32"))
import harness  # noqa: E402
import e2e  # noqa: E402
from harness import log  # noqa: E402

INTERVAL = 0.990
TICKS = 61                       # 00:01:00 down to 00:00:00, which starts the shutdown
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "comctl32.dll", "comdlg32.dll", "shell32.dll",
               "advapi32.dll", "ole32.dll", "oleaut32.dll", "gdiplus.dll", "msvcrt.dll", "uxtheme.dll",
               "msimg32.dll", "shlwapi.dll", "version.dll", "winmm.dll", "imm32.dll", "dwmapi.dll"}


def now():
    # Wine's QueryPerformanceCounter and GetTickCount64 follow the host's CLOCK_MONOTONIC_RAW (the harness
    # checks this on every run), so the fake's stamp and these host stamps share one clock.
    return time.clock_gettime(time.CLOCK_MONOTONIC_RAW)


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


class XTest:
    """A click sent straight to the X server, stamped once the server has taken it (XSync)."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.dpy = self.x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open " + display)

    def click(self):
        self.xtst.XTestFakeButtonEvent(self.dpy, 1, 1, 0)
        self.x11.XSync(self.dpy, 0)
        time.sleep(0.05)
        self.xtst.XTestFakeButtonEvent(self.dpy, 1, 0, 0)   # the button acts on release
        self.x11.XSync(self.dpy, 0)
        return now()

    def close(self):
        self.x11.XCloseDisplay(self.dpy)


def cadence_run(session, exe, index, shots):
    checks = e2e.Checks()
    app = e2e.App(session, exe, checks)
    app.find_window()
    app.locate_client(harness.screenshot(session, os.path.join(shots, f"cadence-{index}.png")))
    app.pick(e2e.COMBO1, 0)
    app.pick(e2e.COMBO2, 1)
    session.clear_fake_log()

    captions = []
    spy = subprocess.Popen(["stdbuf", "-oL", "xprop", "-spy", "-id", str(app.window), "_NET_WM_NAME"],
                           env=session.env(), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    session.procs.append(spy)

    def read_spy():
        for line in spy.stdout:
            stamp = now()
            m = re.search(r'"(.*)"', line)
            if m:
                captions.append((stamp, m.group(1)))
    threading.Thread(target=read_spy, daemon=True).start()

    seen = {}
    stop = threading.Event()

    def poll_log():   # when the fake's record first appears, polled every millisecond
        while not stop.is_set():
            try:
                if os.path.getsize(session.fake_log) > 0:
                    seen["t"] = now()
                    return
            except OSError:
                pass
            time.sleep(0.001)
    threading.Thread(target=poll_log, daemon=True).start()

    floor = []   # the machine's own lateness: a host thread waking at the same due times

    def reference(t0):
        for n in range(1, TICKS + 1):
            due = t0 + n * INTERVAL
            while (left := due - now()) > 0:
                time.sleep(left)
            floor.append(now() - due)

    session.run("xdotool", "mousemove", "--sync", *map(str, app.at(e2e.MULAI)))
    time.sleep(0.5)
    xtest = XTest(session.display)
    click = xtest.click()
    xtest.close()
    threading.Thread(target=reference, args=(click,), daemon=True).start()

    records = harness.wait_for(session.fake_records, TICKS * INTERVAL + 30, 0.05) or []
    status = app.exit_status(30)
    time.sleep(0.3)
    stop.set()
    spy.terminate()
    spy.wait(timeout=10)
    if len(records) != 1 or records[0].get("cmdline") != "shutdown -s -t 00":
        raise RuntimeError(f"run {index}: unexpected shutdown records {records}")

    r = records[0]
    stamped = int(r["qpc"]) / int(r["qpf"])
    polled = seen.get("t")
    # The fake stamps itself before writing; the poll sees the file right after, on the same clock.
    clock_agrees = polled is not None and 0 <= polled - stamped < 0.05
    shutdown_at = (stamped if clock_agrees else polled) - click

    ticks = {}
    for stamp, caption in captions:
        if stamp > click and e2e.CLOCK.match(caption):
            n = TICKS - e2e.seconds_of(caption)
            ticks.setdefault(n, stamp - click)
    deviations = {n: t - n * INTERVAL for n, t in ticks.items()}
    deviations[TICKS] = shutdown_at - TICKS * INTERVAL     # the 61st tick is the shutdown itself
    ns = sorted(deviations)
    slope = statistics.linear_regression(ns, [deviations[n] for n in ns]).slope if len(ns) > 2 else 0.0
    result = {
        "run": index, "exit_status": status, "caption_ticks_seen": len(ticks),
        "missing_ticks": [n for n in range(1, TICKS) if n not in ticks],
        "shutdown_after_click_s": shutdown_at, "shutdown_clock": "fake's QPC" if clock_agrees else "file poll",
        "qpc_to_poll_ms": None if polled is None else 1000 * (polled - stamped),
        "median_deviation_ms": 1000 * statistics.median(deviations.values()),
        "worst_deviation_ms": 1000 * max(deviations.values(), key=abs),
        "creep_ms_per_tick": 1000 * slope,
        "first_to_last_ms": 1000 * (deviations[TICKS] - deviations[min(ns)]),
        "floor_median_ms": 1000 * statistics.median(floor) if floor else None,
        "floor_worst_ms": 1000 * max(floor) if floor else None,
        "show": r.get("show"),
    }
    log("run", index, json.dumps(result))
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "win32"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--exe", help="default: BUILD/platform/win32/waktoria.exe")
    parser.add_argument("--fake", help="default: BUILD/tests/e2e/win32/fake_shutdown.exe")
    args = parser.parse_args()
    exe = args.exe or os.path.join(args.build, "platform", "win32", "waktoria.exe")
    fake = args.fake or os.path.join(args.build, "tests", "e2e", "win32", "fake_shutdown.exe")
    for path in (exe, fake):
        if not os.path.exists(path):
            sys.exit(f"missing {path}: build the win32 preset first")

    figures = {"size": size_and_imports(exe)}
    if args.runs <= 0:
        return 0
    work = os.path.join(args.build, "bench-win32")
    shots = os.path.join(work, "screens")
    os.makedirs(shots, exist_ok=True)
    session = harness.Session(work, fake)
    harness.install_signal_cleanup(session)
    runs = []
    try:
        try:
            session.setup()     # refuses to go on unless the fake is what Wine runs as shutdown.exe
        except harness.Skip as why:
            sys.exit(f"not measured: {why}")
        for i in range(1, args.runs + 1):
            runs.append(cadence_run(session, exe, i, shots))
            session.run("wineserver", "-k", timeout=30, check=False)
            session.run("wineserver", "-w", timeout=30, check=False)
    finally:
        session.close()

    med = lambda key: statistics.median(r[key] for r in runs)
    summary = {
        "runs": len(runs),
        "shutdown_after_click_s_median": med("shutdown_after_click_s"),
        "expected_s": TICKS * INTERVAL,
        "median_deviation_ms_median": med("median_deviation_ms"),
        "worst_deviation_ms": max((r["worst_deviation_ms"] for r in runs), key=abs),
        "creep_ms_per_tick_median": med("creep_ms_per_tick"),
        "first_to_last_ms_median": med("first_to_last_ms"),
        "floor_median_ms_median": med("floor_median_ms"),
        "floor_worst_ms": max(r["floor_worst_ms"] for r in runs),
        "caption_ticks_seen": [r["caption_ticks_seen"] for r in runs],
        "shutdown_clock": sorted({r["shutdown_clock"] for r in runs}),
    }
    figures.update(runs=runs, summary=summary)
    with open(os.path.join(work, "figures.json"), "w") as f:
        json.dump(figures, f, indent=1)
    print(json.dumps(summary, indent=1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
