"""The collectors of the registered suite: a package, so that its conftest.py imports under a name
of its own (suite.conftest) in every --import-mode, beside python/conftest.py."""
