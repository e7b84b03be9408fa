"""The registered suite as pytest shows it: ids that select their item when pasted back, the
cache (--lf, --ff), JUnit XML classnames by submodule, ids that are the same in every
process (pytest-xdist), failures that name the C++ file and line of the test function and of
the failed check, shown with a Zone function replaced by a preloaded one that gives missing
boundaries, the build's progress lines; what the registered tests print; and the contract tests
against checks that refuse nothing or refuse with another message (the same test code, built
into the fixture module suite_fixture).

Covers python/suite/conftest.py, python/suite/calls.py, python/suite/cpp_sources.py,
python/support/fixtures/suite_fixture.cpp, python/support/fixtures/missing_boundary_shim.cpp, scripts/setup,
scripts/build-progress and the time limit of the fault runs (scripts/mutate-library)."""

import concurrent.futures
import importlib.machinery
import importlib.util
import os
import pathlib
import re
import select
import signal
import subprocess
import sys
import time
import xml.etree.ElementTree as ElementTree

import numpy as np
import pytest

import core
import suite_fixture
import tests
from harness.build_env import BUILD_DIR, ROOT
from support.child_processes import with_shim, without_leak_check

sys.path.insert(0, str(ROOT / "python" / "suite"))
import cpp_sources  # noqa: E402

SOME = "zeros_c_order_float or test_read_yaml_links or test_zone_boundaries or ragged"
ZONE_SOURCE = "tests/navigation_zone_io/zone_field_tests.cpp"

# Tests that start pytest or the set-up in child processes, each of which starts Python, imports the
# modules and collects: seconds each.
CHILD_RUN = pytest.mark.slow("it starts pytest or the set-up in child processes, each of which imports and collects")


# The tests of what pytest shows of the registered suite and of the set-up's scripts run no
# native code but what the registered suite runs under the sanitizers itself (the modules'
# import, their collection, tests it runs as they are): the sanitizer run leaves them to the
# plain run.
PYTEST_SIDE = pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                                 reason="runs no native code under the sanitizers that the registered suite does not run "
                                        "there itself: the plain run runs it")


def for_pytest(env, args):
    """The environment env for a child pytest run with the arguments args: under the sanitizer
    runtime, a run with pytest-xdist workers hands the runtime to them alone, as
    scripts/run-tests --sanitize does (python/harness/worker_environment.py), and its controller,
    which runs none of the build's code, does without it."""
    env = dict(env)
    workers = next((args[i + 1] for i, arg in enumerate(args[:-1]) if arg == "-n"), "0")
    if workers != "0" and "libasan" in env.get("LD_PRELOAD", ""):
        for name in ("LD_PRELOAD", "PYTHONMALLOC"):
            if name in env:
                env[f"TESTS_WORKER_{name}"] = env.pop(name)
    return env


def run_pytest(tmp_path, *args, cwd=ROOT, shim=None, cache=False, extra_env=None):
    """pytest in a child process, with its own base temporary directory and, unless asked for,
    without the cache, so that the user's cache and temporary folders stay as they are."""
    env = with_shim(os.environ, shim) if shim else dict(os.environ)
    env["COLUMNS"] = "400"  # summary lines whole
    for name, value in (extra_env or {}).items():  # a value of None removes the variable
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    # In registration order, also where pytest-randomly is installed.
    options = ["--basetemp", str(tmp_path / "basetemp"), "-p", "no:randomly"]
    options += ["-o", f"cache_dir={tmp_path / 'cache'}"] if cache else ["-p", "no:cacheprovider"]
    result = subprocess.run([sys.executable, "-m", "pytest", *options, *args], cwd=cwd, env=for_pytest(env, args),
                            capture_output=True, text=True, timeout=300)
    return result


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
    assert len(ids) > 704 and ids == [line for line in second.stdout.splitlines() if "::" in line]
    assert not [i for i in ids if re.search(r"0x[0-9a-fA-F]{6,}|object at", i)]


def junit_cases(path):
    return [(case.get("classname"), case.get("name"), case.find("failure")) for case in
            ElementTree.parse(path).getroot().iter("testcase")]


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
    result = run_pytest(tmp_path, "--tb=short", "-rA", f"--junitxml={xml}", "python/suite", "-k", "test_zone_boundaries",
                        shim=shim)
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


