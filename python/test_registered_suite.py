"""The registered suite as pytest shows it: ids that select their item when pasted back, the
cache (--lf, --ff), JUnit XML classnames by submodule, ids that are the same in every
process (pytest-xdist), collection in every import mode, failures that name the C++ file and
line of the test function and of the failed check, shown with a Zone function replaced by a
preloaded one that gives missing boundaries; a crash or a hang is its test's failure and the
run goes on, Ctrl-C ends a run at once, the files of a failed file test are kept, a leak fails
the run; each registered test is mapped to its C++ function.

Covers python/suite/conftest.py, python/suite/calls.py, python/suite/cpp_sources.py,
python/harness/isolation.py, python/harness/junit.py, python/harness/native_backtrace.cpp,
python/support/fixtures/suite_fixture.cpp, python/support/fixtures/missing_boundary_shim.cpp and
python/support/fixtures/crashing_zone_shim.cpp."""

import concurrent.futures
import os
import pathlib
import re
import signal
import subprocess
import sys
import time

import pytest

import suite_fixture
import tests
from harness.build_env import BUILD_DIR, ROOT
from support.child_processes import with_shim, without_leak_check
from support.pytest_runs import (CHILD_RUN, PLAIN_BUILD, PYTEST_SIDE, for_pytest, junit_cases, plugin_env,
                                 run_pytest, run_suite_script)
from support.registered import REGISTERED_TOTAL

sys.path.insert(0, str(ROOT / "python" / "suite"))
import cpp_sources

SOME = "zeros_c_order_float or test_read_yaml_links or test_zone_boundaries or ragged"
ZONE_SOURCE = "tests/navigation_zone_io/zone_field_tests.cpp"


def outcome_ids(output):
    """The ids that the -v lines and the -rA summary print, in order."""
    verbose = re.findall(r"^(\S.*?::.*?) (?:PASSED|FAILED)\b", output, re.MULTILINE)
    summary = re.findall(r"^(?:PASSED|FAILED) (\S.*?::.*?)(?: - .*)?$", output, re.MULTILINE)
    return verbose, summary


@pytest.fixture(scope="module")
def some_from_the_top(tmp_path_factory):
    """One run of SOME from the top of the checkout, in the default import mode named, with -v
    lines, the -rA summary and JUnit XML, which several tests read: (the run, its XML file)."""
    tmp_path = tmp_path_factory.mktemp("some")
    xml = tmp_path / "report.xml"
    return run_pytest(tmp_path, "-v", "-rA", "--import-mode=prepend", f"--junitxml={xml}", "-k", SOME,
                      "python/suite", "python/test_array_creation.py"), xml


@CHILD_RUN
@PYTEST_SIDE
@pytest.mark.parametrize("cwd", [".", "python/suite"])
def test_printed_ids_select_their_items_when_pasted_back(tmp_path, cwd, request):
    where = ROOT / cwd
    if cwd == ".":
        shown, _ = request.getfixturevalue("some_from_the_top")
    else:
        shown = run_pytest(tmp_path, "-v", "-rA", "-k", SOME, ".", cwd=where)
    verbose, summary = outcome_ids(shown.stdout)
    assert len(verbose) >= 3 and verbose == summary, shown.stdout
    assert f"{'calls.py' if cwd != '.' else 'python/suite/calls.py'}::tests::array::factory::zeros_c_order_float" \
        in verbose
    # Pasted back in the same folder, each selects its own item (which --collect-only names
    # from the top of the checkout).
    pasted = run_pytest(tmp_path, "--collect-only", "-q", *verbose, cwd=where)
    collected = [line for line in pasted.stdout.splitlines() if "::" in line]
    assert len(collected) == len(verbose), pasted.stdout + pasted.stderr
    assert all(item.endswith(shown) for item, shown in zip(collected, verbose)), (collected, verbose)


