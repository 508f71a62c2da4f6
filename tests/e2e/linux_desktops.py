#!/usr/bin/env python3
"""The Linux program on the desktops operators have, end to end inside the Linux guard:
  weston  weston's headless compositor over a plain desktop, the program on Wayland and then on weston's
          Xwayland: the key colour nowhere on the screen, the desktop where the picture is transparent,
          the picture pixel for pixel where it is opaque, and the heading, the lists, MULAI and the frame.
  sway    sway's headless compositor (keys by a virtual keyboard): the same look, the caption as the
          window's title, the lists' popup and the warning box opaque, a close answered No then Yes,
          and a 0 h 0 min period picked and started by keyboard: the title shows 00:00:00, exactly one
          shutdown starts, the program ends.
  scaled  X11 (Xvfb and openbox: no compositor, the window's shape) at 120 DPI by Xft.dpi, at
          QT_SCALE_FACTOR 1.25, with Qt's Round policy at 120 and 144 DPI and with its high-DPI
          scaling off at 144: the window scaled by the DPI's factor, no pixel near the key colour on
          the screen, the desktop showing through, the see-through outline the picture's scaled.
  gnome   GNOME Shell headless on Wayland, its overview closed, over a plain desktop: the same look.
  picom   X11 composited by picom beside openbox: the look, the desktop exactly behind the
          see-through parts, the pointer through them to what lies beneath, on the picture the window.
  xcompmgr  the same with xcompmgr.
  xfwm4   XFCE's xfwm4 with its compositor: the same, the window framed (_NET_FRAME_EXTENTS, its title
          bar drawn), and a 0 h 0 min period picked and started with the mouse: one shutdown.
  marco   MATE's marco with its compositor: the same look and frame, no shadow behind the see-through
          parts.
Exit status 0 when every check passed, 1 when one failed, 77 when the guard or the desktop could not be
had (then the program was not started)."""

import json
import os
import pwd
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import types

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scenarios  # noqa: E402
from harness import programs, runner, xlib  # noqa: E402
from harness.checks import check_shutdown, look, no_shutdown  # noqa: E402
from harness.common import Skip, Stop, exit_status, log, need_tools, still_running, wait_until  # noqa: E402
from harness.images import CYAN, artwork, hex_colour  # noqa: E402
from harness.layout import rgb  # noqa: E402
from harness.programs import LinuxProgram, ScaledProgram, WaylandProgram  # noqa: E402
from harness.session import DESKTOP, WaylandSession, XSession, private_folder  # noqa: E402
from harness.window import (BOX_NAME, CLOCK, FRAME, HOURS, LONG, MULAI, WINDOW_NAME, App, art_share,  # noqa: E402
                            find_on_screen, frame_score)

SMILE_YELLOW, SMILE_YELLOW_PIXELS = (255, 226, 84), 127  # the face's lightest yellow in smile.ico, 32x32


# ---------------------------------------------------------------- what the screen should show


def is_desktop(colour):
    return colour == DESKTOP


def is_desktop_shade(colour):
    """The desktop, or the desktop darkened (weston lays a shadow under an X11 window's frame)."""
    r, g, b = colour
    return r > 0 and abs(g * DESKTOP[0] - r * DESKTOP[1]) <= 3 * DESKTOP[0] and b <= 3


def desktop_look(ctx, image, origin, what, through=is_desktop):
    """The harness's look, and more: no pixel near the key colour in the client area; over the picture,
    clear of the controls, its opaque pixels unchanged and the desktop (as `through` says) where it is
    see-through; the headings in their colour and every control drawn over the picture."""
    c, picture, layout = ctx.checks, artwork(), ctx.layout
    client = (*origin, *layout.client)
    if through is is_desktop:
        look(c, image, client, layout.rect(FRAME), what)
    else:
        cyan = image.find(CYAN)
        c.check(cyan is None, f"{what}: no pixel of the key colour is visible", f"the first at {cyan}")
    near = image.near_cyan(client)
    c.check(not near, f"{what}: no pixel near the key colour in the client area",
            f"{len(near)}, the first at {near[:1]}")

    art = wrong_art = holes = wrong_holes = 0
    first = {}
    for y in range(0, min(picture.height, layout.client[1], image.height - origin[1])):
        for x in range(0, min(picture.width, layout.client[0], image.width - origin[0])):
            if layout.covered((x, y)):
                continue
            want, seen = picture.opaque_pixel(x, y), image.pixel(origin[0] + x, origin[1] + y)
            if want is None:
                holes += 1
                if not through(seen):
                    wrong_holes += 1
                    first.setdefault("hole", ((x, y), seen))
            else:
                art += 1
                if seen != want:
                    wrong_art += 1
                    first.setdefault("art", ((x, y), seen, want))
    c.check(holes > 1000 and wrong_holes == 0,
            f"{what}: where the picture is see-through the desktop shows, everywhere",
            f"{wrong_holes} of {holes} not, the first {first.get('hole')}")
    c.check(art > 10000 and wrong_art == 0, f"{what}: where the picture is opaque it is on the screen unchanged",
            f"{wrong_art} of {art} differ, the first (client x, y), seen, picture: {first.get('art')}")

    for heading in layout.transparent():
        hx, hy, hw, hh = heading.pixels
        colour = rgb(heading.fore_colour)
        seen = image.count(colour, (origin[0] + hx, origin[1] + hy, hw, hh))
        c.check(seen > 200, f"{what}: {heading.name}, {heading.caption.strip()!r}, in {colour} at {hx},{hy}",
                f"{seen} pixels of it")
    for control in layout.opaque():
        name, (x, y, w, h) = control.name, control.pixels
        changed = total = bare = 0
        for cy in range(y + 3, y + h - 3):
            for cx in range(x + 3, x + w - 3):
                seen = image.pixel(origin[0] + cx, origin[1] + cy)
                total += 1
                bare += seen in (DESKTOP, CYAN)
                changed += cx >= picture.width or cy >= picture.height or seen != picture.opaque_pixel(cx, cy)
        c.check(bare == 0 and changed > total // 2, f"{what}: {name} at {x},{y} is drawn, opaque, over the picture",
                f"{bare} see-through pixels, {changed} of {total} differ from the picture")


# ---------------------------------------------------------------- the program on these desktops

class Weston(WaylandSession):
    """weston's headless backend drawing with pixman (it draws nothing otherwise), its screenshooter
    allowed by --debug, and Xwayland for X11 clients."""

    def start(self):
        need_tools("weston", "weston-screenshooter", "Xwayland")
        runtime = private_folder(os.path.join(self.workdir, "runtime"))
        config = os.path.join(self.workdir, "weston.ini")
        with open(config, "w") as f:
            f.write(f"[core]\nidle-time=0\n[shell]\nbackground-color=0xff{hex_colour(DESKTOP)[1:]}\n"
                    "panel-position=none\nlocking=false\n")
        socket = f"waktoria-{os.getpid()}"
        self.log_path = os.path.join(self.workdir, "weston.log")
        out = open(os.path.join(self.workdir, "weston.out"), "w")
        self.env = self.wayland_env(runtime, socket)
        self.weston = self.procs.start(
            ["weston", "--backend=headless-backend.so", "--use-pixman", "--debug", "--xwayland",
             "--width=1024", "--height=768", f"--config={config}", f"--socket={socket}", f"--log={self.log_path}"],
            env=self.env, stdout=out, stderr=subprocess.STDOUT)
        found = wait_until(lambda: self._x_display() if os.path.exists(os.path.join(runtime, socket)) else None,
                           30)
        if self.weston.poll() is not None or not found:
            raise Skip(f"weston did not start (see {self.log_path})")
        self.x_env = dict(self.env, DISPLAY=found)
        self.x_env.pop("WAYLAND_DISPLAY")
        log("weston on", socket, "with Xwayland on", found)

    def _x_display(self):
        try:
            with open(self.log_path) as f:
                m = re.search(r"xserver listening on display (:\d+)", f.read())
        except FileNotFoundError:
            return None
        return m.group(1) if m else None

    def capture(self, path):
        # The whole output as weston has composed it: the screenshooter writes it into its folder.
        folder = tempfile.mkdtemp(prefix="shot-", dir=self.workdir)
        try:
            done = self.run(["weston-screenshooter"], check=False, cwd=folder, timeout=60)
            made = [f for f in os.listdir(folder) if f.endswith(".png")]
            if done.returncode != 0 or len(made) != 1:
                raise RuntimeError(f"weston-screenshooter made {made}: {done.stderr}")
            shutil.move(os.path.join(folder, made[0]), path)
        finally:
            shutil.rmtree(folder, ignore_errors=True)


