"""The helpers that the other tests rely on to show what they claim: a child of PythonChild
behaves as a new interpreter given the code with -c (what it prints, its return code, its
traceback, its arguments, descriptors and handlers), and run_child stops a child at its time
limit.

Covers python/helpers.py."""

import signal
import subprocess
import sys
import time

import pytest

import helpers as h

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
    "has python's sigint handler": "import signal; print(signal.getsignal(signal.SIGINT) is signal.default_int_handler)",
    "is __main__": "print(__name__)",
    "prints no utf-8": "import sys; sys.stdout.buffer.write(b'\\xff\\n')",
}


@pytest.mark.parametrize("code", PROGRAMS.values(), ids=PROGRAMS.keys())
def test_a_child_gives_what_a_new_interpreter_gives(tmp_path, monkeypatch, code):
    monkeypatch.chdir(tmp_path)
    new = subprocess.run([sys.executable, "-c", code, "a", "b c"], capture_output=True, text=True,
                         errors="backslashreplace", stdin=subprocess.DEVNULL, timeout=60)
    child = h.run_child(code, "a", "b c", timeout=60)
    assert (child.returncode, child.stdout, child.stderr) == (new.returncode, new.stdout, new.stderr)


def test_a_child_is_its_own_process_that_signals_reach():
    child = h.PythonChild("import os, time; print(os.getpid(), flush=True); time.sleep(60)")
    try:
        deadline = time.monotonic() + 30
        while not child.stdout() and time.monotonic() < deadline:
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


def test_run_child_kills_a_child_past_its_time_limit():
    start = time.monotonic()
    with pytest.raises(subprocess.TimeoutExpired):
        h.run_child("import time; time.sleep(60)", timeout=0.2)
    assert time.monotonic() - start < 10
