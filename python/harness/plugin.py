"""The hooks of the plugin that python/conftest.py registers for every run: the build's check
before collection, the modules' import where the tests are collected, and at configuration the
temporary folder, the workers' environment, the isolation of each test, the JUnit grouping and
what pytest shows of a test's output and reason."""

import os

# NumPy's OpenBLAS starts a thread per core at import, in pytest's processes and in every child
# that the tests start, for matrix products that no test makes: one thread is enough. Set before
# NumPy's first import, for this process and all that it starts; a run's own setting stands.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

import pytest

from harness import build_check, isolation, junit, output, runner, temporary_folder, worker_environment
from harness.output import pytest_runtest_makereport  # noqa: F401 (a hook of this plugin)


@pytest.hookimpl(tryfirst=True)
def pytest_cmdline_main(config):
    # A child of a runner takes its parent's options first.
    if not runner.start_child(config):
        isolation.bound_worker_restarts(config)


@pytest.hookimpl(tryfirst=True)
def pytest_sessionstart(session):
    config = session.config
    # Checked by the process that collects first: not in a worker, nor in a runner's child.
    if isolation.is_worker(config) or config.pluginmanager.has_plugin("runner-child") \
            or os.environ.get(build_check.BUILD_CHECKED):
        return
    if config.option.collectonly:
        build_check.say_if_out_of_date(config)
    else:
        build_check.check_build()


def pytest_collection(session):
    # Where tests are collected: not in the controller of a distributed run, whose own
    # collection hook (pytest-xdist's) comes first and collects nothing.
    build_check.import_modules()


@pytest.hookimpl(trylast=True)
def pytest_configure(config):
    # Last: pytest's own faulthandler set-up comes first, and the isolation's replaces it. The
    # temporary folder first: a run that starts itself again (for its workers' environment)
    # has it settled, and says so once.
    temporary_folder.settle(config)
    worker_environment.hand_environment_to_workers(config)
    isolation.register(config)
    junit.register(config)
    output.install()
