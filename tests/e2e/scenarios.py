"""The end-to-end scenarios, one set for both programs: each drives the real window the way an attendant
does and checks the same captions, boxes, pictures and end on the Linux program and on waktoria.exe.

Use from another script (tests/e2e on sys.path):
    import scenarios
    code = scenarios.run_guarded("linux", "/usr/bin/waktoria", fake, workdir, layout_json,
                                 names=["zero_period_shuts_down"])
which enters the program's guard, starts an X session, runs the named scenarios (all when names is None)
and returns 0 (all checks passed), 1 (a check failed) or 77 (the guard could not be made safe: nothing
ran). Under Wine the program may be a C:\\... path inside the guard's prefix, installed there by
prepare=lambda guard: guard.wine("msiexec", "/i", package, "/qn"). The screenshots go to SHOTS
(default WORKDIR/screenshots). `layout_json` is the layout.json the build writes from the control
table. See harness/__init__.py for the parts."""

import glob
import os
import signal
import socket
import subprocess
import threading
import time

from harness import programs, runner
from harness.checks import app_look, check_shutdown, clock_text, counts_down, no_shutdown
from harness.common import Skip, log, wait_until
from harness.session import XSession
from harness.window import CLOCK, ERROR_BOX, HOURS, LONG, MINUTES, MULAI, WINDOW_NAME, seconds_of

SESSION_BOUND = 30  # s: how long the program waits for the session's end after the command's yes
START = "00:01:05"  # the period the running scenario picks: 0 h, 1 min and (in the unseen Combo3) 5 s


# ---------------------------------------------------------------- the scenarios

def idle_window_and_warning(ctx):
    """The opening caption and look; MULAI with a list empty warns and changes nothing; close, Yes, ends."""
    c = ctx.checks
    app = ctx.app("idle")
    c.check(app.origin == app.guess, f"the client area is {app.client[0]}x{app.client[1]} where the X window puts it "
                                     "(96 DPI)",
            f"X window {app.geometry}, client found at {app.origin}, expected at {app.guess}")
    c.check(app.title() == WINDOW_NAME, "the opening caption is Waktoria", app.title())
    app_look(ctx, app, ctx.shot("idle"), "idle window")

    for picks, what in (((), "nothing picked"), ((HOURS,), "only the hours picked")):
        for combo in picks:
            app.pick(combo, 0)
        mark = app.mark()
        app.click(MULAI)
        c.require(app.message_box() is not None, f"MULAI with {what} shows a System Message box")
        if not picks:
            app_look(ctx, app, ctx.shot("warning"), "with the warning open")
        c.check(app.answer("Return"), f"Return closes the warning ({what})")
        time.sleep(2.5)  # more than two ticks: a period that had started would show a clock
        changed = [t for t in app.captions(mark) if t != WINDOW_NAME]
        c.check(app.title() == WINDOW_NAME and not changed and app.alive(), f"still idle after the warning ({what})",
                f"caption {app.title()!r}, changes {changed}, running {app.alive()}")

    no_shutdown(ctx, "no shutdown is recorded while idle")
    app.request_close()
    c.check(app.answer("y"), "closing the idle window asks, and y answers Yes")
    status = app.exit_status()
    c.check(status == 0, "the program ends with status 0 after close -> Yes", status)
    no_shutdown(ctx, "close -> Yes runs no shutdown")


