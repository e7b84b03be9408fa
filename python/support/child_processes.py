"""Python code run in child processes of the own tests: forked from the tests' process, or by a
fork server (fork_server.py) under the sanitizer runtime, in a coverage build and for a child
with a fault shim preloaded; the environments that such children and the tests' child pytest
runs need."""

import ctypes
import glob
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import textwrap
import time
import warnings
import weakref

from harness.build_env import BUILD_DIR
from support import fork_server


def without_leak_check(env):
    """The environment env with the sanitizer build's leak check off (elsewhere env itself): for a
    child that the leak check cannot serve, one traced by ptrace, or one that leaves root and may
    then no longer read the suppressions file of the checkout."""
    env = dict(env)
    if "ASAN_OPTIONS" in env:
        env["ASAN_OPTIONS"] += ":detect_leaks=0"
    return env


def with_shim(env, shim):
    """The environment env with the fixture library lib<shim>_shim.so preloaded as well."""
    env = dict(env)
    env["LD_PRELOAD"] = " ".join(filter(None, [env.get("LD_PRELOAD"), str(BUILD_DIR / f"lib{shim}_shim.so")]))
    return env


# Whether this process runs under the sanitizer runtime (the sanitizer build's tests).
SANITIZED = getattr(ctypes.CDLL(None), "__lsan_do_leak_check", None) is not None


def _counts_coverage(build):
    try:
        return "COVERAGE:BOOL=ON" in (build / "CMakeCache.txt").read_text(encoding="utf-8", errors="replace")
    except OSError:
        return False


# Whether the build counts coverage. A child forked from the tests' process would write, at its
# exit, the counts that the tests' process had made before the fork a second time (the tests'
# process writes them at its own exit): such children are forked by the fork server instead, a
# fresh process whose counts are only those of its imports.
COUNTED = _counts_coverage(BUILD_DIR)


class PythonChild:
    """Python code run as the main program of a process of its own, as a new interpreter given
    the code with -c runs it: sys.argv is ["-c", *arguments], the descriptors 0 (/dev/null), 1
    and 2 (files that stdout() and stderr() read) and no other are open, SIGINT has Python's
    handler, and the return code is the interpreter's (1 after an uncaught exception, whose
    traceback goes to stderr; minus the signal that killed it, SIGINT after an uncaught
    KeyboardInterrupt). At its exit the sanitizer's leak check (unless at_exit is false: for a
    child that leaves root and may then not read the check's suppressions file), coverage counts
    and HDF5's own end run as at a new interpreter's. The interface is subprocess.Popen's where
    the tests use it.

    With shim, the fixture library lib<shim>_shim.so is preloaded in the child as well, and its
    environment says so (with_shim).

    The child is forked from this process, or by a fork server of fork_server.py under the
    sanitizer runtime and for a shim, in this process's working folder, umask, environment and
    sys.path (docs/running.md tells why). A child that needs a fresh process's memory figures
    needs subprocess. Fork only while this process holds no tree file open: the child closes the
    descriptors it inherits."""

    def __init__(self, code, *arguments, at_exit=True, shim=None):
        self.args = ["-c", *arguments]
        self.returncode = None
        # Open for the object's life: stdout() and stderr() read them.
        self._out = tempfile.TemporaryFile()  # noqa: SIM115
        self._err = tempfile.TemporaryFile()  # noqa: SIM115
        code = textwrap.dedent(code)
        if SANITIZED or COUNTED or shim is not None:
            env = os.environ if shim is None else with_shim(os.environ, shim)
            self._server = fork_server.fork_server(env)
            self.pid, self._pidfd = self._server.start(code, self.args, self._out.fileno(), self._err.fileno(),
                                                       at_exit, env)
            self._reap = weakref.finalize(self, _end_child, self._server, self.pid, self._pidfd)
            return
        self._server = None
        for stream in (sys.stdout, sys.stderr):
            stream.flush()
        with warnings.catch_warnings():
            # pytest's timeout watchdog is a thread that the child does without.
            warnings.simplefilter("ignore", DeprecationWarning)
            pid = os.fork()
        if pid == 0:
            fork_server.run_as_main(code, self.args, self._out.fileno(), self._err.fileno(), at_exit)
        self.pid = pid
        self._pidfd = os.pidfd_open(pid)
        self._reap = weakref.finalize(self, _end_child, None, pid, self._pidfd)

    def _ended(self):
        """The wait status once the child has ended (its server's, or reaped here), else None."""
        if self._server is not None:
            return self._server.status(self.pid) if select.select([self._pidfd], [], [], 0)[0] else None
        pid, status = os.waitpid(self.pid, os.WNOHANG)
        return status if pid else None

    def poll(self):
        if self.returncode is None:
            status = self._ended()
            if status is not None:
                self.returncode = os.waitstatus_to_exitcode(status)
                self._reap.detach()
                os.close(self._pidfd)
        return self.returncode

    def wait(self, timeout=None):
        if self.returncode is None and not select.select([self._pidfd], [], [], timeout)[0]:
            raise subprocess.TimeoutExpired(self.args, timeout)
        while self.poll() is None:  # readable once the child has ended; reaped at once after
            pass
        return self.returncode

    def send_signal(self, number):
        if self.poll() is None:
            try:
                signal.pidfd_send_signal(self._pidfd, number)
            except ProcessLookupError:
                pass  # ended and reaped by its server since

    def kill(self):
        self.send_signal(signal.SIGKILL)

    def stdout(self):
        return _read_text(self._out)

    def stderr(self):
        return _read_text(self._err)

    def communicate(self, timeout=None):
        """Waits for the end, within timeout seconds; then (stdout, stderr)."""
        self.wait(timeout)
        return self.stdout(), self.stderr()


