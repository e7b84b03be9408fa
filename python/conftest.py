"""Puts the built modules on sys.path and imports them: core first, then tests."""

import build_env  # noqa: F401

import core  # noqa: E402,F401  (registers Node and Array before the tests use them)
import tests  # noqa: E402,F401
