"""The two guards that keep a real program away from the real shutdown, the only per-platform part of the
harness besides the program adapters. Each replaces the system's shutdown with a recording fake, proves
that the fake answers where the program will look before any program starts, and hands back what the
fake recorded as Call records in one shape for both.

  LinuxGuard  this process moves into a private mount namespace (root only) in which a copy of /usr/sbin
              whose shutdown, halt, poweroff and reboot (and /usr/bin/systemctl) are the fake is
              bind-mounted over /usr/sbin; it moves back out when left.
  WineGuard   a private WINEPREFIX whose system32\\shutdown.exe (and syswow64\\shutdown.exe in a 64-bit
              prefix) is the fake, always run with WINEDLLOVERRIDES containing shutdown.exe=n (Wine 8
              runs its builtin otherwise).
Both raise Skip when they cannot guarantee this; nothing may then start the program. guard.answer(...)
sets how the fake answers, as a seat would (ANSWERS); clear() puts it back to success."""

import ctypes
import dataclasses
import hashlib
import os
import secrets
import shutil
import stat
import subprocess
import tempfile
import threading
import time

from .common import Skip, log, mount, need_tools, unescape


@dataclasses.dataclass
class Call:
    """One recorded call of the fake shutdown. `command` is what the program asked for in its system's
    own terms: the argument vector on Linux (argv[0] included), the command line on Windows."""
    program: str              # the file that ran (a Windows path in lower case under Wine)
    command: object           # tuple of str on Linux, str under Wine
    show: object = None       # the window style the program asked for (Windows), else None
    stamp: float = None       # when the fake began, on the guard's `clock`
    raw: dict = dataclasses.field(default_factory=dict, compare=False)


# The fakes' own files, as tests/e2e/fakes/*_shutdown.cpp name them: the log of the calls they take, and
# beside it the file that says how they answer.
CALLS_LOG = "shutdown-calls.log"
LINUX_ANSWER = "shutdown-answer"
WINDOWS_ANSWER = "shutdown-answer.txt"


def _finished_lines(path):
    """The lines of the fake's log that it has finished writing; none when there is no log."""
    try:
        with open(path, encoding="utf-8") as f:
            return f.read().split("\n")[:-1]
    except FileNotFoundError:
        return []


def _remove_log(path):
    try:
        os.remove(path)
    except FileNotFoundError:
        pass


# How the fakes answer, as a seat would: "success" (the shutdown begins; on Windows the session ends as
# the real command ends it), "refuse" (no right to shut down), "locked" (Windows: a locked machine, which
# only a forced shutdown takes down), "flood" (Linux: a refusal that writes a mebibyte of lines to
# standard error, as a broken command may), "torrent" (Linux: one that writes there as fast as it can for
# 10 s), "words" (Linux: one whose words hold every line break, bidirectional controls and lines too
# long for a box) and "stays" (Linux: status 0, and the session stays up, as after a site's own shutdown
# or a cancelled poweroff job). On Linux "success" ends the session as systemd does: SIGTERM to the
# programs started with guard.env(...), right after the answer.
ANSWERS = ("success", "refuse", "locked", "flood", "torrent", "words", "stays")


def _pe_subsystem(path):
    """The Subsystem field of a PE file's optional header (2 a GUI program, 3 a console one), or None."""
    with open(path, "rb") as f:
        data = f.read(4096)
    if data[:2] != b"MZ" or len(data) < 0x40:
        return None
    pe = int.from_bytes(data[0x3C:0x40], "little")
    if data[pe:pe + 4] != b"PE\0\0" or len(data) < pe + 24 + 70:
        return None
    return int.from_bytes(data[pe + 24 + 68:pe + 24 + 70], "little")


def _set_answer(path, answer):
    if answer not in ANSWERS:
        raise ValueError(f"no such answer: {answer!r} (there are: {', '.join(ANSWERS)})")
    if answer == "success":
        _remove_log(path)
    else:
        with open(path, "w") as f:
            f.write(answer + "\n")


# ------------------------------------------------------------------------------------------ Linux

CLONE_NEWNS = 0x00020000
POWER_COMMANDS = ("shutdown", "halt", "poweroff", "reboot")  # each one becomes the fake
SYSTEMCTL = "/usr/bin/systemctl"
LINUX_TOKEN = "WAKTORIA-FAKE-SHUTDOWN-OK"
SESSION_MARK = "WAKTORIA_FAKE_SESSION"  # in the environment of the processes the fake's session end signals