# --- crashes and hangs: each is its test's failure, and the run goes on ----------------------

# The tests that the crashing Zone functions take down, and the signal each gets: boundaries()
# writes through a null pointer, xyz() aborts, isUnstructured() raises SIGFPE.
CRASHES = {
    "test_zone_init": "SIGFPE (arithmetic fault)",
    "test_zone_structure_flags": "SIGFPE (arithmetic fault)",
    "test_zone_all_fields_and_xyz": "SIGABRT (abort)",
    "test_zone_boundaries": "SIGSEGV (segmentation fault)",
}
ZONE_AND_MORE = "tests.zone or zeros_c_order_float"
PLAIN_BUILD = BUILD_DIR == ROOT / "build"


def run_suite_script(tmp_path, *args, shim=None):
    """scripts/run-suite in a child process, on the plain build (its set-up builds only that)."""
    env = {k: v for k, v in os.environ.items() if k not in ("TESTS_BUILD_DIR", "TESTS_BUILD_CHECKED")}
    env = with_shim(env, shim) if shim else env
    env["COLUMNS"] = "400"
    return subprocess.run([str(ROOT / "scripts" / "run-suite"), "--basetemp", str(tmp_path / "basetemp"),
                           "-p", "no:cacheprovider", "-p", "no:randomly", *args], cwd=ROOT, env=env,
                          capture_output=True, text=True, timeout=600, stdin=subprocess.DEVNULL)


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
@pytest.mark.parametrize("workers", [[], ["-n", "1"]], ids=["default", "xdist"])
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
    (tmp_path / "plugins").mkdir()
    (tmp_path / "plugins" / "break_yaml_reading.py").write_text(BREAK_YAML_READING)
    path = os.pathsep.join([str(tmp_path / "plugins"), str(BUILD_DIR)])
    result = run_pytest(tmp_path, "-q", "python/suite", "-k", "test_write_yaml_nodes or test_reloadNodeData",
                        "-p", "break_yaml_reading", extra_env={"PYTHONPATH": path})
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
    ([], "the test process ended with exit "),
    (["-n", "2"], "the leak check of worker gw"),
], ids=["default", "xdist"])
def test_a_leak_fails_the_run_after_the_tests(tmp_path, workers, message):
    (tmp_path / "plugins").mkdir()
    (tmp_path / "plugins" / "leak_after_each_test.py").write_text(LEAK_AFTER_EACH_TEST)
    path = os.pathsep.join([str(tmp_path / "plugins"), str(BUILD_DIR)])
    result = run_pytest(tmp_path, *workers, "-q", "python/suite", "-k", "zeros_c_order_float or zeros_f_order_float",
                        "-p", "leak_after_each_test", extra_env={"PYTHONPATH": path})
    output = result.stdout + result.stderr
    assert result.returncode == 1, output
    assert re.search(r"^2 passed", result.stdout, re.MULTILINE), output
    assert "LeakSanitizer: detected memory leaks" in output and message in result.stdout, output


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
    assert len(functions) == 704
    for dotted, function in functions:
        symbol, _ = suite_fixture.bound_function(function)
        qualified = SYMBOL.fullmatch(symbol).group(1)
        assert cpp_sources.cpp_function(dotted) == qualified, (dotted, symbol)
        _, path, line = cpp_sources.definition_of(dotted)
        text = path.read_text(encoding="utf-8").splitlines()[line - 1]
        assert re.search(rf"\b{re.escape(qualified.split('::')[-1])}\s*\(", text), (dotted, path, line, text)


@CHILD_RUN
@PYTEST_SIDE
def test_setup_fails_when_the_build_fails(tmp_path):
    fake = tmp_path / "bin"
    fake.mkdir()
    # It configures nothing, and its build fails.
    (fake / "cmake").write_text("#!/bin/sh\n[ \"$1\" = --build ] || exit 0\n"
                                "echo '[ 10%] Building CXX object x.dir/a.cpp.o'\n"
                                "echo 'a.cpp:1: error: broken' >&2\nexit 2\n")
    (fake / "cmake").chmod(0o755)
    env = dict(os.environ, PATH=f"{fake}{os.pathsep}{os.environ['PATH']}")
    result = subprocess.run([str(ROOT / "scripts" / "setup")], capture_output=True, text=True, env=env, timeout=120)
    assert result.returncode != 0
    assert result.stdout.splitlines()[-2:] == ["building build/: 10%", "a.cpp:1: error: broken"]


