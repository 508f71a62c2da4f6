"""What both platforms' benchmarks measure the same way (bench/linux/bench.py, bench/win32/bench.py)."""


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