def _identity(path):
    try:
        seen = os.lstat(path)
    except FileNotFoundError:
        return None
    return seen.st_ino, seen.st_dev, seen.st_mode


def _mountinfo_line(mount_point):
    found = None
    with open("/proc/self/mountinfo") as f:
        for line in f:
            fields = line.split()
            if fields[4] == mount_point:
                found = fields  # the last one listed is the one on top
    return found


def remove_tree(path):
    """Deletes a work folder without ever crossing into another file system (a mount inside it)."""
    top = os.lstat(path).st_dev
    for root, dirs, files in os.walk(path, topdown=False):
        if os.lstat(root).st_dev != top or os.path.ismount(root):
            raise RuntimeError(f"refusing to delete {root}: a mount point")
        for name in files + [d for d in dirs if os.path.islink(os.path.join(root, d))]:
            os.unlink(os.path.join(root, name))
        for name in dirs:
            full = os.path.join(root, name)
            if os.path.lexists(full) and not os.path.islink(full):  # a link to a folder went above
                os.rmdir(full)
    os.rmdir(path)


class Guard:
    """A guard is entered before the program starts and left after it has ended: `with guard:`."""

    def __enter__(self):
        self.enter()
        return self

    def __exit__(self, *exc):
        self.leave()
        return False

    def wait_for_calls(self, count, timeout):
        """calls() once there are `count` of them, or what there is after `timeout` seconds."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            calls = self.calls()
            if len(calls) >= count:
                return calls
            time.sleep(0.05)
        return self.calls()


class LinuxGuard(Guard):
    """Use as `with LinuxGuard(fake, workdir) as guard:` before any thread is started (the kernel moves
    only a single-threaded process between mount namespaces). Inside, this process and everything it
    starts see the fake; the host never does. `fake` is the built tests/e2e/fakes/linux_shutdown.cpp."""

    name = "linux"
    clock = staticmethod(time.monotonic)  # the fake stamps CLOCK_MONOTONIC

    def __init__(self, fake, workdir):
        self.fake = os.path.abspath(fake)
        self.base = os.path.abspath(workdir)
        self.workdir = None
        self.verified = False
        self._host_ns = None
        self._host_ns_fd = None
        self._host_shutdown = None
        self._inside = False
        self.session_mark = secrets.token_hex(16)  # this guard's programs alone carry it

    @property
    def log_path(self):
        return os.path.join(self.workdir, CALLS_LOG)

    @property
    def answer_path(self):
        return os.path.join(self.workdir, LINUX_ANSWER)

    def enter(self):
        if os.geteuid() != 0:
            raise Skip("needs root, to make a private mount namespace with a fake shutdown")
        if not (os.path.isfile(self.fake) and os.access(self.fake, os.X_OK)):
            raise Skip(f"the fake shutdown program is not built: {self.fake}")
        if threading.active_count() != 1 or len(os.listdir("/proc/self/task")) != 1:
            raise RuntimeError("LinuxGuard must be entered while this process has a single thread")
        need_tools("mount")
        self._host_shutdown = _identity("/usr/sbin/shutdown")
        self._host_ns = os.readlink("/proc/self/ns/mnt")
        os.makedirs(self.base, exist_ok=True)
        # Made here, in the host's namespace, and removed there: inside, a bind of /usr/sbin sits in it.
        self.workdir = tempfile.mkdtemp(prefix="linux-guard-", dir=self.base)
        self._host_ns_fd = os.open("/proc/self/ns/mnt", os.O_RDONLY | os.O_CLOEXEC)
        try:
            libc = ctypes.CDLL(None, use_errno=True)
            if libc.unshare(CLONE_NEWNS) != 0:
                raise Skip("cannot make a private mount namespace: " + os.strerror(ctypes.get_errno()))
            self._inside = True
            if os.readlink("/proc/self/ns/mnt") == self._host_ns:
                raise Skip("unshare left this process in the host's mount namespace")
            self._mount("--make-rprivate", "/")
            self._install()
            self.verify()
        except BaseException:
            self.leave()
            raise
        return self

    def _install(self):
        """Binds a copy-folder of /usr/sbin over /usr/sbin (a bind onto the symlink /usr/sbin/shutdown
        would follow it to systemctl)."""
        sbin = os.path.join(self.workdir, "sbin")
        orig = os.path.join(self.workdir, "orig-sbin")
        os.makedirs(sbin)
        os.makedirs(orig)
        self._mount("--bind", "/usr/sbin", orig)
        self._mount("-o", "remount,bind,ro", orig)  # nothing done in here can change the system's files
        wrapper = os.path.join(self.workdir, "fake-wrapper.sh")
        with open(wrapper, "w") as f:
            f.write(f"#!/bin/sh\nexec '{self.fake}' '{self.log_path}' \"$0\" \"$@\"\n")
        os.chmod(wrapper, 0o755)
        for name in os.listdir(orig):
            target = os.path.join(sbin, name)
            if name in POWER_COMMANDS:
                shutil.copy(wrapper, target)
            elif os.path.islink(os.path.join(orig, name)):
                # Relative links resolve from /usr/sbin itself, where this folder will sit.
                os.symlink(os.readlink(os.path.join(orig, name)), target)
            else:
                os.symlink(os.path.join(orig, name), target)
        for name in POWER_COMMANDS:
            if not os.path.lexists(os.path.join(sbin, name)):
                shutil.copy(wrapper, os.path.join(sbin, name))
        self._mount("--bind", sbin, "/usr/sbin")
        if os.path.exists(SYSTEMCTL):
            self._mount("--bind", wrapper, SYSTEMCTL)
        self._sbin = sbin

    def _check_files(self):
        if not self._inside or os.readlink("/proc/self/ns/mnt") == self._host_ns:
            raise Skip("not in a private mount namespace")
        for path in ["/sbin/shutdown", "/usr/sbin/shutdown", "/sbin/poweroff", "/sbin/halt", "/sbin/reboot"]:
            mine = os.stat(os.path.join(self._sbin, os.path.basename(path)))
            seen = os.lstat(path)
            if not stat.S_ISREG(seen.st_mode) or (seen.st_ino, seen.st_dev) != (mine.st_ino, mine.st_dev):
                raise Skip(f"{path} is not the fake after the bind mount")
        line = _mountinfo_line("/usr/sbin")
        if line is None or any(f.startswith("shared:") for f in line[6:line.index("-")]):
            raise Skip("the bind mount over /usr/sbin is not private to this namespace")

    def verify(self):
        """Proves that every power-off path reaches the fake; only then may anything call them."""
        self._check_files()
        # Only now, with the files proven to be the fake, is it safe to run them.
        paths = ["/sbin/shutdown", "/usr/sbin/shutdown"] + ([SYSTEMCTL] if os.path.exists(SYSTEMCTL) else [])
        for path in paths:
            out = subprocess.run([path, "--verify-fake"], capture_output=True, text=True, timeout=20)
            if out.returncode != 0 or f"{LINUX_TOKEN} {path}" not in out.stdout:
                raise Skip(f"`{path} --verify-fake` did not reach the fake: {out.stdout!r} {out.stderr!r}")
        if self.calls():
            raise Skip("the fake recorded calls during its own verification")
        self.verified = True
        log("fake shutdown verified at", ", ".join(paths))

    def ready(self):
        """Before each program start: the fake must still be in place."""
        if not self.verified:
            raise Skip("the fake shutdown is not verified")
        self._check_files()

    def leave(self):
        if self._inside:
            libc = ctypes.CDLL(None, use_errno=True)
            if libc.setns(self._host_ns_fd, CLONE_NEWNS) != 0:
                # Staying inside is safe (this process still sees only the fake); the work folder stays.
                log("could not go back to the host's mount namespace:", os.strerror(ctypes.get_errno()),
                    "- work folder kept:", self.workdir)
                return
            self._inside = False
            self.verified = False
        if self._host_ns_fd is None:
            return  # never left the host's namespace
        os.close(self._host_ns_fd)
        self._host_ns_fd = None
        if _identity("/usr/sbin/shutdown") != self._host_shutdown:
            raise RuntimeError("the host's /usr/sbin/shutdown changed while the guard was in place")
        if self.workdir and os.path.isdir(self.workdir):
            remove_tree(self.workdir)

    # -- what programs need from a guard

    @staticmethod
    def command(program):
        return [program]

    def env(self, base):
        """The environment of a program of the test: the fake's session end signals it, and only such."""
        env = dict(base)
        env[SESSION_MARK] = self.session_mark
        return env

    def after_program(self):
        pass

    def answer(self, answer):
        """How the fake answers from now on (one of ANSWERS; "locked" is no Linux seat's answer)."""
        if answer == "locked":
            raise ValueError("a Linux seat has no locked answer")
        _set_answer(self.answer_path, answer)

    def clear(self):
        _remove_log(self.log_path)
        _remove_log(self.answer_path)

    def calls(self):
        """Each recorded call, oldest first; the log holds: stamp, pid, argv..., tab-separated."""
        result = []
        for line in _finished_lines(self.log_path):
            fields = [unescape(f) for f in line.split("\t")]
            result.append(Call(program=fields[2], command=tuple(fields[2:]), stamp=float(fields[0]),
                               raw={"pid": int(fields[1]), "argv": fields[2:]}))
        return result


    @staticmethod
    def _mount(*args):
        mount(*args, failure=Skip)


