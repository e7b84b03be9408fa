"""Child pytest runs of the own tests, and the scripts that the user runs, each in a child
process: their environment, their markers (they take seconds, and run no native code that the
registered suite does not run under the sanitizers itself)."""

import os
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

import pytest

from harness.build_env import BUILD_DIR, ROOT
from support.child_processes import with_shim

# Tests that start pytest or the set-up in child processes, each of which starts Python, imports the
# modules and collects: seconds each.
CHILD_RUN = pytest.mark.slow("it starts pytest or the set-up in child processes, each of which imports and collects")

# The tests of what pytest shows of the registered suite and of the set-up's scripts run no
# native code but what the registered suite runs under the sanitizers itself (the modules'
# import, their collection, tests it runs as they are): the sanitizer run leaves them to the
# plain run.
PYTEST_SIDE = pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                                 reason="runs no native code under the sanitizers that the registered suite does not "
                                        "run there itself: the plain run runs it")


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



def plugin_env(tmp_path, name, code):
    """The environment for a child pytest run given -p name: the plugin module name.py of code
    written into a folder of tmp_path, which goes on PYTHONPATH before the build."""
    folder = tmp_path / "plugins"
    folder.mkdir(exist_ok=True)
    (folder / f"{name}.py").write_text(code)
    return {"PYTHONPATH": os.pathsep.join([str(folder), str(BUILD_DIR)])}


def junit_cases(path):
    """(classname, name, its failure or error element or None) of each test case of the JUnit
    XML file."""
    return [(case.get("classname"), case.get("name"), case.find("failure") if case.find("failure") is not None
             else case.find("error")) for case in ElementTree.parse(path).getroot().iter("testcase")]


PLAIN_BUILD = BUILD_DIR == ROOT / "build"


def run_suite_script(tmp_path, *args, shim=None):
    """scripts/run-suite in a child process, on the plain build (its set-up builds only that)."""
    env = {k: v for k, v in os.environ.items() if k not in ("TESTS_BUILD_DIR", "TESTS_BUILD_CHECKED")}
    env = with_shim(env, shim) if shim else env
    env["COLUMNS"] = "400"
    return subprocess.run([str(ROOT / "scripts" / "run-suite"), "--basetemp", str(tmp_path / "basetemp"),
                           "-p", "no:cacheprovider", "-p", "no:randomly", *args], cwd=ROOT, env=env,
                          capture_output=True, text=True, timeout=600, stdin=subprocess.DEVNULL)