class GnomeShell(WaylandSession):
    """GNOME Shell as a headless Wayland compositor with one virtual monitor, on a private system bus
    of its own (no services: no logind, no polkit, nothing that powers off) and a private session bus,
    its settings in a key file (a plain desktop, no animations); gnome-screenshot takes the screen
    through the shell. It opens its overview at start: that is closed by its OverviewActive property."""

    def start(self):
        need_tools("gnome-shell", "gnome-screenshot", "gdbus", "dbus-daemon")
        runtime = private_folder(os.path.join(self.workdir, "runtime"))
        display = f"waktoria-{os.getpid()}"
        self.env = self.wayland_env(runtime, display)
        settings = os.path.join(self.env["XDG_CONFIG_HOME"], "glib-2.0", "settings")
        os.makedirs(settings, exist_ok=True)
        with open(os.path.join(settings, "keyfile"), "w") as f:
            f.write("[org/gnome/desktop/background]\npicture-uri=''\npicture-uri-dark=''\n"
                    f"primary-color='{hex_colour(DESKTOP)}'\ncolor-shading-type='solid'\npicture-options='none'\n"
                    "[org/gnome/desktop/interface]\nenable-animations=false\n")
        self.env["GSETTINGS_BACKEND"] = "keyfile"
        buslog = open(os.path.join(self.workdir, "dbus.log"), "w")
        self.env["DBUS_SYSTEM_BUS_ADDRESS"] = self.system_bus(buslog, "GNOME Shell")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.session_bus(buslog, "GNOME Shell")
        out = open(os.path.join(self.workdir, "gnome-shell.log"), "w")
        shell = self.procs.start(["gnome-shell", "--headless", "--wayland", "--no-x11", "--virtual-monitor",
                                  "1280x1024", "--wayland-display", display],
                                 env=self.env, stdout=out, stderr=subprocess.STDOUT)

        closed_for = []  # the checks in a row that found the overview closed

        def overview_stays_closed():
            # The shell opens its overview once its start is complete, which may come after it first
            # answers: closed, it must stay so for a few checks before the program may start.
            if shell.poll() is not None or not os.path.exists(os.path.join(runtime, display)):
                return False
            seen = self.property_of("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell", "OverviewActive")
            if seen is not None and "false" in seen:
                closed_for.append(True)
                return len(closed_for) >= 6
            closed_for.clear()
            self.call("org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties.Set",
                      "org.gnome.Shell", "OverviewActive", "<false>", check=False)
            return False
        if not wait_until(overview_stays_closed, 60, interval=0.5):
            raise Skip(f"GNOME Shell did not start headless (see {out.name})")
        time.sleep(1)  # the overview's last frame
        log("GNOME Shell on", display)

    def capture(self, path):
        done = self.run(["gnome-screenshot", "-f", path], check=False, timeout=60)
        if done.returncode != 0 or not os.path.exists(path):
            raise RuntimeError(f"gnome-screenshot failed: {done.stderr}")


