#!/usr/bin/env python3
"""The Linux program as a screen reader finds it, end to end inside the Linux guard: a session bus of its
own with the accessibility bus asked for as a screen reader asks (org.a11y.Status IsEnabled), the
program on Xvfb and openbox (no compositor: its own title bar) with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1,
and its tree read over AT-SPI by atspi_reader.py under Debian's /usr/bin/python3 with python3-pyatspi:
idle (the window a frame named by its caption, labels with their text, the frame a panel, the lists
combo boxes named JAM and MENIT, the title bar with Minimise and Close), with a list's pop-up open (the
list the user sees, its highlighted item focused and selected, the reader told as it moves), during a
period (the status text and the caption told at every tick) and the title bar's buttons pressed
through the accessibility interface; and under qt6ct's dark palette the lists and their pop-up, the
boxes and the own title bar read, 4.5:1 or better, measured in screenshots. Exit status 0 when every
check passed, 1 when one failed, 77 when the guard, the accessibility bus or pyatspi could not be had
(then the program was not started)."""

import json
import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scenarios  # noqa: E402
from harness import programs, runner  # noqa: E402
from harness.checks import no_shutdown  # noqa: E402
from harness.contrast import READABLE, relative_luminance, text_contrast  # noqa: E402
from harness.common import Skip, log, need_tools, wait_until  # noqa: E402
from harness.programs import LinuxProgram, ScaledProgram  # noqa: E402
from harness.window import CLOCK, HOURS, MINUTES, MULAI, WINDOW_NAME  # noqa: E402

READER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_reader.py")
SYSTEM_PYTHON = "/usr/bin/python3"  # Debian's, which python3-pyatspi is for
APP_NAME = "Waktoria"  # the application's name on the bus
TITLE_BAR_ROLE = "text"  # what Qt's bridge makes of a title bar, for which AT-SPI has no role


class ReadProgram(LinuxProgram):
    """The Qt program with its accessibility bridge on, as under a screen reader."""

    def env(self, base):
        env = super().env(base)
        env.pop("NO_AT_BRIDGE", None)
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        return env


