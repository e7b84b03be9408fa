"""Helpers that the own tests share: array makers and exact comparisons, tree and chain
builders. A test file imports what it uses from here instead of defining its own."""

import build_env  # noqa: F401  (the built modules on sys.path)

import core  # noqa: E402,F401


# ---------------------------------------------------------------------------------------------
# Arrays


# ---------------------------------------------------------------------------------------------
# The binding and the registered suite


# ---------------------------------------------------------------------------------------------
# Trees, searches and zones


# ---------------------------------------------------------------------------------------------
# Tree files
