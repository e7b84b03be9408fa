"""Puts this folder on sys.path, registers the plugin that every run uses (python/harness) and
the slow marker's option."""

import pathlib
import sys

import pytest

# This folder on sys.path whatever --import-mode: the harness and the tests' support are imported
# by their package names.
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

pytest_plugins = ["harness.plugin"]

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