@CHILD_RUN
@PYTEST_SIDE
def test_a_submodule_id_selects_its_tests_and_k_takes_the_dotted_name(tmp_path):
    submodule = run_pytest(tmp_path, "--collect-only", "-q", "python/suite/calls.py::tests::array::factory")
    dotted = run_pytest(tmp_path, "--collect-only", "-q", "python/suite", "-k", "tests.array.factory")
    ids = [line for line in submodule.stdout.splitlines() if "::" in line]
    assert len(ids) == sum(1 for name in vars(tests.array.factory) if not name.startswith("__"))
    assert all(line.startswith("python/suite/calls.py::tests::array::factory::") for line in ids)
    assert [line for line in dotted.stdout.splitlines() if "::" in line] == ids


@CHILD_RUN
@PYTEST_SIDE
def test_ids_are_the_same_in_every_process_and_hold_no_address(tmp_path):
    # Two collections at once, each in its own process with its own hash seed.
    with concurrent.futures.ThreadPoolExecutor(2) as pool:
        first, second = pool.map(
            lambda seed: run_pytest(tmp_path / seed, "--collect-only", "-q", "python",
                                    extra_env={"PYTHONHASHSEED": seed}), ["1", "2"])
    ids = [line for line in first.stdout.splitlines() if "::" in line]
    assert len(ids) > REGISTERED_TOTAL and ids == [line for line in second.stdout.splitlines() if "::" in line]
    assert not [i for i in ids if re.search(r"0x[0-9a-fA-F]{6,}|object at", i)]


@CHILD_RUN
@PYTEST_SIDE
@pytest.mark.parametrize("workers", [[], ["-n", "2"]], ids=["serial", "xdist"])
def test_junit_xml_groups_the_registered_tests_by_submodule(tmp_path, workers, request):
    if workers:
        xml = tmp_path / "report.xml"
        result = run_pytest(tmp_path, *workers, f"--junitxml={xml}", "-k", SOME, "python/suite",
                            "python/test_array_creation.py")
    else:
        result, xml = request.getfixturevalue("some_from_the_top")
    assert result.returncode == 0, result.stdout + result.stderr
    cases = {(classname, name) for classname, name, _ in junit_cases(xml)}
    assert {("tests.array.factory", "zeros_c_order_float"), ("tests.io", "test_read_yaml_links"),
            ("tests.zone", "test_zone_boundaries")} < cases
    own = {classname for classname, name in cases if name.startswith("test_ragged")}
    assert own == {"python.test_array_creation"}


def check_line(message):
    """The line of the zone boundary test's source that checks with message."""
    lines = (ROOT / ZONE_SOURCE).read_text(encoding="utf-8").splitlines()
    return next(n for n, line in enumerate(lines, start=1) if f'fail("{message}")' in line)


def definition_line(function):
    lines = (ROOT / ZONE_SOURCE).read_text(encoding="utf-8").splitlines()
    return next(n for n, line in enumerate(lines, start=1) if line.startswith(f"void {function}("))


@pytest.mark.parametrize("shim, message", [
    ("missing_boundaries", "boundary dimension should be 2 for 3D source"),
    ("missing_jmax_boundary", "jmax boundary should be 2D"),
], ids=["missing_boundaries", "missing_jmax_boundary"])
@CHILD_RUN
def test_a_failure_names_the_cpp_check_and_test_function(tmp_path, shim, message):
    xml = tmp_path / "report.xml"
    result = run_pytest(tmp_path, "--tb=short", "-rA", f"--junitxml={xml}", "python/suite", "-k",
                        "test_zone_boundaries", shim=shim)
    assert result.returncode == 1, result.stdout + result.stderr
    check = f"{ZONE_SOURCE}:{check_line(message)}"
    first = f"ValueError: {message}"
    lines = result.stdout.splitlines()
    start = lines.index(first)
    assert lines[start - 1].strip("_ ") == "tests.zone.test_zone_boundaries"
    assert lines[start:start + 4] == [
        first,
        "  in the call tests.zone.test_zone_boundaries()",
        f"  check failed at {check}, in void test_zone_boundaries()",
        f"  test function test_zone_boundaries at {ZONE_SOURCE}:{definition_line('test_zone_boundaries')}",
    ]
    assert lines[start + 4][:1] in ("-", "="), result.stdout
    assert f"FAILED python/suite/calls.py::tests::zone::test_zone_boundaries - {first}" in result.stdout
    assert "Traceback" not in result.stdout and "conftest.py" not in result.stdout
    [(classname, name, failure)] = [case for case in junit_cases(xml) if case[2] is not None]
    assert (classname, name, failure.get("message")) == ("tests.zone", "test_zone_boundaries", first)
    line = run_pytest(tmp_path, "--tb=line", "-q", "python/suite", "-k", "test_zone_boundaries", shim=shim)
    failures = line.stdout.split("= FAILURES =")[1].split("short test summary info")[0].splitlines()[1:-1]
    assert failures == [f"{check}: {first}"]


