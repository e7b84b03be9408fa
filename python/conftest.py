"""Puts the built modules on sys.path, rebuilds what changed in the build before the tests are
collected (or stops, naming what is missing and how to build it), imports the modules (core
first, then tests), and runs the tests in worker processes (isolation.py)."""

import importlib.machinery
import os
import pathlib
import shutil
import subprocess
import sys

# NumPy's OpenBLAS starts a thread per core at import, in pytest's processes and in every child
# that the tests start, for matrix products that no test makes: one thread is enough. Set before
# NumPy's first import, for this process and all that it starts; a run's own setting stands.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

import pytest  # noqa: E402

# This folder on sys.path whatever --import-mode: its helpers are imported by name.
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

import build_env  # noqa: E402
from isolation import distributes, is_worker, pytest_cmdline_main, pytest_configure as isolation_configure  # noqa: E402,F401

REGISTERED_SUITE = "suite/calls.py"
# Set once the build is checked: the workers and the child pytest runs of the own tests use it
# as it is. The scripts set it after their set-up.
BUILD_CHECKED = "TESTS_BUILD_CHECKED"
MODULES = ("core", "tests")


class BuildError(Exception):
    pass


def shown(path):
    """A path as the user gives it: relative to the working directory when it lies below it."""
    path = pathlib.Path(path)
    return os.path.relpath(path) if path.is_relative_to(pathlib.Path.cwd()) else str(path)


def build_command():
    return f"cmake --build {shown(build_env.BUILD_DIR)}"


# What the build is made of: a change of a file or folder here (a file added or removed changes
# its folder) makes the check run the build.
SOURCES = ("CMakeLists.txt", "cmake", "core", "array_support", "module", "tests", "python/fixtures",
           "python/native_backtrace.cpp")
STAMP = ".sources-checked"


def newest_source_change():
    newest = 0.0
    for name in SOURCES:
        top = build_env.ROOT / name
        if top.is_file():
            newest = max(newest, top.stat().st_mtime)
            continue
        for folder, _, files in os.walk(top):
            newest = max(newest, os.stat(folder).st_mtime, *(os.stat(os.path.join(folder, f)).st_mtime for f in files))
    return newest


def check_build(config):
    """Builds what changed, showing the build's progress; stops the run when the build folder is
    missing or the build fails. When no source changed since the last check (a scan of their
    times), the build is not run: its own check of nothing to do takes a third of a second."""
    build = build_env.BUILD_DIR
    missing = [name for name in MODULES
               if not any((build / f"{name}{suffix}").is_file() for suffix in importlib.machinery.EXTENSION_SUFFIXES)]
    if not (build / "CMakeCache.txt").is_file():
        raise pytest.UsageError(
            f"no build in {build} (the module{'s' if len(missing) > 1 else ''} {' and '.join(missing or MODULES)} "
            "missing): make it with scripts/setup, which installs what the build needs, or "
            f"scripts/configure {shown(build)} && {build_command()}")
    stamp = build / STAMP
    started = newest_source_change()
    if not missing and stamp.is_file() and started < stamp.stat().st_mtime:
        os.environ[BUILD_CHECKED] = "1"
        return
    cmake = shutil.which("cmake")
    if cmake is None:
        raise pytest.UsageError(f"cmake is not installed, so {build} cannot be brought up to date: run scripts/setup")
    # The build's tools run without the sanitizer runtime that a sanitizer run preloads.
    env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "PYTHONMALLOC")}
    tty = "1" if sys.stdout.isatty() else "0"
    progress = build_env.ROOT / "scripts" / "build-progress"
    command = 'set -o pipefail; "$0" --build "$1" -j "$2" 2>&1 | awk $3 -f "$4" -v tty="$5" -v dir="$6"'
    sys.stdout.flush()
    result = subprocess.run(["bash", "-c", command, cmake, str(build), str(os.cpu_count() or 2), awk_interactive(),
                             str(progress), tty, shown(build)], env=env, stdin=subprocess.DEVNULL)
    if result.returncode != 0:
        raise pytest.UsageError(f"the build in {build} failed (above): fix it, then run again; "
                                f"{build_command()} builds it alone")
    missing = [name for name in MODULES
               if not any((build / f"{name}{suffix}").is_file() for suffix in importlib.machinery.EXTENSION_SUFFIXES)]
    if missing:
        raise pytest.UsageError(f"the build in {build} made no module {' or '.join(missing)}: run scripts/setup")
    # Older than any change made from here on; not newer than one made during the build.
    stamp.touch()
    os.utime(stamp, (started + 1e-6, started + 1e-6))
    os.environ[BUILD_CHECKED] = "1"