def _read_text(file):
    return os.pread(file.fileno(), os.fstat(file.fileno()).st_size, 0).decode(errors="backslashreplace")


def _end_child(server, pid, pidfd):
    """A child left running by a failed test: killed, and reaped here, or by its server."""
    try:
        signal.pidfd_send_signal(pidfd, signal.SIGKILL)
        if server is None:
            os.waitpid(pid, 0)
    except (ChildProcessError, ProcessLookupError):
        pass
    os.close(pidfd)
    if server is not None:
        server.forget(pid)


# The code of a child that runs out of file descriptors, before its own (unindented): its limit
# of open descriptors is made 256 at most, and hold_descriptors_but(free) opens /dev/null until
# it may open no more, then closes free of those, and gives the others.
OUT_OF_DESCRIPTORS = """
import errno, os, resource

soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (min(soft, 256), hard))


def hold_descriptors_but(free):
    held = []
    try:
        while True:
            held.append(os.open("/dev/null", os.O_RDONLY))
    except OSError as error:
        assert error.errno == errno.EMFILE
    for _ in range(free):
        os.close(held.pop())
    return held
"""


def run_child(code, *arguments, timeout=120, at_exit=True, shim=None):
    """PythonChild(code, *arguments, at_exit=at_exit, shim=shim) waited for, as subprocess.run
    with capture_output=True and text=True gives it: killed after timeout seconds
    (TimeoutExpired)."""
    child = PythonChild(code, *arguments, at_exit=at_exit, shim=shim)
    try:
        out, err = child.communicate(timeout)
    except subprocess.TimeoutExpired:
        child.kill()
        child.wait()
        raise
    return subprocess.CompletedProcess(child.args, child.returncode, out, err)


def run_python(interpreter, code, cwd=None):
    """The code, dedented, run by interpreter in a child process."""
    return subprocess.run([interpreter, "-c", textwrap.dedent(code)], capture_output=True, text=True, cwd=cwd,
                          timeout=120)


def another_python(importing=()):
    """A CPython of another version than 3.13 on this machine (the system's or pyenv's) that can
    import the modules named, or None."""
    pyenv_root = os.environ.get("PYENV_ROOT", os.path.expanduser("~/.pyenv"))
    imports = "".join(f"import {name}; " for name in importing)
    for minor in (12, 14, 11, 10):
        candidates = [shutil.which(f"python3.{minor}")]
        candidates += sorted(glob.glob(os.path.join(pyenv_root, "versions", f"3.{minor}*", "bin", f"python3.{minor}")))
        for candidate in candidates:
            if candidate and os.access(candidate, os.X_OK):
                probe = subprocess.run(
                    [candidate, "-c", f"{imports}import sys; print(sys.version_info[:2] == (3, {minor}))"],
                    capture_output=True, text=True)
                if probe.stdout.strip() == "True":
                    return candidate
    return None


def gone(pid, timeout=30):
    """Whether no process of that pid is left within timeout seconds: one that has ended but that
    its parent has not waited for yet (a zombie) still is."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            with open(f"/proc/{pid}/stat") as stat:
                stat.read()
        except (FileNotFoundError, ProcessLookupError):  # ended before, or between open and read
            return True
        if time.monotonic() >= deadline:
            return False
        time.sleep(0.01)
