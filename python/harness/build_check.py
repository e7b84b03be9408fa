"""Before the tests are collected: rebuilds what changed in the build (or stops, naming what is
missing and how to build it), then imports the built modules, core first, then tests."""

import ctypes
import importlib.machinery
import os
import pathlib
import shutil
import subprocess
import sys

import pytest

from harness import build_env

# Set once the build is checked: the workers and the child pytest runs of the own tests use it
# as it is. The scripts set it after their set-up.
BUILD_CHECKED = "TESTS_BUILD_CHECKED"
MODULES = ("core", "tests")


def shown(path):
    """A path as the user gives it: relative to the working directory when it lies below it."""
    path = pathlib.Path(path)
    return os.path.relpath(path) if path.is_relative_to(pathlib.Path.cwd()) else str(path)


def build_command():
    return f"cmake --build {shown(build_env.BUILD_DIR)}"


# What the build is made of: a change of a file or folder here (a file added or removed changes
# its folder) makes the check run the build.
SOURCES = ("CMakeLists.txt", "cmake", "core", "array_support", "module", "tests", "python/support/fixtures",
           "python/harness/native_backtrace.cpp")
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


def missing_modules(build):
    return [name for name in MODULES
            if not any((build / f"{name}{suffix}").is_file() for suffix in importlib.machinery.EXTENSION_SUFFIXES)]


def built_python(build):
    """The interpreter that the build was configured for, as its CMake cache names it, or None."""
    try:
        cache = (build / "CMakeCache.txt").read_text(encoding="utf-8", errors="replace")
    except OSError:
        return None
    for line in cache.splitlines():
        name, _, value = line.partition("=")
        if name.partition(":")[0] == "Python_EXECUTABLE" and value:
            return value
    return None


def interpreter_mismatch(build):
    """Why this interpreter cannot import the modules in build when they are built for another
    Python (a module of another extension suffix, such as core.cpython-313-x86_64-linux-gnu.so),
    naming the interpreter needed; None when that is not the case."""
    found = sorted(build.glob(f"{MODULES[0]}.cpython-*.so"))
    if not found or not missing_modules(build):
        return None
    tag = found[0].name.split(".")[1].split("-")[1]  # "313"
    needed = f"CPython {tag[0]}.{tag[1:]}"
    python = built_python(build)
    use = f"{shown(python)} -m pytest ..., the build's interpreter ({needed})" if python else f"a {needed}"
    here = sys.implementation.name, ".".join(map(str, sys.version_info[:3]))
    return (f"the modules in {shown(build)} are built for {needed} ({found[0].name}), and this pytest runs under "
            f"{'CPython' if here[0] == 'cpython' else here[0]} {here[1]} ({sys.executable}): run it with {use}")
def say_if_out_of_date(config):
    """For a collection alone (as an IDE discovers the tests): no build, and one line when the
    build is older than a source, since the tests are listed from the last build. Stops when
    there is no build to list from."""
    build = build_env.BUILD_DIR
    if not (build / "CMakeCache.txt").is_file():
        check_build()  # stops, naming the command that makes the build
    missing = missing_modules(build)
    if missing:
        raise pytest.UsageError(f"the build in {build} has no module {' or '.join(missing)} to list the tests from (a "
                                f"collection alone builds nothing): {build_command()} builds it")
    stamp = build / STAMP
    if not stamp.is_file() or newest_source_change() >= stamp.stat().st_mtime:
        config.get_terminal_writer().line(
            f"the build in {shown(build)} is out of date: the tests are listed from its last build; a run of tests "
            f"builds it first ({build_command()} builds it alone)")


def check_build():
    """Builds what changed, showing the build's progress; stops the run when the build folder is
    missing or the build fails. When no source changed since the last check (a scan of their
    times), the build is not run: its own check of nothing to do takes longer than the scan."""
    build = build_env.BUILD_DIR
    missing = missing_modules(build)
    if not (build / "CMakeCache.txt").is_file():
        raise pytest.UsageError(
            f"no build in {build} (the module{'s' if len(missing) > 1 else ''} {' and '.join(missing or MODULES)} "
            "missing): make it with scripts/setup, which installs what the build needs, or "
            f"scripts/configure {shown(build)} && {build_command()}")
    mismatch = interpreter_mismatch(build)
    if mismatch:
        raise pytest.UsageError(mismatch)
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
    # One job per core that this process may use (taskset, a container's share), as scripts/setup
    # takes nproc: more jobs than cores only make the compilers compete for the cores and memory.
    jobs = os.process_cpu_count() or 2
    result = subprocess.run(["bash", "-c", command, cmake, str(build), str(jobs), awk_interactive(),
                             str(progress), tty, shown(build)], env=env, stdin=subprocess.DEVNULL)
    if result.returncode != 0:
        raise pytest.UsageError(f"the build in {build} failed (above): fix it, then run again; "
                                f"{build_command()} builds it alone")
    missing = missing_modules(build)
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


def import_modules():
    """The built modules, core first (it registers Node and Array, which tests uses); a folder
    of the checkout of the same name is no module (it imports as an empty namespace package).
    HDF5's automatic printing of its error stack is turned off here, in the processes that run
    the tests: the library turns its errors into exceptions, which say what failed, and the
    stack that HDF5 prints while a test passes is noise in its output."""
    import core
    import tests

    quiet_hdf5()

    for module in (core, tests):
        if getattr(module, "__file__", None) is None:
            mismatch = interpreter_mismatch(build_env.BUILD_DIR)
            if mismatch:
                raise pytest.UsageError(mismatch)
            raise pytest.UsageError(
                f"the module {module.__name__} is not built in {build_env.BUILD_DIR} (what imports is the folder "
                f"{module.__name__}/ of the checkout): run scripts/setup, or {build_command()}")


def quiet_hdf5():
    """H5Eset_auto2(H5E_DEFAULT, NULL, NULL) in the HDF5 library that core loaded, if any."""
    try:
        with open("/proc/self/maps", encoding="utf-8") as maps:
            paths = {line.split()[-1] for line in maps if "/libhdf5" in line and "_hl" not in line.split()[-1]}
    except OSError:
        return
    for path in paths:
        try:
            library = ctypes.CDLL(path)
            library.H5Eset_auto2.argtypes = [ctypes.c_int64, ctypes.c_void_p, ctypes.c_void_p]
            library.H5Eset_auto2(0, None, None)
        except (OSError, AttributeError):
            continue
