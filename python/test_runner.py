"""The process that runs the tests apart from the one that reports them (the child of a serial
run, and of each pytest-xdist worker): the plugins that wrap a test's run work in it as in
pytest's own process, and print no warning of a fork of a threaded process; a library call that
misbehaves (writes into every descriptor, leaves a helper process or a daemon, arms an alarm,
sets a signal back to a default that ends the process, stops its own process) fails its own
test, the run goes on and nothing of it lives on after it; a run whose tests write to the
terminal themselves says that it runs them in pytest's own process.

Covers python/harness/runner.py, python/harness/channel.py, python/harness/leftovers.py and
python/support/fixtures/misbehaving_zone_shim.cpp."""

import re

import pytest

from support.child_processes import gone
from support.pytest_runs import CHILD_RUN, PYTEST_SIDE, junit_cases, run_pytest

MODES = pytest.mark.parametrize("workers", [[], ["-n", "2"]], ids=["serial", "xdist"])
# The zone tests, test_zone_boundaries last among them, and the tests registered after them.
ZONE_AND_AFTER = ["python/suite", "-k", "tests.zone or tests.utils"]
# Python's warning when a process that has started threads forks.
THREADED_FORK = "is multi-threaded, use of fork() may lead to deadlocks"


@CHILD_RUN
@pytest.mark.parametrize("workers", [[], ["-n", "0"], ["-n", "2"]], ids=["serial", "in-process", "xdist"])
def test_a_test_that_fails_once_passes_when_rerun(tmp_path, workers):
    # Its boundaries() gives missing boundaries at the first call of the process only.
    result = run_pytest(tmp_path, *workers, "-q", "--reruns", "1", "python/suite", "-k", "test_zone_boundaries",
                        shim="fails_once_zone")
    output = result.stdout + result.stderr
    assert result.returncode == 0, output
    assert re.search(r"^1 passed\b.*\b1 rerun\b", result.stdout, re.MULTILINE), output
    assert THREADED_FORK not in output


@CHILD_RUN
@PYTEST_SIDE
@MODES
def test_the_coverage_of_the_process_that_runs_the_tests_is_kept(tmp_path, workers):
    result = run_pytest(tmp_path, *workers, "-q", "--cov=python/suite", "--cov-report=term", "python/suite",
                        extra_env={"COVERAGE_FILE": str(tmp_path / "coverage")})
    output = result.stdout + result.stderr
    assert result.returncode == 0, output
    found = re.search(r"^python/suite/calls\.py\s+\d+\s+\d+\s+(\d+)%", result.stdout, re.MULTILINE)
    assert found and int(found.group(1)) > 80, output
    assert THREADED_FORK not in output


# What the test whose boundaries() misbehaves fails with.
MISBEHAVIOURS = {
    "writes_everywhere_zone": "its report channel was corrupted",
    "leaves_helper_zone": "left behind a process running: pid ",
    "arms_alarm_zone": "left behind an armed alarm or real-time interval timer (",
    "resets_sigpipe_zone": "left behind SIGPIPE set back to its default, which ends the process",
    "stops_zone": "timed out: its process was stopped (SIGSTOP), a hang that no time limit ends, and was ended",
}


@CHILD_RUN
@MODES
@pytest.mark.parametrize("shim", MISBEHAVIOURS)
def test_a_misbehaving_library_call_fails_its_own_test_and_the_run_goes_on(tmp_path, workers, shim):
    xml = tmp_path / "report.xml"
    result = run_pytest(tmp_path, *workers, "-q", "-o", "timeout=0", f"--junitxml={xml}", *ZONE_AND_AFTER, shim=shim)
    output = result.stdout + result.stderr
    assert result.returncode == 1, output
    failed = re.findall(r"^FAILED python/suite/calls.py::(\S+) - (.*)$", result.stdout, re.MULTILINE)
    assert [name for name, _ in failed] == ["tests::zone::test_zone_boundaries"], output
    assert failed[0][1].startswith(MISBEHAVIOURS[shim]), output
    cases = junit_cases(xml)
    assert [name for _, name, failure in cases if failure is not None] == ["test_zone_boundaries"]
    assert len(cases) > 10 and re.search(rf"^1 failed, {len(cases) - 1} passed", result.stdout, re.MULTILINE), output
    left = [int(pid) for pid in re.findall(r"\bpid (\d+)", output)]
    assert all(map(gone, left)), f"still there: {[pid for pid in left if not gone(pid, timeout=0)]}"


@CHILD_RUN
@MODES
def test_a_daemon_that_a_test_left_is_ended_and_named_after_the_tests(tmp_path, workers):
    # A helper that detached itself: the run would wait for it, which holds the run's output
    # open, forever.
    result = run_pytest(tmp_path, *workers, "-q", *ZONE_AND_AFTER, shim="leaves_daemon_zone")
    output = result.stdout + result.stderr
    assert result.returncode == 1, output
    named = re.search(r"processes that its tests left running were ended: pid (\d+)", result.stdout)
    assert named and gone(int(named.group(1))), output
    assert re.search(r"^\d+ passed", result.stdout, re.MULTILINE), output


@CHILD_RUN
@PYTEST_SIDE
def test_a_run_whose_tests_write_to_the_terminal_says_so_and_runs_them_in_pytests_process(tmp_path):
    # Live logging writes to the terminal from the process that runs the tests.
    result = run_pytest(tmp_path, "-q", "-o", "log_cli=true", "python/suite", "-k", "zeros_c_order_float")
    output = result.stdout + result.stderr
    assert result.returncode == 0 and re.search(r"\b1 passed\b", result.stdout), output
    assert [line for line in result.stdout.splitlines() if "without crash isolation" in line] == [
        "the tests run in pytest's own process, as with -n 0, without crash isolation: log_cli writes to the terminal "
        "from the process that runs the tests"], output
