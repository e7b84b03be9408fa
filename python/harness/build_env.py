"""Where the built modules are: the folder named by TESTS_BUILD_DIR, else build/."""

import os
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD_DIR = pathlib.Path(os.environ.get("TESTS_BUILD_DIR", ROOT / "build")).resolve()
# The file of the registered tests' items, as their node ids name it.
REGISTERED_SUITE = "python/suite/calls.py"

if str(BUILD_DIR) not in sys.path:
    sys.path.insert(0, str(BUILD_DIR))
