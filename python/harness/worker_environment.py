"""The sanitizer runtime and the allocator setting that scripts/run-tests --sanitize gives the
pytest-xdist workers alone (LD_PRELOAD and PYTHONMALLOC, under the names below): the controller
runs none of the build's code, and is faster without them."""

import os
import sys

from harness.isolation import distributes, is_worker, runs_tests_in_child

WORKER_ENVIRONMENT = {"TESTS_WORKER_LD_PRELOAD": "LD_PRELOAD", "TESTS_WORKER_PYTHONMALLOC": "PYTHONMALLOC"}


def hand_environment_to_workers(config):
    """Sets the workers' variables for the processes that this process starts to run the tests
    (pytest-xdist's workers, the child of a serial run); a process that runs the tests itself
    starts again with them."""
    given = {name: os.environ.pop(handed) for handed, name in WORKER_ENVIRONMENT.items() if handed in os.environ}
    if not given or is_worker(config):
        return
    os.environ.update(given)
    if not distributes(config) and not runs_tests_in_child(config):
        config.pluginmanager.getplugin("capturemanager").stop_global_capturing()
        sys.stdout.flush()
        sys.stderr.flush()
        os.execv(sys.executable, sys.orig_argv)