def period_abort_and_close(ctx):
    """0 h 1 min 5 s started from the keyboard and counted in the caption; abort No and Yes, a restart,
    close No (minimised, still counting) and close Yes (ends without a shutdown)."""
    c = ctx.checks
    app = ctx.app("running")
    app.pick(HOURS, 0)
    app.pick(MINUTES, 1)
    # Tab order from Combo2: the unseen Combo3 (seconds, picked here by keyboard: Home is "0", five
    # Downs make "5"), the option buttons' group (one tab stop), then MULAI.
    mark = app.mark()
    app.key("Tab", "Home", *(["Down"] * 5))
    app.key("Tab", "Tab", "space")
    seen = app.clocks(3, mark, timeout=10)
    c.require(bool(seen), "Tab from Combo2 goes by Combo3 and the option group to MULAI; space starts",
              f"captions {app.captions(mark)}")
    expected = [clock_text(seconds_of(START) - n) for n in range(3)]
    c.check(seen[:1] == [START], "the first tick shows the picked time, seconds from Combo3", seen)
    c.check(app.captions(mark)[:3] == expected, "each tick counts one second down in the caption, from the first on",
            app.captions(mark))
    app_look(ctx, app, ctx.shot("running"), "running window")

    # While running ABORT is the only control that takes the focus, so Tab lands on it from anywhere.
    app.key("Tab", "space")
    c.require(app.message_box(5) is not None, "after the start, Tab reaches ABORT and space asks Are you sure ?")
    before, mark = app.title(), app.mark()
    c.check(app.answer("n"), "n answers No in the abort box")
    after = app.clocks(2, mark, 5)
    c.check(len(after) == 2 and counts_down(after) and seconds_of(after[0]) < seconds_of(before),
            "after No the countdown goes on", f"{before} then {after}")

    app.key("Tab", "Return")
    c.require(app.message_box(5) is not None, "Return on ABORT brings the abort box again")
    c.check(app.answer("y"), "y answers Yes in the abort box")
    c.check(bool(wait_until(lambda: app.title() == "TIME OUT", 5)), "after Yes the caption is TIME OUT", app.title())
    mark = app.mark()
    time.sleep(3)  # three ticks' worth: a timer still running would have written the clock again
    c.check(app.title() == "TIME OUT" and app.captions(mark) == [] and app.alive(), "TIME OUT stays: the timer is off",
            f"{app.title()!r}, changes {app.captions(mark)}")

    # The lists keep their picks, so a new start counts from the same time again.
    mark = app.mark()
    app.click(MULAI)
    restart = app.clocks(2, mark, 5)
    c.check(restart[:1] == [START] and counts_down(restart), "a new start counts again from the listed time", restart)

    app.request_close()
    c.check(app.answer("n"), "closing asks, and n answers No")
    c.check(bool(wait_until(lambda: app.x.minimised(app.win), 10)), "after No the window is minimised",
            app.x.wm_state(app.win))
    was, mark = app.title(), app.mark()
    later = app.clocks(2, mark, 5)
    c.check(len(later) == 2 and app.alive() and counts_down(later) and seconds_of(later[0]) < seconds_of(was),
            "minimised, the countdown goes on", f"{was} then {later}")

    app.x.activate(app.win)
    c.check(bool(wait_until(lambda: app.x.wm_state(app.win)[0] == "Normal", 10)),
            "the minimised window can be restored", app.x.wm_state(app.win))
    app.request_close()
    c.check(app.answer("y"), "closing again, y answers Yes")
    status = app.exit_status()
    c.check(status == 0, "close -> Yes ends the running program with status 0", status)
    no_shutdown(ctx, "close -> Yes runs no shutdown")


def start_period(app, minutes=0):
    """0 h and `minutes` picked and MULAI clicked (with 0 min the first tick is the period's end).
    Returns the caption mark from just before the click."""
    app.pick(HOURS, 0)
    app.pick(MINUTES, minutes)
    mark = app.mark()
    app.click(MULAI)
    return mark


def zero_period_ends(ctx, app, what=""):
    """0 h 0 min in a running app: the first tick shows 00:00:00, starts the system's shutdown once, and
    the program ends. `what` starts the checks' names."""
    c = ctx.checks
    mark = start_period(app)
    calls = ctx.guard.wait_for_calls(1, LONG)
    status = app.exit_status()
    time.sleep(0.3)  # the window's last notices
    check_shutdown(ctx, calls)
    c.check(status == 0, f"{what}then the program ends with status 0", status)
    c.check(app.captions(mark) == ["00:00:00"], f"{what}the caption shows 00:00:00 before the program ends",
            app.captions(mark))


def zero_period_shuts_down(ctx):
    """0 h 0 min: the first tick shows 00:00:00, starts the system's shutdown once, and the program ends."""
    zero_period_ends(ctx, ctx.app("zero"))




def mouse_start_then_space_asks(ctx):
    """A period started with the mouse leaves the keyboard something to press: the focus has moved on
    from the disabled MULAI to ABORT, so Space asks "Are you sure ?"; after Yes it is back on the hours
    list, and the period is over."""
    c = ctx.checks
    app = ctx.app("focus")
    mark = start_period(app, minutes=1)
    c.require(bool(app.clocks(1, mark, 5)), "MULAI clicked: the period starts", app.captions(mark))
    app.key("space")
    c.check(app.message_box(5) is not None, "then Space asks Are you sure ? (the focus is on ABORT)")
    c.check(app.answer("y"), "y answers Yes")
    c.check(bool(wait_until(lambda: app.title() == "TIME OUT", 5)), "the period is aborted: TIME OUT", app.title())
    no_shutdown(ctx)