def awk_interactive():
    """Debian's awk (mawk) reads a pipe in blocks, so the progress lines would all come at the
    end: -W interactive makes it read line by line."""
    try:
        version = subprocess.run(["awk", "-W", "version"], capture_output=True, text=True, timeout=10).stdout
    except (OSError, subprocess.SubprocessError):
        return ""
    return "-Winteractive" if "mawk" in version else ""


SLOW = "slow"


def pytest_addoption(parser):
    parser.addoption("--all", action="store_true", dest="run_slow",
                     help="also run the tests that need seconds by nature (marked slow): CI runs them")


def pytest_collection_modifyitems(config, items):
    """A test marked slow(reason) is skipped, saying why and how to run it, unless --all asks
    for it."""
    if config.getoption("run_slow"):
        return
    for item in items:
        marker = item.get_closest_marker(SLOW)
        if marker is not None:
            why = marker.args[0] if marker.args else "it needs seconds"
            item.add_marker(pytest.mark.skip(reason=f"slow: {why}; run it with --all (scripts/run-tests --all, "
                                                    "as CI does)"))


@pytest.hookimpl(tryfirst=True)
def pytest_sessionstart(session):
    config = session.config
    if not hasattr(config, "workerinput") and not os.environ.get(BUILD_CHECKED):
        check_build(config)


def import_modules():
    """The built modules, core first (it registers Node and Array, which tests uses); a folder
    of the checkout of the same name is no module (it imports as an empty namespace package)."""
    import core
    import tests

    for module in (core, tests):
        if getattr(module, "__file__", None) is None:
            raise pytest.UsageError(
                f"the module {module.__name__} is not built in {build_env.BUILD_DIR} (what imports is the folder "
                f"{module.__name__}/ of the checkout): run scripts/setup, or {build_command()}")


def pytest_collection(session):
    # Where tests are collected: not in the controller of a distributed run, whose own
    # collection hook (pytest-xdist's) comes first and collects nothing.
    import_modules()


class RegisteredSuiteInJUnit:
    """JUnit XML groups the registered tests by submodule: the item
    python/suite/calls.py::tests::array::factory::zeros_c_order_float gets the classname
    tests.array.factory and the name zeros_c_order_float. It acts where the XML is written
    (the controller under pytest-xdist), before the XML writer takes the attributes."""

    def __init__(self, xml):
        self.xml = xml

    @pytest.hookimpl(tryfirst=True)
    def pytest_runtest_logreport(self, report):
        file, *names = report.nodeid.split("::")
        if file.endswith(REGISTERED_SUITE) and len(names) >= 2:
            reporter = self.xml.node_reporter(report)
            reporter.add_attribute("classname", ".".join(names[:-1]))
            reporter.add_attribute("name", names[-1])


# The sanitizer runtime and the allocator setting that scripts/run-tests --sanitize gives the
# pytest-xdist workers alone (LD_PRELOAD and PYTHONMALLOC, under these names): the controller runs
# none of the build's code, and takes a tenth of the run's time less without them.
WORKER_ENVIRONMENT = {"TESTS_WORKER_LD_PRELOAD": "LD_PRELOAD", "TESTS_WORKER_PYTHONMALLOC": "PYTHONMALLOC"}


def hand_environment_to_workers(config):
    """Sets the workers' variables for the workers that this process starts; a process that runs
    the tests itself starts again with them."""
    given = {name: os.environ.pop(handed) for handed, name in WORKER_ENVIRONMENT.items() if handed in os.environ}
    if not given or is_worker(config):
        return
    os.environ.update(given)
    if not distributes(config):
        config.pluginmanager.getplugin("capturemanager").stop_global_capturing()
        sys.stdout.flush()
        sys.stderr.flush()
        os.execv(sys.executable, sys.orig_argv)


@pytest.hookimpl(trylast=True)
def pytest_configure(config):
    from _pytest.junitxml import xml_key

    hand_environment_to_workers(config)
    isolation_configure(config)
    xml = config.stash.get(xml_key, None)
    if xml is not None:
        config.pluginmanager.register(RegisteredSuiteInJUnit(xml), "registered-suite-junit")
