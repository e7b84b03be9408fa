"""CTest and the CMake presets: ctest lists one test per submodule of the module tests that holds
tests of its own, in registration order, and one per topic file of the own tests; together the
submodules' tests select every registered test once, each runs pytest in the checkout's
environment on its build (the sanitizer build's with the sanitizer runtime) and runs its
submodule's tests alone; a whole ctest run passes; before a build, ctest says to build; each
configure preset configures, with Debian's CMake as with the cmake on PATH, the build that the
set-up makes.

Covers cmake/ctest.cmake, cmake/ctest_tests.cmake.in, python/suite/ctest_tests.py,
python/suite/module_tree.py, scripts/with-sanitizers, scripts/configure and CMakePresets.json."""

import json
import os
import shutil
import subprocess

import pytest

from harness.build_env import BUILD_DIR, REGISTERED_SUITE, ROOT
from support.pytest_runs import CHILD_RUN, PYTEST_SIDE
from test_module import REGISTERED

CTEST = shutil.which("ctest")
pytestmark = pytest.mark.skipif(CTEST is None, reason="no ctest on this machine")

SANITIZER_BUILD = (BUILD_DIR / "CMakeCache.txt").is_file() and \
    "SANITIZE:BOOL=ON" in (BUILD_DIR / "CMakeCache.txt").read_text(encoding="utf-8")


def ctest(*args, build=BUILD_DIR, timeout=60):
    env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "PYTHONMALLOC")}
    return subprocess.run([CTEST, "--test-dir", str(build), *args], capture_output=True, text=True, env=env,
                          timeout=timeout, stdin=subprocess.DEVNULL)


def listed(build=BUILD_DIR):
    shown = ctest("--show-only=json-v1", build=build)
    assert shown.returncode == 0, shown.stdout + shown.stderr
    return json.loads(shown.stdout)["tests"]


def registered_ids():
    """Every registered test's node id, by submodule in registration order (a submodule's names
    include those of its own submodules, which are no tests)."""
    return {submodule: [f"{REGISTERED_SUITE}::tests::{submodule.replace('.', '::')}::{name}" for name in names
                        if f"{submodule}.{name}" not in REGISTERED]
            for submodule, names in REGISTERED.items()}


def selected(arguments, ids):
    """The ids that pytest's arguments select: those below a node id given, less those below a
    node id that --deselect names."""
    chosen, dropped = [], []
    for k, argument in enumerate(arguments):
        if argument.startswith(f"{REGISTERED_SUITE}::"):
            (dropped if k and arguments[k - 1] == "--deselect" else chosen).append(argument)
    return [i for i in ids if any(i.startswith(c + "::") for c in chosen)
            and not any(i.startswith(d + "::") for d in dropped)]


def test_ctest_lists_the_suite_by_submodule_then_the_own_tests_by_topic():
    names = [test["name"] for test in listed()]
    topics = sorted(path.stem.removeprefix("test_") for path in (ROOT / "python").glob("test_*.py"))
    expected = [f"suite.{submodule}" for submodule, tests in registered_ids().items() if tests]
    assert names == expected + [f"own.{topic}" for topic in topics]


def test_the_submodules_tests_select_every_registered_test_once_each_its_own():
    ids = registered_ids()
    every = [i for submodule in ids.values() for i in submodule]
    for test in listed():
        if not test["name"].startswith("suite."):
            continue
        submodule = test["name"].removeprefix("suite.")
        assert selected(test["command"], every) == ids[submodule], test["name"]


def test_each_test_runs_pytest_in_the_checkouts_environment_on_its_build():
    for test in listed():
        command = test["command"]
        properties = {item["name"]: item["value"] for item in test["properties"]}
        runner = [str(ROOT / "scripts" / "with-sanitizers")] if SANITIZER_BUILD else []
        assert command[:len(runner) + 3] == [*runner, str(ROOT / ".venv" / "bin" / "python"), "-m", "pytest"], \
            test["name"]
        assert properties["WORKING_DIRECTORY"] == str(ROOT)
        assert f"TESTS_BUILD_DIR={BUILD_DIR}" in properties["ENVIRONMENT"]
        # ctest tests what was built: no test builds (tests that ran at once would build at once).
        assert "TESTS_BUILD_CHECKED=1" in properties["ENVIRONMENT"]


