#!/usr/bin/env python3
"""waktoria.exe for everyone, end to end inside the Wine guard, in a prefix of its own:
  contrast  under a High Contrast scheme (HKCU\\Control Panel\\Colors: Window and ButtonFace "0 0 0",
            WindowText and ButtonText "255 255 255") the lists, their open list and the system's box that
            asks read, 4.5:1 or better, measured in screenshots; the prefix's colours are put back
            afterwards.
  msaa      an MSAA client (msaa_probe.exe, in the prefix) reads the hours and minutes lists as named
            JAM and MENIT, by the heading over them; and says what Wine lets a program set itself
            (IAccPropServices::SetHwndPropStr), which is logged.
Exit status 0 when every check passed, 1 when one failed, 77 when the guard could not be made safe."""

import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import programs, runner  # noqa: E402
from harness.checks import no_shutdown  # noqa: E402
from harness.common import log  # noqa: E402
from harness.contrast import READABLE, text_contrast  # noqa: E402
from harness.window import HOURS, MINUTES  # noqa: E402

FIRST_CONTROL_ID = 100  # the window's controls' ids: this plus each one's row in the control table
COLOURS_KEY = "HKCU\\Control Panel\\Colors"
# High Contrast Black's colours of the fields' and of the boxes' faces (a box's text is WindowText).
HIGH_CONTRAST = {"Window": "0 0 0", "WindowText": "255 255 255", "ButtonFace": "0 0 0", "ButtonText": "255 255 255"}


def registry_value(guard, key, name):
    """A REG_SZ value as `reg query` shows it, or None where there is none."""
    done = guard.wine("reg", "query", key, "/v", name)
    for line in done.stdout.splitlines():
        parts = line.split(None, 2)
        if len(parts) == 3 and parts[0] == name and parts[1] == "REG_SZ":
            return parts[2].strip()
    return None


def set_registry_value(guard, key, name, value):
    if value is None:
        done = guard.wine("reg", "delete", key, "/v", name, "/f")
    else:
        done = guard.wine("reg", "add", key, "/v", name, "/t", "REG_SZ", "/d", value, "/f")
    if done.returncode != 0:
        raise RuntimeError(f"could not set {key}\\{name} to {value!r}: {done.stderr.strip()}")


def lists_read_in_high_contrast(ctx):
    c = ctx.checks
    kept = {name: registry_value(ctx.guard, COLOURS_KEY, name) for name in HIGH_CONTRAST}
    try:
        for name, value in HIGH_CONTRAST.items():
            set_registry_value(ctx.guard, COLOURS_KEY, name, value)
        ctx.guard.after_program()  # the next Wine session starts with the scheme
        app = ctx.app("contrast")
        app.pick(HOURS, 12)
        app.pick(MINUTES, 30)
        app.key("Tab")  # on to MULAI: neither list shows the focus's highlight
        image = ctx.shot("high-contrast-lists")
        for name in (HOURS, MINUTES):
            x, y, w, h = ctx.layout.rect(name)
            # The field, clear of its sunken edge and the arrow's button at its right; the combo box's
            # rectangle takes its open list's height too.
            field = (*app.at((x + 4, y + 3)), w * 3 // 5, 30)
            ratio, back, text = text_contrast(image, field)
            c.check(ratio >= READABLE and (0, 0, 0) in back,
                    f"High Contrast: the list {name} reads, {ratio:.1f}:1", f"text {text} on {back}")
        before = len(app.popups())
        app.key("shift+Tab", "F4")  # back to the minutes list, and open it
        popup = app.wait(lambda: app.popups()[before:] or None, "the list's popup to open")[0]
        px, py, pw, ph = app.x.geometry(popup)
        image = ctx.shot("high-contrast-popup")
        # The rows below the highlighted one, which the open list shows first.
        ratio, back, text = text_contrast(image, (px + 3, py + ph // 2, pw * 3 // 5, ph // 2 - 4))
        c.check(ratio >= READABLE, f"High Contrast: the open list's rows read, {ratio:.1f}:1",
                f"text {text} on {back}")
        app.key("Escape")
        # The boxes are the system's own MessageBox, drawn in the scheme's colours by the system.
        app.request_close()
        box = app.message_box(10)
        c.require(box is not None, "High Contrast: closing asks Are you sure ?")
        bx, by, bw, bh = app.x.geometry(box)
        image = ctx.shot("high-contrast-box")
        ratio, back, text = text_contrast(image, (bx + 4, by + 4, bw - 8, bh // 2 - 4))
        c.check(ratio >= READABLE, f"High Contrast: the box's text reads, {ratio:.1f}:1", f"text {text} on {back}")
        c.check(app.answer("n"), "High Contrast: n answers No")
        no_shutdown(ctx)
    finally:
        ctx.end_apps()
        for name, value in kept.items():
            set_registry_value(ctx.guard, COLOURS_KEY, name, value)
        ctx.guard.after_program()


def probe(ctx, exe, mode):
    done = ctx.guard.wine(exe, mode, base=ctx.x.env)
    ctx.checks.require(done.returncode == 0, f"msaa_probe {mode} ran", f"status {done.returncode} {done.stderr}")
    return done.stdout.splitlines()


def lists_named_for_msaa(ctx, exe):
    c = ctx.checks
    allowed = probe(ctx, exe, "annotate")
    log("what Wine lets a program set of a control's MSAA name (IAccPropServices):", "; ".join(allowed))
    ctx.app("msaa")
    found = {}
    read = probe(ctx, exe, "names")
    log("an MSAA client reads:", "; ".join(read))
    for line in read:
        fields = dict(f.split("=", 1) for f in line.split()[2:] if "=" in f)
        if line.startswith("combo "):
            found[int(fields["id"])] = fields.get("name", "")
    log("the combo boxes' names by control id:", found)
    c.check(found.get(FIRST_CONTROL_ID + 1) == "JAM" and found.get(FIRST_CONTROL_ID + 2) == "MENIT",
            "MSAA reads the hours list as JAM and the minutes list as MENIT", found)
    no_shutdown(ctx)


def win32_accessibility():
    parser = runner.arguments(__doc__)
    parser.add_argument("--probe", required=True, help="the built msaa_probe.exe")
    args = parser.parse_args()
    suite = {"contrast": lists_read_in_high_contrast,
             "msaa": lambda ctx: lists_named_for_msaa(ctx, os.path.abspath(args.probe))}
    prefix_owner = programs.make("win32", os.path.abspath(args.exe), args.fake, os.path.abspath(args.work))
    return runner.run_in_guard(prefix_owner, args.work, suite, list(suite), args.layout)


if __name__ == "__main__":
    sys.exit(win32_accessibility())
