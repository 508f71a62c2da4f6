#!/usr/bin/env python3
"""End-to-end test of the Linux program: its real window under Xvfb and openbox, driven with xdotool,
inside a private mount namespace whose shutdown is a recording fake (skips when that is impossible).
Usage: e2e_test.py PROGRAM FAKE_SHUTDOWN [SCREENSHOT_DIR]"""

import os
import re
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xharness as h  # noqa: E402

# Client-area pixel positions of what the test touches (96 DPI).
CLIENT = (380, 309)
COMBO1 = (96 + 28, 80 + 20)
COMBO2 = (232 + 28, 80 + 20)
MULAI = (160 + 28, 120 + 27)
FRAME = (14, 188, 351, 105)
CLOCK = re.compile(r"^\d\d:\d\d:\d\d$")
MESSAGE_TITLE = "^System Message$"
LONG = 30  # generous bound for anything the program should do "at once" on a busy machine


def seconds_of(clock):
    hh, mm, ss = (int(p) for p in clock.split(":"))
    return hh * 3600 + mm * 60 + ss


class Run:
    """One program instance, with what the scenarios do to it."""

    def __init__(self, t, name):
        self.t, self.name = t, name
        self.x = t.x
        self.proc = t.procs.start([t.program], cwd=t.workdir, env=t.x.env,
                                  stdout=open(os.path.join(t.workdir, f"{name}.log"), "w"),
                                  stderr=open(os.path.join(t.workdir, f"{name}.err"), "w"))
        self.win = self.x.wait_window(self.proc.pid, "^Waktoria$", timeout=60, proc=self.proc)
        h.log(f"[{name}] window {self.win} of pid {self.proc.pid}")
        self.wait(lambda: self.x.geometry(self.win)[2:] == CLIENT, "client area 380x309")
        self.x.xdotool("windowactivate", "--sync", self.win, check=False, timeout=LONG)

    def wait(self, condition, what, timeout=LONG, interval=0.05):
        return self.x.wait_until(condition, timeout, f"[{self.name}] {what}", interval)

    def alive(self):
        return self.proc.poll() is None

    def popups(self):
        return [w for w in self.x.windows_of(self.proc.pid) if w != self.win]

    def pick(self, combo, downs):
        """Picks item number `downs` ("0" is 0) the way a user does: open the list, move, Return."""
        before = len(self.popups())
        self.x.click(self.win, *combo)
        self.wait(lambda: len(self.popups()) > before, "the list's popup to open")
        self.x.key("Home", *(["Down"] * downs), "Return")
        self.wait(lambda: len(self.popups()) == before, "the list's popup to close")

    def title(self):
        return self.x.title(self.win)

    def message_box(self):
        return self.wait(lambda: self.x.windows_of(self.proc.pid, MESSAGE_TITLE),
                         "a \"System Message\" box")[0]

    def answer(self, *keys):
        """Answers the open message box with the keyboard and waits until it is gone."""
        box = self.message_box()
        self.x.xdotool("windowactivate", "--sync", box, check=False, timeout=LONG)
        self.x.key(*keys)
        self.wait(lambda: not self.x.windows_of(self.proc.pid, MESSAGE_TITLE), "the box to close")

    def next_clock_after(self, clock):
        """Waits for the title to show a later tick than `clock` and returns it."""
        def later():
            now = self.title()
            return now if now and CLOCK.match(now) and seconds_of(now) < seconds_of(clock) else None
        return self.wait(later, f"the clock to go on from {clock}", interval=0.1)

    def request_close(self):
        self.x.xdotool("windowactivate", "--sync", self.win, check=False, timeout=LONG)
        self.x.key("alt+F4")  # openbox turns this into a WM_DELETE_WINDOW request

    def exit_status(self):
        return self.proc.wait(LONG)

    def finish(self):
        self.t.procs.stop(self.proc)


