#!/usr/bin/env python3
"""Linux benchmarks of the real program, run by hand (not by ctest or CI): timer cadence over a 1-minute
period, start-up to the first painted window, peak RSS and CPU time, each against a bare Qt 6 window with
one label measured in the same run. Runs inside the end-to-end harness's Linux guard (a private mount
namespace), so the period's end reaches only the recording fake shutdown.
Usage: bench/linux/bench.py [--runs N] [--startups N] [--build DIR] [--json FILE] [--profile DIR]"""

import argparse
import json
import os
import platform
import signal
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.dirname(HERE))
from benchlib import cadence, click_at, cpu_ns, deviations, mapped_and_painted, spread  # noqa: E402
from harness import xlib  # noqa: E402
from harness.common import SKIP, Skip, log, wait_until  # noqa: E402
from harness.guards import LinuxGuard  # noqa: E402
from harness.programs import LinuxProgram  # noqa: E402
from harness.session import DESKTOP, XSession  # noqa: E402
from harness.layout import Layout  # noqa: E402
from harness.window import HOURS, MINUTES, MULAI, App  # noqa: E402

BUILD = os.path.join(ROOT, "build", "linux")
TARGETS = ("waktoria", "reference_window", "fake_shutdown", "layout_json")


def built(build, *parts):
    return os.path.join(build, *parts)


def build(build_dir):
    """The program, the reference window, the fake and the control table's JSON, from the linux preset's
    tree (configured if new)."""
    subprocess.run(["bash", os.path.join(ROOT, "tools", "install-deps"), "e2e"], check=True)
    if not os.path.exists(os.path.join(build_dir, "CMakeCache.txt")):
        subprocess.run(["cmake", "--preset", "linux", "-B", build_dir], cwd=ROOT, check=True,
                       stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "--target", *TARGETS], cwd=ROOT, check=True)


class Child:
    """A process known by its pid only (the program started by perf)."""

    def __init__(self, pid):
        self.pid = pid


def children_of(pid):
    """The pids of the process's children."""
    found = []
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/children") as f:
                found += [int(c) for c in f.read().split()]
        except OSError:
            pass
    return found


def peak_rss_kib(pid):
    """VmHWM: this program's own high-water mark (rusage's ru_maxrss also counts the forked parent
    before exec), or None once it has ended."""
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def reap(proc, timeout):
    """Waits for the process to end, sampling its threads and its peak RSS every 5 ms until then, and
    reaps it. Returns (its CPU seconds over its whole life, the threads seen, peak RSS KiB from the
    last sample)."""
    deadline = time.monotonic() + timeout
    threads = set()
    peak = None
    while True:
        try:
            threads.update(os.listdir(f"/proc/{proc.pid}/task"))
        except OSError:
            pass
        peak = peak_rss_kib(proc.pid) or peak
        if os.waitid(os.P_PID, proc.pid, os.WEXITED | os.WNOWAIT | os.WNOHANG) is not None:
            cpu = cpu_ns(proc.pid)  # ended, not yet reaped: its clock still holds every thread's time
            _, status, usage = os.wait4(proc.pid, 0)
            proc.returncode = os.waitstatus_to_exitcode(status)
            # rusage adds the children's time (the end command's), and rounds to microseconds.
            assert cpu is not None and cpu <= (usage.ru_utime + usage.ru_stime) * 1e9 + 1e4, (cpu, usage)
            return cpu / 1e9, len(threads), peak
        if time.monotonic() > deadline:
            raise AssertionError(f"pid {proc.pid} did not end within {timeout} s")
        time.sleep(0.005)


class TitleSpy:
    """Timestamps every change of a window's title (its _NET_WM_NAME, as the X server reports it)."""

    def __init__(self, x, window):
        self.spy = xlib.TitleWatcher(x.display, window)

    def lag_ms(self):
        """How long after the server made each change it reached us: the spy's own delay. Both clocks are
        CLOCK_MONOTONIC (the server's in whole ms, cut to 32 bits)."""
        lags = [((t * 1000) % 2 ** 32) - server for t, server, _ in self.spy.changes]
        return statistics.median(lags) if lags else None

    def stop(self):
        time.sleep(0.5)  # the last notice may still be on its way
        self.spy.close()


