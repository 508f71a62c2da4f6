#!/usr/bin/env python3
"""The .deb on a real systemd seat: a Debian 12 root (debootstrap, made once and kept in the build tree)
booted with systemd-nspawn, the package installed in it, a user's logind session running the installed
program on an X display of this machine, and each answer a seat gives to its end: polkit's refusal, the
README's rule (the container powers off), a block inhibitor of root's (the box names it), a delay
inhibitor, and a poweroff job that root cancels (the box after the session's bound). Every boot is an
overlay of the kept root, so no case leaves anything for the next. The program starts only once the
process it is started through is proven to be inside the container; a container's poweroff ends only
the container. Usage: deb_seat_test.py PACKAGES_JSON"""

import ctypes
import json
import os
import re
import secrets
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(os.path.dirname(HERE), "e2e")]
import packages  # noqa: E402
import scenarios  # noqa: E402
from harness import programs, runner  # noqa: E402
from harness.checks import Checks  # noqa: E402
from harness.common import SKIP, Skip, log, mount, wait_until  # noqa: E402
from harness.guards import remove_tree  # noqa: E402
from harness.layout import Layout  # noqa: E402
from harness.session import XSession  # noqa: E402
from harness.window import ERROR_BOX, LONG  # noqa: E402

CLONE_NEWNS = 0x00020000
SUITE, MIRROR = "bookworm", "http://deb.debian.org/debian"
# systemd with logind, polkit and D-Bus, and what the package needs from Debian (its Depends and the
# Qt platform plugin that apt's recommends bring).
ROOT_PACKAGES = ("systemd", "systemd-sysv", "dbus", "polkitd", "libpam-systemd", "libqt6widgets6", "libqt6dbus6",
                 "libqt6gui6", "qt6-qpa-plugins", "libxcb-shape0", "libxcb-xfixes0", "libfontconfig1",
                 "fonts-liberation")
USER = "kiosk"
MARKER = "/etc/waktoria-seat-marker"  # written only into the container's root, with a token of this run
STATE = "/var/lib/waktoria-seat"      # the program's status and standard error, as the wrapper records them
BOUND = 30                            # s: the program's wait for the session's end after the command's yes
BOOTED = 60                           # s: a boot that takes longer than this is not coming
# Runs the installed program in the user's session once it knows it is inside the container, and records
# its exit status, whatever ends the session (the program gets the signals as it would without it).
WRAPPER = f"""#!/bin/bash
[ "$(cat {MARKER} 2>/dev/null)" = "$1" ] || exit 99
trap true TERM HUP
/usr/bin/waktoria 2>>{STATE}/stderr &
pid=$!
echo $pid > {STATE}/pid
while kill -0 $pid 2>/dev/null; do wait $pid; done
wait $pid
echo $? > {STATE}/status.new && mv {STATE}/status.new {STATE}/status
"""
# A unit whose stop takes a minute: on the way down, the user's session is stopped only after it.
SLOW_UNIT = """[Unit]
Description=A stop that takes its time
[Service]
Type=oneshot
RemainAfterExit=yes
ExecStart=/bin/true
ExecStop=/bin/sleep 60
"""
SLOW_ORDER = "[Unit]\nBefore=slow-stop.service\n"


class NoSeat(Exception):
    """The container cannot be made or booted here: the test skips, saying why."""


def checked(*argv, timeout=120):
    """A command that must succeed; what it said when it does not."""
    done = packages.run(*argv, timeout=timeout)
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(map(str, argv))} failed ({done.returncode}): {done.stderr.strip()[-2000:]}")
    return done


def readme_rule(source_dir):
    """The polkit rule of the README's Linux install section, exactly as an operator copies it."""
    with open(os.path.join(source_dir, "README.md"), encoding="utf-8") as f:
        text = f.read()
    blocks = re.findall(r"```js\n(.*?)```", text, re.S)
    if len(blocks) != 1:
        raise RuntimeError(f"the README has {len(blocks)} polkit rules, not one")
    return "\n".join(line[2:] if line.startswith("  ") else line for line in blocks[0].splitlines()) + "\n"