# The tests that the crashing Zone functions take down, and the signal each gets: boundaries()
# writes through a null pointer, xyz() aborts, isUnstructured() raises SIGFPE.
CRASHES = {
    "test_zone_init": "SIGFPE (arithmetic fault)",
    "test_zone_structure_flags": "SIGFPE (arithmetic fault)",
    "test_zone_all_fields_and_xyz": "SIGABRT (abort)",
    "test_zone_boundaries": "SIGSEGV (segmentation fault)",
}
ZONE_AND_MORE = "tests.zone or zeros_c_order_float"
@CHILD_RUN
@pytest.mark.parametrize("form", ["direct", "run-suite"])
def test_a_crash_is_the_failure_of_its_test_and_the_run_goes_on(tmp_path, form):
    if form == "run-suite" and not PLAIN_BUILD:
        pytest.skip("scripts/run-suite sets up and runs the plain build only")
    xml = tmp_path / "report.xml"
    args = ["-q", "-k", ZONE_AND_MORE, f"--junitxml={xml}"]
    result = run_pytest(tmp_path, "-p", "no:randomly", "python/suite", *args, shim="crashing_zone") \
        if form == "direct" else run_suite_script(tmp_path, *args, shim="crashing_zone")
    output = result.stdout + result.stderr
    assert result.returncode == 1, output
    summary = re.search(r"^(\d+) failed, (\d+) passed", result.stdout, re.MULTILINE)
    assert summary and int(summary.group(1)) == len(CRASHES) and int(summary.group(2)) >= 2, output
    failed = dict(re.findall(r"^FAILED python/suite/calls.py::tests::zone::(\w+) - (.*)$", result.stdout, re.MULTILINE))
    assert failed == {name: f"crashed: {signal}" for name, signal in CRASHES.items()}, output
    assert re.search(r"^\.*F.*\.", result.stdout, re.MULTILINE), "the tests after a crash ran: " + output
    # Where: the test function's C++ file and line, and the native frames of the crash.
    assert f"  test function test_zone_boundaries at {ZONE_SOURCE}:{definition_line('test_zone_boundaries')}" \
        in result.stdout
    assert re.search(r"libcrashing_zone_shim\.so\(Zone::boundaries\(\)", result.stdout), output
    assert re.search(r"tests\.cpython.*\(test_zone_boundaries\(\)", result.stdout), output
    cases = {name: failure for classname, name, failure in junit_cases(xml) if classname == "tests.zone"}
    assert {name for name, failure in cases.items() if failure is not None} == set(CRASHES)
    assert cases["test_zone_boundaries"].get("message") == "crashed: SIGSEGV (segmentation fault)"


@pytest.mark.skipif("libasan" not in os.environ.get("LD_PRELOAD", ""),
                    reason="the sanitizer's own report of a crash, in the sanitizer build")
def test_the_sanitizer_report_of_a_crash_gives_file_and_line(tmp_path):
    # The sanitizer build keeps the line tables that its reports need: the faulty function and
    # the registered test that called it, each with its source file and line.
    env = without_leak_check(with_shim(os.environ, "crashing_zone"))
    env["PYTHONPATH"] = str(BUILD_DIR)
    result = subprocess.run([sys.executable, "-c", "import tests; tests.zone.test_zone_boundaries()"],
                            cwd=tmp_path, env=env, capture_output=True, text=True, timeout=120,
                            stdin=subprocess.DEVNULL)
    assert result.returncode != 0 and "ERROR: AddressSanitizer: SEGV" in result.stderr, result.stderr
    lines = (ROOT / ZONE_SOURCE).read_text(encoding="utf-8").splitlines()
    call = next(n for n in range(definition_line("test_zone_boundaries"), len(lines) + 1)
                if "->boundaries()" in lines[n - 1])
    assert re.search(r" in Zone::boundaries\(\) \S*/python/support/fixtures/crashing_zone_shim\.cpp:\d+\n",
                     result.stderr), result.stderr
    assert re.search(rf" in test_zone_boundaries\(\) \S*/{re.escape(ZONE_SOURCE)}:{call}\n", result.stderr), \
        result.stderr


