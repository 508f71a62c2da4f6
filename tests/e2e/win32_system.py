#!/usr/bin/env python3
"""waktoria.exe on the systems operators have, end to end inside the Wine guard:
  dpi    at 96, 120, 144 and 192 DPI (LogPixels in the guard's prefix) the window scales as one: the
         picture, the lists, the button and the frame by dpi/96, the frame's black inside within the
         artwork, the see-through outline the 96 DPI one scaled, no pixel near the key colour on the
         screen; at 144 DPI a 0 h 0 min period still starts exactly one shutdown.
  dlls   with a stand-in for winmm.dll (the one DLL it loads that is not a known DLL) beside the
         program and Wine told to prefer such files, a start, a period and its end do not load it,
         and the period works.
  posted another program posts clicks to the window: ABORT while idle (disabled) brings no box, no
         shutdown and no clock; MULAI while idle starts the period (so posted clicks do arrive);
         MULAI during the period (disabled) leaves the countdown going; ABORT then asks as ever.
Exit status 0 when every check passed, 1 when one failed, 77 when the guard could not be made safe."""

import os
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scenarios  # noqa: E402
from harness import programs, runner  # noqa: E402
from harness.checks import app_look, counts_down, no_shutdown  # noqa: E402
from harness.common import log  # noqa: E402
from harness.session import DESKTOP  # noqa: E402
from harness.window import HOURS, MESSAGE_BOX, MINUTES, WINDOW_NAME, seconds_of  # noqa: E402

DPIS = (96, 120, 144, 192)
PLANTED = ("winmm.dll",)


