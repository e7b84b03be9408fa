"""Each test runs where a crash of its process (a fatal signal) or a time limit passed
(--timeout) is that test's failure, and the run goes on with the next test: in a child of the
process that reports it (runner.py), in a serial run and in each pytest-xdist worker (Worker,
Controller). The crash report of such a failure (death_report) holds the native backtrace of
libnative_backtrace.so and the Python traceback. docs/running.md tells how a run goes."""

import ctypes
import faulthandler
import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import tempfile

import pytest
from _pytest._code.code import ReprFileLocation

from harness.build_env import BUILD_DIR, REGISTERED_SUITE, ROOT

SUITE_DIR = ROOT / "python" / "suite"
# A run whose workers crash this often stops (after a report of each): a crash at collection
# would otherwise restart workers forever.
DEFAULT_MAX_RESTARTS = 50
LOG_KEY = "isolation_log"
LEAKS_KEY = "isolation_leaks"


def is_worker(config):
    return hasattr(config, "workerinput")


def bound_worker_restarts(config):
    """Bounds the restarts of pytest-xdist's workers, before it reads its options."""
    if is_worker(config) or not config.pluginmanager.hasplugin("xdist"):
        return
    if config.option.maxworkerrestart is None and config.option.numprocesses:
        config.option.maxworkerrestart = str(DEFAULT_MAX_RESTARTS)


def distributes(config):
    """Whether pytest-xdist runs the tests in its workers, as its own set-up decides it."""
    return not is_worker(config) and getattr(config.option, "dist", "no") != "no" and not config.option.collectonly


def runs_tests_in_child(config):
    """Whether this process hands its tests to a child (runner.py): the default, and in each
    pytest-xdist worker; not in a child itself, nor for -n 0, --pdb and --trace, which run them
    in this process, nor for what a child cannot show (in_process_reason)."""
    option = config.option
    return not (config.pluginmanager.has_plugin("runner-child") or distributes(config) or option.collectonly
                or option.usepdb or getattr(option, "trace", False) or getattr(option, "numprocesses", None) == 0
                or in_process_reason(config) is not None)


def in_process_reason(config):
    """Why this run's tests must run in pytest's own process, or None: what the child cannot
    hand on (plugin objects given to pytest.main) or show (it writes to the terminal itself)."""
    if config.invocation_params.plugins:
        return "plugin objects given to pytest.main() do not reach a child process"
    option = config.option
    for name, flag in (("setupshow", "--setup-show"), ("setuponly", "--setup-only"), ("setupplan", "--setup-plan")):
        if getattr(option, name, False):
            return f"{flag} writes to the terminal from the process that runs the tests"
    if config.getini("log_cli"):
        return "log_cli writes to the terminal from the process that runs the tests"
    return None


def register(config):
    """The runner of this process's tests: a worker's crash report, the controller of the
    workers, and the child that runs the tests of a serial run or a worker."""
    from harness import runner

    if config.pluginmanager.has_plugin("runner-child"):
        return
    if is_worker(config) and LOG_KEY in config.workerinput:
        config.pluginmanager.register(Worker(config.workerinput[LOG_KEY]), "isolation-worker")
    elif distributes(config):
        config.pluginmanager.register(Controller(), "isolation-controller")
        return
    if runs_tests_in_child(config):
        config.pluginmanager.register(runner.Runner(config), "isolation-runner")
    elif not is_worker(config) and not config.option.collectonly and getattr(config.option, "numprocesses", None) != 0:
        reason = in_process_reason(config)
        if reason is not None:
            config.get_terminal_writer().line(
                f"the tests run in pytest's own process, as with -n 0, without crash isolation: {reason}")


def install_crash_report(log):
    """faulthandler and the native handler write to log when this process dies of a signal."""
    faulthandler.enable(log, all_threads=True)
    library = BUILD_DIR / "libnative_backtrace.so"
    if library.exists():
        native = ctypes.CDLL(str(library))
        native.native_backtrace_install.argtypes = [ctypes.c_int]
        native.native_backtrace_install(log.fileno())


def time_limit(item):
    """The test's time limit in seconds as pytest-timeout takes it (marker, --timeout, the
    PYTEST_TIMEOUT variable, the ini value), or None."""
    try:
        import pytest_timeout
    except ImportError:
        return None
    limit = pytest_timeout._get_item_settings(item).timeout
    return limit if limit and limit > 0 else None


def leaks_found():
    """Whether the sanitizer's leak check, where the process has that runtime, finds leaks (it
    writes its report to standard error and lets the process go on)."""
    check = getattr(ctypes.CDLL(None), "__lsan_do_recoverable_leak_check", None)
    return check is not None and check() != 0