class Bench:
    def __init__(self, args, program, x):
        self.args, self.program, self.x = args, program, x
        self.fake = program.guard
        self.procs = x.procs
        self.workdir = x.workdir
        self.reference = built(args.build, "bench", "linux", "reference_window")
        self.layout = Layout.load(built(args.build, "tests", "e2e", "layout.json"))
        self.results = {"program": [], "reference": [], "startup": {"program": [], "reference": []}}

    def start(self, path, before=()):
        """Either program, with the same environment (and `before` in front of it, as perf); only while
        the guard is in place."""
        self.fake.ready()
        return self.procs.start([*before, path], cwd=self.workdir, env=self.program.env(self.x.env),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def period_of_program(self, index):
        """0 h 1 min from the click on MULAI to the fake shutdown: cadence, CPU and peak RSS."""
        self.fake.clear()
        run = App(self.program, self.x, f"period{index}", self.workdir, self.layout, self.procs, watch=False)
        run.pick(HOURS, 0)
        run.pick(MINUTES, 1)
        spy = TitleSpy(self.x, run.win)
        t_click = click_at(self.x, run.at(run.point(MULAI)), time.monotonic)
        before = cpu_ns(run.proc.pid) / 1e9  # what the start and the picks cost is not the period's
        cpu, threads, peak = reap(run.proc, 120)
        calls = self.fake.wait_for_calls(1, 30)
        spy.stop()
        run.close()
        assert [c.command for c in calls] == [("/sbin/shutdown", "-h", "now")], calls
        figures = cadence(deviations(spy.spy.changes, t_click, self.layout.tick))
        figures.update(end_s=calls[0].stamp - t_click, spy_lag_ms=spy.lag_ms(),
                       cpu_s=cpu - before, threads=threads, peak_rss_kib=peak, exit=run.proc.returncode)
        return figures

    def period_of_reference(self, index):
        """The reference's 61 ticks from its window being up to its end: CPU and peak RSS; its cadence
        from exec, for its drift only (a coarse QTimer)."""
        t0 = time.monotonic()
        proc = self.start(self.reference)
        win = wait_until(lambda: self.x.windows_of(proc.pid), 60, "the reference window")[0]
        spy = TitleSpy(self.x, win)
        before = cpu_ns(proc.pid) / 1e9
        cpu, threads, peak = reap(proc, 120)
        t_end = time.monotonic()
        spy.stop()
        figures = cadence(deviations(spy.spy.changes, t0, self.layout.tick))
        figures.update(end_s=t_end - t0, spy_lag_ms=spy.lag_ms(), cpu_s=cpu - before,
                       threads=threads, peak_rss_kib=peak, exit=proc.returncode)
        return figures

    def startup(self, path, display):
        """Seconds from exec to the window being mapped, and to its contents being painted (first grab
        that matches what the window settles on); the CPU time of every thread from the start to the
        exit asked for once the window has settled (SIGTERM, 0.7 s after the first grab)."""
        t0 = time.monotonic()
        proc = self.start(path)
        mapped, painted, final, grabs = mapped_and_painted(display, proc, t0, time.monotonic, path)
        drawn = sum(p not in (bytes(DESKTOP[::-1]), b"\0\0\0") for p in final) / len(final)
        proc.terminate()
        cpu, threads, _ = reap(proc, 10)
        return {"mapped_s": mapped, "painted_s": painted, "drawn_fraction": drawn, "grabs": grabs,
                "cpu_s": cpu, "threads": threads, "exit": proc.returncode}

    def profiled_startup(self, path, display, out):
        """One start-up under `perf record` into `out`, timed and ended as a start-up is: the window
        is the program's, perf's child."""
        t0 = time.monotonic()
        perf = self.start(path, ("perf", "record", "-q", "-F", "15000", "-o", out, "--"))
        child = Child(wait_until(lambda: children_of(perf.pid), 10, "the program under perf")[0])
        mapped, painted, _, _ = mapped_and_painted(display, child, t0, time.monotonic, path)
        os.kill(child.pid, signal.SIGTERM)
        perf.wait(30)
        return {"mapped_s": mapped, "painted_s": painted, "perf_data": out}

    def main(self):
        """Rounds of one start-up of each, then rounds of one period of each, program and reference
        in turn within every round, so that the machine's slow and quick spells fall on both alike.
        With --profile, only start-ups, each under perf."""
        subjects = [("program", self.program.exe), ("reference", self.reference)]
        display = xlib.Display(self.x.display)
        if self.args.profile:
            os.makedirs(self.args.profile, exist_ok=True)
            for i in range(self.args.startups + 1):  # the first of each fills the caches
                for name, path in subjects if i % 2 == 0 else subjects[::-1]:
                    r = self.profiled_startup(path, display, os.path.join(self.args.profile, f"{name}-{i}.data"))
                    log(f"profiled startup {name} #{i}:", json.dumps(r))
            display.close()
            return 0
        for name, path in subjects:  # the first start of each fills the caches: not counted
            self.startup(path, display)
        for i in range(self.args.startups):
            for name, path in subjects if i % 2 == 0 else subjects[::-1]:
                r = self.startup(path, display)
                self.results["startup"][name].append(r)
                log(f"startup {name} #{i + 1}:", json.dumps(r))
        display.close()
        periods = [("program", self.period_of_program), ("reference", self.period_of_reference)]
        for i in range(self.args.runs):
            for name, period in periods if i % 2 == 0 else periods[::-1]:
                r = period(i)
                self.results[name].append(r)
                log(f"period {name} #{i + 1}:", json.dumps({k: v for k, v in r.items() if k != "missing"}))
        summary = summarise(self.results)
        self.results["summary"] = summary
        with open(self.args.json, "w") as f:
            json.dump(self.results, f, indent=1)
        print(json.dumps(summary, indent=1))
        return 0


def summarise(results):
    """Median, min and max of each figure of each, and the program's medians as ratios to the
    reference's."""
    s = {}
    for name in ("program", "reference"):
        st = results["startup"][name]
        runs = results[name]
        s[name] = {"startup_painted_ms": spread(r["painted_s"] * 1000 for r in st),
                   "startup_mapped_ms": spread(r["mapped_s"] * 1000 for r in st),
                   "startup_cpu_ms": spread(r["cpu_s"] * 1000 for r in st),
                   "peak_rss_kib": spread(r["peak_rss_kib"] for r in runs),
                   "cpu_ms_per_period": spread(r["cpu_s"] * 1000 for r in runs),
                   "ticks_seen": [r["ticks_seen"] for r in runs],
                   "median_deviation_ms": spread(r.get("median_deviation_ms") for r in runs),
                   "worst_deviation_ms": spread(r.get("worst_deviation_ms") for r in runs),
                   "creep_ms_per_tick": spread(r.get("creep_ms_per_tick") for r in runs),
                   "end_s": spread(r["end_s"] for r in runs)}
    p, r = s["program"], s["reference"]
    s["ratios"] = {k: (p[k]["median"] / r[k]["median"] if p[k]["median"] and r[k]["median"] else None)
                   for k in ("startup_painted_ms", "startup_mapped_ms", "startup_cpu_ms", "peak_rss_kib",
                             "cpu_ms_per_period")}
    s["rounds"] = {"startups": len(results["startup"]["program"]), "periods": len(results["program"])}
    s["machine"] = f"{platform.node()}: {os.cpu_count()} CPUs, {platform.platform()}"
    s["date"] = time.strftime("%Y-%m-%d %H:%M")
    return s


def bench_linux():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=7, help="1-minute periods of each, interleaved (default 7)")
    parser.add_argument("--startups", type=int, default=15, help="start-ups of each, interleaved (default 15)")
    parser.add_argument("--build", default=BUILD, help="the linux preset's build tree (default build/linux)")
    parser.add_argument("--json", help="where the figures go (default BUILD/bench-linux/results.json)")
    parser.add_argument("--program", help="the program to measure (default: the build tree's)")
    parser.add_argument("--no-build", action="store_true", help="take the binaries as they are")
    parser.add_argument("--profile", metavar="DIR", help="only start-ups, each under perf record, its data "
                                                        "in DIR (perf report -i DIR/program-1.data)")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    work = built(args.build, "bench-linux")
    args.json = args.json or os.path.join(work, "results.json")
    if not args.no_build:
        build(args.build)
    program = LinuxProgram(args.program or built(args.build, "qt", "waktoria"),
                           LinuxGuard(built(args.build, "tests", "e2e", "fake_shutdown"), work))
    try:
        program.available()
        os.makedirs(work, exist_ok=True)
        with program.guard, XSession(os.path.join(work, "session"), displays=program.displays) as x:
            return Bench(args, program, x).main()
    except Skip as why:
        print("SKIP:", why, flush=True)
        return SKIP


if __name__ == "__main__":
    sys.exit(bench_linux())