def fake_cmake(tmp_path, script):
    """A PATH whose cmake runs script for --build and does nothing else."""
    fake = tmp_path / "bin"
    fake.mkdir(exist_ok=True)
    (fake / "cmake").write_text(f"#!/bin/sh\n[ \"$1\" = --build ] || exit 0\n{script}")
    (fake / "cmake").chmod(0o755)
    return f"{fake}{os.pathsep}{os.environ['PATH']}"


@CHILD_RUN
@PYTEST_SIDE
@pytest.mark.parametrize("selection", ["python/test_utils.py", "python/test_utils.py::test_clip_string_if_too_long"])
def test_run_tests_runs_the_tests_it_names_alone(tmp_path, selection):
    env = dict(os.environ, PATH=fake_cmake(tmp_path, "exit 0\n"))
    env.pop("LD_PRELOAD", None)
    result = subprocess.run([str(ROOT / "scripts" / "run-tests"), selection, "--collect-only", "-q"], cwd=ROOT,
                            capture_output=True, text=True, env=env, timeout=120, stdin=subprocess.DEVNULL)
    assert result.returncode == 0, result.stdout + result.stderr
    ids = [line for line in result.stdout.splitlines() if "::" in line]
    assert ids and all(line.startswith(selection) for line in ids), result.stdout


@CHILD_RUN
@PYTEST_SIDE
def test_setup_shows_the_build_progress_while_it_happens(tmp_path):
    go = tmp_path / "go"
    # A build that shows its first step, then waits for the test to have seen it.
    path = fake_cmake(tmp_path, "echo '[1/2] Building CXX object a.dir/a.cpp.o'\n"
                                f"i=0; while [ ! -e {go} ] && [ $i -lt 200 ]; do sleep 0.1; i=$((i+1)); done\n"
                                "echo '[2/2] Linking CXX shared library liba.so'\n")
    env = dict(os.environ, PATH=path)
    setup = subprocess.Popen([str(ROOT / "scripts" / "setup")], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             env=env, stdin=subprocess.DEVNULL)
    try:
        seen = b""
        deadline = time.monotonic() + 15
        while b"building build/: 50%\n" not in seen and time.monotonic() < deadline:
            if select.select([setup.stdout], [], [], 0.2)[0]:
                chunk = os.read(setup.stdout.fileno(), 4096)
                if not chunk:
                    break
                seen += chunk
        assert b"building build/: 50%\n" in seen and not go.exists(), seen
    finally:
        go.touch()
        rest = setup.communicate(timeout=60)[0]
    assert setup.returncode == 0
    assert (seen + rest).decode().splitlines()[-1] == "building build/: 100%"


def linked_build(tmp_path):
    """A build folder of links to the modules of the build, with a CMake cache and no check made."""
    build = tmp_path / "build"
    build.mkdir()
    for built in BUILD_DIR.glob("*.so"):
        (build / built.name).symlink_to(built)
    (build / "CMakeCache.txt").write_text("")
    return build


def build_check_env(build, path):
    env = {k: v for k, v in os.environ.items() if k != "TESTS_BUILD_CHECKED"}
    return dict(env, TESTS_BUILD_DIR=str(build), PATH=path, TESTS_BUILD_CHECKED="")


