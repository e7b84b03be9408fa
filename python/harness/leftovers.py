"""What a test leaves behind in the process that ran it, found after the test and cleared: an
armed alarm or interval timer, a signal set back to a default that ends the process, a child
process left running. A helper that detached itself (a daemon) is found by the run's token in
its environment, which every process started from the tests' process inherits, when that
process ends. Imports no pytest: the tests' fork server names its own process here."""

import ctypes
import os
import signal
import sys
import time

LIBC = ctypes.CDLL(None, use_errno=True)
PR_SET_PDEATHSIG = 1
PR_SET_CHILD_SUBREAPER = 36
TIMERS = {"alarm or real-time interval timer": signal.ITIMER_REAL, "virtual-time interval timer": signal.ITIMER_VIRTUAL,
          "profiling interval timer": signal.ITIMER_PROF}
# Larger than the C library's struct sigaction, which is compared and restored as bytes.
SIGACTION_SIZE = 512
SIGNALS = [number for number in range(1, signal.NSIG) if number not in (signal.SIGKILL, signal.SIGSTOP)]
# The signals whose default action does not end the process.
HARMLESS_BY_DEFAULT = {signal.SIGCHLD, signal.SIGCONT, signal.SIGURG, signal.SIGWINCH}
# Processes that live from one test to the next by design (the own tests' fork servers).
_between_tests = set()


def lives_between_tests(pid):
    """Names a child process that may outlive the test that started it."""
    _between_tests.add(pid)


# The name of the token in the environment of the tests' process and of what it starts.
TOKEN = "TESTS_RUN_TOKEN"


def processes_of_run(token):
    """The running processes whose environment holds the run's token, with their command lines."""
    needle = f"{TOKEN}={token}".encode()
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as environ:
                if needle not in environ.read().split(b"\0"):
                    continue
        except OSError:
            continue
        found.update(described([int(entry)]))
    return found


def left_by_run(token, grace=0.5):
    """processes_of_run(token) once those that end by themselves (as the own tests' fork servers
    do when the process that started them has ended) had grace seconds to do so."""
    deadline = time.monotonic() + grace
    while True:
        found = processes_of_run(token)
        if not found or time.monotonic() >= deadline:
            return found
        time.sleep(0.02)


def become_subreaper():
    LIBC.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)


def die_with_parent():
    """SIGKILL when the parent ends, so that no runner of tests outlives its run."""
    LIBC.prctl(PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)


def signal_handling():
    """{signal: its struct sigaction as bytes}."""
    found = {}
    for number in SIGNALS:
        buffer = ctypes.create_string_buffer(SIGACTION_SIZE)
        if LIBC.sigaction(number, None, buffer) == 0:
            found[number] = buffer.raw
    return found


def handler(action):
    """The sa_handler of a struct sigaction (its first member): 0 for SIG_DFL, 1 for SIG_IGN."""
    return None if action is None else int.from_bytes(action[:ctypes.sizeof(ctypes.c_void_p)], sys.byteorder)


_action = ctypes.create_string_buffer(SIGACTION_SIZE)
_handler = ctypes.c_void_p.from_buffer(_action)


def handler_now(number):
    """The sa_handler of the signal's handling now (read into one buffer: this runs after each
    test)."""
    return _handler.value or 0 if LIBC.sigaction(number, None, _action) == 0 else None


def signal_name(number):
    try:
        return signal.Signals(number).name
    except ValueError:
        return f"signal {number}"


def children(parent="self"):
    """The running child processes of this process (or of the process parent), not those that
    have ended and wait to be reaped, with their command lines."""
    pids = set()
    try:
        tasks = os.listdir(f"/proc/{parent}/task")
    except OSError:
        return {}
    for task in tasks:
        try:
            with open(f"/proc/{parent}/task/{task}/children") as listed:
                pids.update(int(pid) for pid in listed.read().split())
        except OSError:
            continue
    return described(sorted(pids - _between_tests))


def described(pids):
    """{pid: command line} of those of the processes pids that run (not ended, waiting to be
    reaped), but for the sanitizer runtime's symbolizer, which it keeps running once started."""
    running = {}
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as stat:
                state = stat.read().rsplit(")", 1)[1].split()[0]
            with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                command = cmdline.read().replace(b"\0", b" ").decode(errors="backslashreplace").strip()
        except OSError:
            continue
        if state != "Z" and "symbolizer" not in command.split(" ", 1)[0]:
            running[pid] = command
    return running


def end_processes(found):
    """SIGKILL to each process found and to what it left (reparented here), each reaped (once
    reparented here, for a process whose parent has just been killed)."""
    for _ in range(100):
        if not found:
            return
        for pid in found:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        for pid in found:
            for _ in range(1000):
                try:
                    os.waitpid(pid, 0)
                    break
                except ChildProcessError:
                    if not os.path.exists(f"/proc/{pid}"):
                        break
                    time.sleep(0.001)
        time.sleep(0.001)
        found = children()


class Leftovers:
    """The state of this process before a test, to find and clear what the test left."""

    def __init__(self):
        # The signals whose default ends the process that are not at their default now.
        self.watched = {number: action for number, action in signal_handling().items()
                        if number not in HARMLESS_BY_DEFAULT and handler(action) != 0}

    def check_and_clear(self):
        """What the test left, as lines (none when it left nothing), all of it cleared."""
        left = []
        for name, which in TIMERS.items():
            remaining, interval = signal.setitimer(which, 0)
            if remaining or interval:
                left.append(f"an armed {name} ({remaining:.3g} s to go)")
        for number, before in self.watched.items():
            if handler_now(number) == 0:
                left.append(f"{signal_name(number)} set back to its default, which ends the process")
                LIBC.sigaction(number, ctypes.create_string_buffer(before, SIGACTION_SIZE), None)
        running = children()
        if running:
            left += [f"a process running: pid {pid}, {command}" for pid, command in running.items()]
            end_processes(running)
        return left