def kept_root(binary_dir):
    """The Debian 12 root, made once with debootstrap and kept beside the build; made again when the
    packages it should hold change."""
    folder = os.path.join(binary_dir, "seat-root")
    root, stamp = os.path.join(folder, "root"), os.path.join(folder, "made-with")
    wanted = f"{SUITE} {MIRROR} {','.join(ROOT_PACKAGES)} user={USER}\n"
    if os.path.isfile(stamp) and open(stamp).read() == wanted and os.path.isdir(root):
        return root
    for tool in ("debootstrap", "systemd-nspawn", "nsenter", "chroot"):
        if shutil.which(tool) is None:
            raise NoSeat(f"{tool} is missing (tools/install-deps package)")
    fresh = root + ".new"
    for path in (root, fresh, stamp):
        if os.path.isdir(path):
            remove_tree(path)  # never into a mount a broken run may have left (debootstrap's /proc)
        elif os.path.exists(path):
            os.remove(path)
    os.makedirs(folder, exist_ok=True)
    log("making the Debian 12 root with debootstrap in", fresh)
    started = time.monotonic()
    done = packages.run("debootstrap", "--variant=minbase", f"--include={','.join(ROOT_PACKAGES)}", SUITE, fresh, MIRROR,
               timeout=1200)
    if done.returncode != 0:
        raise NoSeat(f"debootstrap failed ({done.returncode}): {(done.stdout + done.stderr).strip()[-1500:]}")
    checked("chroot", fresh, "useradd", "--create-home", "--shell", "/bin/bash", USER)
    checked("chroot", fresh, "groupadd", "waktoria")
    os.makedirs(os.path.join(fresh, STATE.lstrip("/")))
    checked("chroot", fresh, "chown", USER, STATE)
    os.rename(fresh, root)
    with open(stamp, "w") as f:
        f.write(wanted)
    log(f"root made in {time.monotonic() - started:.0f} s")
    return root


def private_mounts():
    """This process in a mount namespace of its own: the overlays made below never reach the host's."""
    libc = ctypes.CDLL(None, use_errno=True)
    host = os.readlink("/proc/self/ns/mnt")
    if libc.unshare(CLONE_NEWNS) != 0:
        raise NoSeat("cannot make a private mount namespace: " + os.strerror(ctypes.get_errno()))
    if os.readlink("/proc/self/ns/mnt") == host:
        raise NoSeat("unshare left this process in the host's mount namespace")
    mount("--make-rprivate", "/", failure=NoSeat)