class Worker:
    """A worker's crash report, should the worker itself die: its pid first, then what
    faulthandler and the native handler write when the process dies of a signal."""

    def __init__(self, path):
        self.log = open(path, "ab", buffering=0)  # noqa: SIM115 (open for the process's life)
        self.log.write(f"pid {os.getpid()}\n".encode())
        install_crash_report(self.log)

    @pytest.hookimpl(tryfirst=True)
    def pytest_sessionfinish(self, session):
        """The leak check after the worker's tests, before it tells the controller that it has
        finished: the controller fails the run when it found leaks (pytest-xdist takes no note
        of a worker's exit status after its end)."""
        if leaks_found():
            session.config.workeroutput.setdefault(LEAKS_KEY, True)


class CrashReport:
    """The failure of a test whose worker died: its text, with its first line as the message
    that the short summary and JUnit XML show."""

    def __init__(self, text, path, line):
        self.text = text
        self.reprcrash = ReprFileLocation(path, line, text.splitlines()[0])

    def toterminal(self, tw):
        for line in self.text.splitlines():
            tw.line(line)

    def __str__(self):
        return self.text


# faulthandler's "Timeout (0:00:05)!", or the forking runner's "Timeout (5 s)".
TIMEOUT = re.compile(r"^Timeout \((?:(\d+):(\d\d):(\d\d)(?:\.\d+)?|([\d.]+) s)\)!?$", re.MULTILINE)
STOPPED = re.compile(r"^Stopped \((\w+)\)$", re.MULTILINE)
CORRUPTED = re.compile(r"^Corrupted \((.*)\)$", re.MULTILINE)
NATIVE = re.compile(r"^Fatal signal (.*)$", re.MULTILINE)
PYTHON_FATAL = re.compile(r"^Fatal Python error: (.*)$", re.MULTILINE)


def registered_definition(nodeid):
    """(function, file relative to the checkout, line) of a registered test's C++ function."""
    file, *names = nodeid.split("::")
    if file != REGISTERED_SUITE or len(names) < 2:
        return None
    if str(SUITE_DIR) not in sys.path:
        sys.path.append(str(SUITE_DIR))
    import cpp_sources

    found = cpp_sources.definition_of(".".join(names))
    if found is None:
        return None
    function, path, line = found
    return function, pathlib.Path(path).relative_to(ROOT).as_posix(), line


def demangled(lines):
    """The C++ names in the backtrace's lines as the source spells them (c++filt), when it runs."""
    try:
        found = subprocess.run(["c++filt"], input="\n".join(lines), capture_output=True, text=True, timeout=10)
    except (OSError, subprocess.SubprocessError):
        return lines
    return found.stdout.splitlines() if found.returncode == 0 else lines


def shown_report(body):
    """The worker's crash report without what only the machinery shows: the native frames from
    the handler up to the signal, those below the interpreter's first frame, and the Python
    frames of pytest and its plugins."""
    shown, native, in_native = [], [], False
    for line in body.splitlines():
        if line.startswith("Native backtrace"):
            in_native = True
            shown.append(line)
            continue
        if in_native:
            if not line.strip():
                in_native = False
                shown += [f"  {frame}" for frame in demangled(native)]
                shown.append(line)
            elif "libnative_backtrace.so" in line or ("libc.so" in line and not native):
                continue
            elif "libpython" in line:
                if native and native[-1] != "...":
                    native.append("...")
            elif not native or native[-1] != "...":
                native.append(line)
            continue
        machinery = ("/site-packages/", '"<string>"', "<frozen ", f"{pathlib.Path(__file__).name}\"")
        if any(part in line for part in machinery) or line.startswith("Extension modules:"):
            continue
        shown.append(line)
    return "\n".join(shown).strip("\n")


def crash_text(log, status=None):
    """The failure's first line and the rest of its text, from the crash report of the process
    that ran the test (and its exit status, where known)."""
    body = "\n".join(line for line in log.splitlines() if not line.startswith("pid "))
    if corrupted := CORRUPTED.search(body):
        return "its report channel was corrupted", f"  what it read: {corrupted.group(1)}"
    if stopped := STOPPED.search(body):
        first = (f"timed out: its process was stopped ({stopped.group(1)}), a hang that no time limit ends, and "
                 "was ended")
    elif timeout := TIMEOUT.search(body):
        if timeout.group(4) is not None:
            limit = timeout.group(4)
        else:
            hours, minutes, seconds = map(int, timeout.groups()[:3])
            limit = f"{hours * 3600 + minutes * 60 + seconds}"
        first = f"timed out: ran past its time limit of {limit} s (--timeout), and was stopped"
    elif native := NATIVE.search(body):
        first = f"crashed: {native.group(1)}"
    elif fatal := PYTHON_FATAL.search(body):
        first = f"crashed: {fatal.group(1)}"
    elif status is not None:
        first = f"crashed: its process ended with {status} before the test did"
    else:
        first = "crashed: its process ended before the test did"
    return first, shown_report(body)


