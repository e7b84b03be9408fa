"""JUnit XML groups the registered tests by submodule."""

import pytest

from harness.build_env import REGISTERED_SUITE


class RegisteredSuiteInJUnit:
    """The item python/suite/calls.py::tests::array::factory::zeros_c_order_float gets the
    classname tests.array.factory and the name zeros_c_order_float. It acts where the XML is
    written (the controller under pytest-xdist), before the XML writer takes the attributes."""

    def __init__(self, xml):
        self.xml = xml

    @pytest.hookimpl(tryfirst=True)
    def pytest_runtest_logreport(self, report):
        file, *names = report.nodeid.split("::")
        if file.endswith(REGISTERED_SUITE.removeprefix("python/")) and len(names) >= 2:
            reporter = self.xml.node_reporter(report)
            reporter.add_attribute("classname", ".".join(names[:-1]))
            reporter.add_attribute("name", names[-1])


def register(config):
    """Registers the grouping where this process writes JUnit XML (--junitxml)."""
    from _pytest.junitxml import xml_key

    xml = config.stash.get(xml_key, None)
    if xml is not None:
        config.pluginmanager.register(RegisteredSuiteInJUnit(xml), "registered-suite-junit")