@CHILD_RUN
def test_a_submodules_test_runs_its_tests_alone():
    # In the sanitizer build too: its tests run only with the sanitizer runtime.
    run = ctest("-R", r"^suite\.array$", "-V", timeout=600)
    assert run.returncode == 0, run.stdout[-3000:] + run.stderr
    ids = registered_ids()
    assert f"{len(ids['array'])} passed, {len(ids['array.factory'])} deselected" in run.stdout, run.stdout[-3000:]


@CHILD_RUN
@PYTEST_SIDE
@pytest.mark.skipif(bool(os.environ.get("TESTS_UNDER_CTEST")), reason="a ctest run does not start ctest again")
def test_a_whole_ctest_run_passes():
    run = ctest("-j", str(len(os.sched_getaffinity(0))), "--output-on-failure", timeout=1800)
    assert run.returncode == 0, run.stdout[-5000:] + run.stderr
    assert "100% tests passed" in run.stdout


def cmakes():
    """The cmake on PATH and Debian's (/usr/bin/cmake), each once."""
    found = {}
    for cmake in (shutil.which("cmake"), "/usr/bin/cmake"):
        if cmake and os.access(cmake, os.X_OK):
            version = subprocess.run([cmake, "--version"], capture_output=True, text=True).stdout.split()[2]
            found.setdefault(os.path.realpath(cmake), (cmake, version))
    return list(found.values())


# The builds that the set-up configures: the cache entries by which each differs.
PRESETS = {
    "default": {"SANITIZE:BOOL": "OFF", "COVERAGE:BOOL": "OFF", "CMAKE_BUILD_TYPE:STRING": ""},
    "sanitize": {"SANITIZE:BOOL": "ON", "COVERAGE:BOOL": "OFF", "CMAKE_BUILD_TYPE:STRING": "RelWithDebInfo"},
    "coverage": {"SANITIZE:BOOL": "OFF", "COVERAGE:BOOL": "ON", "CMAKE_BUILD_TYPE:STRING": "Debug"},
}


def cache_entries(build):
    entries = {}
    for line in (build / "CMakeCache.txt").read_text(encoding="utf-8").splitlines():
        if line and not line.startswith(("#", "//")):
            key, _, value = line.partition("=")
            entries[key] = value
    return entries


@CHILD_RUN
@PYTEST_SIDE
@pytest.mark.parametrize("cmake, version", cmakes(), ids=[f"cmake {version}" for _, version in cmakes()])
@pytest.mark.parametrize("preset", PRESETS)
def test_each_preset_configures_the_build_of_the_set_up(tmp_path, cmake, version, preset):
    build = tmp_path / "build"
    env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "PYTHONMALLOC")}
    run = subprocess.run([cmake, "-S", str(ROOT), "--preset", preset, "-B", str(build)], capture_output=True,
                         text=True, env=env, timeout=300, stdin=subprocess.DEVNULL)
    assert run.returncode == 0, run.stdout[-3000:] + run.stderr
    entries = cache_entries(build)
    assert entries["CMAKE_GENERATOR:INTERNAL"] == "Ninja"
    python = next(value for key, value in entries.items() if key.startswith("Python_EXECUTABLE:"))
    assert python == str(ROOT / ".venv" / "bin" / "python")
    assert entries["pybind11_DIR:PATH"].startswith(str(ROOT / ".venv"))
    for key, value in PRESETS[preset].items():
        assert entries.get(key, "OFF" if key.endswith(":BOOL") else "") == value, key
    # Before a build, ctest lists the own tests and a test that says to build.
    before = [test["name"] for test in listed(build)]
    assert before[0] == "suite.not_built" and "own.ctest" in before
    failed = ctest("-R", "suite.not_built", "--output-on-failure", build=build)
    assert failed.returncode != 0 and f"the module tests is not built in {build}: cmake --build {build}" in \
        failed.stdout