def outline_agreement(mask, dpi, mask96):
    """Share of the client area's pixels where the see-through outline is the 96 DPI one scaled."""
    height, width = len(mask), len(mask[0])
    h96, w96 = len(mask96), len(mask96[0])
    columns = [min(w96 - 1, (2 * x + 1) * 96 // (2 * dpi)) for x in range(width)]
    agree = 0
    for y in range(height):
        source = mask96[min(h96 - 1, (2 * y + 1) * 96 // (2 * dpi))]
        row = mask[y]
        agree += sum(row[x] == source[c] for x, c in enumerate(columns))
    return agree / (width * height)


def set_dpi(guard, dpi):
    """The prefix's system DPI; the next Wine session (after the server is gone) starts with it."""
    done = guard.wine("reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                      "/d", str(dpi), "/f")
    if done.returncode != 0:
        raise RuntimeError(f"could not set LogPixels to {dpi}: {done.stderr.strip()}")
    guard.after_program()


def check_scaled_look(ctx, app, image, mask96):
    """The look at the app's DPI, no pixel near the key colour on the screen, the controls over the
    picture lying over its artwork, and the see-through outline the 96 DPI one scaled."""
    c, dpi = ctx.checks, app.dpi
    what = f"{dpi} DPI"
    client = app.client_rect()
    app_look(ctx, app, image, what)
    near = image.near_cyan()
    c.check(not near, f"{what}: no pixel near the key colour on the screen", f"{len(near)}, the first {near[:5]}")
    margin = app.s(2)
    for control in ctx.layout.opaque():
        x, y, w, h = control.rect(dpi)
        around = (client[0] + x - margin, client[1] + y - margin, w + 2 * margin, h + 2 * margin)
        outside = image.count(DESKTOP, around)
        c.check(outside == 0, f"{what}: {control.name} and its surroundings lie over the artwork",
                f"{outside} desktop pixels in {around}")
    mask = image.mask(DESKTOP, client)  # where the desktop shows through
    if mask96 is not None:
        agreement = outline_agreement(mask, dpi, mask96)
        c.check(agreement >= 0.99, f"{what}: the see-through outline is the 96 DPI one scaled",
                f"{agreement:.4f} of the pixels agree")
        log(f"{what}: outline agreement {agreement:.4f}")
    log(f"{what}: {len(near)} pixels near the key colour on the screen, client area {client}")
    return mask


def dpi_checks(ctx):
    mask96 = None
    try:
        for dpi in DPIS:
            set_dpi(ctx.guard, dpi)
            app = ctx.app(f"dpi{dpi}", dpi=dpi)
            ctx.checks.check((app.geometry[2], app.geometry[3]) >= app.client,
                             f"{dpi} DPI: the window holds the scaled client area {app.client}", app.geometry)
            time.sleep(0.5)  # the controls' last paint
            mask = check_scaled_look(ctx, app, ctx.shot(f"dpi{dpi}"), mask96)
            if dpi == 96:
                mask96 = mask
            if dpi == 144:
                ctx.guard.clear()
                scenarios.zero_period_ends(ctx, app, f"{dpi} DPI, 0 h 0 min: ")
            ctx.end_apps()
    finally:
        ctx.end_apps()
        set_dpi(ctx.guard, 96)


class PlantedProgram(programs.WineProgram):
    """waktoria.exe in a folder with stand-in DLLs, Wine preferring a DLL file of those names to its own."""

    def env(self, base):
        env = super().env(base)
        env["WINEDLLOVERRIDES"] += ";" + ";".join(f"{os.path.splitext(d)[0]}=n,b" for d in PLANTED)
        return env


def dll_checks(ctx, exe, dlls, probe, folder):
    c = ctx.checks
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for path in [exe, probe] + [os.path.join(dlls, d) for d in PLANTED]:
        shutil.copy(path, folder)
    program = PlantedProgram(os.path.join(folder, os.path.basename(exe)), ctx.guard)
    markers = [os.path.join(folder, d + ".loaded") for d in PLANTED]

    # First the stand-ins must be seen to work: a program loading the DLLs by name takes them.
    env = program.env(dict(os.environ))
    env.pop("DISPLAY", None)
    done = subprocess.run(["wine", os.path.join(folder, os.path.basename(probe)), *PLANTED], env=env,
                          capture_output=True, text=True, timeout=120)
    ctx.guard.after_program()
    taken = [os.path.exists(m) for m in markers]
    c.require(done.returncode == 0 and all(taken),
              "the stand-in DLLs beside a program are what it loads by name (so their absence counts)",
              f"probe status {done.returncode}, markers {taken}")
    for m in markers:
        os.remove(m)

    ctx.guard.clear()
    app = ctx.app("planted", program=program)
    scenarios.two_second_period(ctx, app, "with the stand-ins beside it the period counts")
    ctx.end_apps()
    loaded = {os.path.basename(m): open(m, "rb").read().decode("utf-16-le", "replace")
              for m in markers if os.path.exists(m)}
    c.check(not loaded, "no stand-in DLL beside the program was loaded through start, period and end", loaded)


def post_click(ctx, poster, control):
    """Posts a click of `control` (its name in the control table) to the program's window from another
    program in the prefix, on the same display, as any program of the same user can."""
    done = ctx.guard.wine(poster, control, base=ctx.x.env)
    ctx.checks.require(done.returncode == 0, f"a click of {control} is posted to the window",
                       f"status {done.returncode} {done.stderr.strip()}")


def posted_checks(ctx, poster):
    c = ctx.checks
    app = ctx.app("posted")
    app.pick(HOURS, 0)
    app.pick(MINUTES, 1)

    mark = app.mark()
    post_click(ctx, poster, "cmdabort")
    box = app.message_box(3)
    if box is not None:
        app.answer("y")  # Yes, as an attendant might: the flipped look would then shut down
    c.check(box is None, "a posted click of the disabled ABORT while idle brings no box")
    time.sleep(2.5)  # more than two ticks: a timer that had started would show a clock
    c.check(app.title() == WINDOW_NAME and app.captions(mark) == [] and app.alive(),
            "after it the caption stays Waktoria and the program runs on",
            f"caption {app.title()!r}, changes {app.captions(mark)}, running {app.alive()}")
    no_shutdown(ctx, "and no shutdown is recorded")

    mark = app.mark()
    post_click(ctx, poster, "cmdexecute")
    started = app.clocks(2, mark, 10)
    c.require(started[:1] == ["00:01:00"] and counts_down(started),
              "a posted click of MULAI while idle starts the period from the lists (posted clicks arrive)",
              f"captions {app.captions(mark)}")

    before, mark = app.title(), app.mark()
    post_click(ctx, poster, "cmdexecute")
    later = app.clocks(3, mark, 10)
    c.check(len(later) == 3 and counts_down(later) and seconds_of(later[0]) < seconds_of(before),
            "a posted click of the disabled MULAI during the period leaves the clock counting down",
            f"{before} then {app.captions(mark)}")
    c.check(app.x.windows_of(app.proc.pid, MESSAGE_BOX) == [], "and brings no box")
    ctx.shot("posted-running")

    post_click(ctx, poster, "cmdabort")
    c.check(app.message_box(10) is not None, "a posted click of ABORT during the period asks Are you sure ?")
    mark = app.mark()
    c.check(app.answer("n"), "n answers No")
    after = app.clocks(2, mark, 5)
    c.check(len(after) == 2 and counts_down(after), "after No the countdown goes on", after)
    no_shutdown(ctx, "no shutdown is recorded in all of it")


def win32_system():
    parser = runner.arguments(__doc__)
    parser.add_argument("--dlls", required=True, help="folder of the stand-in winmm.dll")
    parser.add_argument("--probe", required=True, help="the built dll_probe.exe")
    parser.add_argument("--poster", required=True, help="the built post_click.exe")
    suite = {"dpi": dpi_checks,
             "dlls": lambda ctx: dll_checks(ctx, os.path.abspath(args.exe), args.dlls, args.probe,
                                            os.path.join(ctx.work, "planted")),
             "posted": lambda ctx: posted_checks(ctx, os.path.abspath(args.poster))}
    parser.add_argument("--scenario", action="append", choices=list(suite),
                        help="run only this one (repeatable; default: all)")
    args = parser.parse_args()
    program = programs.make("win32", os.path.abspath(args.exe), args.fake, os.path.abspath(args.work))
    return runner.run_in_guard(program, args.work, suite, args.scenario or list(suite), args.layout)


if __name__ == "__main__":
    sys.exit(win32_system())