def keyboard_alone(ctx):
    """An attendant with the keyboard alone, key for key: from the focus on the hours list at start, Tab
    to MULAI and Space warns (nothing picked) and Return answers; Tab wraps to the hours list, Home
    picks 0; Alt+Down opens the minutes list, Home, Down and Return pick 1 and close it (the field
    showing the item at once on Windows, after Return on Linux, as each system's list); Tab, Home,
    six Downs and an Up pick 5 s in the unseen list; Tab to MULAI, Space starts 00:01:05; Tab and
    Space ask to abort, n answers No, Return asks again and y answers Yes; Alt+F4 asks to close and
    y ends it. Each key has a step that shows it: one that did nothing leaves a box missing, a
    field unchanged or a different period."""
    c = ctx.checks
    app = ctx.app("keyboard")
    mark = app.mark()
    app.key("Tab", "Tab", "Tab", "Tab", "space")
    c.require(app.message_box(5) is not None, "at start four Tabs reach MULAI and Space warns: nothing is picked")
    c.check(app.answer("Return", activate=False), "the warning has the keyboard: Return answers it")
    time.sleep(1.5)  # more than a tick: a period that had started would show a clock
    c.check(app.captions(mark) == [] and app.title() == WINDOW_NAME, "still idle after the warning",
            app.captions(mark))

    x, y, w, h = ctx.layout.rect(MINUTES)
    field = (*app.at((x + 3, y + 3)), app.s(w * 3 // 5), app.s(h - 6))  # clear of its frame and arrow

    def minutes_shown(name):
        image = ctx.shot(f"keyboard-{name}")
        return [image.pixel(px, py) for py in range(field[1], field[1] + field[3])
                for px in range(field[0], field[0] + field[2])]

    before = len(app.popups())
    app.key("Tab", "Home", "Tab", "alt+Down")
    c.check(bool(wait_until(lambda: len(app.popups()) > before, 5)),
            "Tab wraps to the hours list, Home picks 0, Tab goes on to the minutes list and Alt+Down opens it")
    time.sleep(0.3)  # the open list's paint
    empty = minutes_shown("minutes-open")  # nothing picked yet; the list open and with the focus
    app.key("Home", "Down")
    time.sleep(0.3)  # the field's repaint, where there is one
    # As the system's own list: Windows' takes the item the keys move to at once, Qt's only
    # highlights it in the open list until Return.
    at_once = ctx.program.name == "win32"
    c.check((minutes_shown("minutes-moved") != empty) == at_once,
            f"in the open list Home and Down {'pick at once' if at_once else 'only highlight'}, as the system's list")
    app.key("Return")
    c.check(bool(wait_until(lambda: len(app.popups()) == before, 5)), "Return closes the open list")
    time.sleep(0.3)
    c.check(minutes_shown("minutes-picked") != empty, "after Return the minutes list shows its pick")
    mark = app.mark()
    app.key("Tab", "Home", *(["Down"] * 6), "Up", "Tab", "Tab", "space")
    seen = app.clocks(2, mark, 5)
    c.require(bool(seen), "Tab, Home, six Downs and an Up in the seconds list, two Tabs to MULAI: Space starts",
              f"captions {app.captions(mark)}, boxes {app.boxes()}")
    c.check(seen[:1] == [START] and counts_down(seen), f"the keys picked {START}: it counts from there", seen)

    app.key("Tab", "space")
    c.require(app.message_box(5) is not None, "Tab reaches ABORT and Space asks Are you sure ?")
    before, mark = app.title(), app.mark()
    c.check(app.answer("n", activate=False), "the box has the keyboard: n answers No")
    after = app.clocks(2, mark, 5)
    c.check(len(after) == 2 and counts_down(after) and seconds_of(after[0]) < seconds_of(before),
            "after No the countdown goes on", f"{before} then {after}")
    app.key("Return")
    c.require(app.message_box(5) is not None, "the focus is still on ABORT: Return asks again")
    c.check(app.answer("y", activate=False), "y answers Yes")
    c.check(bool(wait_until(lambda: app.title() == "TIME OUT", 5)), "after Yes the caption is TIME OUT", app.title())

    app.key("alt+F4")
    c.require(app.message_box(5) is not None, "Alt+F4 asks before closing")
    c.check(app.answer("y", activate=False), "y answers Yes")
    c.check(app.exit_status() == 0, "the program ends with status 0", app.proc.poll())
    no_shutdown(ctx)


def a_flood_leaves_one_box_and_the_period_ends_on_time(ctx):
    """0 h 1 min, and during it 5,000 close requests at once (on Windows, posted, and as many posted
    ABORT clicks): one "Are you sure ?" box and no box inside it, the clock counting on while it is
    open; after No the period goes on, and the end command starts 61 x 990 ms after the click, within
    half a second (a check of correctness with a wide margin, not a benchmark)."""
    c = ctx.checks
    app = ctx.app("flood")
    mark = start_period(app, minutes=1)
    clicked = ctx.guard.clock()
    c.require(bool(app.clocks(1, mark, 5)), "MULAI clicked: the period starts", app.captions(mark))
    given = ctx.program.flood(ctx.x, app, 5000)
    c.require(app.message_box(10) is not None, f"{given}: the first asks Are you sure ?")
    time.sleep(2)  # what is left of them, delivered while the box is open
    boxes = app.boxes()
    c.check(len(boxes) == 1, f"{given} leave one box", boxes)
    during = app.mark()
    later = app.clocks(2, during, 5)
    c.check(len(later) == 2 and counts_down(later), "the clock counts on while the box is open", later)
    c.check(app.answer("n") and app.alive(), "n answers No: the program runs on")
    time.sleep(1)
    c.check(app.boxes() == [], "and no other box follows", app.boxes())
    minute_ends_on_time(ctx, app, mark, clicked)


def minute_ends_on_time(ctx, app, mark, clicked):
    """The checks at the end of a 0 h 1 min period started at the guard's clock `clicked` (caption mark
    `mark`): the end command starts 61 x 990 ms after the click within half a second, the program ends
    with status 0, and the caption counted every second once."""
    c = ctx.checks
    calls = ctx.guard.wait_for_calls(1, 90)
    check_shutdown(ctx, calls)
    due = 61 * app.layout.tick
    took = calls[0].stamp - clicked if calls and calls[0].stamp is not None else None
    c.check(took is not None and abs(took - due) <= 0.5,
            f"the end command starts {due:.2f} s after the click, within 0.5 s", took)
    c.check(app.exit_status() == 0, "then the program ends with status 0")
    clocks = [t for t in app.captions(mark) if t and CLOCK.match(t)]
    c.check(clocks[:1] == ["00:01:00"] and clocks[-1:] == ["00:00:00"] and len(clocks) == 61,
            "the caption counted every second of it once", clocks)


def refused_end_is_reported(ctx):
    """A seat that refuses the shutdown (no right to it): the end command runs once, a box titled
    Waktoria stands in front of the window at 00:00:00, and once it is answered the program ends with
    status 1."""
    c = ctx.checks
    ctx.guard.answer("refuse")
    app = ctx.app("refused")
    mark = start_period(app)
    box = app.message_box(title=ERROR_BOX)
    c.require(box is not None, "a refused shutdown brings a box titled Waktoria")
    c.check(app.title() == "00:00:00" and app.alive(), "behind it the window shows 00:00:00 and waits",
            f"caption {app.title()!r}, running {app.alive()}")
    time.sleep(0.5)  # the box's paint
    ctx.shot("refused")
    check_shutdown(ctx, ctx.guard.calls())
    time.sleep(0.5)  # where the keyboard goes after the command has run
    c.check(app.answer("Return", title=ERROR_BOX, activate=False), "the box has the keyboard: Return closes it")
    status = app.exit_status()
    c.check(status == 1, "then the program ends with status 1", status)
    c.check(app.captions(mark) == ["00:00:00"], "the caption showed 00:00:00 to the end", app.captions(mark))
    check_shutdown(ctx, ctx.guard.calls())


def unended_session_is_reported(ctx):
    """The end command says yes (status 0) and the session stays up, as after a site's own shutdown or a
    cancelled poweroff job: the window waits at 00:00:00, with no box, for the session's bound (30 s);
    then the Waktoria box says that the session did not end, nothing runs the command again, and once
    it is answered the program ends with status 1."""
    c = ctx.checks
    ctx.guard.answer("stays")
    app = ctx.app("unended")
    mark = start_period(app)
    calls = ctx.guard.wait_for_calls(1, LONG)
    check_shutdown(ctx, calls)
    time.sleep(3)
    c.check(app.alive() and app.title() == "00:00:00" and app.message_box(0, title=ERROR_BOX) is None,
            "after the yes the window waits at 00:00:00, with no box yet",
            f"caption {app.title()!r}, running {app.alive()}")
    box = app.message_box(SESSION_BOUND + LONG, title=ERROR_BOX)
    c.require(box is not None, "a session that does not end brings a box titled Waktoria")
    waited = ctx.guard.clock() - calls[0].stamp if calls else None
    c.check(waited is not None and waited >= SESSION_BOUND - 1, f"the box comes after the {SESSION_BOUND} s bound",
            waited)
    time.sleep(0.5)  # the box's paint
    ctx.shot("unended")
    c.check(app.answer("Return", title=ERROR_BOX, activate=False), "the box has the keyboard: Return closes it")
    c.check(app.exit_status() == 1, "then the program ends with status 1")
    c.check(app.captions(mark) == ["00:00:00"], "the caption showed 00:00:00 to the end", app.captions(mark))
    check_shutdown(ctx, ctx.guard.calls())  # still the one command: no second run of it


def lost_display_ends_the_wait(ctx):
    """While the program waits for the session's end after the command's yes, its X server goes, as
    the display of a session that ends does: the program ends at once with status 0, no box. On a
    display of its own, watched by no connection of the harness (Xlib would end the harness too)."""
    c = ctx.checks
    ctx.guard.answer("stays")
    with XSession(os.path.join(ctx.x.workdir, "lost-display"), displays=ctx.program.displays) as x:
        app = ctx.app("lost-display", session=x, watch=False)
        app.pick(HOURS, 0)
        app.pick(MINUTES, 0)
        app.click(MULAI)
        calls = ctx.guard.wait_for_calls(1, LONG)
        check_shutdown(ctx, calls)
        time.sleep(2)
        c.require(app.alive() and app.title() == "00:00:00", "after the yes the window waits at 00:00:00",
                  app.title())
        server = [p for p in x.procs.started if p.args[0] == "Xvfb" and p.poll() is None]
        c.require(len(server) == 1, "the display's server is known", server)
        server[0].kill()
        status = app.exit_status()
        c.check(status == 0, "its X server gone, the program ends with status 0", status)


def refusal_box(ctx, answer, name, timeout=10):
    """A period that ends at a refusal the fake answers with `answer`: its Waktoria box, checked to fit the
    screen, with its screenshot. Returns the app, once Return has closed the box and the program ended."""
    c = ctx.checks
    ctx.guard.answer(answer)
    app = ctx.app(name)
    start_period(app)
    box = app.message_box(timeout=timeout, title=ERROR_BOX)
    c.require(box is not None, f"a refusal ({answer}) brings the Waktoria box within {timeout} s")
    time.sleep(0.5)  # the box's paint
    ctx.shot(name)
    x, y, width, height = app.x.geometry(box)
    screen = app.x.screen_size()
    c.check(x >= 0 and y >= 0 and x + width <= screen[0] and y + height <= screen[1],
            f"the box fits the screen ({answer})", f"box {(x, y, width, height)}, screen {screen}")
    c.check(app.answer("Return", title=ERROR_BOX, activate=False), "the box has the keyboard: Return closes it")
    c.check(app.exit_status() == 1, "then the program ends with status 1")
    return app


def flooded_refusal_fits_the_screen(ctx):
    """A refusal whose command writes a mebibyte of lines: the box comes at once, quotes a few lines of
    it and fits the screen; Return closes it and the program ends with status 1."""
    refusal_box(ctx, "flood", "flooded")


def peak_kib(app):
    """The program's peak resident memory so far (VmHWM), in KiB."""
    with open(f"/proc/{app.proc.pid}/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))


def torrent_keeps_memory_bounded(ctx):
    """A refusal whose command writes as fast as it can for 10 s: the program reads it all the while, its
    box comes, and its peak memory stays within a few MiB of a quiet refusal's, measured first."""
    peaks = {}
    for answer, timeout in (("refuse", 10), ("torrent", 25)):
        app = ctx.app(answer)
        ctx.guard.answer(answer)
        start_period(app)
        ctx.checks.require(app.message_box(timeout=timeout, title=ERROR_BOX) is not None,
                           f"a refusal ({answer}) brings the Waktoria box within {timeout} s")
        peaks[answer] = peak_kib(app)
        ctx.checks.check(app.answer("Return", title=ERROR_BOX, activate=False) and app.exit_status() == 1,
                         f"Return closes the box ({answer}) and the program ends with status 1")
    grown = peaks["torrent"] - peaks["refuse"]
    log(f"peak memory: {peaks['refuse']} KiB at a quiet refusal, {peaks['torrent']} KiB at the torrent's")
    ctx.checks.check(grown <= 6 * 1024, "the torrent's peak memory is within 6 MiB of a quiet refusal's",
                     f"{peaks['torrent']} KiB against {peaks['refuse']} KiB")


def words_that_would_break_the_box(ctx):
    """A refusal whose words hold lone CRs, CR LFs, LINE SEPARATORs, bidirectional controls and lines too
    long for the box: it quotes them as a few lines of plain text, each shown to its end or to where it was
    cut, and fits the screen."""
    refusal_box(ctx, "words", "words")


def locked_machine_is_forced(ctx):
    """A locked Windows seat refuses the unforced shutdown (1271): the program forces it once, and the
    forced shutdown ends the session and the program."""
    c = ctx.checks
    ctx.guard.answer("locked")
    app = ctx.app("locked")
    start_period(app)
    calls = ctx.guard.wait_for_calls(2, LONG)
    status = app.exit_status()
    check_shutdown(ctx, calls, forced=True)
    c.check(status == 0, "the forced shutdown ends the program with status 0", status)
    c.check(app.message_box(0, title=ERROR_BOX) is None, "and no failure is reported")


def held_session_end_is_forced(ctx):
    """Another program with unsaved work holds the session's end back (it was asked first, and said
    no): the program's wait for the session's end runs out, it forces the shutdown once, and that ends
    the session, the other program and the program."""
    c, guard = ctx.checks, ctx.guard
    notes = os.path.join(ctx.x.workdir, "unsaved-work-asked.txt")
    if os.path.exists(notes):
        os.remove(notes)
    guard.ready()
    with open(os.path.join(ctx.x.workdir, "unsaved-work.log"), "w") as out:
        other = ctx.x.procs.start(guard.command(guard.unsaved_work) + [guard.windows_path(notes)],
                                  cwd=ctx.x.workdir, env=guard.env(ctx.x.env), stdout=out,
                                  stderr=subprocess.STDOUT)
    wait_until(lambda: ctx.x.windows_of(other.pid, "^Unsaved work$"), LONG, "the window with unsaved work")
    app = ctx.app("held")
    start_period(app)
    calls = guard.wait_for_calls(2, LONG + 40)  # the program waits out its bound for the session's end
    status = app.exit_status()
    asked = open(notes).read().split() if os.path.exists(notes) else []
    c.check(asked[:1] == ["asked"], "the session's end asked the program with unsaved work, which said no",
            asked)
    check_shutdown(ctx, calls, forced=True)
    c.check(status == 0, "the forced shutdown ends the program with status 0", status)
    c.check(bool(wait_until(lambda: other.poll() is not None, LONG)),
            "and the program with unsaved work with it")


def end_session_messages_prove_nothing(ctx):
    """While the end command is awaited another program posts, then sends, WM_ENDSESSION (TRUE) 200
    times a second: a refused shutdown still brings the Waktoria box and status 1, and a session end
    that another program holds back is still forced once. Neither message is taken for the end."""
    c, guard = ctx.checks, ctx.guard
    if not getattr(ctx.program, "poster", None):
        raise Skip("no post_click.exe given to post to the window")

    def flooding(how, seconds):
        return ctx.x.procs.start(guard.command(ctx.program.poster) + ["--endsession", str(seconds), how],
                                 cwd=ctx.x.workdir, env=guard.env(ctx.x.env), stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)

    for how, done in (("post", "posted"), ("send", "sent")):
        guard.clear()
        guard.answer("refuse")
        app = ctx.app(f"refused-{how}")
        poster = flooding(how, 12)
        start_period(app)
        box = app.message_box(timeout=15, title=ERROR_BOX)
        c.check(box is not None, f"WM_ENDSESSION {done} 200 times a second: a refused shutdown still brings "
                                 "the Waktoria box")
        if box is not None:
            app.answer("Return", title=ERROR_BOX)
        c.check(app.exit_status() == 1, f"({done}) then the program ends with status 1, not 0")
        check_shutdown(ctx, guard.calls())
        ctx.x.procs.stop(poster)
        app.close()
    guard.clear()
    poster = flooding("post", 45)
    try:
        held_session_end_is_forced(ctx)
    finally:
        ctx.x.procs.stop(poster)


def two_second_period(ctx, app, what="the caption counts"):
    """0 h 0 min, and a 2 typed in the unseen Combo3 after a Tab: the period counts 00:00:02,
    00:00:01, 00:00:00, then the end command once and the program ends with status 0."""
    c = ctx.checks
    app.pick(HOURS, 0)
    app.pick(MINUTES, 0)
    app.key("Tab", "2")
    mark = app.mark()
    app.click(MULAI)
    calls = ctx.guard.wait_for_calls(1, LONG)
    status = app.exit_status()
    time.sleep(0.3)
    c.check(app.captions(mark) == ["00:00:02", "00:00:01", "00:00:00"],
            f"{what} 00:00:02, 00:00:01, 00:00:00", app.captions(mark))
    check_shutdown(ctx, calls)
    c.check(status == 0, "then the program ends with status 0", status)


def seconds_list_by_tab(ctx):
    """Tab from Combo2 reaches the unseen Combo3; a 2 typed there makes a 2 s period from 0 h 0 min."""
    two_second_period(ctx, ctx.app("seconds"))


def second_start_brings_the_first_forward(ctx):
    """A second start while a period runs in the minimised window opens no window of its own and ends
    with status 0; the running window comes back restored and in front, still counting; close -> Yes."""
    c = ctx.checks
    app = ctx.app("first")
    mark = start_period(app, minutes=1)
    c.require(len(app.clocks(1, mark, 10)) == 1, "the first program counts", app.captions(mark))
    app.request_close()
    c.check(app.answer("n"), "closing asks, and n answers No")
    c.require(bool(wait_until(lambda: app.x.minimised(app.win), 10)), "the first window is minimised",
              app.x.wm_state(app.win))

    ctx.started.append("second")
    second = ctx.program.start(ctx.x, "second", app.procs)
    try:
        # Polled while it runs: a window of its own shows here before the program could end.
        windows = wait_until(lambda: ctx.x.windows_of(second.pid) or second.poll() is not None, LONG)
        c.check(windows is True, "the second start opens no window", windows)
        ended = wait_until(lambda: second.poll() is not None, LONG)
        c.check(ended and second.returncode == 0, "the second start ends with status 0", second.poll())
    finally:
        app.procs.stop(second)
    c.check(bool(wait_until(lambda: app.x.wm_state(app.win)[0] == "Normal" and not app.x.minimised(app.win), 10)),
            "the running window is restored", app.x.wm_state(app.win))
    c.check(bool(wait_until(lambda: app.x.active() == app.win, 10)), "the running window is the active one",
            f"active {app.x.active()}, the first's {app.win}")
    was, mark = app.title(), app.mark()
    later = app.clocks(2, mark, 5)
    c.check(len(later) == 2 and counts_down(later) and seconds_of(later[0]) < seconds_of(was),
            "the running window still counts down", f"{was} then {later}")

    app.request_close()
    c.check(app.answer("y"), "closing the running window, y answers Yes")
    c.check(app.exit_status() == 0, "close -> Yes ends it with status 0", app.proc.poll())
    no_shutdown(ctx)


def a_stopped_first_start_leaves_a_timer(ctx):
    """The first program stopped (SIGSTOP: it holds the session's lock but answers nothing): a second
    start does not end without a timer, it opens its own window within its bound, and a 0 h 0 min
    period there ends at the fake (the first let go on by then: a stopped program would hold a
    Windows session's end back, which another scenario covers)."""
    c = ctx.checks
    first = ctx.app("stopped")
    os.kill(first.proc.pid, signal.SIGSTOP)
    try:
        second = ctx.app("unanswered")  # waits for a window of its own
        c.check(second.alive(), "a second start that gets no answer opens its own window")
    finally:
        os.kill(first.proc.pid, signal.SIGCONT)
    second.x.activate(second.win)  # both stand at the stored place: this one in front
    mark = start_period(second)
    calls = ctx.guard.wait_for_calls(1, LONG)
    check_shutdown(ctx, calls)
    c.check(second.exit_status() == 0, "its period ends at the fake, then the program with status 0")
    c.check(second.captions(mark) == ["00:00:00"], "showing 00:00:00 first", second.captions(mark))


def lock_socket(ctx):
    """The running Linux program's session lock socket, in the session's runtime folder."""
    if ctx.program.name != "linux":
        raise Skip("the session lock's socket is the Linux program's")
    found = glob.glob(os.path.join(ctx.x.env["XDG_RUNTIME_DIR"], "waktoria-*.socket"))
    ctx.checks.require(bool(found), "the running program listens on its session lock's socket", found)
    return max(found, key=os.path.getmtime)  # a run before on another display may have left its own


class Trickler(threading.Thread):
    """Another program of the user that keeps `count` connections to the lock's socket and sends a byte on
    each every 150 ms, connecting anew whenever one is let go of, until stopped."""

    def __init__(self, path, count=20):
        super().__init__(daemon=True)
        self.path, self.count, self.done, self.connects = path, count, threading.Event(), 0

    def connect(self):
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        sock.setblocking(False)
        try:
            sock.connect(self.path)
            self.connects += 1
        except OSError:  # the queue full: tried again on the next round
            pass
        return sock

    def run(self):
        socks = [self.connect() for _ in range(self.count)]
        while not self.done.wait(0.15):
            for i, sock in enumerate(socks):
                try:
                    sock.send(b"a")
                except OSError:
                    sock.close()
                    socks[i] = self.connect()
        for sock in socks:
            sock.close()


def a_trickle_into_the_lock_holds_nothing_up(ctx):
    """Linux: another program trickles a byte every 150 ms into 20 connections to the session lock's socket
    all through a 0 h 1 min period: the caption counts every second and the end command starts 61 x 990 ms
    after the click, within half a second."""
    app = ctx.app("trickled")
    trickler = Trickler(lock_socket(ctx))
    trickler.start()
    try:
        time.sleep(1)  # trickling before the period starts
        mark = start_period(app, minutes=1)
        clicked = ctx.guard.clock()
        minute_ends_on_time(ctx, app, mark, clicked)
    finally:
        trickler.done.set()
        trickler.join()
    ctx.checks.check(trickler.connects > 100, "the other program trickled all through it",
                     f"{trickler.connects} connections")


def a_second_start_beside_a_stopped_full_queue(ctx):
    """Linux: the first program stopped (SIGSTOP) and its lock's listen queue full of connections that
    nobody takes: a second start still ends its attempt within its bound and shows a timer of its own,
    which counts."""
    c = ctx.checks
    first = ctx.app("stopped-full")
    path = lock_socket(ctx)
    os.kill(first.proc.pid, signal.SIGSTOP)
    queued = []
    try:
        while len(queued) < 64:
            sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            sock.setblocking(False)
            try:
                sock.connect(path)
            except BlockingIOError:
                sock.close()
                break
            queued.append(sock)
        c.require(len(queued) < 64, "the stopped program's queue is full", len(queued))
        started = time.monotonic()
        second = ctx.app("beside-full-queue")  # waits for a window of its own
        took = time.monotonic() - started
        c.check(second.alive() and took < 15, "a second start beside it shows its own window soon",
                f"after {took:.1f} s")
        mark = start_period(second, minutes=1)
        later = second.clocks(2, mark, 5)
        c.check(len(later) == 2 and counts_down(later), "and its timer counts", later)
    finally:
        for sock in queued:
            sock.close()
        os.kill(first.proc.pid, signal.SIGCONT)


def a_stand_in_window_takes_no_timers_place(ctx):
    """Windows: another program holds the session's lock and shows a visible window of the program's class
    that answers every message: a start does not take it for the timer, it shows a window of its own whose
    timer counts."""
    c, guard = ctx.checks, ctx.guard
    holder = getattr(ctx.program, "holder", None)
    if ctx.program.name != "win32" or not holder:
        raise Skip("no lock_holder.exe given to stand in for the Windows program")
    guard.ready()
    with open(os.path.join(ctx.x.workdir, "stand-in.log"), "w") as out:
        stand_in = ctx.x.procs.start(guard.command(holder) + ["Local\\Waktoria.SessionLock", "-", "WaktoriaForm"],
                                     cwd=ctx.x.workdir, env=guard.env(ctx.x.env), stdout=out,
                                     stderr=subprocess.STDOUT)
    try:
        wait_until(lambda: ctx.x.windows_of(stand_in.pid, f"^{WINDOW_NAME}$"), LONG, "the stand-in's window")
        app = ctx.app("beside-stand-in")  # waits for a window of its own
        c.check(app.alive(), "a start beside the stand-in window shows its own window")
        mark = start_period(app, minutes=1)
        later = app.clocks(2, mark, 5)
        c.check(len(later) == 2 and counts_down(later), "and its timer counts", later)
    finally:
        ctx.x.procs.stop(stand_in)


SCENARIOS = {f.__name__: f for f in (idle_window_and_warning, period_abort_and_close, zero_period_shuts_down,
                                     seconds_list_by_tab, mouse_start_then_space_asks, keyboard_alone,
                                     a_flood_leaves_one_box_and_the_period_ends_on_time,
                                     second_start_brings_the_first_forward, a_stopped_first_start_leaves_a_timer,
                                     a_trickle_into_the_lock_holds_nothing_up,
                                     a_second_start_beside_a_stopped_full_queue,
                                     a_stand_in_window_takes_no_timers_place,
                                     refused_end_is_reported, unended_session_is_reported, lost_display_ends_the_wait,
                                     flooded_refusal_fits_the_screen,
                                     torrent_keeps_memory_bounded, words_that_would_break_the_box,
                                     locked_machine_is_forced,
                                     held_session_end_is_forced, end_session_messages_prove_nothing)}
# The seat's answer a scenario needs of the guard's fake: it runs only where the program's seats give it.
NEEDS = {"refused_end_is_reported": "refuse", "flooded_refusal_fits_the_screen": "flood",
         "torrent_keeps_memory_bounded": "torrent", "words_that_would_break_the_box": "words",
         "unended_session_is_reported": "stays", "lost_display_ends_the_wait": "stays",
         "locked_machine_is_forced": "locked",
         "held_session_end_is_forced": "held", "end_session_messages_prove_nothing": "held"}
# The program a scenario is about: it runs only on that one.
ONLY_ON = {"a_trickle_into_the_lock_holds_nothing_up": "linux", "a_second_start_beside_a_stopped_full_queue": "linux",
           "a_stand_in_window_takes_no_timers_place": "win32"}


# ---------------------------------------------------------------- running them

def run_guarded(program_name, exe, fake, workdir, layout, shots=None, names=None, prepare=None, arch=None,
                poster=None, holder=None):
    """The named scenarios (all the seat gives when None) from guard to report: 0 all checks passed, 1 a
    check failed, 77 skipped (said why). `layout` is the build's layout.json (or a loaded Layout);
    `prepare(guard)` as for harness.runner.run_in_guard; `arch` is the Wine prefix's (programs.make)."""
    unknown = [n for n in names or () if n not in SCENARIOS]
    if unknown:
        raise ValueError(f"no such scenario: {', '.join(unknown)} (there are: {', '.join(SCENARIOS)})")
    program = programs.make(program_name, exe, fake, os.path.abspath(workdir), arch)
    if poster:
        program.poster = os.path.abspath(poster)
    if holder:
        program.holder = os.path.abspath(holder)
    names = names or [n for n in SCENARIOS if NEEDS.get(n, "success") in program.seat_answers
                      and ONLY_ON.get(n, program.name) == program.name]
    return runner.run_in_guard(program, workdir, SCENARIOS, names, layout, shots, prepare)
