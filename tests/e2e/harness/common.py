"""What every part of the harness shares: the skip signal, logging, waiting, and processes that end with us."""

import ctypes
import os
import shutil
import signal
import subprocess
import time

SKIP = 77  # ctest's SKIP_RETURN_CODE for the end-to-end tests


class Skip(Exception):
    """A check cannot guarantee that no real shutdown is reachable, or a tool is missing: it must not run."""


class Stop(Exception):
    """A check failed that the rest of the scenario depends on."""


def log(*parts):
    print(time.strftime("%H:%M:%S"), *parts, flush=True)


def wait_until(condition, timeout, what=None, interval=0.05):
    """Polls until condition() is truthy and returns its value. After `timeout` seconds: raises
    AssertionError naming `what`, or returns None when no `what` is given."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            if what is None:
                return None
            raise AssertionError(f"timed out after {timeout} s waiting for: {what}")
        time.sleep(interval)


def end_with_parent():
    """In a child before exec: when the harness dies, even by SIGKILL (a ctest timeout), the child gets
    SIGTERM instead of living on."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


class Processes:
    """Every process the harness starts, so that exactly those (by their Popen) are ended afterwards."""

    def __init__(self):
        self.started = []

    def start(self, argv, **kwargs):
        proc = subprocess.Popen(argv, preexec_fn=end_with_parent, **kwargs)
        self.started.append(proc)
        return proc

    @staticmethod
    def stop(proc, grace=5.0):
        if proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(grace)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()

    def stop_all(self):
        for proc in reversed(self.started):
            try:
                self.stop(proc)
            except Exception as err:  # keep going: the rest must still be ended
                log("could not stop", proc.pid, err)


def exit_status(proc, timeout):
    """The process's exit status once it has ended, or None when it has not within `timeout` seconds."""
    try:
        return proc.wait(timeout)
    except subprocess.TimeoutExpired:
        return None


def how_ended(returncode):
    """A Popen's returncode in words: "status N", or "signal N (SIGNAME)" for a process a signal ended."""
    if returncode < 0:
        try:
            return f"signal {-returncode} ({signal.Signals(-returncode).name})"
        except ValueError:
            return f"signal {-returncode}"
    return f"status {returncode}"


def process_state(pid):
    """What the kernel says of a running process: its state, threads and where it sleeps, in a line."""
    try:
        with open(f"/proc/{pid}/status") as f:
            fields = dict(line.rstrip("\n").split(":\t", 1) for line in f if ":\t" in line)
        with open(f"/proc/{pid}/wchan") as f:
            wchan = f.read().strip()
    except OSError as error:
        return f"pid {pid}, unreadable: {error.strerror}"
    where = wchan if wchan not in ("", "0") else "-"  # "0" while it runs
    return f"pid {pid}, state {fields.get('State')}, {fields.get('Threads')} thread(s), waiting in {where}"


def native_stacks(pid):
    """A running host process's threads' stacks as text: eu-stack's (quick), else gdb's."""
    env = {k: v for k, v in os.environ.items() if k != "DEBUGINFOD_URLS"}  # nothing fetched from afar
    for argv in (["eu-stack", "-p", str(pid)], ["gdb", "-batch", "-nx", "-ex", "thread apply all bt", "-p", str(pid)]):
        if shutil.which(argv[0]):
            return command_output(argv, env)
    return "no eu-stack or gdb to show them (tools/install-deps e2e)"


def command_output(argv, env, timeout=60):
    """What a command writes, both streams, with how it ended when that was not well."""
    try:
        done = subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              errors="replace", timeout=timeout)
    except subprocess.TimeoutExpired:
        return f"{argv[0]} gave no answer within {timeout} s"
    return done.stdout + done.stderr + (f"({argv[0]} ended with status {done.returncode})" if done.returncode else "")


def still_running(proc, name, before):
    """True while the program started as `name` runs; Stop saying it ended before `before`, and how,
    once it has."""
    if proc.poll() is not None:
        raise Stop(f"[{name}] the program ended with {how_ended(proc.returncode)} before {before}")
    return True


def mount(*args, failure=Skip):
    """mount(8) with these arguments; when it fails, raises failure with what it said."""
    done = subprocess.run(["mount", *args], capture_output=True, text=True)
    if done.returncode != 0:
        raise failure(f"mount {' '.join(args)} failed: {done.stderr.strip()}")


def need_tools(*names):
    missing = [n for n in names if shutil.which(n) is None and not os.path.exists(n)]
    if missing:
        raise Skip("missing tools: " + " ".join(missing) + " (tools/install-deps e2e)")


def unescape(field):
    """Undoes the recording fakes' escaping of tabs, line breaks and backslashes in a field."""
    out, i = [], 0
    while i < len(field):
        if field[i] == "\\" and i + 1 < len(field):
            out.append({"t": "\t", "n": "\n", "r": "\r"}.get(field[i + 1], field[i + 1]))
            i += 2
        else:
            out.append(field[i])
            i += 1
    return "".join(out)