class Sway(WaylandSession):
    """sway's headless backend (wlroots, drawing with pixman), run as an unprivileged user: sway will
    not run as root. grim takes screenshots, swaymsg reads the window tree and follows window events,
    wtype types with a virtual keyboard."""

    def start(self):
        need_tools("sway", "swaybg", "swaymsg", "grim", "wtype", "setpriv")
        try:
            user = pwd.getpwnam("nobody")
        except KeyError:
            raise Skip("no unprivileged user 'nobody' to run sway as") from None
        # Its own folder in /tmp, where that user can reach it whatever the work folder's parents allow.
        self.runtime = tempfile.mkdtemp(prefix="waktoria-sway-")
        os.chown(self.runtime, user.pw_uid, user.pw_gid)
        config = os.path.join(self.runtime, "config")
        with open(config, "w") as f:
            f.write(f"output * bg {hex_colour(DESKTOP)} solid_color\n"
                    "output HEADLESS-1 resolution 1280x1024\n"
                    'for_window [app_id="waktoria"] floating enable\n')
        os.chmod(config, 0o644)
        sway_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.runtime,
                    "XDG_RUNTIME_DIR": self.runtime, "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
                    "WLR_RENDERER": "pixman", "WLR_HEADLESS_OUTPUTS": "1"}
        out = open(os.path.join(self.workdir, "sway.log"), "w")
        self.sway = self.procs.start(["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}",
                                      "--clear-groups", "sway", "-c", config],
                                     env=sway_env, stdout=out, stderr=subprocess.STDOUT)

        def sockets():
            names = os.listdir(self.runtime)
            display = [n for n in names if re.fullmatch(r"wayland-\d+", n)]
            ipc = [n for n in names if n.startswith("sway-ipc.") and n.endswith(".sock")]
            return (display[0], ipc[0]) if display and ipc else None
        found = wait_until(lambda: self.sway.poll() is None and sockets(), 30)
        if not found:
            raise Skip(f"sway did not start (see {out.name})")
        self.env = self.wayland_env(self.runtime, found[0])
        self.env["SWAYSOCK"] = os.path.join(self.runtime, found[1])
        self.events = []
        self._lock = threading.Lock()
        self._follower = self.procs.start(["swaymsg", "-t", "subscribe", "-m", "-r", '["window"]'], env=self.env,
                                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        threading.Thread(target=self._follow, daemon=True).start()
        log("sway on", found[0])

    def _follow(self):
        for line in self._follower.stdout:
            try:
                event = json.loads(line)
            except ValueError:
                continue
            node = event.get("container") or {}
            with self._lock:
                self.events.append((event.get("change"), node.get("pid"), node.get("name")))

    def titles(self, pid, since=0):
        """The titles a process's windows were given, in order, from event number `since` on."""
        with self._lock:
            return [name for change, p, name in self.events[since:] if change == "title" and p == pid]

    def mark(self):
        with self._lock:
            return len(self.events)

    def close(self):
        super().close()
        shutil.rmtree(self.runtime, ignore_errors=True)

    def views(self, pid, name=None):
        """The windows of a process (named `name` if given) as sway's tree nodes."""
        done = self.run(["swaymsg", "-t", "get_tree", "-r"], check=False)
        if done.returncode != 0:
            return []
        found, todo = [], [json.loads(done.stdout)]
        while todo:
            node = todo.pop()
            if node.get("pid") == pid and (name is None or node.get("name") == name):
                found.append(node)
            todo += node.get("nodes", []) + node.get("floating_nodes", [])
        return found

    def main_view(self, proc, name):
        """The main window of the program started as `name`, as sway's tree node, once it is there."""
        return wait_until(lambda: still_running(proc, name, "it was seen") and self.views(proc.pid, WINDOW_NAME),
                          60, f"[{name}] a window titled {WINDOW_NAME}")[0]

    @staticmethod
    def client_origin(view):
        return view["rect"]["x"] + view["window_rect"]["x"], view["rect"]["y"] + view["window_rect"]["y"]

    def keys(self, *args, hold=None):
        """Types `args` (wtype's: text, -k KEY, -M MOD...) with a keyboard that exists only while wtype
        runs: it waits a second first, for the program to take up the new keyboard. With `hold`, wtype
        keeps the keyboard afterwards (a popup closes when the keyboard goes) and is returned running;
        else it is waited for."""
        argv = ["wtype", "-s", "1000", *args, "-s", "30000" if hold else "300"]
        proc = self.procs.start(argv, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if hold:
            return proc
        proc.wait(60)
        return None

    def capture(self, path):
        done = self.run(["grim", path], check=False, timeout=60)
        if done.returncode != 0:
            raise RuntimeError(f"grim failed: {done.stderr}")


# ---------------------------------------------------------------- the desktops

def found_and_looked_at(ctx, desktop, program, env, name, through, procs):
    """Starts the program on `desktop`, finds its client area in a screenshot by its frame, and looks."""
    session = types.SimpleNamespace(workdir=desktop.workdir, env=env)
    proc = program.start(session, name, procs)
    try:
        found = {}

        def painted():
            still_running(proc, name, "it was seen")
            image = ctx.shot(name, desktop)
            found["origin"] = find_on_screen(image, artwork(), ctx.layout)
            found["image"] = image
            return found["origin"]
        origin = wait_until(painted, 60, f"[{name}] the window painted, its frame found", interval=0.5)
        log(f"[{name}] client area at {origin}")
        desktop_look(ctx, found["image"], origin, name, through)
        no_shutdown(ctx, f"{name}: no shutdown is recorded")
    finally:
        procs.stop(proc)


def weston_checks(ctx):
    with Weston(os.path.join(ctx.work, "weston"), ctx.procs) as weston:
        # Under Xwayland weston lays its frame's shadow beneath the window: the desktop shows darkened.
        for name, program, env, through in (
                ("weston-wayland", WaylandProgram(ctx.program.exe, ctx.guard), weston.env, is_desktop),
                ("weston-xwayland", LinuxProgram(ctx.program.exe, ctx.guard), weston.x_env, is_desktop_shade)):
            found_and_looked_at(ctx, weston, program, env, name, through, ctx.procs)


def gnome_checks(ctx):
    with GnomeShell(os.path.join(ctx.work, "gnome"), ctx.procs) as gnome:
        found_and_looked_at(ctx, gnome, WaylandProgram(ctx.program.exe, ctx.guard), gnome.env, "gnome-wayland",
                            is_desktop, ctx.procs)


def sway_checks(ctx):
    c = ctx.checks
    program = WaylandProgram(ctx.program.exe, ctx.guard)
    ctx.program = program
    with Sway(os.path.join(ctx.work, "sway"), ctx.procs) as sway:
        # The idle window: its look, its title, the popup of a list, the warning box.
        name = "sway-idle"
        proc = program.start(sway, name, ctx.procs)
        try:
            view = sway.main_view(proc, name)
            c.check(view.get("app_id") == "waktoria", "the window's app id is the desktop file's, waktoria",
                    view.get("app_id"))

            def painted():
                # sway moves a new window once it has floated it and given it its title bar.
                views = sway.views(proc.pid, WINDOW_NAME)
                if not views:
                    return None
                origin, image = Sway.client_origin(views[0]), ctx.shot(name, sway)
                return (origin, image) if frame_score(image, origin, ctx.layout.rect(FRAME)) >= 0.95 else None
            origin, image = wait_until(painted, 60, f"[{name}] the client area painted where sway says",
                                       interval=0.3)
            log(f"[{name}] client area at {origin}")
            desktop_look(ctx, image, origin, name)

            holder = sway.keys("-k", "space", hold=True)  # Space opens the focused list, the hours
            try:
                lx, ly, lw, _ = ctx.layout.rect(HOURS)
                # The popup drops from the list to below the window, where only the desktop would be.
                below = (origin[0] + lx + 4, origin[1] + ly + 48, lw - 20, ctx.layout.client[1] - ly - 48 + 30)

                def popup():
                    shown = ctx.shot("sway-popup", sway)
                    return shown if shown.count(DESKTOP, below) == 0 else None
                shown = wait_until(popup, 20, interval=0.3)
                c.check(shown is not None, "Space opens the hours list's popup below it, over the window's bottom")
                if shown is not None:
                    white = shown.count((255, 255, 255), below)
                    c.check(shown.count(CYAN, below) == 0 and white > below[2] * below[3] // 2,
                            "the popup is opaque: its white list hides the frame and the desktop",
                            f"{white} white pixels of {below[2] * below[3]}")
            finally:
                ctx.procs.stop(holder)

            sway.keys("-k", "Tab", "-k", "Tab", "-k", "Tab", "-k", "Tab", "-k", "space")  # MULAI, lists empty
            box = wait_until(lambda: sway.views(proc.pid, BOX_NAME), LONG)
            c.require(bool(box), "Tab by Tab to MULAI and Space with the lists empty brings the System Message box")
            bx, by = Sway.client_origin(box[0])
            rect = (bx, by, box[0]["window_rect"]["width"], box[0]["window_rect"]["height"])
            shown = ctx.shot("sway-warning", sway)
            bare = shown.count(DESKTOP, rect) + shown.count(CYAN, rect)
            c.check(bare == 0 and rect[2] * rect[3] > 10000, "the warning box is opaque",
                    f"{bare} desktop or key pixels in {rect}")
            sway.keys("-k", "Return")
            c.check(bool(wait_until(lambda: not sway.views(proc.pid, BOX_NAME), LONG)), "Return closes the box")
            titles = [v.get("name") for v in sway.views(proc.pid) if v.get("name") != BOX_NAME]
            c.check(titles == [WINDOW_NAME] and proc.poll() is None, "still idle after the warning, titled Waktoria",
                    f"{titles}, running {proc.poll() is None}")

            # The compositor's close: the program asks first; No keeps it, Yes ends it.
            for answer, ends in (("n", False), ("y", True)):
                sway.run(["swaymsg", f"[pid={proc.pid}] kill"], check=False)
                c.require(bool(wait_until(lambda: sway.views(proc.pid, BOX_NAME), LONG)),
                          f"closing the window brings the System Message box (to answer {answer})")
                sway.keys(answer)
                gone = wait_until(lambda: not sway.views(proc.pid, BOX_NAME), LONG)
                if ends:
                    status = exit_status(proc, LONG)
                    c.check(status == 0, "y answers Yes: the program ends with status 0", status)
                else:
                    c.check(bool(gone) and proc.poll() is None, "n answers No: the box goes, the program stays",
                            f"box gone {bool(gone)}, running {proc.poll() is None}")
            no_shutdown(ctx, "no shutdown is recorded while idle, nor by closing")
        finally:
            ctx.procs.stop(proc)

        # 0 h 0 min by keyboard: the first tick shows 00:00:00 in the title and starts the shutdown.
        ctx.guard.clear()
        name = "sway-zero"
        proc = program.start(sway, name, ctx.procs)
        try:
            sway.main_view(proc, name)
            mark = sway.mark()
            # Typing 0 picks it in the focused hours list, and in the minutes list after a Tab; then
            # Tab past the unseen seconds list and the option buttons to MULAI, and Space.
            tabs = ["-k", "Tab"] * 3  # to Combo3, the option group, MULAI
            sway.keys("0", "-k", "Tab", "0", *tabs, "-k", "space")
            calls = ctx.guard.wait_for_calls(1, LONG)
            status = exit_status(proc, LONG)
            time.sleep(0.3)  # the last window events
            check_shutdown(ctx, calls)
            c.check(status == 0, "then the program ends with status 0", status)
            # On a busy machine the window's first title may reach us only after the mark: it is not the
            # period's.
            titles = sway.titles(proc.pid, mark)
            while titles[:1] == [WINDOW_NAME]:
                titles.pop(0)
            c.check(titles == ["00:00:00"], "the title shows 00:00:00 before the program ends",
                    sway.titles(proc.pid, mark))
        finally:
            ctx.procs.stop(proc)


def scaled_checks(ctx):
    c = ctx.checks
    # However Qt shares the scale between its own device pixel ratio and the DPI it reports (the Round
    # policy takes 1.5 up to 2 and reports 72 DPI; scaling off reports the DPI itself), the picture
    # and the controls scale by one factor: the DPI's over 96 (the window's DPI: Xft.dpi's, or 96 times
    # QT_SCALE_FACTOR).
    runs = (("x11-xft-dpi-120", 120, 120, {}),
            ("x11-qt-scale-1.25", 96, 120, {"QT_SCALE_FACTOR": "1.25"}),
            ("x11-round-120", 120, 120, {"QT_SCALE_FACTOR_ROUNDING_POLICY": "Round"}),
            ("x11-round-144", 144, 144, {"QT_SCALE_FACTOR_ROUNDING_POLICY": "Round"}),
            ("x11-no-high-dpi-144", 144, 144, {"QT_ENABLE_HIGHDPI_SCALING": "0"}))
    picture = artwork()
    with XSession(os.path.join(ctx.work, "session"), processes=ctx.procs) as x:
        for name, dpi, window_dpi, settings in runs:
            scale = window_dpi / 96
            x.set_dpi(dpi)
            # Its X window is its client area (openbox frames it), found where it is by the scaled frame.
            app = App(ScaledProgram(ctx.program.exe, ctx.guard, settings), x, name, ctx.shots, ctx.layout,
                      watch=False, dpi=window_dpi)
            try:
                c.check(app.geometry[2] == app.client[0] and app.geometry[3] >= app.client[1],
                        f"{name}: the client area is {app.client[0]}x{app.client[1]}, the frame where it scales to",
                        app.geometry)
                image = ctx.shot(name, x)
                rect = app.client_rect()
                # Around the client area and in it; the title bar above (the window's own here, where no
                # compositor runs) is drawn in the style's highlight blue, which is no key colour.
                near = image.near_cyan((rect[0] - 3, rect[1], rect[2] + 6, rect[3] + 3))
                c.check(not near, f"{name}: no pixel near the key colour in or around the client area",
                        f"{len(near)}, the first at {near[:3]}")
                through = image.count(DESKTOP, rect)
                c.check(through > 1000, f"{name}: the desktop shows through the see-through parts", through)
                # Each screen pixel shows the picture's pixel it scales from, or the desktop where that one
                # is see-through; a pixel or so may fall either way along the outline.
                agree = total = 0
                for sy in range(0, rect[3], 2):
                    for sx in range(0, rect[2], 2):
                        px, py = int(sx / scale), int(sy / scale)
                        if px >= picture.width or py >= picture.height or ctx.layout.covered((px, py)):
                            continue
                        total += 1
                        agree += (picture.opaque_pixel(px, py) is None) == (image.pixel(rect[0] + sx, rect[1] + sy)
                                                                          == DESKTOP)
                c.check(agree >= 0.99 * total, f"{name}: the see-through outline is the picture's, scaled",
                        f"{agree} of {total} agree")
                fx, fy, fw, fh = app.frame
                inner = (rect[0] + fx + 25, rect[1] + fy + 50, fw - 50, fh - 60)
                black = image.count((0, 0, 0), inner)
                c.check(black > inner[2] * inner[3] // 2, f"{name}: the frame's inside is black", black)
                # An icon is never drawn larger than its file unless the program scales it.
                bx, by, bw, bh = ctx.layout.controls[MULAI].rect(window_dpi)
                yellow = image.count(SMILE_YELLOW, (rect[0] + bx, rect[1] + by, bw, bh))
                want = SMILE_YELLOW_PIXELS * scale * scale
                c.check(abs(yellow - want) <= 0.15 * want, f"{name}: MULAI's picture is scaled as the window is",
                        f"{yellow} pixels of its yellow, {want:.0f} wanted")
            finally:
                app.close()


# ---------------------------------------------------------------- X11 with a compositing manager

class ComposedSession(XSession):
    """The harness's X session with another desktop's window manager or compositor: a plain desktop set
    the way a compositor paints it (hsetroot: it paints the root from its pixmap, not from the colour
    xsetroot sets), a private D-Bus session bus, no system bus at all (nothing it starts reaches the
    host's logind), and `manager` started over openbox, which it replaces (`replaces`, the window
    manager then named `wm_name`) or composites beside. With `composites` False the manager is a window
    manager without a compositor, and no compositing manager may run."""

    def __init__(self, workdir, processes, manager, replaces=False, env=None, composites=True, wm_name=None):
        super().__init__(workdir, processes=processes)
        self.manager, self.replaces, self.extra_env = manager, replaces, env or {}
        self.composites, self.wm_name = composites, wm_name or os.path.basename(manager[0])

    def start(self):
        need_tools("hsetroot", "dbus-daemon", self.manager[0])
        super().start()
        self.run(["hsetroot", "-solid", hex_colour(DESKTOP)])
        self.env["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=" + os.path.join(self.workdir, "no-system-bus")
        self.env.update(self.extra_env)
        buslog = open(os.path.join(self.workdir, "dbus.log"), "w")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.session_bus(buslog, "the desktop")
        name = os.path.basename(self.manager[0])
        self.manager_log = os.path.join(self.workdir, f"{name}.log")
        self.start_manager(self.manager, self.composites)
        log(name, "compositing" if self.composites else "without a compositor", "on", self.display)
        return self

    def start_manager(self, argv, composites):
        """Starts `argv` (the first manager, or one that replaces the running one) and waits until it
        manages the desktop and composites it, or not, as `composites` says."""
        name = os.path.basename(argv[0])
        out = open(self.manager_log, "a")
        self.procs.start(argv, env=self.env, stdout=out, stderr=subprocess.STDOUT)
        if not wait_until(lambda: self.compositing() == composites, 60, interval=0.1):
            raise Skip(f"{name} did not {'start' if composites else 'stop'} compositing (see {out.name})")
        if self.replaces:
            if not wait_until(lambda: self.wm_name in (self.window_manager() or ""), 60):
                raise Skip(f"{name} did not take over from openbox (see {out.name})")
        time.sleep(1)  # its first paint of the whole screen


def clear_points(picture, layout, want_shown):
    """Client points whose 9x9 neighbourhood is wholly see-through (or wholly opaque), clear of the
    controls, a few across the picture."""
    found = []
    for y in range(8, min(picture.height, layout.client[1]) - 8, 13):
        for x in range(8, min(picture.width, layout.client[0]) - 8, 13):
            near = [(x + dx, y + dy) for dy in range(-4, 5) for dx in range(-4, 5)]
            if not any(layout.covered(p) for p in near) and \
                    all((picture.opaque_pixel(*p) is not None) == want_shown for p in near):
                found.append((x, y))
    return found[::max(1, len(found) // 6)]


def composited_checks(ctx, session, name, through=is_desktop):
    """The program on a composited X11 desktop: its look (the desktop as `through` says behind the
    see-through parts), clicks there go to what lies beneath and clicks on the picture to the window.
    Returns the app, still running, for more."""
    c = ctx.checks
    ctx.program = LinuxProgram(ctx.program.exe, ctx.guard)
    app = App(ctx.program, session, name, ctx.shots, ctx.layout, watch=False)
    try:
        image = ctx.shot(name, session)
        desktop_look(ctx, image, app.origin, name, through)
        display = xlib.Display(session.display)
        try:
            for shown, what in ((False, "a see-through part lets the pointer through to what lies beneath"),
                                (True, "the picture takes the pointer")):
                points = clear_points(artwork(), ctx.layout, shown)
                wrong = []
                for point in points:
                    session.xdotool("mousemove", "--sync", *app.at(point))
                    if (app.win in display.windows_under_pointer()) != shown:
                        wrong.append(point)
                c.check(points and not wrong, f"{name}: {what}", f"not at {wrong} of {points}")
        finally:
            display.close()
        list_drops_below(ctx, session, app, name)
        no_shutdown(ctx, f"{name}: no shutdown is recorded")
        return app
    except BaseException:
        app.close()
        raise


def picom_checks(ctx):
    # picom beside openbox, drawing with XRender (no GL here), no shadows, no fading.
    manager = ["picom", "--backend", "xrender", "--config", "/dev/null"]
    with ComposedSession(os.path.join(ctx.work, "session"), ctx.procs, manager) as x:
        composited_checks(ctx, x, "picom").close()


def framed(ctx, session, app, name):
    """The window manager gave the window its frame, title bar and all, and drew it."""
    c = ctx.checks
    extents = session.frame_extents(app.win)
    c.check(extents is not None and extents[2] > 0, f"{name} frames the window, title bar and all",
            f"_NET_FRAME_EXTENTS {extents}")
    if extents and extents[2] > 0:
        bar = (app.origin[0], app.origin[1] - extents[2], app.client[0], extents[2])
        seen = ctx.shot(f"{name}-frame", session).count(DESKTOP, bar)
        c.check(seen == 0, f"{name}: the title bar above the client area is drawn, opaque",
                f"{seen} desktop pixels in {bar}")
        # The close button is the rightmost of the title bar's, about as wide as the bar is tall.
        left, right, top = extents[:3]
        close_button_asks(ctx, session, app, name,
                          (app.origin[0] + app.client[0] + right - top // 2, app.origin[1] - top // 2))


def xcompmgr_checks(ctx):
    # xcompmgr beside openbox, in its plain mode: no shadows.
    with ComposedSession(os.path.join(ctx.work, "session"), ctx.procs, ["xcompmgr"]) as x:
        composited_checks(ctx, x, "xcompmgr").close()


def zero_period_on(ctx, session):
    """The harness's 0 h 0 min scenario on a desktop of the suite's own: one shutdown at the fake."""
    ctx.guard.clear()
    run = runner.Context(ctx.program, session, ctx.shots, ctx.checks, ctx.layout)
    try:
        scenarios.zero_period_shuts_down(run)
    finally:
        run.end_apps()


def xfwm4_checks(ctx):
    # xfwm4 leaves a shaped window without its frame: composited, this one takes no bounding shape.
    manager = ["xfwm4", "--replace", "--compositor=on", "--vblank=off", "--sm-client-disable"]
    with ComposedSession(os.path.join(ctx.work, "session"), ctx.procs, manager, replaces=True) as x:
        app = composited_checks(ctx, x, "xfwm4")
        try:
            framed(ctx, x, app, "xfwm4")
        finally:
            app.close()
        # The end of a 0 h 0 min period, picked and started with the mouse in xfwm4's frame.
        zero_period_on(ctx, x)


def marco_checks(ctx):
    # marco lays its shadow under a shaped framed window's whole rectangle, where it showed through
    # the see-through parts; composited, this one takes no bounding shape, and the desktop shows
    # there unchanged.
    manager = ["marco", "--replace", "--composite", "--sm-disable"]
    with ComposedSession(os.path.join(ctx.work, "session"), ctx.procs, manager, replaces=True,
                         env={"GSETTINGS_BACKEND": "memory"}) as x:
        app = composited_checks(ctx, x, "marco")
        try:
            framed(ctx, x, app, "marco")
        finally:
            app.close()


# ---------------------------------------------------------------- X11 without a compositing manager

def close_button_asks(ctx, session, app, name, at):
    """A click at `at`, the title bar's close button, is the window's close request: "Are you sure ?",
    and No keeps the program (minimised, where the window manager minimises); the window is then
    brought back."""
    c = ctx.checks
    session.click(*at)
    c.check(app.message_box(10) is not None, f"{name}: a click on the title bar's close button asks Are you sure ?")
    c.check(app.answer("n") and app.alive(), f"{name}: No keeps the program running")
    session.activate(app.win)
    wait_until(lambda: not session.minimised(app.win), 10, interval=0.1)
    time.sleep(0.5)  # its first paint again


def list_drops_below(ctx, session, app, name):
    """The hours list's popup opens just below the list, where the window is on the screen (not where
    the toolkit may wrongly think it is)."""
    c = ctx.checks
    before = set(app.popups())
    app.click(HOURS)
    popup = app.wait(lambda: (set(app.popups()) - before) or None, "the list's popup to open")
    px, py, pw, ph = session.geometry(next(iter(popup)))
    lx, ly, lw, lh = ctx.layout.rect(HOURS)
    want = (app.origin[0] + lx, app.origin[1] + ly + lh)
    c.check(abs(px - want[0]) <= 4 and abs(py - want[1]) <= 4, f"{name}: the list's popup drops just below it",
            f"popup at {(px, py)}, the list's bottom left at {want}")
    app.key("Escape")
    app.wait(lambda: not (set(app.popups()) - before), "the list's popup to close")


def own_title_bar(ctx, session, app, name):
    """Where no compositing manager runs the window draws its own title bar above its client area,
    inside its X window: opaque, with the caption, and its close button asks before anything closes."""
    c = ctx.checks
    gx, gy, gw, gh = session.geometry(app.win)
    height = app.origin[1] - gy
    c.check(gw == app.client[0] and height >= 12 and app.origin[0] == gx,
            f"{name}: the window draws its own title bar over its client area",
            f"X window {(gx, gy, gw, gh)}, client area at {app.origin}")
    if height < 12:
        return
    bar = (gx, gy, gw, height)
    image = ctx.shot(f"{name}-title-bar", session)
    bare = image.count(DESKTOP, bar) + image.count(CYAN, bar)
    colours = {image.pixel(x, y) for y in range(gy, gy + height) for x in range(gx, gx + gw, 2)}
    c.check(bare == 0 and len(colours) >= 4, f"{name}: the title bar is drawn, opaque, with its caption and buttons",
            f"{bare} see-through pixels, {len(colours)} colours")
    close_button_asks(ctx, session, app, name, (gx + gw - height // 2 - 2, gy + height // 2))


def uncomposited_checks(ctx, manager, name, env=None, wm_name=None):
    """The program on an X11 desktop without a compositing manager, `manager` replacing openbox: its
    own title bar, the look (the desktop exactly through the see-through parts, no cyan, no black),
    and a 0 h 0 min period that ends at the fake."""
    with ComposedSession(os.path.join(ctx.work, "session"), ctx.procs, manager, replaces=True, env=env,
                         composites=False, wm_name=wm_name) as x:
        ctx.program = LinuxProgram(ctx.program.exe, ctx.guard)
        app = App(ctx.program, x, name, ctx.shots, ctx.layout, watch=False)
        try:
            own_title_bar(ctx, x, app, name)
            list_drops_below(ctx, x, app, name)
            desktop_look(ctx, ctx.shot(name, x), app.origin, name)
            no_shutdown(ctx, f"{name}: no shutdown is recorded")
        finally:
            app.close()
        zero_period_on(ctx, x)


def kwin_checks(ctx):
    # KWin on X11 with its compositing off, as on a seat that turned it off for games.
    uncomposited_checks(ctx, ["kwin_x11", "--replace"], "kwin", env={"KWIN_COMPOSE": "N"}, wm_name="kwin")


def icewm_checks(ctx):
    uncomposited_checks(ctx, ["icewm", "--replace"], "icewm")


def i3_checks(ctx):
    # i3 with no configuration of its own starts a wizard: one line is enough.
    config = os.path.join(ctx.work, "i3.config")
    os.makedirs(ctx.work, exist_ok=True)
    with open(config, "w") as f:
        f.write("font pango:DejaVu Sans 9\n")
    uncomposited_checks(ctx, ["i3", "--replace", "-c", config], "i3")


def xfwm4_off_checks(ctx):
    uncomposited_checks(ctx, ["xfwm4", "--replace", "--compositor=off", "--sm-client-disable"], "xfwm4-off",
                        wm_name="xfwm4")


def marco_off_checks(ctx):
    uncomposited_checks(ctx, ["marco", "--replace", "--no-composite", "--sm-disable"], "marco-off",
                        env={"GSETTINGS_BACKEND": "memory"}, wm_name="marco")


def switched_period(ctx, x, name, switch, title_bar="the window manager's"):
    """A 0 h 1 min period during which `switch(composites)` switches the compositor off and on again
    twice: within a second of each switch the window shows no black and no cyan, the desktop through
    its see-through parts and a title bar (the window manager's, as `title_bar` names it, or its own);
    the period counts on undisturbed and ends on time at the fake."""
    c = ctx.checks
    ctx.program = LinuxProgram(ctx.program.exe, ctx.guard)
    app = App(ctx.program, x, name, ctx.shots, ctx.layout)
    try:
        origin = app.origin
        mark = scenarios.start_period(app, minutes=1)
        clicked = time.monotonic()
        for n, composites in enumerate((False, True, False, True)):
            what = f"{name}: compositing {'on' if composites else 'off'} ({n + 1})"
            switch(composites)
            time.sleep(1)  # the program's second
            image = ctx.shot(f"{name}-{n + 1}", x)
            # Where the client area is now: a window manager that replaces another may place the
            # window anew. The look below finds out if this is not the client area.
            geometry = x.geometry(app.win)
            found = ctx.program.client_guess(geometry, app.client)
            c.require(found is not None, f"{what}: the window holds its client area", geometry)
            log(f"{what}: client area at {found}, at the start {origin}")
            desktop_look(ctx, image, found, what)
            extents = x.frame_extents(app.win)
            titled = (extents and extents[2] > 0) if composites else geometry[1] < found[1]
            c.check(bool(titled), f"{what}: the window has a title bar ({title_bar if composites else 'its own'})",
                    f"_NET_FRAME_EXTENTS {extents}, X window {geometry}")
        minute_ended_through_changes(ctx, app, mark, clicked, name)
    finally:
        app.close()


def minute_ended_through_changes(ctx, app, mark, clicked, name):
    """The end of a 0 h 1 min period clicked at `clicked` (time.monotonic) through a desktop's changes:
    the end command on time, 61 ticks after the click within 1.5 s, and the caption counting each second
    down once."""
    c = ctx.checks
    calls = ctx.guard.wait_for_calls(1, 90)
    ended = time.monotonic()
    check_shutdown(ctx, calls)
    due = 61 * app.layout.tick
    c.check(abs(ended - clicked - due) < 1.5, f"{name}: the period ends on time, {due:.2f} s after the click",
            f"{ended - clicked:.2f} s")
    clocks = [t for t in app.captions(mark) if t and CLOCK.match(t)]
    c.check(clocks[:1] == ["00:01:00"] and clocks[-1:] == ["00:00:00"] and len(clocks) == 61 and
            all(a > b for a, b in zip(clocks, clocks[1:])),
            f"{name}: through every change the caption counted each second down once", clocks)


def xfwm4_switch_checks(ctx):
    # XFCE's compositor switched off and on during a period (here by replacing xfwm4 with itself).
    xfwm4 = ["xfwm4", "--replace", "--vblank=off", "--sm-client-disable"]
    with ComposedSession(os.path.join(ctx.work, "session"), ctx.procs, xfwm4 + ["--compositor=on"],
                         replaces=True) as x:
        def switch(composites):
            x.start_manager(xfwm4 + [f"--compositor={'on' if composites else 'off'}"], composites)
        switched_period(ctx, x, "xfwm4-switch", switch, "xfwm4's")


class KWinSession(ComposedSession):
    """KWin on X11 composited, with a plain desktop window behind everything (KWin's compositor paints
    no root window; on a Plasma desktop the shell's desktop window lies there)."""

    def __init__(self, workdir, processes):
        super().__init__(workdir, processes, ["kwin_x11", "--replace"], replaces=True, wm_name="kwin")
        self.desktop = None

    def start(self):
        need_tools("gdbus")
        # Breeze's shadow lies a shade over the desktop beside the window, and the look is checked
        # exactly there: a seat's own setting, taken away here.
        config = os.path.join(self.workdir, "home", ".config")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "breezerc"), "w") as f:
            f.write("[Common]\nShadowSize=ShadowNone\n")
        super().start()
        self.desktop = xlib.DesktopWindow(self.display, DESKTOP)
        time.sleep(1)  # its first paint
        return self

    def close(self):
        if self.desktop:
            self.desktop.close()
        super().close()

    def compositing_call(self, method):
        self.call("org.kde.KWin", "/Compositor", f"org.kde.kwin.Compositing.{method}")

    def kwin_composites(self):
        return "true" in (self.property_of("org.kde.KWin", "/Compositor", "org.kde.kwin.Compositing", "active") or "")


def kwin_composited_checks(ctx):
    """KWin on X11 with its compositing: the look, its frame and a period's end; the program started
    while its compositing is suspended; then its compositing suspended and resumed over D-Bus during a
    period (as Alt+Shift+F12 does)."""
    c = ctx.checks
    with KWinSession(os.path.join(ctx.work, "session"), ctx.procs) as x:
        app = composited_checks(ctx, x, "kwin-composited")
        try:
            framed(ctx, x, app, "kwin-composited")
        finally:
            app.close()

        def switch(composites):
            x.compositing_call("resume" if composites else "suspend")
            if not wait_until(lambda: x.kwin_composites() == composites, 30, interval=0.1):
                raise Stop(f"KWin did not {'resume' if composites else 'suspend'} its compositing")
        # Suspended before the program starts (KWin keeps the compositor's selection): KWin's answer
        # about its state comes, and the window is shaped, with its own title bar.
        switch(False)
        name = "kwin-suspended-before"
        app = App(ctx.program, x, name, ctx.shots, ctx.layout, watch=False)
        try:
            time.sleep(1)
            origin, image = located(ctx, x, app)
            c.require(origin is not None, f"{name}: the client area is found")
            desktop_look(ctx, image, origin, name)
            own_title_bar(ctx, x, app, name)
        finally:
            app.close()
        with open(os.path.join(x.workdir, f"{name}.log"), errors="replace") as f:
            undelivered = [line for line in f if "cannot deliver a reply" in line]
        c.check(not undelivered, f"{name}: KWin's answer is delivered", undelivered[:1])
        switch(True)
        ctx.guard.clear()
        switched_period(ctx, x, "kwin-suspended", switch, "KWin's")


# ---------------------------------------------------------------- the long tail of X11 window managers

class PlainWmSession(ComposedSession):
    """A window manager of its own in place of openbox (stopped first: most of these take no
    --replace), without a compositor; `config` a file of its own the window manager reads, if any.
    Compositors are started and stopped on it as the checks go."""

    def __init__(self, workdir, processes, manager, wm_name=None, config=None, env=None):
        super().__init__(workdir, processes, manager, replaces=bool(wm_name), env=env, composites=False,
                         wm_name=wm_name)
        self.config, self.compositor, self.ewmh_name = config, None, wm_name

    def start(self):
        need_tools(self.manager[0])
        XSession.start(self)
        openbox = [p for p in self.procs.started if p.args[0] == "openbox" and p.poll() is None]
        for proc in openbox[-1:]:
            self.procs.stop(proc)
        self.run(["hsetroot", "-solid", hex_colour(DESKTOP)])
        self.env["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=" + os.path.join(self.workdir, "no-system-bus")
        buslog = open(os.path.join(self.workdir, "dbus.log"), "w")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.session_bus(buslog, "the desktop")
        self.env.update(self.extra_env)
        home = self.env["HOME"]
        for path, text in (self.config or {}).items():
            path = os.path.join(home, path)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        self.manager_log = os.path.join(self.workdir, f"{os.path.basename(self.manager[0])}.log")
        out = open(self.manager_log, "a")
        manager = self.procs.start(self.manager, env=self.env, stdout=out, stderr=subprocess.STDOUT, cwd=home)
        if self.ewmh_name:
            if not wait_until(lambda: self.ewmh_name in (self.window_manager() or ""), 30):
                raise Skip(f"{self.manager[0]} did not start (see {out.name})")
        time.sleep(1.5)  # it takes the screen, and paints its own windows
        self.run(["hsetroot", "-solid", hex_colour(DESKTOP)])  # over the window manager's own background
        if manager.poll() is not None:
            raise Skip(f"{self.manager[0]} ended at once (see {out.name})")
        log(self.manager[0], "without a compositor on", self.display)
        return self

    def composite(self, argv):
        """Starts the compositing manager `argv`, or stops the running one (argv None); waits until
        the selection says so."""
        if argv is None:
            if self.compositor:
                self.procs.stop(self.compositor)
                self.compositor = None
        else:
            out = open(os.path.join(self.workdir, f"{argv[0]}.log"), "a")
            self.compositor = self.procs.start(argv, env=self.env, stdout=out, stderr=subprocess.STDOUT)
        if not wait_until(lambda: self.compositing() == (argv is not None), 30, interval=0.05):
            raise Stop(f"{argv[0] if argv else 'the compositor'} did not {'start' if argv else 'stop'}")


PICOM = ["picom", "--backend", "xrender", "--config", "/dev/null"]


def located(ctx, x, app, near=None):
    """The client area's origin on the screen now, and the screenshot: the bottom of the X window, if
    the picture's artwork is seen there (within a few pixels), else None."""
    image = ctx.shot(f"{app.name}-at", x)
    guess = ctx.program.client_guess(x.geometry(app.win), app.client)
    if guess is None:
        return None, image
    share, found = max((art_share(image, (guess[0] + dx, guess[1] + dy), artwork(), ctx.layout), (guess[0] + dx, guess[1] + dy))
                       for dy in range(-3, 4) for dx in range(-3, 4))
    return (found if share >= 0.9 else None), image


def has_title_bar(ctx, image, origin, width, what):
    """A bar drawn just above the client area: the rows above it opaque, of several colours (the
    caption's, the buttons'), whoever drew it."""
    strip = (origin[0] + 2, origin[1] - 12, width - 4, 10)
    bare = image.count(DESKTOP, strip) + image.count(CYAN, strip)
    colours = {image.pixel(px, py) for py in range(strip[1], strip[1] + strip[3])
               for px in range(strip[0], strip[0] + strip[2], 2)}
    ctx.checks.check(origin[1] >= 12 and bare == 0 and len(colours) >= 3, f"{what}: a title bar above the client area",
                     f"{bare} see-through pixels, {len(colours)} colours in {strip}")


def own_bar_drag_and_minimise(ctx, x, app, name):
    """With the window's own title bar: a drag on it moves the window (the client area by as much as
    the pointer, within a pixel), back again; minimise leaves it minimised where the window manager
    minimises (and it is brought back) or else as it was, its bar drawn; close asks."""
    c = ctx.checks
    gx, gy, gw, gh = x.geometry(app.win)
    bar = app.origin[1] - gy
    if bar < 12:
        log(f"{name}: the window manager's title bar only")
        return
    grab = (gx + gw // 3, gy + bar // 2)
    x.xdotool("mousemove", "--sync", *grab)
    x.xdotool("mousedown", "1")
    for step in range(1, 6):
        x.xdotool("mousemove", "--sync", grab[0] + 12 * step, grab[1] + 8 * step)
        time.sleep(0.05)
    # As a person does, the button is held until the window has followed: a window manager that is
    # handed the move after the release (a loaded seat) would otherwise wait for one that never comes.
    wait_until(lambda: x.geometry(app.win)[:2] == (gx + 60, gy + 40), 5, interval=0.05)
    x.xdotool("mouseup", "1")
    time.sleep(0.5)
    moved, _ = located(ctx, x, app, (app.origin[0] + 60, app.origin[1] + 40))
    c.check(moved is not None and abs(moved[0] - app.origin[0] - 60) <= 1 and abs(moved[1] - app.origin[1] - 40) <= 1,
            f"{name}: a drag on the own title bar moves the window with the pointer",
            f"client area from {app.origin} to {moved}, the pointer by (60, 40)")
    if moved:
        app.origin = moved
    gx, gy, gw, gh = x.geometry(app.win)
    minimise = (gx + gw - bar - bar // 2 - 2, gy + bar // 2)  # the button left of close
    x.click(*minimise)
    time.sleep(1.5)
    log(f"{name}: {'minimised' if x.minimised(app.win) else 'the window manager did not minimise'}")
    c.check(bring_back(x, app), f"{name}: after minimise the window is shown again")
    back, image = located(ctx, x, app, app.origin)
    c.check(back is not None, f"{name}: after minimise the window is there", back)
    if not back:
        return
    app.origin = back
    has_title_bar(ctx, image, back, app.client[0], f"{name}: after minimise")
    gx, gy, gw, gh = x.geometry(app.win)
    x.click(gx + gw - bar // 2 - 2, gy + bar // 2)
    box = app.message_box(10)
    c.check(box is not None, f"{name}: a click on the own close button asks Are you sure ?")
    if box is not None:
        # Owned by the window, not standing on its own as for a minimised one (where the window
        # manager puts it is its own choice).
        owner = x.run(["xprop", "-id", box, "WM_TRANSIENT_FOR"], check=False).stdout
        c.check(f"{app.win:#x}" in owner, f"{name}: the box is the window's, in front of it", owner.strip())
    c.check(app.answer("n") and app.alive(), f"{name}: No keeps the program running")
    c.check(bring_back(x, app), f"{name}: after No the window is shown again")
    back, _ = located(ctx, x, app, app.origin)
    if back:
        app.origin = back


def bring_back(x, app):
    """The window shown again if it was minimised: asked through EWMH, else mapped (ICCCM)."""
    if x.minimised(app.win):
        x.activate(app.win)
        if x.minimised(app.win):
            x.xdotool("windowmap", app.win, check=False)
    shown = bool(wait_until(lambda: not x.minimised(app.win), 10, interval=0.1))
    time.sleep(0.5)  # its first paint again
    return shown


def wm_checks(ctx, name, manager, wm_name=None, config=None, env=None, compositor=PICOM):
    """The program under one more window manager: with picom running before it starts, the look and a
    title bar; then without a compositor, the look, a title bar, a drag on the own bar, minimise and
    back, close asking; then a 0 h 1 min period during which `compositor` is started and stopped
    three times: after each change no black and no cyan, a title bar, the client area where it was
    (within a pixel); the period ends on time."""
    c = ctx.checks
    ctx.program = LinuxProgram(ctx.program.exe, ctx.guard)
    with PlainWmSession(os.path.join(ctx.work, "session"), ctx.procs, manager, wm_name, config, env) as x:
        x.composite(PICOM)
        app = App(ctx.program, x, f"{name}-picom", ctx.shots, ctx.layout, watch=False)
        try:
            time.sleep(1)
            origin, image = located(ctx, x, app, app.origin)
            c.require(origin is not None, f"{name}, picom before the start: the client area is found")
            desktop_look(ctx, image, origin, f"{name}, picom before the start")
            has_title_bar(ctx, image, origin, app.client[0], f"{name}, picom before the start")
        finally:
            app.close()
        x.composite(None)
        app = App(ctx.program, x, name, ctx.shots, ctx.layout)
        try:
            time.sleep(1)
            origin, image = located(ctx, x, app, app.origin)
            c.require(origin is not None, f"{name}: the client area is found")
            desktop_look(ctx, image, origin, name)
            has_title_bar(ctx, image, origin, app.client[0], name)
            own_bar_drag_and_minimise(ctx, x, app, name)
            no_shutdown(ctx, f"{name}: no shutdown is recorded")
            ctx.guard.clear()
            mark = scenarios.start_period(app, minutes=1)
            clicked = time.monotonic()
            place, _ = located(ctx, x, app, app.origin)
            for n in range(6):
                composites = n % 2 == 0
                what = f"{name}: {compositor[0]} {'started' if composites else 'stopped'} ({n // 2 + 1})"
                x.composite(compositor if composites else None)
                time.sleep(1.5)  # the program's second, and the window manager's
                now, image = located(ctx, x, app)
                c.require(now is not None, f"{what}: the client area is found")
                c.check(place is not None and abs(now[0] - place[0]) <= 1 and abs(now[1] - place[1]) <= 1,
                        f"{what}: the client area stays where it was, within a pixel", f"{place} then {now}")
                desktop_look(ctx, image, now, what)
                has_title_bar(ctx, image, now, app.client[0], what)
            minute_ended_through_changes(ctx, app, mark, clicked, name)
        finally:
            app.close()


def icewm_dpi_checks(ctx):
    """IceWM keeps a window to its resize increments: at 168 and 240 DPI the window is exactly its
    design's size scaled (the client area as wide as the table says, the own title bar as wide), and
    its look is whole."""
    c = ctx.checks
    with PlainWmSession(os.path.join(ctx.work, "session"), ctx.procs, ["icewm"], "icewm") as x:
        for dpi in (168, 240):
            name = f"icewm-{dpi}"
            x.set_dpi(dpi)
            app = App(ScaledProgram(ctx.program.exe, ctx.guard, {}), x, name, ctx.shots, ctx.layout,
                      watch=False, dpi=dpi)
            try:
                gx, gy, gw, gh = x.geometry(app.win)
                c.check(gw == app.client[0] and gh > app.client[1],
                        f"{name}: the window is as wide as its client area, {app.client[0]} px, with its own title bar",
                        (gx, gy, gw, gh))
                image = ctx.shot(name, x)
                near = image.near_cyan(app.client_rect())
                c.check(not near, f"{name}: no pixel near the key colour in the client area", near[:3])
            finally:
                app.close()


def spectrwm_checks(ctx):
    """spectrwm tiles the window, giving it a size of its own: the form stays whole at its design size
    at the window's top left, and nothing of the window is drawn beyond it (the desktop shows there)."""
    c = ctx.checks
    name = "spectrwm"
    with PlainWmSession(os.path.join(ctx.work, "session"), ctx.procs, ["spectrwm"]) as x:
        proc = ctx.program.start(x, name, ctx.procs)
        try:
            win = wait_until(lambda: (x.windows_of(proc.pid, f"^{WINDOW_NAME}$") or [None])[0], 60,
                             f"[{name}] its window")
            found = {}

            def painted():
                found["image"] = ctx.shot(name, x)
                found["origin"] = find_on_screen(found["image"], artwork(), ctx.layout)
                return found["origin"]
            origin = wait_until(painted, 60, f"[{name}] the window painted, its frame found", interval=0.5)
            time.sleep(1)
            image = ctx.shot(name, x)
            gx, gy, gw, gh = x.geometry(win)
            log(f"{name}: X window {(gx, gy, gw, gh)}, client area at {origin}")
            desktop_look(ctx, image, origin, name)
            cw, ch = ctx.layout.client
            beside = (origin[0] + cw, gy, gx + gw - origin[0] - cw, gh)
            below = (gx, origin[1] + ch, gw, gy + gh - origin[1] - ch)
            for what, area in (("beside", beside), ("below", below)):
                if area[2] > 0 and area[3] > 0:
                    shown = area[2] * area[3] - image.count(DESKTOP, area)
                    c.check(shown == 0, f"{name}: nothing of the window is drawn {what} the form", f"{shown} pixels in {area}")
            no_shutdown(ctx, f"{name}: no shutdown is recorded")
        finally:
            ctx.procs.stop(proc)


# Each window manager: its command, the name it gives itself (_NET_WM_NAME; None for those that give
# none), and optionally files of its own under HOME, its environment, the compositor switched.
I3_CONFIG = {".config/i3/config": "font pango:DejaVu Sans 9\n"}  # without one i3 starts a wizard
LONG_TAIL = {
    "twm": (["twm"], None),
    "jwm": (["jwm"], "jwm"),
    "blackbox": (["blackbox"], "blackbox"),
    "fluxbox": (["fluxbox"], "fluxbox"),
    "evilwm": (["evilwm"], None),
    "fvwm3": (["fvwm3"], "fvwm"),
    "awesome": (["awesome"], "awesome"),
    "herbstluftwm": (["herbstluftwm", "--locked"], "herbstluftwm"),
    "bspwm": (["bspwm"], "bspwm"),
    "ctwm": (["ctwm"], None),
    "pekwm": (["pekwm"], None),
    "wmaker": (["wmaker", "--no-dock", "--no-clip"], None),
    "i3": (["i3"], "i3", {"config": I3_CONFIG}),
    "icewm": (["icewm"], "icewm"),
    "openbox": (["openbox", "--sm-disable"], "openbox", {"compositor": ["xcompmgr"]}),
    "xfwm4": (["xfwm4", "--compositor=off", "--sm-client-disable"], "xfwm4"),
    "marco": (["marco", "--no-composite", "--sm-disable"], "marco", {"env": {"GSETTINGS_BACKEND": "memory"}}),
}


def late_frame_checks(ctx, manager):
    """Under a window manager whose new frame reaches its place only after the window has heard of
    it and read its place in the frame at the screen's corner (fakes/late_frame_wm.cpp, as a loaded
    openbox at times): the list's popup drops just below the list, where the window is."""
    ctx.program = LinuxProgram(ctx.program.exe, ctx.guard)
    if not manager:
        raise Skip("no --late-frame-wm given: the window manager is built with xcb only")
    with PlainWmSession(os.path.join(ctx.work, "session"), ctx.procs, [manager]) as x:
        app = App(ctx.program, x, "late-frame", ctx.shots, ctx.layout)
        try:
            time.sleep(1)  # the frame moves, the first paint
            origin, _ = located(ctx, x, app)
            ctx.checks.require(origin is not None, "late frame: the client area is found")
            app.origin = origin
            list_drops_below(ctx, x, app, "late frame")
            no_shutdown(ctx, "late frame: no shutdown is recorded")
        finally:
            app.close()


def long_tail_suite(name):
    manager, wm_name, *more = LONG_TAIL[name]
    return lambda ctx: wm_checks(ctx, name, manager, wm_name, **(more[0] if more else {}))


DESKTOPS = {"weston": weston_checks, "sway": sway_checks, "scaled": scaled_checks, "gnome": gnome_checks,
            "picom": picom_checks, "xcompmgr": xcompmgr_checks, "xfwm4": xfwm4_checks, "marco": marco_checks,
            "kwin": kwin_checks, "icewm": icewm_checks, "i3": i3_checks, "xfwm4-off": xfwm4_off_checks,
            "marco-off": marco_off_checks, "xfwm4-switch": xfwm4_switch_checks,
            "kwin-composited": kwin_composited_checks,
            "icewm-dpi": icewm_dpi_checks, "spectrwm": spectrwm_checks, **{f"wm-{name}": long_tail_suite(name) for name in LONG_TAIL}}


def linux_desktops():
    parser = runner.arguments(__doc__)
    parser.add_argument("--desktop", required=True, choices=sorted([*DESKTOPS, "late-frame"]))
    parser.add_argument("--late-frame-wm", help="the built window manager whose frames come late (late-frame)")
    args = parser.parse_args()
    program = programs.make("linux", args.exe, args.fake, os.path.abspath(args.work))
    suites = {**DESKTOPS, "late-frame": lambda ctx: late_frame_checks(ctx, args.late_frame_wm)}
    # Each desktop brings its own session, started with the run's processes.
    return runner.run_in_guard(program, args.work, suites, [args.desktop], args.layout, session=False)


if __name__ == "__main__":
    sys.exit(linux_desktops())
