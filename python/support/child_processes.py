"""Helpers that the own tests share: array makers and exact comparisons, tree and chain
builders, another user of the machine and a shared folder. A test file imports what it uses
from here instead of defining its own."""

import ctypes
import functools
import gc
import os
import re
import select
import signal
import subprocess
import sys
import tempfile
import textwrap
import warnings
import weakref

import numpy as np
import pytest

from harness import build_env  # noqa: F401  (the built modules on sys.path)
from harness.build_env import BUILD_DIR

import core
from support import fork_server


# ---------------------------------------------------------------------------------------------
# Arrays

# Element type name, type code, item size and NumPy dtype, in the order of the library's table.
ELEMENT_TYPES = [
    ("bool", 1, 1, np.bool_),
    ("float", 10, 4, np.float32),
    ("double", 11, 8, np.float64),
    ("int8", 2, 1, np.int8),
    ("int16", 3, 2, np.int16),
    ("int32", 4, 4, np.int32),
    ("int64", 5, 8, np.int64),
    ("uint8", 6, 1, np.uint8),
    ("uint16", 7, 2, np.uint16),
    ("uint32", 8, 4, np.uint32),
    ("uint64", 9, 8, np.uint64),
]
TYPE_NAMES = [t[0] for t in ELEMENT_TYPES]
NUMERIC_TYPE_NAMES = TYPE_NAMES[1:]
RHO_OMEGA = "\u03c1\u03c9"  # a text of two characters of two bytes each in UTF-8


def exactly(message):
    """A pattern for pytest.raises(match=...) that takes the message and nothing else."""
    return "^" + re.escape(message) + "$"


def address(n):
    """The data address of a NumPy array."""
    return n.__array_interface__["data"][0]


def raw_bytes(a, nbytes):
    """The first nbytes bytes at the array's data address."""
    return np.ctypeslib.as_array((ctypes.c_ubyte * nbytes).from_address(a.data_address))


def wrap(values, dtype):
    """An Array over a new NumPy array, and that NumPy array."""
    base = np.array(values, dtype=dtype)
    return core.Array.from_numpy(base), base


def array(values, dtype=None):
    """An Array over a new NumPy array of the values."""
    return core.Array.from_numpy(np.array(values, dtype=dtype))


def read_only(values, dtype=None):
    """An Array over a new NumPy array of the values that refuses writes."""
    source = np.array(values, dtype=dtype)
    source.flags.writeable = False
    return core.Array.from_numpy(source)


def int_range(stop, dtype="int32"):
    """The Array 0, 1, ..., stop - 1."""
    return core.uniform_from_step(0, stop, 1, dtype)


def equal(a, b):
    """Whether two Arrays compare equal; their equality and inequality must disagree."""
    same, differ = core.compare(a, b)
    assert same != differ
    return same


def refused(call, text):
    """Calls call and checks that it raises ValueError with exactly the text."""
    with pytest.raises(ValueError) as error:
        call()
    assert str(error.value) == text


def open_descriptors():
    """The process's open descriptors, once what earlier tests left to the garbage collector
    (pipes of finished child processes among them) is closed."""
    gc.collect()
    return set(os.listdir("/proc/self/fd"))


@pytest.fixture
def recycled_heap():
    """Frees blocks of 0xA5 bytes of a given size, so that the next block of that size is not zero:
    the library's, and NumPy's, which keeps small freed blocks for its next arrays of that size."""

    def dirty(nbytes):
        for _ in range(4):
            junk = core.full([nbytes], 0xA5, "uint8")
            del junk
            junk = np.full(nbytes, 0xA5, np.uint8)
            del junk

    return dirty


