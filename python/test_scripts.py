"""The user's scripts and the build's check: scripts/setup fails when the build fails and shows
its progress while it happens, compact (scripts/build-progress); scripts/run-tests and
scripts/run-suite run the tests they name alone; pytest run directly builds what changed before
it collects and stops on a missing or failed build, naming the command that mends it (under
another Python, the interpreter needed); the own
tests pass where TMPDIR names no folder (said once) and in an ASCII locale; a fault run past its
time limit kills every process its command started, and the fault runs' help gives the fault file's
format with an example that applies to the checkout.

A collection alone (--collect-only) builds nothing and says so when the build is out of date.

Covers scripts/setup, scripts/build-progress, scripts/run-tests, scripts/run-suite,
python/harness/build_check.py, python/harness/temporary_folder.py, the time limit of the fault
runs (tools/scratch.py) and the help of tools/mutate-library."""

import importlib.machinery
import importlib.util
import os
import re
import select
import subprocess
import sys
import textwrap
import time

import pytest

from harness.build_env import BUILD_DIR, ROOT
from support.child_processes import another_python, gone
from support.pytest_runs import CHILD_RUN, PLAIN_BUILD, PYTEST_SIDE, run_pytest, run_suite_script
from support.registered import REGISTERED_TOTAL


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
    first = run_pytest(tmp_path, "-q", "python/suite", "-k", "zeros_c_order_float",
                       extra_env=build_check_env(build, path))
    assert first.returncode == 0, first.stdout + first.stderr
    assert calls.read_text(encoding="utf-8").split() == [str(build)]
    assert "building" in first.stdout and "1 passed" in first.stdout
    # Nothing changed since: no build.
    second = run_pytest(tmp_path, "-q", "python/suite", "-k", "zeros_c_order_float",
                        extra_env=build_check_env(build, path))
    assert second.returncode == 0 and calls.read_text(encoding="utf-8").split() == [str(build)], second.stdout


@CHILD_RUN
@PYTEST_SIDE
def test_a_collection_alone_builds_nothing_and_says_the_build_is_out_of_date(tmp_path):
    # A build never checked: older than any source, as after a header was touched.
    build = linked_build(tmp_path)
    calls = tmp_path / "calls"
    path = fake_cmake(tmp_path, f"echo \"$2\" >> {calls}\nsleep 60\n")
    started = time.monotonic()
    listed = run_pytest(tmp_path, "--collect-only", "-q", "python/suite", extra_env=build_check_env(build, path))
    assert time.monotonic() - started < 10
    assert listed.returncode == 0, listed.stdout + listed.stderr
    assert not calls.exists()
    out_of_date = [line for line in listed.stdout.splitlines() if "out of date" in line]
    assert out_of_date == [f"the build in {build} is out of date: the tests are listed from its last build; a run of "
                           f"tests builds it first (cmake --build {build} builds it alone)"], listed.stdout
    assert len([line for line in listed.stdout.splitlines() if "::" in line]) == REGISTERED_TOTAL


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


@PYTEST_SIDE
@CHILD_RUN
def test_the_direct_form_under_another_python_names_the_interpreter_needed(tmp_path):
    # A build for CPython 3.12, whose interpreter the CMake cache names; this pytest runs under 3.13.
    build = tmp_path / "build"
    build.mkdir()
    for built in BUILD_DIR.glob("*.so"):
        (build / built.name.replace("cpython-313", "cpython-312")).symlink_to(built)
    (build / "CMakeCache.txt").write_text("Python_EXECUTABLE:FILEPATH=/opt/python3.12/bin/python3\n", encoding="utf-8")
    result = run_pytest(tmp_path, "python/suite", extra_env=build_check_env(build, os.environ["PATH"]))
    assert result.returncode == 4, result.stdout + result.stderr
    version = ".".join(map(str, sys.version_info[:3]))
    assert (f"the modules in {build} are built for CPython 3.12 (core.cpython-312-x86_64-linux-gnu.so), and this "
            f"pytest runs under CPython {version} ({sys.executable}): run it with /opt/python3.12/bin/python3 -m "
            "pytest ..., the build's interpreter (CPython 3.12)") in result.stderr, result.stderr


@PYTEST_SIDE
@CHILD_RUN
def test_the_direct_form_run_by_another_python_says_to_run_the_environments(tmp_path):
    interpreter = another_python(importing=["pytest"])
    if interpreter is None:
        pytest.skip("no CPython 3.10, 3.11, 3.12 or 3.14 with pytest on this machine")
    env = {k: v for k, v in os.environ.items() if k not in ("TESTS_BUILD_CHECKED", "LD_PRELOAD", "PYTHONMALLOC")}
    result = subprocess.run([interpreter, "-m", "pytest", "-p", "no:cacheprovider", "--basetemp",
                             str(tmp_path / "basetemp"), "python/suite"], cwd=ROOT, env=env, capture_output=True,
                            text=True, timeout=120, stdin=subprocess.DEVNULL)
    assert result.returncode == 4, result.stdout + result.stderr
    assert "are built for CPython 3.13 (core.cpython-313-" in result.stderr, result.stderr
    assert "): run it with .venv/bin/python -m pytest ..., the build's interpreter (CPython 3.13)" in result.stderr, \
        result.stderr