class Reader:
    """atspi_reader.py on the session's bus."""

    def __init__(self, session):
        self.env = dict(session.env)
        self.env.pop("NO_AT_BRIDGE", None)

    def run(self, *args, timeout=60):
        done = subprocess.run([SYSTEM_PYTHON, READER, *args], env=self.env, capture_output=True, text=True,
                              timeout=timeout)
        if done.returncode != 0:
            raise RuntimeError(f"atspi_reader {' '.join(args)} failed ({done.returncode}): {done.stderr.strip()}")
        return json.loads(done.stdout.strip().splitlines()[-1])

    def tree(self):
        return self.run("tree", APP_NAME)

    def press(self, role, name):
        return self.run("press", APP_NAME, role, name)

    def listen(self, seconds):
        """Starts listening for `seconds`; returns a function that waits for the events heard."""
        proc = subprocess.Popen([SYSTEM_PYTHON, READER, "listen", APP_NAME, str(seconds)], env=self.env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        first = proc.stdout.readline().strip()
        if first != "listening":
            proc.kill()
            raise RuntimeError(f"the listener did not start: {first!r} {proc.stderr.read().strip()}")

        def heard():
            out, err = proc.communicate(timeout=seconds + 60)
            if proc.returncode != 0:
                raise RuntimeError(f"the listener failed ({proc.returncode}): {err.strip()}")
            return json.loads(out.strip().splitlines()[-1])["events"]
        return heard


def nodes(tree):
    yield tree
    for child in tree.get("children", []):
        yield from nodes(child)


def of_role(tree, role, name=None):
    return [n for n in nodes(tree) if n["role"] == role and (name is None or n["name"] == name)]


def outline(tree, depth=0):
    """The tree as indented lines of role and name, for a failure's detail and the log."""
    lines = [f"{'  ' * depth}{tree['role']} {tree['name']!r} {','.join(tree['states'])}"]
    for child in tree.get("children", []):
        lines += outline(child, depth + 1)
    return lines


def start_reader_session(ctx):
    """The session bus and the accessibility bus as a screen reader's session has them; Skip where the
    bus launcher or pyatspi is not there."""
    need_tools("gdbus", "dbus-daemon", SYSTEM_PYTHON)
    probe = subprocess.run([SYSTEM_PYTHON, "-c", "import pyatspi"], capture_output=True, text=True)
    if probe.returncode != 0:
        raise Skip("python3-pyatspi is not installed (tools/install-deps e2e)")
    if not any(os.path.exists(p) for p in ("/usr/libexec/at-spi-bus-launcher",
                                           "/usr/lib/at-spi2-core/at-spi-bus-launcher")):
        raise Skip("at-spi2-core's bus launcher is not installed (tools/install-deps e2e)")
    buslog = open(os.path.join(ctx.x.workdir, "session-bus.log"), "w")
    ctx.x.env["DBUS_SESSION_BUS_ADDRESS"] = ctx.x.session_bus(buslog, "a screen reader")
    ctx.x.call("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set", "org.a11y.Status",
               "IsEnabled", "<true>")
    enabled = ctx.x.property_of("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Status", "IsEnabled")
    ctx.checks.require(enabled is not None and "true" in enabled, "the accessibility bus is enabled", enabled)


def check_idle_tree(c, tree):
    frames = of_role(tree, "frame", WINDOW_NAME)
    c.check(len(frames) == 1, "the window is a frame named by its caption", "\n" + "\n".join(outline(tree)))
    labels = {n["name"]: n for n in of_role(tree, "label")}
    for name in ("JAM MENIT", "Waktoria"):
        label = labels.get(name)
        c.check(label is not None and label.get("text", "").split() == name.split(),
                f"the label {name!r} is a label whose text reads", label)
    panels = of_role(tree, "panel", "Waktu Tersisa")
    c.check(len(panels) == 1, "the frame is a panel named by its caption", [n["name"] for n in of_role(tree, "panel")])
    for name in ("JAM", "MENIT"):
        lists = of_role(tree, "combo box", name)
        c.check(len(lists) == 1 and lists[0].get("relations", {}).get("labelled by") == ["JAM MENIT"]
                and not lists[0]["children"],
                f"the list {name} is a combo box of that name, labelled by the heading, no hidden list in it",
                lists)
    # AT-SPI has no title-bar role: Qt gives a title bar its "text", named by the caption.
    window = frames[0] if frames else {"children": []}
    bars = [n for n in window["children"] if n["role"] == TITLE_BAR_ROLE and n["name"] == WINDOW_NAME]
    buttons = [(b["name"], b.get("actions")) for b in bars[0]["children"]] if bars else []
    c.check(len(bars) == 1 and buttons == [("Minimise", ["Press"]), ("Close", ["Press"])],
            "the own title bar, named by the caption, holds Minimise and Close buttons that press",
            f"{len(bars)} bars, buttons {buttons}")


def check_open_list(c, app, reader):
    """The hours list, which has the focus, opened with Alt+Down, then one Down: the tree shows the
    pop-up as the list's child where it is on the screen, the highlighted item focused and selected,
    and the reader is told of the move."""
    before = len(app.popups())
    app.key("alt+Down")
    app.wait(lambda: len(app.popups()) > before, "the list's popup to open")
    heard = reader.listen(3)
    app.key("Down")
    events = heard()
    tree = reader.tree()
    combo = (of_role(tree, "combo box", "JAM") or [{}])[0]
    shown = [n for n in combo.get("children", []) if n["role"] == "list"]
    items = of_role(shown[0], "list item") if shown else []
    lit = [n["name"] for n in items if "focused" in n["states"] and "selected" in n["states"]]
    c.check(len(shown) == 1 and [n["name"] for n in items] == [str(i) for i in range(60)] and lit == ["1"],
            "open, the list holds the pop-up the user sees: its items 0 to 59, item 1 focused and selected",
            f"{len(shown)} lists, {len(items)} items, lit {lit}; {combo.get('children')}")
    c.check("expanded" in combo.get("states", []), "the open list says it is expanded", combo.get("states"))
    if shown:
        x, y, _, height = combo["extents"]
        c.check(shown[0]["extents"][:2] == [x, y + height], "the list is where the pop-up is seen, under the list",
                f"{shown[0]['extents']} under {combo['extents']}")
    moved = [e for e in events if e.get("role") == "list item" and e.get("name") == "1"
             and (e["type"].startswith("focus") or e["type"] == "object:state-changed:focused") and e["detail1"]]
    c.check(bool(moved), "the reader is told the highlight moved to item 1", events)
    app.key("Escape")
    app.wait(lambda: len(app.popups()) == before, "the list's popup to close")
    combo = (of_role(reader.tree(), "combo box", "JAM") or [{}])[0]
    c.check(not combo.get("children"), "closed, the list holds no list", combo)


def check_period(c, app, reader):
    """During a period the status text and the caption are read, and told at every tick."""
    mark = scenarios.start_period(app, minutes=1)
    c.require(len(app.clocks(1, mark, 10)) == 1, "the period counts", app.captions(mark))
    heard = reader.listen(3.5)
    events = heard()
    tree = reader.tree()
    status = [n for n in of_role(tree, "label") if n.get("text", "").startswith("Biling anda akan habis")]
    text = status[0]["text"] if status else None
    c.check(bool(status) and CLOCK.match(text.split(": ")[-1].strip()) is not None,
            "the status text is a label whose text reads, with the time left", text)
    told = [e for e in events if e.get("role") == "label" and e["type"].startswith("object:text-changed")]
    c.check(len(told) >= 4, "each tick's status change is told (removed and inserted) for 3.5 s",
            f"{len(told)}: {told[:4]}")
    named = [e.get("name") for e in events if e.get("role") == "frame"
             and e["type"] == "object:property-change:accessible-name"]
    c.check(len(named) >= 3 and all(n and CLOCK.match(n) for n in named),
            "the window's name changes with its caption at every tick", named)


def check_title_bar(c, app, reader):
    """Minimise and Close pressed through the accessibility interface, as a click on them."""
    reader.press("push button", "Minimise")
    c.check(bool(wait_until(lambda: app.x.minimised(app.win), 10)), "Minimise pressed minimises the window",
            app.x.wm_state(app.win))
    app.x.activate(app.win)
    c.check(bool(wait_until(lambda: app.x.wm_state(app.win)[0] == "Normal", 10)), "the window is restored",
            app.x.wm_state(app.win))
    reader.press("push button", "Close")
    c.check(app.answer("y"), "Close pressed asks, as a close request does, and y answers Yes")
    c.check(app.exit_status() == 0, "the program ends with status 0")


def screen_reader_reads_the_window(ctx):
    c = ctx.checks
    start_reader_session(ctx)
    app = ctx.app("reader")
    reader = Reader(ctx.x)
    tree = wait_until(lambda: reader.tree() if of_role(reader.tree(), "frame") else None, 30,
                      "the window on the accessibility bus")
    log("the tree, idle:\n" + "\n".join(outline(tree)))
    check_idle_tree(c, tree)
    check_open_list(c, app, reader)
    check_period(c, app, reader)
    check_title_bar(c, app, reader)
    no_shutdown(ctx)


# ---------------------------------------------------------------- contrast

DARK_SCHEME = "/usr/share/qt6ct/colors/darker.conf"


def dark_app(ctx, name):
    """The program started under qt6ct's darker palette (skips where qt6ct is not installed)."""
    if not os.path.exists(DARK_SCHEME) or not any(
            os.path.exists(os.path.join(p, "qt6", "plugins", "platformthemes", "libqt6ct.so"))
            for p in ("/usr/lib/x86_64-linux-gnu", "/usr/lib")):
        raise Skip("qt6ct is not installed (tools/install-deps e2e)")
    config = os.path.join(ctx.x.env["XDG_CONFIG_HOME"], "qt6ct")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "qt6ct.conf"), "w") as f:
        f.write(f"[Appearance]\ncolor_scheme_path={DARK_SCHEME}\ncustom_palette=true\nstyle=Fusion\n")
    dark = ScaledProgram(ctx.program.exe, ctx.guard, {"QT_QPA_PLATFORMTHEME": "qt6ct"})
    return ctx.app(name, program=dark)