@CHILD_RUN
@PYTEST_SIDE
def test_the_direct_form_builds_what_changed_before_it_collects(tmp_path):
    build = linked_build(tmp_path)
    calls = tmp_path / "calls"
    path = fake_cmake(tmp_path, f"echo \"$2\" >> {calls}\necho '[1/1] Linking CXX shared library libcore_shared.so'\n")
    first = run_pytest(tmp_path, "-q", "python/suite", "-k", "zeros_c_order_float", extra_env=build_check_env(build, path))
    assert first.returncode == 0, first.stdout + first.stderr
    assert calls.read_text(encoding="utf-8").split() == [str(build)]
    assert "building" in first.stdout and "1 passed" in first.stdout
    # Nothing changed since: no build.
    second = run_pytest(tmp_path, "-q", "python/suite", "-k", "zeros_c_order_float", extra_env=build_check_env(build, path))
    assert second.returncode == 0 and calls.read_text(encoding="utf-8").split() == [str(build)], second.stdout


@PYTEST_SIDE
@pytest.mark.parametrize("case, message", [
    ("no build", "no build in {build} (the modules core and tests missing): make it with scripts/setup"),
    ("build fails", "the build in {build} failed (above): fix it, then run again"),
    ("no modules", "the build in {build} made no module core or tests: run scripts/setup"),
])
@CHILD_RUN
def test_the_direct_form_stops_on_a_missing_or_failed_build(tmp_path, case, message):
    build = tmp_path / "build"
    build.mkdir()
    if case != "no build":
        (build / "CMakeCache.txt").write_text("")
    path = fake_cmake(tmp_path, "exit 1\n" if case == "build fails" else "exit 0\n")
    result = run_pytest(tmp_path, "python/suite", extra_env=build_check_env(build, path))
    assert result.returncode == 4, result.stdout + result.stderr
    assert message.format(build=build) in result.stderr, result.stdout + result.stderr
    assert "no tests ran" not in result.stdout


@CHILD_RUN
def test_run_suite_runs_the_tests_it_names(tmp_path):
    if not PLAIN_BUILD:
        pytest.skip("scripts/run-suite sets up and runs the plain build only")
    named = run_suite_script(tmp_path, "-q", "python/suite/calls.py::tests::array::factory::zeros_c_order_float")
    assert re.search(r"^1 passed in", named.stdout, re.MULTILINE), named.stdout + named.stderr
    selected = run_suite_script(tmp_path, "-q", "-k", "zeros_c_order_float")
    assert re.search(r"^1 passed, 703 deselected in", selected.stdout, re.MULTILINE), selected.stdout + selected.stderr


def mutate_library():
    loader = importlib.machinery.SourceFileLoader("mutate_library", str(ROOT / "scripts" / "mutate-library"))
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader("mutate_library", loader))
    loader.exec_module(module)
    return module


def gone(pid):
    try:
        return pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0] == "Z"
    except FileNotFoundError:
        return True


@PYTEST_SIDE
def test_a_fault_run_past_its_time_limit_kills_what_its_command_started(tmp_path):
    # A mutant that makes a test hang: the test run's children, and theirs, spin on unless the
    # kill at the time limit reaches them too; a run that ends in time keeps its exit code.
    library = mutate_library()
    pids = tmp_path / "pids"
    spin = f"import os; open({str(pids)!r}, 'a').write(f'{{os.getpid()}}\\n')\nwhile True: pass"
    nested = (f"import subprocess, sys; subprocess.Popen([sys.executable, '-c', {spin!r}]); "
              f"subprocess.Popen([sys.executable, '-c', {spin!r}]).wait()")
    command = [sys.executable, "-c", f"import subprocess, sys; subprocess.run([sys.executable, '-c', {nested!r}])"]
    started = time.monotonic()
    code, out, timed_out = library.run_limited(command, tmp_path, timeout=2)
    assert (code, timed_out) == (1, True) and time.monotonic() - started < 10
    spinning = [int(line) for line in pids.read_text().split()]
    assert len(spinning) == 2
    deadline = time.monotonic() + 5
    while not all(map(gone, spinning)) and time.monotonic() < deadline:
        time.sleep(0.05)
    assert all(map(gone, spinning)), f"still running: {[pid for pid in spinning if not gone(pid)]}"
    assert library.run_limited([sys.executable, "-c", "print('out'); raise SystemExit(3)"], tmp_path,
                               timeout=30) == (3, "out\n", False)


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
def test_the_80_column_summary_of_a_failure_begins_with_its_reason(tmp_path):
    result = run_pytest(tmp_path, "-q", "python/suite", "-k", "test_zone_boundaries", shim="missing_jmax_boundary",
                        extra_env={"COLUMNS": "80", "CI": None, "BUILD_NUMBER": None})  # pytest cuts no line on CI
    [line] = [line for line in result.stdout.splitlines() if line.startswith("FAILED ")]
    shown = line.split(" - ", 1)[1].removesuffix("...")
    assert len(line) <= 80 and shown and "ValueError: jmax boundary should be 2D".startswith(shown), line