# Environments that users have, each with the own tests that met it: (variables, the tests).
USER_ENVIRONMENTS = {
    "a TMPDIR that names no folder": ({"TMPDIR": "{tmp_path}/missing"},
                                      ["python/test_node.py::test_the_cpp_checks_of_the_library_pass",
                                       "python/test_child_processes.py"]),
    "an ASCII locale": ({"LANG": "C", "LC_ALL": "C", "PYTHONUTF8": "0"}, ["python/test_child_processes.py"]),
}


@CHILD_RUN
@PYTEST_SIDE
@pytest.mark.parametrize("variables, selection", USER_ENVIRONMENTS.values(), ids=USER_ENVIRONMENTS.keys())
def test_the_own_tests_pass_in_the_environments_users_have(tmp_path, variables, selection):
    variables = {name: value.format(tmp_path=tmp_path) for name, value in variables.items()}
    result = run_pytest(tmp_path, "-q", "-n", "2", *selection, extra_env=variables)
    assert result.returncode == 0, result.stdout + result.stderr
    # A TMPDIR that names no folder is said once, by the process that starts the others.
    tmpdir = variables.get("TMPDIR")
    said = result.stdout.count(f"TMPDIR={tmpdir}: No such file or directory; the temporary files of this run")
    assert said == (1 if tmpdir else 0), result.stdout


@CHILD_RUN
def test_run_suite_runs_the_tests_it_names(tmp_path):
    if not PLAIN_BUILD:
        pytest.skip("scripts/run-suite sets up and runs the plain build only")
    named = run_suite_script(tmp_path, "-q", "python/suite/calls.py::tests::array::factory::zeros_c_order_float")
    assert re.search(r"^1 passed in", named.stdout, re.MULTILINE), named.stdout + named.stderr
    selected = run_suite_script(tmp_path, "-q", "-k", "zeros_c_order_float")
    assert re.search(rf"^1 passed, {REGISTERED_TOTAL - 1} deselected in", selected.stdout, re.MULTILINE), \
        selected.stdout + selected.stderr


def fault_runs():
    """tools/scratch.py, where the fault runs run their commands."""
    spec = importlib.util.spec_from_file_location("scratch", ROOT / "tools" / "scratch.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


@PYTEST_SIDE
def test_a_fault_run_past_its_time_limit_kills_what_its_command_started(tmp_path):
    # A mutant that makes a test hang: the test run's children, and theirs, spin on unless the
    # kill at the time limit reaches them too; a run that ends in time keeps its exit code.
    library = fault_runs()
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
    assert all(map(gone, spinning)), f"still there: {[pid for pid in spinning if not gone(pid, timeout=0)]}"
    assert library.run_limited([sys.executable, "-c", "print('out'); raise SystemExit(3)"], tmp_path,
                               timeout=30) == (3, "out\n", False)


def test_the_fault_runs_help_gives_the_fault_file_format_with_an_example_that_applies(tmp_path):
    shown = subprocess.run([sys.executable, str(ROOT / "tools" / "mutate-library"), "--help"], capture_output=True,
                           text=True, timeout=60, check=True).stdout
    lines = shown.splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith("FAULTS holds one fault a block"))
    first = next(i for i in range(start, len(lines)) if lines[i].startswith("(its lines start where"))
    end = next(i for i in range(first, len(lines)) if lines[i].startswith("A block whose"))
    for key in ("id: ", "file: ", "find: ", "replace: "):
        assert any(line.startswith(f"    {key}") for line in lines[start:first]), shown
    example = tmp_path / "faults"
    example.write_text(textwrap.dedent("\n".join(lines[first + 1:end])), encoding="utf-8")
    spec = importlib.util.spec_from_loader("mutate_library", importlib.machinery.SourceFileLoader(
        "mutate_library", str(ROOT / "tools" / "mutate-library")))
    tool = importlib.util.module_from_spec(spec)
    sys.path.insert(0, str(ROOT / "tools"))
    try:
        spec.loader.exec_module(tool)
    finally:
        sys.path.remove(str(ROOT / "tools"))
    faults = tool.parse(example)
    assert [fault["id"] for fault in faults] == ["take-one-past-the-extent", "name-always-empty"]
    for fault in faults:
        assert (ROOT / fault["file"]).read_text(encoding="utf-8").count(fault["find"]) == 1, fault
        assert fault["replace"] != fault["find"]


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
    shown = subprocess.run(["awk", "-f", str(ROOT / "scripts" / "build-progress"), "-v", f"tty={tty}", "-v",
                            "dir=build"], input=("\n".join(output) + "\n").encode(), capture_output=True, check=True)
    assert shown.stdout.decode() == expected