# ---------------------------------------------------------------------------------------------
# The binding and the registered suite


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

    The child is forked from this process: starting a new interpreter costs a child most of its
    time (NumPy's import). A fork server of fork_server.py forks it instead, in this process's
    working folder, umask, environment and sys.path, under the sanitizer runtime (there the leak
    check of a fork copies the whole heap that it marks, which a worker has grown to take longer
    than a new interpreter's start) and for a shim (a server with it preloaded). A child that
    needs a fresh process's memory figures needs subprocess. Fork only while this process holds
    no tree file open: the child closes the descriptors it inherits."""

    def __init__(self, code, *arguments, at_exit=True, shim=None):
        self.args = ["-c", *arguments]
        self.returncode = None
        self._out = tempfile.TemporaryFile()
        self._err = tempfile.TemporaryFile()
        code = textwrap.dedent(code)
        if SANITIZED or shim is not None:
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


# ---------------------------------------------------------------------------------------------
# Trees, searches and zones


def node(name, *children, type="", data=None):
    """A node of that name and type holding the children given, and the data given: an Array,
    or anything NumPy makes an array of."""
    n = core.Node(name, type)
    if data is not None:
        n.set_data(data if isinstance(data, core.Array) else core.Array.from_numpy(np.asarray(data)))
    for child in children:
        n.add_child(child)
    return n


def array_node(name, values):
    """A node without a type holding the NumPy array values."""
    return node(name, data=values)


def names(nodes):
    return [n.name for n in nodes]


def tree(shape):
    """A tree from nested tuples (name, [children...]), built level by level; returns the root
    and a dict of nodes by name (later nodes of one name win)."""
    nodes = {}
    pending = [(shape, None)]
    root = None
    while pending:
        (name, children), parent = pending.pop(0)
        built = core.Node(name)
        nodes[name] = built
        if parent is None:
            root = built
        else:
            parent.add_child(built)
        pending.extend((child, built) for child in children)
    return root, nodes


def shape_of(top):
    """The tree below top as nested (name, [children...]) tuples."""
    return (top.name, [shape_of(child) for child in top.children()])


# ---------------------------------------------------------------------------------------------
# Tree files

# Each format as a file name, its writer and its reader, with the ids of their test cases.
TREE_FILE_FORMATS = [("t.cgns", core.write_cgns, core.read_cgns), ("t.yaml", core.write_yaml, core.read_yaml)]
FORMAT_IDS = ["cgns", "yaml"]


@pytest.fixture
def workdir(tmp_path, monkeypatch):
    """A test's own folder, made the current one (import the fixture to use it)."""
    monkeypatch.chdir(tmp_path)
    return tmp_path


def data_of(node):
    array = node.data()
    return None if array is None or array.is_none() else array.to_numpy()


def tree_summary(node):
    """(name, type, data as a list, link, children) of a tree, recursively."""
    data = data_of(node)
    link = (node.link_target_file(), node.link_target_path()) if node.has_link_target() else None
    return (node.name, node.type, None if data is None else (str(data.dtype), data.tolist()), link,
            [tree_summary(child) for child in node.children()])


def two_values_tree():
    """root holding mutable (the int32 item 1) and stable (the int32 item 2)."""
    root = core.Node("root")
    mutable, stable = core.Node("mutable"), core.Node("stable")
    mutable.set_data(array([1], np.int32))
    stable.set_data(array([2], np.int32))
    root.add_children([mutable, stable])
    return root


def refused_untouched(workdir, name, write, tree, message):
    """The write of tree is refused with message; the file written before stays as it was."""
    write(name, node("old", data=[1]))
    before = (workdir / name).read_bytes()
    with pytest.raises(RuntimeError, match=message):
        write(name, tree)
    assert (workdir / name).read_bytes() == before
    assert sorted(p.name for p in workdir.iterdir()) == [name]


def yaml_data(dtype, shape, items):
    """A YAML tree file of one node a whose data mapping is written in block style."""
    return f"name: a\ndata:\n  dtype: {dtype}\n  shape: {shape}\n  items: {items}\n"


def run_tool(*command, check=True):
    """Runs a CGNS tool; the sanitizer runtime preloaded for our modules is not the tool's."""
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    return subprocess.run(command, capture_output=True, text=True, check=check, env=env, timeout=60)


# ---------------------------------------------------------------------------------------------
# Another user of the machine

# The unprivileged user id that plays another user, and the interpreter it runs: the system's,
# which any user may run (the tests' own may sit in a folder that only its owner may enter).
OTHER_USER = 65534
OTHER_USER_PYTHON = "/usr/bin/python3"


def other_user_command(code, *arguments):
    """The command that runs Python code (the standard library only) as OTHER_USER, with no
    supplementary groups, and without the sanitizer runtime that a sanitizer run preloads: it
    runs none of the build's code, and that user may not read the runtime's settings files."""
    return ["env", "-u", "LD_PRELOAD", "-u", "PYTHONMALLOC", "setpriv", f"--reuid={OTHER_USER}",
            f"--regid={OTHER_USER}", "--clear-groups", OTHER_USER_PYTHON, "-c", textwrap.dedent(code), *arguments]


@functools.cache
def other_user_unavailable():
    """Why this machine cannot run code as another user, else None; found once per process."""
    if os.geteuid() != 0:
        return "switching to another user needs root"
    import shutil
    if shutil.which("setpriv") is None:
        return "setpriv (util-linux) is not installed"
    if not os.access(OTHER_USER_PYTHON, os.X_OK):
        return f"{OTHER_USER_PYTHON} is not installed"
    ran = subprocess.run(other_user_command("import os; print(os.getuid())"), capture_output=True, text=True)
    if ran.returncode != 0 or ran.stdout.strip() != str(OTHER_USER):
        return f"cannot run {OTHER_USER_PYTHON} as user {OTHER_USER}: {ran.stderr.strip()}"
    return None


@pytest.fixture
def shared_folder(monkeypatch):
    """A folder of mode 1777 (as /tmp is) that another user may reach, made the current one;
    the test is skipped where the machine cannot switch users."""
    import shutil
    import tempfile
    reason = other_user_unavailable()
    if reason is not None:
        pytest.skip(reason)
    folder = tempfile.mkdtemp(prefix="shared-")
    parent = os.path.dirname(folder)
    while parent != os.path.dirname(parent):
        if not os.stat(parent).st_mode & 0o001:
            shutil.rmtree(folder)
            pytest.skip(f"the temporary folder's parent {parent} is closed to other users")
        parent = os.path.dirname(parent)
    os.chmod(folder, 0o1777)
    monkeypatch.chdir(folder)
    try:
        yield folder
    finally:
        monkeypatch.undo()
        shutil.rmtree(folder)