class Container:
    """One boot of the kept root, as an overlay in memory with the package installed, the user's group and
    the case's files; `leader` is its PID 1 as this machine numbers it. Left: powered off and unmounted."""

    def __init__(self, root, work, deb, display, files, groups=()):
        self.token = secrets.token_hex(16)
        self.base = os.path.join(work, "boot")
        self.merged = os.path.join(self.base, "merged")
        self.root, self.deb, self.display, self.files, self.groups = root, deb, display, files, groups
        self.nspawn = self.leader = self.leader_fd = None
        self.log_path = os.path.join(work, "container.log")

    def path(self, inside):
        return os.path.join(self.merged, inside.lstrip("/"))

    def __enter__(self):
        os.makedirs(self.base, exist_ok=True)
        mount("-t", "tmpfs", "-o", "mode=0755", "seat-boot", self.base, failure=NoSeat)
        try:
            for name in ("upper", "work", "merged"):
                os.mkdir(os.path.join(self.base, name))
            mount("-t", "overlay", "seat-root", "-o",
                  f"lowerdir={self.root},upperdir={self.base}/upper,workdir={self.base}/work", self.merged,
                  failure=NoSeat)
            shutil.copy(self.deb, self.path("/root/waktoria.deb"))
            checked("chroot", self.merged, "dpkg", "-i", "/root/waktoria.deb")
            for group in self.groups:
                checked("chroot", self.merged, "usermod", "-aG", group, USER)
            with open(self.path(MARKER), "w") as f:
                f.write(self.token)
            for inside, text in dict(self.files, **{"/usr/local/bin/seat-run": WRAPPER}).items():
                os.makedirs(os.path.dirname(self.path(inside)), exist_ok=True)
                with open(self.path(inside), "w") as f:
                    f.write(text)
            os.chmod(self.path("/usr/local/bin/seat-run"), 0o755)
            self._boot()
        except BaseException:
            self.__exit__()
            raise
        return self

    def _boot(self):
        socket = f"/tmp/.X11-unix/X{self.display.lstrip(':')}"
        with open(self.log_path, "a") as out:
            # No machined or system bus on this machine: hence --register=no --keep-unit.
            self.nspawn = subprocess.Popen(
                ["systemd-nspawn", "--register=no", "--keep-unit", "--private-network", "--console=passive",
                 f"--bind-ro={socket}:/tmp/.X11-unix/X0", "-b", "-D", self.merged], stdout=out, stderr=out,
                stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + BOOTED
        while self.leader is None and time.monotonic() < deadline:
            if self.nspawn.poll() is not None:
                raise NoSeat(f"systemd-nspawn could not boot the root (status {self.nspawn.returncode}): "
                                  + self.tail())
            self.leader = self._find_leader()
            time.sleep(0.1)
        if self.leader is None:
            raise NoSeat("no systemd came up in the container: " + self.tail())
        self.leader_fd = os.pidfd_open(self.leader)
        self.check_inside()
        state = self.root_run("systemctl", "is-system-running", "--wait", timeout=BOOTED).stdout.strip()
        if state not in ("running", "degraded"):
            raise NoSeat(f"the container's systemd says {state!r} after its boot: " + self.tail())

    def _find_leader(self):
        """nspawn's container's PID 1: a `systemd` below it in a PID namespace other than this one's."""
        mine = os.readlink("/proc/self/ns/pid")
        for name in os.listdir("/proc"):
            if not name.isdigit():
                continue
            try:
                with open(f"/proc/{name}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                with open(f"/proc/{name}/comm") as f:
                    comm = f.read().strip()
                ancestor = int(fields[1])
                if comm == "systemd" and os.readlink(f"/proc/{name}/ns/pid") != mine and \
                        self._descends(ancestor, self.nspawn.pid):
                    return int(name)
            except (OSError, IndexError, ValueError):
                continue
        return None

    @staticmethod
    def _descends(pid, ancestor):
        while pid > 1:
            if pid == ancestor:
                return True
            try:
                with open(f"/proc/{pid}/stat") as f:
                    pid = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, ValueError):
                return False
        return False

    def check_inside(self):
        """Before anything runs in the container: what nsenter enters is the container, not this machine
        (another mount and PID namespace, a root with this boot's marker, which this machine's lacks, and
        a PID 1 there that is systemd). Raises NoSeat otherwise."""
        if os.path.exists(MARKER):
            raise NoSeat(f"this machine has {MARKER}: the container could not be told from it")
        for ns in ("mnt", "pid"):
            if os.readlink(f"/proc/{self.leader}/ns/{ns}") == os.readlink(f"/proc/self/ns/{ns}"):
                raise NoSeat(f"the container's PID 1 shares this machine's {ns} namespace")
        said = self._enter(["/bin/sh", "-c", f'cat {MARKER}; echo; cat /proc/1/comm'], timeout=20).stdout.split()
        if said != [self.token, "systemd"]:
            raise NoSeat(f"nsenter did not reach this boot's container (it said {said!r})")

    def _enter(self, argv, timeout):
        return packages.run("nsenter", "-t", self.leader, "-a", *argv, timeout=timeout)

    def root_run(self, *argv, timeout=60):
        """A command of root's in the container, after checking again that it is the container."""
        self.check_inside()
        return self._enter(list(argv), timeout)

    def start_program(self):
        """The installed program in a logind session of the user's, on this machine's X display (whose
        socket the container sees as display :0), through the wrapper that records its status."""
        self.check_inside()
        done = self._enter(["systemd-run", "--unit=kiosk", f"--uid={USER}", "-p", "PAMName=login",
                            "-p", "Before=slow-stop.service", "-E", "XDG_SESSION_TYPE=x11", "-E", "DISPLAY=:0",
                            "-E", "QT_QPA_PLATFORM=xcb", "-E", "XAUTHORITY=/dev/null",
                            "/usr/local/bin/seat-run", self.token], timeout=30)
        if done.returncode != 0:
            raise RuntimeError(f"systemd-run failed: {done.stderr.strip()}")
        log("program started in the container:", done.stderr.strip())

    def status(self):
        """The program's exit status as the wrapper recorded it, or None while it runs."""
        try:
            with open(self.path(f"{STATE}/status")) as f:
                return int(f.read().strip())
        except (FileNotFoundError, ValueError):
            return None

    def stderr(self):
        try:
            with open(self.path(f"{STATE}/stderr"), errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def program_pid(self):
        """The program's PID as the container numbers it (and as its window says): the wrapper's child."""
        try:
            with open(self.path(f"{STATE}/pid")) as f:
                return int(f.read().strip())
        except (FileNotFoundError, ValueError):
            return None

    def powered_off(self, timeout):
        """Whether the container ends by itself within `timeout` s (nspawn's status 0 is a poweroff)."""
        try:
            return self.nspawn.wait(timeout) == 0
        except subprocess.TimeoutExpired:
            return False

    def tail(self, count=15):
        try:
            with open(self.log_path, errors="replace") as f:
                return "".join(f.readlines()[-count:])
        except FileNotFoundError:
            return ""

    def __exit__(self, *exc):
        if self.nspawn is not None and self.nspawn.poll() is None:
            # A container still up is ended at once: its PID 1, proven at boot and pinned by a pidfd since,
            # is killed, and with it every process of its PID namespace; nspawn then ends.
            if self.leader_fd is not None:
                signal.pidfd_send_signal(self.leader_fd, signal.SIGKILL)
            try:
                self.nspawn.wait(30)
            except subprocess.TimeoutExpired:
                self.nspawn.send_signal(signal.SIGKILL)
                self.nspawn.wait()
        if self.leader_fd is not None:
            os.close(self.leader_fd)
            self.leader_fd = None
        for path in (self.merged, self.base):
            if os.path.ismount(path):
                packages.run("umount", "--lazy", path)
        return False


class SeatProcess:
    """The program in the container as the harness's App sees a process: its PID as its window names it,
    and its exit status from the wrapper's record."""

    def __init__(self, container, pid):
        self.container, self.pid, self.returncode = container, pid, None

    def poll(self):
        if self.returncode is None:
            self.returncode = self.container.status()
        return self.returncode

    def wait(self, timeout=None):
        deadline = time.monotonic() + (timeout if timeout is not None else 1e9)
        while self.poll() is None:
            if self.container.nspawn.poll() is not None and self.poll() is None:
                self.returncode = -signal.SIGKILL  # ended with its container, unrecorded
            elif time.monotonic() > deadline:
                raise subprocess.TimeoutExpired("waktoria", timeout)
            time.sleep(0.1)
        return self.returncode

    def terminate(self, how="TERM"):
        if self.container.nspawn.poll() is None:
            self.container.root_run("kill", f"-{how}", str(self.pid), timeout=20)

    def kill(self):
        self.terminate("KILL")


def seat_program():
    class NoGuard:
        """Nothing stands in for the shutdown here: the container's own is the one run."""
        @staticmethod
        def after_program():
            pass

        @staticmethod
        def ready():
            pass

    class SeatProgram(programs.LinuxProgram):
        """The installed program as the harness drives it, started in the container."""

        def __init__(self, container):
            super().__init__("/usr/bin/waktoria", NoGuard())
            self.container = container

        def start(self, session, name, procs):
            self.container.start_program()
            deadline = time.monotonic() + 30
            pid = None
            while pid is None and time.monotonic() < deadline and self.container.status() is None:
                pid = self.container.program_pid()
                time.sleep(0.2)
            if pid is None:
                unit = self.container.root_run("journalctl", "--no-pager", "-n", "20", "-u", "kiosk").stdout
                raise RuntimeError(f"[{name}] the program did not start: {self.container.stderr()[-1500:]}\n{unit}")
            log(f"[{name}] running in the container as its pid {pid}")
            return SeatProcess(self.container, pid)

    return SeatProgram


# What each case sets up, and what it must show: (name, groups the user is in, files, what root does before
# the period ends, what root does after, whether the box comes, the words in it, status, powered off).
INHIBIT = ["systemd-run", "--unit=holder", "systemd-inhibit", "--what=shutdown", "--who=backup",
           "--why=Nightly backup"]
REFUSED = re.escape('"/sbin/shutdown -h now" ended with status 1: Call to PowerOff failed: '
                    'Interactive authentication required.')
CASES = [
    dict(name="refused", rule=False, before=[], box=REFUSED + "$", status=1, off=False),
    dict(name="rule", rule=True, before=[], box=None, status=0, off=True),
    dict(name="block-inhibitor", rule=True, before=[INHIBIT + ["--mode=block", "sleep", "1000"]],
         box=REFUSED + r'\nOperation inhibited by "backup" \(PID \d+ "systemd-inhibit", user root\), '
                       r'reason is "Nightly backup"\.$', status=1, off=False),
    dict(name="delay-inhibitor", rule=True, before=[INHIBIT + ["--mode=delay", "sleep", "1000"]], box=None,
         status=0, off=True),
    dict(name="cancelled", rule=True, before=[["systemctl", "start", "slow-stop.service"]], cancel=True,
         box=re.escape(f"The session did not end within {BOUND} s of the shutdown's start.") + "$", status=1,
         off=False),
]


def cancel_when_stopping(container):
    """Root cancels the poweroff job once it is under way (the slow stop running): the seat stays up."""
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        jobs = container.root_run("systemctl", "list-jobs", "--no-legend", timeout=20).stdout
        if "poweroff.target" in jobs and re.search(r"slow-stop\.service\s+stop\s+running", jobs):
            done = container.root_run("systemctl", "cancel", timeout=20)
            log("root cancelled the jobs:", done.returncode, done.stderr.strip())
            return True
        time.sleep(0.1)
    return False


def run_case(case, ctx, root, settings, program):
    c = ctx.checks
    name = case["name"]
    files = {"/etc/systemd/system/slow-stop.service": SLOW_UNIT,
             "/etc/systemd/system/session-.scope.d/50-after-slow-stop.conf": SLOW_ORDER}
    if case["rule"]:
        files["/etc/polkit-1/rules.d/50-waktoria.rules"] = readme_rule(settings["source_dir"])
    work = os.path.join(settings["work"], "seat", name)
    os.makedirs(work, exist_ok=True)
    with Container(root, work, settings["deb"], ctx.x.display, files,
                   groups=("waktoria",) if case["rule"] else ()) as container:
        for argv in case["before"]:
            done = container.root_run(*argv)
            c.require(done.returncode == 0, f"[{name}] root: {' '.join(argv)}", done.stderr)
        if case["before"] and case["before"][0][:2] == INHIBIT[:2]:
            listed = wait_until(lambda: "backup" in container.root_run(
                "systemd-inhibit", "--list", "--no-pager").stdout, 20)
            c.require(bool(listed), f"[{name}] logind lists root's inhibitor")
        app = ctx.app(name, program=program(container))
        started = time.monotonic()
        scenarios.start_period(app)
        if case.get("cancel"):
            c.require(cancel_when_stopping(container), f"[{name}] the poweroff job began, and root cancelled it")
        if case["box"]:
            box = app.message_box(BOUND + LONG, title=ERROR_BOX)
            c.require(box is not None, f"[{name}] a box titled Waktoria stands in front of the window",
                      container.stderr())
            time.sleep(0.5)  # the box's paint
            ctx.shot(f"seat-{name}")
            said = container.stderr()
            c.check(re.fullmatch(r"waktoria: The computer was not shut down at the end of the period\.\n\n"
                                 + case["box"] + r"\n", said) is not None,
                    f"[{name}] the box (and the program's log) says why, as expected: {case['box']}", said)
            c.check(app.title() == "00:00:00", f"[{name}] the window behind it shows 00:00:00", app.title())
            c.check(app.answer("Return", title=ERROR_BOX, activate=False), f"[{name}] Return closes it")
        status = app.exit_status(BOUND + LONG)
        c.check(status == case["status"], f"[{name}] the program ends with status {case['status']}",
                f"{status}; it said: {container.stderr()[-1500:]}")
        off = container.powered_off(20 if case["off"] else 3)
        c.check(off == case["off"], f"[{name}] the container {'powers off' if case['off'] else 'stays up'}",
                f"after {time.monotonic() - started:.1f} s; " + container.tail(8))
        c.check(ctx.host_lives(), f"[{name}] and this machine lives on (a process of its own still runs)")
        ctx.end_apps()


def deb_seat_test():
    with open(sys.argv[1]) as f:
        settings = json.load(f)
    if os.geteuid() != 0:
        print("SKIP: needs root, to make and boot a container", flush=True)
        return SKIP
    checks = Checks()
    started = time.monotonic()
    try:
        private_mounts()  # debootstrap's mounts too stay in this process's namespace
        root = kept_root(settings["binary_dir"])
        layout = Layout.load(settings["layout"])
        work = os.path.join(settings["work"], "seat")
        shots = os.path.join(work, "screenshots")
        os.makedirs(shots, exist_ok=True)
        with XSession(os.path.join(work, "session")) as x:
            ctx = runner.Context(programs.LinuxProgram("/usr/bin/waktoria", None), x, shots, checks, layout, work)
            sentinel = x.procs.start(["sleep", "3600"])
            ctx.host_lives = lambda: sentinel.poll() is None
            program = seat_program()
            for case in CASES:
                log("== case", case["name"])
                try:
                    run_case(case, ctx, root, settings, program)
                except AssertionError as failed:
                    checks.check(False, f"[{case['name']}] {failed}")
                finally:
                    ctx.end_apps()
    except (NoSeat, Skip) as why:
        print("SKIP:", why, flush=True)
        return SKIP
    log(f"the seat's cases took {time.monotonic() - started:.0f} s")
    return checks.report()


if __name__ == "__main__":
    sys.exit(deb_seat_test())
