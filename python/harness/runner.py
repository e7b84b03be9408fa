"""The process that runs the tests, apart from the one that reports them: pytest's process of a
serial run, and each pytest-xdist worker, starts a child (a new interpreter given the same
arguments, configured as its parent is) and hands it one test at a time (Runner). The child
(Child) collects, runs each test by pytest's own run protocol (so that the plugins that wrap it
work: reruns, coverage) and sends the events of the test through the checked channel
(channel.py), which the parent replays as its own. The parent watches the time limit and the
child's state, so that a crash, a hang, a stopped process or a corrupted channel is the failure
of its test and a new child goes on with the next one. After each test the child clears what
the test left behind (leftovers.py) and fails the test with it. docs/running.md tells how a run
goes."""

import atexit
import os
import pathlib
import pickle
import secrets
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import warnings

import pytest

from harness import channel, leftovers
from harness.isolation import (LEAKS_KEY, CrashReport, death_report, install_crash_report, leaks_found,
                               registered_definition, shown_report, time_limit)

# "commands fd,reports fd,parent pid" in the environment of a child.
CHILD = "TESTS_RUNNER_CHILD"
BOOT = "import sys, pytest; sys.exit(pytest.main(sys.argv[1:]))"
# How often the parent looks at a child that is silent: whether it was stopped.
POLL = 0.25


def start_child(config):
    """In a child of a runner, before its configuration: takes its parent's options and role
    (an xdist worker's input), and registers the child's side. False elsewhere."""
    spec = os.environ.pop(CHILD, None)
    if spec is None:
        return False
    commands, reports, parent = map(int, spec.split(","))
    leftovers.die_with_parent()
    if os.getppid() != parent:
        os._exit(1)
    _, options, workerinput, log = channel.receive(commands)
    for name, value in options.items():
        setattr(config.option, name, value)
    if workerinput is not None:
        config.workerinput = workerinput
        config.workeroutput = {}
    config.pluginmanager.register(Child(config, commands, reports, log), "runner-child")
    return True


def shareable_options(config):
    """The options that pickle, as the parent's configuration left them."""
    shared = {}
    for name, value in vars(config.option).items():
        try:
            pickle.dumps(value)
        except Exception:  # noqa: BLE001 (an option that cannot be handed on stays the child's own)
            continue
        shared[name] = value
    return shared


def portable(config, report):
    """The report as it pickles: whole, else as pytest-xdist sends reports."""
    try:
        pickle.dumps(report)
        return report
    except Exception:  # noqa: BLE001 (anything unpicklable in the report)
        data = config.hook.pytest_report_to_serializable(config=config, report=report)
        return config.hook.pytest_report_from_serializable(config=config, data=data)


def portable_warning(message):
    """A warnings.WarningMessage that pickles (its source object dropped; an unpicklable
    warning as a UserWarning of its text)."""
    shown = warnings.WarningMessage(message.message, message.category, message.filename, message.lineno,
                                    line=message.line)
    try:
        pickle.dumps(shown)
        return shown
    except Exception:  # noqa: BLE001 (anything unpicklable in the warning)
        return warnings.WarningMessage(UserWarning(str(message.message)), UserWarning, message.filename,
                                       message.lineno)