@CHILD_RUN
def test_a_crash_in_a_parallel_run_is_the_failure_of_its_test(tmp_path):
    result = run_pytest(tmp_path, "-p", "no:randomly", "-n", "2", "-q", "python/suite", "-k", ZONE_AND_MORE,
                        shim="crashing_zone")
    assert result.returncode == 1, result.stdout + result.stderr
    failed = dict(re.findall(r"^FAILED python/suite/calls.py::tests::zone::(\w+) - (.*)$", result.stdout, re.MULTILINE))
    assert failed == {name: f"crashed: {signal}" for name, signal in CRASHES.items()}, result.stdout


@CHILD_RUN
def test_a_test_past_its_time_limit_fails_and_the_run_goes_on(tmp_path):
    started = time.monotonic()
    # 2 s: far above what any of these tests takes, also under the sanitizers.
    result = run_pytest(tmp_path, "-p", "no:randomly", "-q", "--timeout", "2", "python/suite", "-k", ZONE_AND_MORE,
                        shim="endless_loop")
    assert time.monotonic() - started < 60
    assert result.returncode == 1, result.stdout + result.stderr
    assert re.search(r"^1 failed, \d+ passed", result.stdout, re.MULTILINE), result.stdout
    assert "FAILED python/suite/calls.py::tests::zone::test_zone_boundaries - timed out: ran past its time limit " \
           "of 2 s (--timeout)" in result.stdout
    assert re.search(r"libendless_loop_shim\.so\(Zone::boundaries\(\)", result.stdout), result.stdout


def session_processes(session):
    """The pids of the processes in that session (start_new_session makes one per child run)."""
    found = []
    for entry in pathlib.Path("/proc").iterdir():
        try:
            fields = (entry / "stat").read_text(encoding="utf-8").rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue
        if entry.name.isdigit() and int(fields[3]) == session:
            found.append(int(entry.name))
    return found


@CHILD_RUN
@pytest.mark.parametrize("workers", [[], ["-n", "1"], ["-n", "2"]], ids=["default", "xdist", "xdist-2"])
def test_ctrl_c_ends_a_run_within_2_seconds_while_a_test_loops(tmp_path, workers):
    marker = tmp_path / "looping"
    env = with_shim(os.environ, "endless_loop")
    env.update(ENDLESS_LOOP_MARKER=str(marker), COLUMNS="400")
    # The run's SIGINT at its default, as a terminal's run has it, also where this process has it
    # ignored (a run started in the background of a script): a handler, unlike that, ends at exec.
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    try:
        run = subprocess.Popen([sys.executable, "-m", "pytest", "--basetemp", str(tmp_path / "basetemp"), "-p",
                                "no:cacheprovider", "-p", "no:randomly", "-o", "timeout=0", *workers, "-q",
                                f"--junitxml={tmp_path / 'report.xml'}",
                                "python/suite", "-k", ZONE_AND_MORE], cwd=ROOT, env=for_pytest(env, workers),
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, start_new_session=True)
    finally:
        signal.signal(signal.SIGINT, previous)
    try:
        deadline = time.monotonic() + 120
        while not marker.exists() and time.monotonic() < deadline and run.poll() is None:
            time.sleep(0.05)
        assert marker.exists(), run.communicate()[0]
        time.sleep(0.3)
        # As the terminal sends it: to every process of the run.
        interrupted = time.monotonic()
        os.killpg(run.pid, signal.SIGINT)
        output = run.communicate(timeout=30)[0]
        took = time.monotonic() - interrupted
    finally:
        if run.poll() is None:
            os.killpg(run.pid, signal.SIGKILL)
            run.wait()
    assert took < 2, (took, output)
    assert run.returncode == 2, output
    assert "KeyboardInterrupt" in output
    assert re.search(r"^=* ?\d+ passed(, \d+ deselected)? in [\d.]+s", output, re.MULTILINE), output
    assert session_processes(run.pid) == []
    # The test cut short is not counted as passed: absent, or an error.
    cut_short = [failure for _, name, failure in junit_cases(tmp_path / "report.xml") if name == "test_zone_boundaries"]
    assert all(failure is not None for failure in cut_short), cut_short