MAKE_OUTPUT = [
    "[  1%] Building CXX object core/CMakeFiles/core_shared.dir/src/io/yaml.cpp.o",
    "warning: w",
    "[ 12%] Linking CXX shared library libcore_shared.so",
    "[ 17%] Linking CXX shared library libcore_shared.so",
    "[ 17%] Built target core_shared",
    "Consolidate compiler generated dependencies of target tests",
    "[100%] Building CXX object CMakeFiles/tests.dir/module/module.cpp.o",
]
NINJA_OUTPUT = [
    "[0/2] Re-checking globbed directories...",
    "[1/80] Building CXX object CMakeFiles/core.dir/cmake_pch.hxx.gch",
    "warning: w",
    "[20/80] Building CXX object CMakeFiles/tests_units.dir/Unity/unity_tests_node_cxx.cxx.o",
    "[21/80] Linking CXX shared library libcore_shared.so",
    "[80/80] Linking CXX shared module tests.cpython-313-x86_64-linux-gnu.so",
]


@pytest.mark.parametrize("output, tty, expected", [
    (MAKE_OUTPUT, "0", "building build/: 1%\nwarning: w\nbuilding build/: 12%\nbuilding build/: 100%\n"),
    (MAKE_OUTPUT, "1", "\r\x1b[Kbuilding build/:   1% core/src/io/yaml.cpp\r\x1b[Kwarning: w\n"
                       "\r\x1b[Kbuilding build/:  12% libcore_shared.so"
                       "\r\x1b[Kbuilding build/:  17% libcore_shared.so"
                       "\r\x1b[Kbuilding build/: 100% module/module.cpp\r\x1b[K"),
    (NINJA_OUTPUT, "0", "building build/: 1%\nwarning: w\nbuilding build/: 25%\nbuilding build/: 100%\n"),
    (NINJA_OUTPUT, "1", "\r\x1b[Kbuilding build/:   1% cmake_pch.hxx.gch\r\x1b[Kwarning: w\n"
                        "\r\x1b[Kbuilding build/:  25% Unity/unity_tests_node_cxx.cxx"
                        "\r\x1b[Kbuilding build/:  26% libcore_shared.so"
                        "\r\x1b[Kbuilding build/: 100% tests.cpython-313-x86_64-linux-gnu.so\r\x1b[K"),
], ids=["make-log", "make-terminal", "ninja-log", "ninja-terminal"])
def test_build_progress_is_compact(output, tty, expected):
    shown = subprocess.run(["awk", "-f", str(ROOT / "scripts" / "build-progress"), "-v", f"tty={tty}", "-v", "dir=build"],
                           input=("\n".join(output) + "\n").encode(), capture_output=True, check=True)
    assert shown.stdout.decode() == expected


# --- what the registered tests print ----------------------------------------------------------


@pytest.mark.parametrize("suffix, expected", [
    ("bool", b"0\n0\n"), ("float", b"0\n0\n"), ("double", b"0\n0\n"), ("int8", b"\x00\n\x00\n"),
    ("int16", b"0\n0\n"), ("int32", b"0\n0\n"), ("int64", b"0\n0\n"), ("uint8", b"\x00\n\x00\n"),
    ("uint16", b"0\n0\n"), ("uint32", b"0\n0\n"), ("uint64", b"0\n0\n"),
])
def test_read_only_pointer_test_prints_both_items(capfdbinary, suffix, expected):
    assert getattr(tests.array, f"getPointerOfReadOnlyDataFast_{suffix}")() is None
    assert capfdbinary.readouterr().out == expected