class Child:
    """The child's side: the events of each test it is handed, sent to its parent."""

    def __init__(self, config, commands, reports, log):
        self.config = config
        self.commands = commands
        self.reports = reports
        self.log_path = log
        self.items = {}
        self.events = None
        self.started = False
        # The terminal reporter made at the configuration writes nowhere: the parent reports.
        self.stdout = sys.stdout
        sys.stdout = sys.stderr if os.environ.get("RUNNER_DEBUG") else open(os.devnull, "w")  # noqa: SIM115 (the terminal reporter's for the process's life)

    @pytest.hookimpl(trylast=True)
    def pytest_configure(self, config):
        sys.stdout = self.stdout
        self.log = open(self.log_path, "ab", buffering=0)  # noqa: SIM115 (open for the process's life)
        install_crash_report(self.log)

    @pytest.hookimpl(tryfirst=True)
    def pytest_timeout_set_timer(self, item, settings):
        return True  # the parent keeps the time limit

    @pytest.hookimpl(tryfirst=True)
    def pytest_timeout_cancel_timer(self, item):
        return True

    @pytest.hookimpl(tryfirst=True)
    def pytest_collection(self, session):
        # The parent has checked the build by then.
        _, basetemp, environment = channel.receive(self.commands)
        os.environ.update(environment)
        self.config._tmp_path_factory._basetemp = pathlib.Path(basetemp)

    @pytest.hookimpl(tryfirst=True)
    def pytest_collection_modifyitems(self, items):
        # Before any deselection: the parent names the tests to run.
        for item in items:
            self.items.setdefault(item.nodeid, item)

    @pytest.hookimpl(tryfirst=True)
    def pytest_runtestloop(self, session):
        state = leftovers.Leftovers()
        while True:
            command = channel.receive(self.commands)
            if command is None or command[0] == "end":
                break
            _, nodeid, next_nodeid = command
            item = self.items.get(nodeid)
            if item is None:
                channel.send(self.reports, ("missing",))
                continue
            self.events, self.started = [], False
            self.config.hook.pytest_runtest_protocol(item=item, nextitem=self.items.get(next_nodeid))
            left = state.check_and_clear()
            events, self.events = self.events, None
            if left:
                blame(item, events, left)
            try:
                channel.send(self.reports, ("done", events))
            except Exception:  # noqa: BLE001 (a report that does not pickle: sent as pytest-xdist sends it)
                channel.send(self.reports, ("done", [(kind, *(portable(self.config, value) if kind == "report"
                                                              else value for value in values))
                                                     for kind, *values in events]))
        session._setupstate.teardown_exact(None)
        save_coverage()
        # What a normal end would run: the own tests' fork servers end with it.
        atexit._run_exitfuncs()
        # _exit skips the sanitizer's leak check at exit: it runs here.
        channel.send(self.reports, ("ended", leaks_found()))
        os._exit(0)

    def pytest_runtest_logstart(self, nodeid, location):
        if self.events is None:
            return
        if self.started:
            self.events.append(("logstart", nodeid, location))
        else:
            # At once: the parent shows which test runs.
            self.started = True
            channel.send(self.reports, ("logstart", nodeid, location))

    def pytest_runtest_logreport(self, report):
        if self.events is not None:
            self.events.append(("report", report))

    def pytest_runtest_logfinish(self, nodeid, location):
        if self.events is not None:
            self.events.append(("logfinish", nodeid, location))

    def pytest_warning_recorded(self, warning_message, when, nodeid, location):
        if self.events is not None and when == "runtest":
            self.events.append(("warning", portable_warning(warning_message), when, nodeid, location))


def blame(item, events, left):
    """Fails the test with what it left: its call's report, when it passed."""
    lines = [f"left behind {'; '.join(left)}"]
    definition = registered_definition(item.nodeid)
    if definition is not None:
        function, file, line = definition
        lines.append(f"  test function {function} at {file}:{line}")
    lines.append("  all of it was cleared before the next test")
    text = "\n".join(lines)
    reports = [values[0] for kind, *values in events if kind == "report"]
    calls = [report for report in reports if report.when == "call"]
    if calls and calls[-1].passed:
        calls[-1].outcome = "failed"
        path, line = (definition[1], definition[2]) if definition is not None else (item.location[0], None)
        calls[-1].longrepr = CrashReport(text, path, line)
    elif reports:
        reports[-1].sections.append(("what the test left behind", text))


def save_coverage():
    """Coverage measured in this process, saved as its own data file (which the coverage of the
    run combines), as a normal end of the process would save it."""
    coverage = sys.modules.get("coverage")
    current = coverage.Coverage.current() if coverage is not None else None
    if current is not None:
        current.stop()
        current.save()


class ChildProcess:
    def __init__(self, process, commands, reports, log, token):
        self.process = process
        self.token = token
        self.commands = commands
        self.reports = reports
        self.log = log
        self.ran = False

    def stopped(self):
        """The signal that stopped the child, or None while it is not stopped."""
        try:
            found = os.waitid(os.P_PID, self.process.pid, os.WSTOPPED | os.WNOHANG | os.WNOWAIT)
        except ChildProcessError:
            return None
        return signal.Signals(found.si_status).name if found is not None and found.si_code == os.CLD_STOPPED else None

    def end(self, first=signal.SIGKILL):
        """first (SIGABRT: the crash report is written; a stopped child is continued for it),
        then SIGKILL if it lives on; its status."""
        try:
            self.process.send_signal(first)
            if first != signal.SIGKILL:
                self.process.send_signal(signal.SIGCONT)
            self.process.wait(1 if first != signal.SIGKILL else None)
        except subprocess.TimeoutExpired:
            self.process.kill()
        return self.status()

    def status(self):
        code = self.process.wait()
        for fd in (self.commands, self.reports):
            try:
                os.close(fd)
            except OSError:
                pass
        return f"signal {signal.Signals(-code).name}" if code < 0 else f"exit {code}"

    def log_text(self):
        return self.log.read_text(encoding="utf-8", errors="replace") if self.log.is_file() else ""


