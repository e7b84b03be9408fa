"""The child processes that the other tests rely on to show what they claim: a child of PythonChild
behaves as a new interpreter given the code with -c (what it prints, its return code, its
traceback, its arguments, descriptors and handlers), whether forked here or by the fork server,
and runs in its parent's working folder, umask, environment and sys.path, with the shim it asks
for loaded; a child left running is killed, the fork server's end is the error of the child that
needed it, and run_child stops a child at its time limit.

Covers python/support/child_processes.py and python/support/fork_server.py."""

import gc
import json
import os
import signal
import subprocess
import sys
import time

import pytest

from support import fork_server
import support.child_processes as h
from support.child_processes import PythonChild, gone, run_child
from support.tree_files import workdir  # noqa: F401  (the fixture)


@pytest.fixture(params=["default", "fork server"])
def way(request, monkeypatch):
    """How PythonChild forks: its own way in this run (the fork server under the sanitizer
    runtime, else from this process), then by the fork server in every run."""
    if request.param == "fork server":
        monkeypatch.setattr(h, "SANITIZED", True)
    elif h.SANITIZED:
        pytest.skip("under the sanitizer runtime the default is the fork server, which the other case runs")
    return request.param

# Each program runs both ways; what each gives must be the same.
PROGRAMS = {
    "prints": "import sys; print('out', sys.argv[1:]); print('err', file=sys.stderr)",
    "exits with a code": "import sys; sys.exit(3)",
    "exits with a text": "import sys; sys.exit('stopped')",
    "raises": "def fail():\n    raise ValueError('boom')\nprint('before', flush=True)\nfail()",
    "is killed": "import os, signal; os.kill(os.getpid(), signal.SIGKILL)",
    "is interrupted": "raise KeyboardInterrupt",
    "reads an empty stdin": "import sys; print(repr(sys.stdin.read()))",
    "lists its descriptors": "import os; print(sorted(os.listdir('/proc/self/fd')))",
    "has python's sigint handler":
        "import signal; print(signal.getsignal(signal.SIGINT) is signal.default_int_handler)",
    "is __main__": "print(__name__)",
    "prints no utf-8": "import sys; sys.stdout.buffer.write(b'\\xff\\n')",
}


@pytest.mark.parametrize("code", PROGRAMS.values(), ids=PROGRAMS.keys())
def test_a_child_gives_what_a_new_interpreter_gives(tmp_path, monkeypatch, way, code):
    monkeypatch.chdir(tmp_path)
    # The new interpreter as a terminal starts it, with SIGINT at its default, also where this
    # process has it ignored (a run started in the background of a script): a handler, unlike
    # that, ends at exec.
    # Without the sanitizer runtime, whose start it would pay: the interpreter's behaviour is the
    # reference, and the child's own runtime shows in what it gives.
    env = {name: value for name, value in os.environ.items() if name not in ("LD_PRELOAD", "PYTHONMALLOC")}
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    try:
        new = subprocess.run([sys.executable, "-c", code, "a", "b c"], capture_output=True, text=True,
                             errors="backslashreplace", stdin=subprocess.DEVNULL, timeout=60, env=env)
    finally:
        signal.signal(signal.SIGINT, previous)
    child = run_child(code, "a", "b c", timeout=60)
    assert (child.returncode, child.stdout, child.stderr) == (new.returncode, new.stdout, new.stderr)


def test_a_child_is_its_own_process_that_signals_reach(way):
    child = PythonChild("import os, time; print(os.getpid(), flush=True); time.sleep(60)")
    try:
        deadline = time.monotonic() + 30
        # The whole line: the child's stdout writes through, the number and its newline apart.
        while not child.stdout().endswith("\n") and time.monotonic() < deadline:
            time.sleep(0.01)
        assert child.stdout() == f"{child.pid}\n"
        assert child.poll() is None
        with pytest.raises(subprocess.TimeoutExpired):
            child.wait(0.05)
        child.send_signal(signal.SIGINT)
        assert child.wait(30) == -signal.SIGINT
        assert child.stderr().endswith("KeyboardInterrupt\n")
    finally:
        child.kill()
        child.wait()


def test_a_child_runs_in_the_working_folder_umask_environment_and_path_of_its_parent(tmp_path, monkeypatch, way):
    monkeypatch.chdir(tmp_path)
    # A value that is not ASCII, as bytes: they pass as they are whatever the locale's encoding
    # (in an ASCII locale os.environ cannot take the text "\u00e9").
    value = "\u00e9 x".encode()
    monkeypatch.setitem(os.environb, b"TESTS_CHILD_VALUE", value)
    monkeypatch.delenv("TESTS_CHILD_GONE", raising=False)
    monkeypatch.syspath_prepend(str(tmp_path / "first"))
    umask = os.umask(0o027)
    try:
        child = run_child("""
            import ctypes, json, os, sys
            getenv = ctypes.CDLL(None).getenv
            getenv.restype = ctypes.c_char_p
            umask = os.umask(0)
            print(json.dumps([os.getcwd(), umask, os.environb.get(b"TESTS_CHILD_VALUE").hex(),
                              getenv(b"TESTS_CHILD_VALUE").hex(), "TESTS_CHILD_GONE" in os.environ, sys.path[0]]))
        """, timeout=60)
    finally:
        os.umask(umask)
    assert child.returncode == 0, child.stderr
    assert json.loads(child.stdout) == [str(tmp_path), 0o027, value.hex(), value.hex(), False, str(tmp_path / "first")]


def test_a_child_with_a_shim_has_it_loaded_and_in_its_environment(workdir):
    child = run_child("""
        import os
        with open("/proc/self/maps") as maps:
            print([line.rsplit("/", 1)[-1].strip() for line in maps if "_shim.so" in line][:1])
        print(os.environ["LD_PRELOAD"].split()[-1].rsplit("/", 1)[-1])
    """, shim="short_write", timeout=60)
    assert (child.returncode, child.stdout) == (0, "['libshort_write_shim.so']\nlibshort_write_shim.so\n"), child.stderr
    # A child without one has none.
    assert run_child("print(open('/proc/self/maps').read().count('_shim.so'))", timeout=60).stdout == "0\n"


def test_a_child_left_running_is_killed_with_its_object(way):
    child = PythonChild("import time; time.sleep(60)")
    pid = child.pid
    del child
    gc.collect()
    assert gone(pid)


def test_the_end_of_the_fork_server_is_the_error_of_the_child_that_needs_it(monkeypatch):
    monkeypatch.setattr(h, "SANITIZED", True)
    child = PythonChild("import time; time.sleep(60)")
    server = fork_server.fork_server()
    server.process.kill()
    server.process.wait()
    child.kill()
    with pytest.raises(RuntimeError, match=r"^the fork server of the tests' children ended with status -9: $"):
        child.wait(30)
    # The next child has a new server.
    assert run_child("print('again')", timeout=60).stdout == "again\n"
    assert fork_server.fork_server() is not server


def test_run_child_kills_a_child_past_its_time_limit():
    start = time.monotonic()
    with pytest.raises(subprocess.TimeoutExpired):
        run_child("import time; time.sleep(60)", timeout=0.2)
    assert time.monotonic() - start < 10