@pytest.mark.parametrize("name", ["assertSameSizeAsVector", "assertSameSizeAsArray", "assertSameSizeAsPyArray"])
def test_size_tests_print_one_line(capfd, name):
    assert getattr(tests.array, name)() is None
    assert capfd.readouterr().out == "Test passed: Caught expected error: Array size (4) was not equal to 3\n"


@pytest.mark.parametrize("name, expected", [
    ("print", "test string\n"),
    ("getPrintStringAndInfo", "[ 0 1 2 3 4 ]\n"),
])
def test_printing_tests_output(capfd, name, expected):
    getattr(tests.array, name)()
    assert capfd.readouterr().out == expected


def test_non_contiguous_print_test_prints_both_arrays(capfd):
    tests.array.ArrayPrintWithNonContiguousArray()
    out = capfd.readouterr().out
    assert out == f"{core.Array.from_numpy(np.arange(1, 10, dtype=np.int32).reshape(3, 3))}\n" \
                  f"{core.Array.from_numpy(np.array([[5, 6], [8, 9]], dtype=np.int32))}\n"


def test_silent_tests_print_nothing(capfd):
    for name in ["constructorEmpty", "getFlatIndexOfArrayInStyleC", "getPointerOfDataSafely_int8",
                 "mustHaveDataOfTypeCatchExpectedError", "getAccessorOfModifiableData_uint8"]:
        getattr(tests.array, name)()
    tests.learn_pybind11.slicingReferences()
    tests.learn_pybind11.pointerAccess()
    assert capfd.readouterr().out == ""


def test_list_root_links_refuses_a_missing_file_with_its_message(tmp_path):
    # HDF5's own error report, which the test leaves on, goes to standard error, which pytest
    # captures: a passing run shows nothing of it.
    missing = str(tmp_path / "missing.cgns")
    with pytest.raises(RuntimeError) as error:
        tests.io.list_root_links(missing)
    assert str(error.value) == f"Could not open HDF5 file: {missing}"


def test_string_factory_tests_run_from_the_factory_submodule():
    assert tests.array.factory.arrayFromString() is None
    assert tests.array.factory.arrayFromUnicodeString() is None


# --- the contract tests against faulty checks -------------------------------------------------


SIZE_LINE = "Test passed: Caught expected error: Array size (4) was not equal to 3\n"


# Each test that provokes a refusal, what it says when nothing is refused, and what it prints
# when the expected refusal comes.
REFUSAL_TESTS = [
    ("mustHaveDataOfTypeCatchExpectedError", "mustHaveDataOfType: no error for an int32 array checked for float", ""),
    ("mustHaveValidDataTypeForSettingScalarCatchExpectedError",
     "mustHaveValidDataTypeForSettingScalar: no error for a string array checked for int32", ""),
    ("mustHaveDataOfDimensionsCatchExpectedError",
     "mustHaveDataOfDimensions: no error for a 1-dimensional array checked for 2 dimensions", ""),
    ("assertSameSizeAsVector", "haveSameSizeAs: no error for an array of 4 items against 3 items", SIZE_LINE),
    ("assertSameSizeAsArray", "haveSameSizeAs: no error for an array of 4 items against 3 items", SIZE_LINE),
    ("assertSameSizeAsPyArray", "haveSameSizeAs: no error for an array of 4 items against 3 items", SIZE_LINE),
]


@pytest.mark.parametrize("name, message, printed", REFUSAL_TESTS)
def test_refusal_test_fails_when_the_check_refuses_nothing(capfd, name, message, printed):
    with pytest.raises(ValueError) as error:
        suite_fixture.run_contract_test(name, "never refuses")
    assert str(error.value) == message
    assert capfd.readouterr().out == ""


@pytest.mark.parametrize("name, message, printed", REFUSAL_TESTS)
def test_refusal_test_passes_on_the_expected_refusal_only(capfd, name, message, printed):
    assert suite_fixture.run_contract_test(name, "library") is None
    assert getattr(tests.array, name)() is None
    assert capfd.readouterr().out == printed * 2
    with pytest.raises(ValueError) as error:
        suite_fixture.run_contract_test(name, "refuses otherwise")
    assert str(error.value) == "refused for another reason"
    assert capfd.readouterr().out == ""
