"""What both platforms' benchmarks measure the same way (bench/linux/bench.py, bench/win32/bench.py): the
click on MULAI, the cadence of the caption's ticks, the painted window, and the medians with their spread."""

import statistics
import time

from harness.window import CLOCK, seconds_of
from harness.xlib import XTest

TICKS = 61  # 00:01:00 down to 00:00:00, the tick that starts the shutdown


def click_at(session, point, clock):
    """A real button press and release at `point` on the screen (XTest), stamped by `clock` once the X
    server has taken the release, on which buttons act."""
    session.xdotool("mousemove", "--sync", *point)
    time.sleep(0.3)
    xtest = XTest(session.display, clock)
    try:
        return xtest.click()
    finally:
        xtest.close()


def deviations(changes, click, interval, ticks=TICKS):
    """Tick n -> its arrival minus click + n x interval (a Layout's tick), in seconds, from a
    TitleWatcher's changes (stamp, server time, caption). A tick is numbered by the clock it shows
    (00:01:00 is tick 1), so a caption that never arrived leaves only its own tick out; the first arrival
    of each counts. A last change whose text could no longer be read (the window already gone) is the
    tick after the last one read."""
    dev = {}
    for i, (stamp, _, caption) in enumerate(changes):
        if stamp <= click:
            continue
        if caption is None and i == len(changes) - 1 and dev:
            n = max(dev) + 1
        elif caption and CLOCK.match(caption):
            n = ticks - seconds_of(caption)
        else:
            continue
        dev.setdefault(n, stamp - click - n * interval)
    return dev


def cpu_ns(pid):
    """The CPU time of every thread the process has had, ended ones too, in nanoseconds: its process
    CPU clock (the scheduler's run time, not counted in clock ticks), or None once it has been reaped.
    Read while the process is a zombie not yet reaped, it is the whole life's time without that of
    its children (the end command)."""
    try:
        return time.clock_gettime_ns(((~pid) << 3) | 2)  # CPUCLOCK_SCHED of the process pid
    except OSError:
        return None


def ms(seconds):
    return None if seconds is None else round(1000 * seconds, 2)


def cadence(dev, ticks=TICKS):
    """The figures of one run's deviations (tick -> seconds), in ms: how many ticks arrived and which are
    missing, the first, the median and the worst deviation, the spread around the median, the creep
    (least-squares slope over the ticks' numbers) and the last ten ticks' mean minus the first ten's."""
    ns = sorted(dev)
    if not ns:
        return {"ticks_seen": 0, "missing": list(range(1, ticks + 1))}
    middle = statistics.median(dev.values())
    figures = {
        "ticks_seen": len(ns), "missing": [n for n in range(1, ticks + 1) if n not in dev],
        "first_tick_ms": ms(dev[ns[0]]),
        "median_deviation_ms": ms(middle),
        "worst_deviation_ms": ms(max(dev.values(), key=abs)),
        "jitter_ms": ms(max(abs(d - middle) for d in dev.values())),
        "last10_minus_first10_ms": ms(statistics.mean(dev[n] for n in ns[-10:]) -
                                      statistics.mean(dev[n] for n in ns[:10])),
    }
    figures["creep_ms_per_tick"] = (round(1000 * statistics.linear_regression(ns, [dev[n] for n in ns]).slope, 4)
                                    if len(ns) > 1 else None)
    return figures


def spread(values):
    """Median, min and max of the values that are there (None left out)."""
    values = [v for v in values if v is not None]
    if not values:
        return {"median": None, "min": None, "max": None, "n": 0}
    return {"median": statistics.median(values), "min": min(values), "max": max(values), "n": len(values)}


def mapped_and_painted(display, proc, t0, clock, what):
    """Seconds from t0 to the process's window being mapped (managed and viewable) and to its contents
    being painted (the first grab that matches what the window settles on within 0.7 s), by `clock`;
    also that last grab and the number of grabs. `display` is a harness.xlib.Display."""
    found = None
    while found is None:
        found = display.managed_window_of(proc.pid)
        if found is None and clock() - t0 > 60:
            raise RuntimeError(f"{what}: no window within 60 s")
    t_mapped = clock()
    window, width, height = found
    grabs = []
    while not grabs or clock() - grabs[0][0] < 0.7:
        sample = display.sample(window, width, height)
        if sample is not None:
            grabs.append((clock(), sample))
    final = grabs[-1][1]
    t_painted = next(t for t, grab in grabs if sum(a == b for a, b in zip(grab, final)) >= 0.98 * len(final))
    return t_mapped - t0, t_painted - t0, final, len(grabs)