@CHILD_RUN
@PYTEST_SIDE
def test_the_cache_reruns_the_failures(tmp_path):
    zone = ["python/suite", "-k", "tests.zone"]
    first = run_pytest(tmp_path, *zone, "-q", shim="missing_boundaries", cache=True)
    assert re.search(r"\b1 failed, \d+ passed", first.stdout), first.stdout
    last_failed = run_pytest(tmp_path, *zone, "-q", "--lf", shim="missing_boundaries", cache=True)
    assert re.search(r"^1 failed, \d+ deselected", last_failed.stdout, re.MULTILINE), last_failed.stdout
    failed_first = run_pytest(tmp_path, *zone, "--ff", "-v", shim="missing_boundaries", cache=True)
    verbose, _ = outcome_ids(failed_first.stdout)
    assert verbose[0] == "python/suite/calls.py::tests::zone::test_zone_boundaries" and len(verbose) > 1


# The YAML reader of the checks gives a wrong tree.
BREAK_YAML_READING = """
import core

core.read_yaml = lambda filename: core.Node("wrong")
"""


@CHILD_RUN
@PYTEST_SIDE
def test_the_files_of_a_failed_tree_file_test_are_kept(tmp_path):
    result = run_pytest(tmp_path, "-q", "python/suite", "-k", "test_write_yaml_nodes or test_reloadNodeData",
                        "-p", "break_yaml_reading",
                        extra_env=plugin_env(tmp_path, "break_yaml_reading", BREAK_YAML_READING))
    assert re.search(r"^1 failed, 1 passed", result.stdout, re.MULTILINE), result.stdout + result.stderr
    kept = tmp_path / "basetemp" / "registered"
    assert sorted(p.name for p in kept.iterdir()) == ["tests.io.test_write_yaml_nodes"]
    assert sorted(p.name for p in (kept / "tests.io.test_write_yaml_nodes").iterdir()) == ["test.yaml"]
    assert f"  its files are kept in {kept / 'tests.io.test_write_yaml_nodes'}" in result.stdout


# A plugin whose teardown of each test leaks memory that the leak check finds.
LEAK_AFTER_EACH_TEST = """
import ctypes

def pytest_runtest_teardown(item):
    malloc = ctypes.CDLL(None).malloc
    malloc.restype = ctypes.c_void_p
    for _ in range(100):
        malloc(1000)
"""


@pytest.mark.skipif("libasan" not in os.environ.get("LD_PRELOAD", ""),
                    reason="the leak check is the sanitizer runtime's: scripts/run-tests --sanitize")
@pytest.mark.parametrize("workers, message", [
    ([], r"^the run: the leak check of its test process after its tests found leaks"),
    (["-n", "2"], r"^worker gw\d+: the leak check of its test process after its tests found leaks"),
], ids=["default", "xdist"])
def test_a_leak_fails_the_run_after_the_tests(tmp_path, workers, message):
    result = run_pytest(tmp_path, *workers, "-q", "python/suite", "-k", "zeros_c_order_float or zeros_f_order_float",
                        "-p", "leak_after_each_test",
                        extra_env=plugin_env(tmp_path, "leak_after_each_test", LEAK_AFTER_EACH_TEST))
    output = result.stdout + result.stderr
    assert result.returncode == 1, output
    assert re.search(r"^2 passed", result.stdout, re.MULTILINE), output
    assert "LeakSanitizer: detected memory leaks" in output and re.search(message, result.stdout, re.MULTILINE), output


def registered_functions(module=tests):
    for name, value in vars(module).items():
        if name.startswith("__"):
            continue
        if isinstance(value, type(tests)):
            yield from registered_functions(value)
        elif callable(value):
            yield f"{module.__name__}.{name}", value