def lists_read_on_a_dark_palette(ctx):
    """Under qt6ct's darker palette the lists and the open pop-up read, 4.5:1 or better, in screenshots."""
    c = ctx.checks
    app = dark_app(ctx, "dark")
    app.pick(HOURS, 12)
    app.pick(MINUTES, 30)
    image = ctx.shot("dark-palette-lists")
    for name in (HOURS, MINUTES):
        x, y, w, h = ctx.layout.rect(name)
        # The field, clear of its frame and the arrow's button at its right.
        field = (*app.at((x + 3, y + 3)), w * 3 // 5, h - 6)
        ratio, back, text = text_contrast(image, field)
        c.check(ratio >= READABLE and (255, 255, 255) not in back,
                f"dark palette: the list {name} reads, {ratio:.1f}:1", f"text {text} on {back}")
    before = len(app.popups())
    app.key("alt+Down")  # the minutes list has the focus since its pick
    popup = app.wait(lambda: app.popups()[before:] or None, "the list's popup to open")[0]
    px, py, pw, ph = app.x.geometry(popup)
    image = ctx.shot("dark-palette-popup")
    # The rows above the highlighted one, which is the last shown for 30.
    ratio, back, text = text_contrast(image, (px + 2, py + 2, pw * 3 // 5, ph * 2 // 5))
    c.check(ratio >= READABLE, f"dark palette: the open list's rows read, {ratio:.1f}:1", f"text {text} on {back}")
    app.key("Escape")
    no_shutdown(ctx)


def dark_text(c, image, rect, what):
    """A text in that rectangle of the screen reads, 4.5:1 or better, on a dark background of the palette's
    (not one left light by the default scheme)."""
    ratio, back, text = text_contrast(image, rect)
    c.check(ratio >= READABLE and bool(back) and all(relative_luminance(b) < 0.2 for b in back),
            f"dark palette: {what} reads, {ratio:.1f}:1, on a dark background", f"text {text} on {back}")


def boxes_and_title_bar_on_a_dark_palette(ctx):
    """Under qt6ct's darker palette the own title bar, active and inactive, and the boxes (the warning
    with its icon, the question without) take the palette's colours: their texts read, 4.5:1 or better,
    on a dark background, measured in screenshots."""
    c = ctx.checks
    app = dark_app(ctx, "dark-boxes")
    gx, gy, gw, _ = app.geometry
    # The caption's middle, clear of the icon and the buttons, and of the bar's edge.
    bar = (gx + gw // 4, gy + 2, gw // 2, app.origin[1] - gy - 4)
    dark_text(c, ctx.shot("dark-palette-bar"), bar, "the active title bar's caption")
    for control, keys, box in ((MULAI, (), "the warning"), (None, ("alt+F4",), "the question")):
        if control:
            app.click(control)
        app.key(*keys)
        found = app.message_box(5)
        c.require(found is not None, f"dark palette: {box} opens")
        time.sleep(0.5)  # its paint
        x, y, w, h = app.x.geometry(found)
        image = ctx.shot(f"dark-palette-{box.split()[-1]}")
        # The text above the buttons: the warning's right of its icon, the question's short line.
        text = (x + w // 3, y + 4, w * 2 // 3 - 8, h // 2 - 4) if control else (x + 4, y + 4, w // 2, h // 2 - 4)
        dark_text(c, image, text, f"{box}'s text")
        dark_text(c, image, bar, f"behind {box}, the inactive title bar's caption")
        c.check(app.answer("Escape" if control else "n"), f"dark palette: {box} is answered")
        if not control:
            app.x.activate(app.win)  # No to the close minimises
    no_shutdown(ctx)


def read_with_a_screen_reader():
    args = runner.arguments(__doc__).parse_args()
    base = programs.make("linux", args.exe, args.fake, os.path.abspath(args.work))
    program = ReadProgram(base.exe, base.guard)
    suite = {"screen_reader_reads_the_window": screen_reader_reads_the_window,
             "lists_read_on_a_dark_palette": lists_read_on_a_dark_palette,
             "boxes_and_title_bar_on_a_dark_palette": boxes_and_title_bar_on_a_dark_palette}
    return runner.run_in_guard(program, args.work, suite, list(suite), args.layout)


if __name__ == "__main__":
    sys.exit(read_with_a_screen_reader())