# ------------------------------------------------------------------------------------------ Wine

SHUTDOWN_EXE = "shutdown.exe"  # the system's end command, which the fake replaces in each system folder
DLL_OVERRIDES = f"mscoree,mshtml=;{SHUTDOWN_EXE}=n"
# A prefix's architecture and its system folders, the one a 32-bit program's system directory leads to
# last: a 64-bit Windows runs the 32-bit program with syswow64 in place of system32.
ARCHES = {"win32": ("system32",), "win64": ("system32", "syswow64")}
# The Windows versions a prefix can claim: winecfg's name, the build number set over it (Wine 8's
# winecfg knows no Windows 11, which is Windows 10 from build 22000 on), and what `ver` then says.
WINDOWS_VERSIONS = {"vista": ("vista", None, "6.0.6002"), "win7": ("win7", None, "6.1.7601"),
                    "win81": ("win81", None, "6.3.9600"), "win10": ("win10", None, "10.0.18362"),
                    "win11": ("win10", "22631", "10.0.22631")}
CURRENT_VERSION = "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion"


def _digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class WineGuard(Guard):
    """Use as `with WineGuard(fake_exe, prefix, arch) as guard:`. `prefix` is made with `wineboot -i` if it
    is not a Wine prefix yet and kept afterwards (making one takes a while); `arch` is one of ARCHES,
    "win32" by default. Its system32\\shutdown.exe, and in a 64-bit prefix syswow64\\shutdown.exe too, is
    replaced by `fake_exe` (the built tests/e2e/fakes/win32_shutdown.cpp). Run Wine only through
    guard.env(...) or guard.wine(...), so that the DLL override is always there."""

    name = "win32"
    # Wine's QueryPerformanceCounter follows the host's CLOCK_MONOTONIC_RAW, so the fake's stamps do too.
    clock = staticmethod(lambda: time.clock_gettime(time.CLOCK_MONOTONIC_RAW))

    def __init__(self, fake, prefix, arch="win32"):
        if arch not in ARCHES:
            raise ValueError(f"no such prefix architecture: {arch!r} (there are: {', '.join(ARCHES)})")
        self.fake = os.path.abspath(fake)
        self.prefix = os.path.abspath(prefix)
        self.arch = arch
        self.verified = False
        self._made = False

    @property
    def system_folder(self):
        """The folder whose shutdown.exe a 32-bit program runs when it names its system directory's: in
        a 64-bit prefix Windows redirects it from system32 to syswow64, as it does every file access of
        a 32-bit program there, the fake's own log and answer file included."""
        return self.system_folders[-1]

    @property
    def system_folders(self):
        """Every folder that must hold the fake before anything runs the program."""
        windows = os.path.join(self.prefix, "drive_c", "windows")
        return [os.path.join(windows, name) for name in ARCHES[self.arch]]

    @property
    def program_folder(self):
        """That folder as a 32-bit program's files there are named, lower case (Wine names them so)."""
        return "c:\\windows\\" + os.path.basename(self.system_folder)

    @property
    def program_shutdown(self):
        """The file that runs for the 32-bit program's end command."""
        return self.program_folder + "\\" + SHUTDOWN_EXE

    @property
    def log_path(self):
        return os.path.join(self.system_folder, CALLS_LOG)

    @property
    def answer_path(self):
        return os.path.join(self.system_folder, WINDOWS_ANSWER)

    @property
    def unsaved_work(self):
        """The built program with unsaved work (tests/e2e/fakes/win32_unsaved_work.cpp), beside the fake."""
        return os.path.join(os.path.dirname(self.fake), "unsaved_work.exe")

    def env(self, base=None):
        env = dict(os.environ if base is None else base)
        for key in ("WINELOADER", "WINESERVER"):
            env.pop(key, None)
        env.update(WINEPREFIX=self.prefix, WINEARCH=self.arch, WINEDEBUG="-all", WINEDLLOVERRIDES=DLL_OVERRIDES)
        return env

    def wine(self, *args, timeout=120, base=None):
        """Runs `wine ARGS` (or `wineboot`, `wineserver`, `msiexec` when args[0] is one) in the prefix."""
        argv = list(args) if args and args[0] in ("wineboot", "wineserver") else ["wine", *args]
        env = self.env(base)
        if base is None:
            env.pop("DISPLAY", None)  # nothing here may open a window on somebody's screen
        return subprocess.run(argv, env=env, capture_output=True, text=True, timeout=timeout)

    def enter(self):
        need_tools("wine", "wineboot", "wineserver")
        if not os.path.isfile(self.fake):
            raise Skip(f"the fake shutdown.exe is not built: {self.fake}")
        try:
            self._made = True
            if not os.path.exists(os.path.join(self.prefix, "system.reg")):
                log("creating the", self.arch, "Wine prefix", self.prefix)
                shutil.rmtree(self.prefix, ignore_errors=True)
                os.makedirs(os.path.dirname(self.prefix), exist_ok=True)
                self.wine("wineboot", "-i", timeout=300)
            self.wine("wineserver", "-w", timeout=300)
            made = self._made_arch()
            if made != self.arch:
                raise Skip(f"{self.prefix} is a {made or 'broken'} prefix, not {self.arch} "
                           "(a 64-bit one needs wine64: tools/install-deps win32)")
            for folder in self.system_folders:
                if not os.path.isdir(folder):
                    raise Skip("wineboot did not make " + folder)
            self._install_and_verify()
        except BaseException:
            self.leave()
            raise
        return self

    def _made_arch(self):
        """The architecture the prefix was made for, as its registry says, or None."""
        try:
            with open(os.path.join(self.prefix, "system.reg"), encoding="utf-8", errors="replace") as f:
                for line in f:
                    if line.startswith("#arch="):
                        return line.strip().partition("=")[2]
        except FileNotFoundError:
            pass
        return None

    def _install_and_verify(self):
        """Puts the fake in place of every system folder's shutdown.exe and proves that Wine runs it: by
        the full path, by the bare name that Windows' own search finds, and as the 32-bit program starts
        it (a 32-bit command interpreter naming the system directory's shutdown.exe, which a 64-bit
        prefix redirects to syswow64)."""
        subsystem = _pe_subsystem(self.fake)
        if subsystem != 3:
            raise RuntimeError(f"the fake {self.fake} is no console program (PE subsystem {subsystem}), as the "
                               "real shutdown.exe is: what takes the keyboard after it would differ")
        for folder in self.system_folders:
            target = os.path.join(folder, SHUTDOWN_EXE)
            shutil.copyfile(self.fake, target)
            if _digest(target) != _digest(self.fake):
                raise Skip("the fake did not land in " + target)
        self.clear()
        token = "--probe-" + secrets.token_hex(6)
        # The fake's success ends the prefix's session through Wine; a host process beside it must
        # live on, so that nothing but the prefix can be what it ends.
        system32_shutdown = "C:\\windows\\system32\\" + SHUTDOWN_EXE
        host = subprocess.Popen(["sleep", "300"])
        try:
            probe = self.wine(system32_shutdown, token)
            self.wine("shutdown", token + "-bare")
            self.wine(self.program_folder + "\\cmd.exe", "/c", system32_shutdown, token + "-started")
            host_lives = host.poll() is None
        finally:
            host.kill()
            host.wait()
        if probe.returncode != 0 or not host_lives:
            raise Skip(f"the fake's session end did not stay inside the prefix (status {probe.returncode}, "
                       f"host process alive: {host_lives}); refusing to start the program")
        records = self.calls()
        lines = [c.command for c in records]
        suffixes = (" " + token, " " + token + "-bare", " " + token + "-started")
        if len(records) != len(suffixes) or not all(line.endswith(end) for line, end in zip(lines, suffixes)):
            raise Skip(f"Wine did not run the fake for the system directory's shutdown.exe (records in "
                       f"{self.log_path}: {lines!r}); refusing to start the program")
        # The full path runs the file named; the bare name and the 32-bit program's start, its own view.
        places = (system32_shutdown.lower(), self.program_shutdown, self.program_shutdown)
        for call, place in zip(records, places):
            if call.program != place:
                raise Skip(f"the probe ran from an unexpected place: {call.program!r}, not {place!r}")
        self.clear()
        # The program's own Wine session starts afresh, with the display it is given.
        self.wine("wineserver", "-k", timeout=60)
        self.wine("wineserver", "-w", timeout=60)
        self.verified = True
        log("fake shutdown.exe verified in", ", ".join(self.system_folders))

    def ready(self):
        """Before each program start: the fake must still be every system folder's shutdown.exe."""
        targets = [os.path.join(folder, SHUTDOWN_EXE) for folder in self.system_folders]
        if not self.verified or not all(os.path.isfile(t) and _digest(t) == _digest(self.fake) for t in targets):
            raise Skip("the fake shutdown.exe is not verified in this prefix")

    def claim_windows(self, version):
        """Makes the prefix say it is `version` (one of WINDOWS_VERSIONS) to every program started from now
        on, and proves it by what a 32-bit `ver` says; raises RuntimeError when it does not."""
        name, build, said = WINDOWS_VERSIONS[version]
        steps = [("winecfg", "/v", name)]
        if build:
            steps += [("reg", "add", CURRENT_VERSION, "/v", value, "/t", "REG_SZ", "/d", build, "/f")
                      for value in ("CurrentBuild", "CurrentBuildNumber")]
        for step in steps:
            done = self.wine(*step)
            if done.returncode != 0:
                raise RuntimeError(f"{' '.join(step)} failed ({done.returncode}): {done.stderr.strip()}")
        ver = self.wine(self.program_folder + "\\cmd.exe", "/c", "ver").stdout.strip()
        self.after_program()  # the program's session starts afresh, as after the verification
        if ver != f"Microsoft Windows {said}":
            raise RuntimeError(f"the prefix does not claim {version}: ver says {ver!r}, not {said!r}")
        log(f"the prefix claims {version}: {ver}")

    def leave(self):
        if self._made:
            # Ends every Windows process of THIS prefix only (WINEPREFIX is ours).
            self.after_program()
        self.verified = False

    # -- what programs need from a guard

    @staticmethod
    def command(program):
        return ["wine", program]

    def after_program(self):
        self.wine("wineserver", "-k", timeout=60)
        self.wine("wineserver", "-w", timeout=60)

    def answer(self, answer):
        """How the fake answers from now on: one of ANSWERS. Beside every copy, whichever one runs."""
        for folder in self.system_folders:
            _set_answer(os.path.join(folder, WINDOWS_ANSWER), answer)

    def unix_path(self, program):
        """Where a program named by a Windows path (C:\\...) lies in the prefix; other paths unchanged."""
        if len(program) > 2 and program[1] == ":" and program[0].lower() == "c":
            return os.path.join(self.prefix, "drive_c", *program[3:].split("\\"))
        return program

    @staticmethod
    def windows_path(path):
        """A host file as Wine names it (drive Z: is the host's root in every prefix)."""
        return "Z:" + os.path.abspath(path).replace("/", "\\")

    def clear(self):
        for folder in self.system_folders:
            _remove_log(os.path.join(folder, CALLS_LOG))
            _remove_log(os.path.join(folder, WINDOWS_ANSWER))

    def calls(self):
        """Each recorded call, oldest first; the log holds key=value fields, tab-separated."""
        result = []
        for line in _finished_lines(self.log_path):
            record = {}
            for field in line.split("\t"):
                key, _, value = field.partition("=")
                record[key] = unescape(value)
            stamp = int(record["qpc"]) / int(record["qpf"]) if record.get("qpf", "0") != "0" else None
            result.append(Call(program=record.get("exe", "").lower(), command=record.get("cmdline", ""),
                               show=record.get("show"), stamp=stamp, raw=record))
        return result