SYMBOL = re.compile(r"(?:void )?((?:\w+::)?\w+)(?:<[\w ]+>)?\(.*\)")


def test_each_registered_test_is_mapped_to_the_definition_of_its_function():
    functions = list(registered_functions())
    assert len(functions) == REGISTERED_TOTAL
    for dotted, function in functions:
        symbol, _ = suite_fixture.bound_function(function)
        qualified = SYMBOL.fullmatch(symbol).group(1)
        assert cpp_sources.cpp_function(dotted) == qualified, (dotted, symbol)
        _, path, line = cpp_sources.definition_of(dotted)
        text = path.read_text(encoding="utf-8").splitlines()[line - 1]
        assert re.search(rf"\b{re.escape(qualified.split('::')[-1])}\s*\(", text), (dotted, path, line, text)


@CHILD_RUN
@PYTEST_SIDE
@pytest.mark.parametrize("mode", ["prepend", "append", "importlib"])
def test_the_suite_collects_in_every_import_mode(tmp_path, mode, request):
    if mode == "prepend":
        result, _ = request.getfixturevalue("some_from_the_top")
    else:
        result = run_pytest(tmp_path, f"--import-mode={mode}", "-q", "-p", "no:randomly", "python/suite",
                            "python/test_array_creation.py", "-k", SOME)
    assert result.returncode == 0, result.stdout + result.stderr
    # The summary line, framed by = under -v.
    assert re.search(r"^=* ?\d+ passed, \d+ deselected in", result.stdout, re.MULTILINE), result.stdout


@CHILD_RUN
@PYTEST_SIDE
@pytest.mark.parametrize("shim, reason", [
    ("missing_jmax_boundary", "ValueError: jmax boundary should be 2D"),
    ("crashing_zone", "crashed: SIGSEGV (segmentation fault)"),
], ids=["failed", "crashed"])
def test_the_80_column_summary_shows_the_reason_and_the_whole_id(tmp_path, shim, reason):
    result = run_pytest(tmp_path, "-q", "python/suite", "-k", "test_zone_boundaries", shim=shim,
                        extra_env={"COLUMNS": "80", "CI": None, "BUILD_NUMBER": None})  # pytest cuts no line on CI
    summary = result.stdout.split("short test summary info")[1].splitlines()[1:-1]
    nodeid = "python/suite/calls.py::tests::zone::test_zone_boundaries"
    assert summary[0].startswith(f"FAILED {nodeid}"), result.stdout
    # The reason's first 20 characters at least, on the id's line or the next, within 80 columns.
    shown = " ".join(summary).split(nodeid, 1)[1].strip(" -").removesuffix("...")
    assert len(shown) >= 20 and reason.startswith(shown), summary
    assert all(len(line) <= 80 for line in summary[1:]), summary


# A plugin under which the write tests' check reads their YAML file with the library's reader
# given a file that it refuses.
REFUSE_YAML_READING = """
import core

read_yaml = core.read_yaml


def refusing(filename):
    with open("refused.yaml", "w") as refused:
        refused.write("name: [unclosed\\n")
    return read_yaml("refused.yaml")


core.read_yaml = refusing
"""


@CHILD_RUN
@PYTEST_SIDE
def test_a_check_that_raises_reports_its_test_in_a_few_lines(tmp_path):
    result = run_pytest(tmp_path, "python/suite", "-k", "test_write_yaml_nodes", "-p", "refuse_yaml_reading",
                        extra_env=plugin_env(tmp_path, "refuse_yaml_reading", REFUSE_YAML_READING))
    assert result.returncode == 1, result.stdout + result.stderr
    lines = result.stdout.splitlines()
    assert len(lines) < 30, result.stdout
    start = next(n for n, line in enumerate(lines) if line.startswith("checking what it did raised RuntimeError: "))
    assert lines[start + 1] == "  in the call tests.io.test_write_yaml_nodes()", result.stdout
    assert "FAILED python/suite/calls.py::tests::io::test_write_yaml_nodes - checking what it did raised " \
           "RuntimeError: " in result.stdout