def death_report(nodeid, log, status, went_on, report=None):
    """The failed report of a test whose process died, with the crash report's text."""
    first, body = crash_text(log, status)
    lines = [first]
    file, line, domain = nodeid.split("::")[0], None, nodeid.split("::", 1)[-1].replace("::", ".")
    definition = registered_definition(nodeid)
    if definition is not None:
        function, file, line = definition
        lines.append(f"  test function {function} at {file}:{line}")
    lines.append(f"  {went_on}")
    if body.strip():
        lines += ["", *body.strip("\n").splitlines()]
    location = (nodeid.split("::")[0], None if line is None else line - 1, domain)
    if report is None:
        report = pytest.TestReport(nodeid=nodeid, location=location, keywords={}, outcome="failed",
                                   longrepr=None, when="call")
    report.longrepr = CrashReport("\n".join(lines), file, line)
    report.location = location
    report.when = "call"
    return report


class Controller:
    """Gives each worker its crash report file, turns a worker's death into its test's failure
    and the leaks it found into the run's, keeps the collection order after a crash, and ends
    the workers on Ctrl-C."""

    def __init__(self):
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="pytest-workers-"))
        self.logs = []
        self.session = None

    def pytest_sessionstart(self, session):
        self.session = session

    def pytest_testnodedown(self, node, error):
        """What a worker found after its tests (leaks, processes left running) fails the run."""
        found = getattr(node, "workeroutput", {}).get(LEAKS_KEY)
        if error is None and found and self.session is not None:
            self.session.testsfailed += 1
            text = found if isinstance(found, str) else "its leak check after its tests found leaks (its report above)"
            self.session.config.get_terminal_writer().line(f"\nworker {node.gateway.id}: {text}", red=True)

    def pytest_configure_node(self, node):
        path = self.folder / f"{node.gateway.id}.log"
        self.logs.append(path)
        node.workerinput[LOG_KEY] = str(path)

    @pytest.hookimpl(tryfirst=True)
    def pytest_xdist_make_scheduler(self, config, log):
        if config.getvalue("dist") == "load":
            return InOrderAfterCrash(config, log)
        return None

    def pytest_handlecrashitem(self, crashitem, report, sched):
        worker = report.node.gateway.id
        path = pathlib.Path(report.node.workerinput.get(LOG_KEY, ""))
        log = path.read_text(encoding="utf-8", errors="replace") if path.is_file() else ""
        death_report(crashitem, log, None, f"its worker {worker} was replaced by a new one", report)

    def pytest_keyboard_interrupt(self, excinfo):
        # Ctrl-C itself, not pytest-xdist's stop after -x or --maxfail.
        if type(excinfo.value) is KeyboardInterrupt:
            self.end_workers()

    def end_workers(self):
        """SIGKILL to each worker still alive and to the child that runs its tests (one in C++
        code never sees its SIGINT); the children, reparented here, are reaped before the run
        ends."""
        from harness import leftovers

        leftovers.become_subreaper()
        for path in self.logs:
            try:
                pid = int(path.read_text(encoding="utf-8").split("\n", 1)[0].removeprefix("pid "))
                status = pathlib.Path(f"/proc/{pid}/status").read_text(encoding="utf-8")
                parent = re.search(r"^PPid:\s*(\d+)$", status, re.MULTILINE)
            except (OSError, ValueError):
                continue
            if parent is not None and int(parent.group(1)) == os.getpid():
                runners = leftovers.children(pid)
                os.kill(pid, signal.SIGKILL)
                os.waitpid(pid, 0)
                leftovers.end_processes(runners)

    def pytest_unconfigure(self):
        shutil.rmtree(self.folder, ignore_errors=True)


def in_order_scheduler():
    from xdist.scheduler import LoadScheduling

    class InOrder(LoadScheduling):
        """pytest-xdist's load scheduling, which after a worker's crash puts the tests that the
        worker had still to run first, not last: a single worker keeps the collection order."""

        def remove_node(self, node):
            pending = self.node2pending.get(node, [])
            self.pending[:0] = pending[1:]
            del pending[1:]
            return super().remove_node(node)

    return InOrder


def InOrderAfterCrash(config, log):  # noqa: N802 (makes the scheduler)
    return in_order_scheduler()(config, log)