class E2E:
    def __init__(self, program, fake, shots):
        self.program, self.shots = os.path.abspath(program), shots
        self.workdir = h.workdir_inside()
        self.procs = h.Processes()
        self.fake = h.FakeShutdown(self.workdir, fake)
        self.x = h.XSession(self.workdir, self.procs)
        self.results = []

    def shot(self, name):
        path = os.path.join(self.shots, f"{name}.png")
        img = self.x.screenshot(path)
        h.log("screenshot", path)
        return img

    def check_shape(self, run, img, name):
        """The desktop shows through the window's cut-out parts, and no pixel on screen is cyan."""
        cx, cy, w, hgt = self.x.geometry(run.win)
        client = (cx, cy, w, hgt)
        through = img.count(h.DESKTOP, client)
        cyan = img.find(h.CYAN)
        h.log(f"[{name}] desktop colour inside the client area: {through} px; first cyan pixel: {cyan}")
        assert through > 0, "no desktop colour inside the client area: the window is not cut out"
        assert cyan is None, f"an exactly cyan pixel is visible at {cyan}"
        drawn = w * hgt - through
        assert drawn > w * hgt // 10, f"only {drawn} px of the client area are drawn"
        fx, fy, fw, fh = FRAME
        inner = (cx + fx + 20, cy + fy + 40, fw - 40, fh - 50)
        black = img.count((0, 0, 0), inner)
        assert black > inner[2] * inner[3] // 2, f"the frame's inside is not mostly black ({black} px)"

    # -- scenarios

    def zero_period_shuts_down(self):
        run = Run(self, "zero")
        run.pick(COMBO1, 0)
        run.pick(COMBO2, 0)
        run.x.click(run.win, *MULAI)
        calls = self.fake.wait_for_calls(1, LONG)
        assert [argv for _, argv in calls] == [["/sbin/shutdown", "-h", "now"]], f"recorded: {calls}"
        assert run.exit_status() == 0, f"exit status {run.proc.returncode}"

    def hidden_seconds_list_by_tab(self):
        """Tab goes from Combo2 to the unseen Combo3; a value typed there becomes the starting seconds."""
        run = Run(self, "seconds")
        run.pick(COMBO1, 0)
        run.pick(COMBO2, 0)
        run.x.key("Tab", "2")
        run.x.click(run.win, *MULAI)
        seen = []

        def ended():
            now = run.title()
            if now and (not seen or seen[-1] != now):
                seen.append(now)
            return not run.alive()
        run.wait(ended, "the 2 s period to end", interval=0.05)
        assert seen[:2] == ["Waktoria", "00:00:02"] or seen[:1] == ["00:00:02"], f"titles: {seen}"
        assert "00:00:01" in seen, f"titles: {seen}"
        calls = self.fake.wait_for_calls(1, LONG)
        assert [argv for _, argv in calls] == [["/sbin/shutdown", "-h", "now"]], f"recorded: {calls}"
        assert run.proc.returncode == 0, f"exit status {run.proc.returncode}"

    def running_abort_and_close(self):
        run = Run(self, "running")
        assert run.title() == "Waktoria", f"title at start: {run.title()!r}"
        run.pick(COMBO1, 0)
        run.pick(COMBO2, 1)
        run.x.click(run.win, *MULAI)
        run.wait(lambda: run.title() == "00:01:00", "the first tick's title 00:01:00")
        clock = run.wait(lambda: run.title() if run.title() != "00:01:00" else None, "a second tick")
        assert clock == "00:00:59", f"second tick showed {clock!r}"
        self.check_shape(run, self.shot("running"), "running")

        # Abort answered No: the clock goes on. Only ABORT takes focus while running, so Tab finds it.
        run.x.key("Tab", "space")
        run.answer("n")
        clock = run.next_clock_after(run.title())
        h.log("[running] after abort/No the clock goes on:", clock)

        # Close answered No: minimised, still running and counting.
        run.request_close()
        run.answer("n")
        state = run.wait(lambda: (lambda s: s if s[0] == "Iconic" or "_NET_WM_STATE_HIDDEN" in s[1] else None)(
            run.x.wm_state(run.win)), "the window to be minimised")
        h.log("[running] after close/No:", state)
        assert run.alive(), "program ended after a refused close"
        clock = run.next_clock_after(run.title())
        h.log("[running] minimised and still counting:", clock)

        # Restored by the user, aborted with Yes: "TIME OUT" and no more ticks.
        run.x.xdotool("windowactivate", "--sync", run.win, timeout=LONG)
        run.wait(lambda: run.x.wm_state(run.win)[0] == "Normal", "the window to be restored")
        run.x.key("Tab", "space")
        run.answer("y")
        run.wait(lambda: run.title() == "TIME OUT", "the title TIME OUT")
        time.sleep(3)  # three ticks' worth: the stopped timer must not have written the clock again
        assert run.title() == "TIME OUT", f"title after abort: {run.title()!r}"
        assert run.alive()

        # Started again without touching the lists: the count starts afresh from what they show.
        run.x.click(run.win, *MULAI)
        run.wait(lambda: run.title() == "00:01:00", "a restart from the lists' 00:01:00")
        run.next_clock_after("00:01:00")

        # Close answered Yes while running: the program ends without any shutdown.
        run.request_close()
        run.answer("y")
        assert run.exit_status() == 0, f"exit status after close/Yes: {run.proc.returncode}"
        assert self.fake.calls() == [], f"shutdown recorded after close/Yes: {self.fake.calls()}"

    def empty_lists_warn(self):
        run = Run(self, "idle")
        self.check_shape(run, self.shot("idle"), "idle")
        for picks in ([], [COMBO1]):  # nothing picked; hours picked but not minutes
            for combo in picks:
                run.pick(combo, 0)
            run.x.click(run.win, *MULAI)
            run.message_box()
            if not picks:
                cyan = self.shot("warning").find(h.CYAN)
                assert cyan is None, f"an exactly cyan pixel is visible at {cyan} with the box open"
            run.answer("Return")
            time.sleep(2.5)  # more than two ticks' worth: nothing may have started
            assert run.title() == "Waktoria", f"title after the warning: {run.title()!r}"
            assert run.alive()
        assert self.fake.calls() == []
        run.request_close()
        run.answer("y")
        assert run.exit_status() == 0, f"exit status after close/Yes: {run.proc.returncode}"

    # -- running it all

    def scenario(self, func):
        name = func.__name__
        before = set(self.procs.started)
        h.log("---", name)
        try:
            if os.path.exists(self.fake.log_path):
                os.remove(self.fake.log_path)
            func()
            self.results.append((name, None))
            h.log("PASS", name)
        except Exception as err:
            self.results.append((name, err))
            h.log("FAIL", name, err)
            traceback.print_exc()
            for run_log in sorted(os.listdir(self.workdir)):
                if run_log.endswith((".log", ".err")) and os.path.getsize(os.path.join(self.workdir, run_log)):
                    with open(os.path.join(self.workdir, run_log), errors="replace") as f:
                        print(f"--- {run_log} (tail)\n" + "".join(f.readlines()[-15:]), flush=True)
        finally:
            for proc in self.procs.started:
                if proc not in before:
                    self.procs.stop(proc)

    def main(self):
        try:
            self.fake.install()
            self.x.start()
            os.makedirs(self.shots, exist_ok=True)
            for func in (self.empty_lists_warn, self.zero_period_shuts_down, self.hidden_seconds_list_by_tab,
                         self.running_abort_and_close):
                self.scenario(func)
        except h.Skip as why:
            print("SKIP:", why, flush=True)
            return h.SKIP
        finally:
            self.procs.stop_all()
        failed = [n for n, e in self.results if e is not None]
        print(f"{len(self.results) - len(failed)} passed, {len(failed)} failed", flush=True)
        if failed:
            print("failed:", " ".join(failed), flush=True)
            return 1
        return 0


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    code = h.run_in_private_namespace(os.path.abspath(__file__), sys.argv[1:])
    if code is None:
        shots = sys.argv[3] if len(sys.argv) > 3 else os.path.join(os.getcwd(), "e2e-screenshots")
        try:
            if not (os.path.isfile(sys.argv[1]) and os.access(sys.argv[1], os.X_OK)):
                raise h.Skip(f"the program is not built: {sys.argv[1]!r}")
            code = E2E(sys.argv[1], sys.argv[2], shots).main()
        except h.Skip as why:
            print("SKIP:", why, flush=True)
            code = h.SKIP
    sys.exit(code)
