"""The pytest plugin that every run of python/ uses (plugin.py, registered by python/conftest.py):
the build's check before collection (build_check.py), each test run where a crash or a hang is
that test's failure (isolation.py, with the native backtrace of native_backtrace.cpp), the
sanitizer runtime for the pytest-xdist workers alone (worker_environment.py) and the JUnit
classnames of the registered suite (junit.py). docs/running.md tells how a run works."""