class Runner:
    """The parent's side: each test handed to the child, its events replayed here."""

    def __init__(self, config):
        self.config = config
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="pytest-children-"))
        self.spawned = 0
        self.collect = None
        self.child = None
        # The item whose run was handed to the child ahead of pytest's loop, and the items'
        # places in the session.
        self.ahead = None
        self.positions = None
        self.in_order = not hasattr(config, "workerinput")
        self.spawn()

    def spawn(self):
        commands_read, commands = os.pipe()
        reports, reports_write = os.pipe()
        self.spawned += 1
        log = self.folder / f"child-{self.spawned}.log"
        params = self.config.invocation_params
        env = dict(os.environ, **{CHILD: f"{commands_read},{reports_write},{os.getpid()}",
                                  leftovers.TOKEN: f"{os.getpid()}.{self.spawned}.{secrets.token_hex(8)}"})
        sys.stdout.flush()
        sys.stderr.flush()
        process = subprocess.Popen(
            [sys.executable, *subprocess._args_from_interpreter_flags(), "-c", BOOT, *params.args],
            cwd=params.dir, env=env, pass_fds=(commands_read, reports_write), stdin=subprocess.DEVNULL)
        os.close(commands_read)
        os.close(reports_write)
        self.child = ChildProcess(process, commands, reports, log, env[leftovers.TOKEN])
        workerinput = getattr(self.config, "workerinput", None)
        channel.send(commands, ("options", shareable_options(self.config), workerinput, str(log)))
        if self.collect is not None:
            channel.send(commands, self.collect)
        return self.child

    def pytest_sessionstart(self, session):
        # After the build's check (plugin.py): the child may import the built modules now.
        from harness.build_check import BUILD_CHECKED

        basetemp = self.config._tmp_path_factory.getbasetemp()
        self.collect = ("collect", str(basetemp), {k: os.environ[k] for k in (BUILD_CHECKED,) if k in os.environ})
        if self.child is not None:
            channel.send(self.child.commands, self.collect)

    @pytest.hookimpl(tryfirst=True)
    def pytest_timeout_set_timer(self, item, settings):
        return True  # kept here, by the wait for the child's events

    @pytest.hookimpl(tryfirst=True)
    def pytest_timeout_cancel_timer(self, item):
        return True

    @pytest.hookimpl(tryfirst=True)
    def pytest_runtest_protocol(self, item, nextitem):
        try:
            self.run(item, nextitem)
        except BaseException:
            if self.child is not None:
                self.child.end()
                self.child = None
            raise
        return True

    def hand(self, child, item, nextitem):
        try:
            channel.send(child.commands, ("run", item.nodeid, nextitem.nodeid if nextitem is not None else None))
        except BrokenPipeError:
            pass  # it ended between tests: its status tells

    def after(self, item):
        """The item that pytest's loop runs after item, or None."""
        if self.positions is None:
            self.positions = {id(each): index for index, each in enumerate(item.session.items)}
        index = self.positions.get(id(item))
        items = item.session.items
        return items[index + 1] if index is not None and index + 1 < len(items) else None

    def run(self, item, nextitem):
        child = self.child or self.spawn()
        if self.ahead is not item:
            self.hand(child, item, nextitem)
        self.ahead = None
        ihook = item.ihook
        # From the start of the test's run protocol: not the collection of a new child.
        started, logged, limit = None, False, time_limit(item)
        while True:
            wait = POLL if started is None or limit is None else max(0.0, min(POLL, started + limit - time.monotonic()))
            if not select.select([child.reports], [], [], wait)[0]:
                if started is not None and limit is not None and time.monotonic() >= started + limit:
                    return self.failed(item, logged, f"Timeout ({limit:g} s)\n", child.end(signal.SIGABRT),
                                       f"timeout {limit:g}")
                stop = child.stopped()
                if stop is not None:
                    return self.failed(item, logged, f"Stopped ({stop})\n", child.end(signal.SIGABRT))
                continue
            try:
                message = channel.receive(child.reports)
            except channel.Corrupted as corrupted:
                status = child.end()
                return self.failed(item, logged, f"Corrupted ({corrupted})\n", status, log=False)
            if message is None:
                status = child.status()
                if not child.ran and not logged:
                    self.failed(item, logged, "", status, first=True)
                    item.session.shouldstop = f"the process that runs the tests ended with {status} before its first " \
                                              "test"
                    return None
                return self.failed(item, logged, "", status)
            kind = message[0]
            if kind == "logstart":
                started = time.monotonic()
                ihook.pytest_runtest_logstart(nodeid=message[1], location=message[2])
                logged = True
            elif kind == "missing":
                child.ran = True
                ihook.pytest_runtest_logstart(nodeid=item.nodeid, location=item.location)
                report = pytest.TestReport(item.nodeid, item.location, {}, "failed",
                                           "the process that runs the tests did not collect it", "setup")
                ihook.pytest_runtest_logreport(report=report)
                ihook.pytest_runtest_logfinish(nodeid=item.nodeid, location=item.location)
                return None
            elif kind == "done":
                child.ran = True
                events = message[1]
                # The next test runs while this one's events are replayed: after a test that
                # passed, which -x and --maxfail let the run go on from, where the loop takes
                # the session's items in order (pytest's own; not a pytest-xdist worker's, whose
                # queue the controller fills).
                if self.in_order and nextitem is not None and self.after(item) is nextitem and \
                        not any(kind == "report" and values[0].failed for kind, *values in events):
                    self.hand(child, nextitem, self.after(nextitem))
                    self.ahead = nextitem
                self.replay(ihook, events)
                return None

    def replay(self, ihook, events):
        for kind, *values in events:
            if kind == "logstart":
                ihook.pytest_runtest_logstart(nodeid=values[0], location=values[1])
            elif kind == "report":
                ihook.pytest_runtest_logreport(report=values[0])
            elif kind == "logfinish":
                ihook.pytest_runtest_logfinish(nodeid=values[0], location=values[1])
            elif kind == "warning":
                message, when, nodeid, location = values
                self.config.hook.pytest_warning_recorded.call_historic(
                    kwargs={"warning_message": message, "when": when, "nodeid": nodeid, "location": location})

    def failed(self, item, logged, cause, status, timeout=None, log=True, first=False):
        """The failure of the test whose child ended (or was ended) before the test did."""
        child, self.child = self.child, None
        text = cause + (child.log_text() if log else "")
        went_on = ("the run stopped: the process could not start its tests" if first
                   else "the next test ran in a new process")
        report = death_report(item.nodeid, text, timeout or status, went_on)
        left = leftovers.left_by_run(child.token)
        if left:
            leftovers.end_processes(left)
            report.longrepr.text += "\n" + "\n".join(f"  it left a process running, ended: pid {pid}, {command}"
                                                     for pid, command in left.items())
        if not logged:
            item.ihook.pytest_runtest_logstart(nodeid=item.nodeid, location=item.location)
        item.ihook.pytest_runtest_logreport(report=report)
        item.ihook.pytest_runtest_logfinish(nodeid=item.nodeid, location=item.location)

    def finish(self):
        """Ends the child after the tests: what it left or found, as lines that fail the run
        (its leak check found leaks, it ended otherwise than it should, processes of its
        tests left running), with what it wrote."""
        child, self.child = self.child, None
        if child is None:
            return []
        if self.ahead is not None:
            # A test handed ahead that the run does not take: ended with its process.
            child.end()
            return []
        found, leaks = [], False
        try:
            channel.send(child.commands, ("end",))
            # Up to its last word: a process that it left may hold the channel open.
            while (message := channel.receive(child.reports)) is not None and message[0] != "ended":
                pass
            leaks = message is not None and message[1]
        except (BrokenPipeError, channel.Corrupted):
            pass
        status = child.status()
        if leaks:
            found.append("the leak check of its test process after its tests found leaks (its report above)")
        elif status != "exit 0":
            found.append(f"its test process ended with {status} after its tests\n{shown_report(child.log_text())}")
        left = leftovers.left_by_run(child.token)
        if left:
            leftovers.end_processes(left)
            found.append("processes that its tests left running were ended: " +
                         ", ".join(f"pid {pid} ({command})" for pid, command in left.items()))
        return found

    @pytest.hookimpl(wrapper=True, trylast=True)
    def pytest_runtestloop(self, session):
        # After the tests, before the run's outcome is taken, within the other wrappers (the
        # coverage's, which combines the child's data).
        try:
            return (yield)
        finally:
            found = self.finish()
            if found:
                session.testsfailed += 1
                if hasattr(self.config, "workeroutput"):
                    self.config.workeroutput[LEAKS_KEY] = "; ".join(found)
                else:
                    tw = self.config.get_terminal_writer()
                    for text in found:
                        tw.line(f"\nthe run: {text}", red=True)

    def pytest_unconfigure(self):
        if self.child is not None:
            self.child.end()
            self.child = None
        shutil.rmtree(self.folder, ignore_errors=True)

