"""Where the built modules are: the folder named by TESTS_BUILD_DIR, else build/."""

import os
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
BUILD_DIR = pathlib.Path(os.environ.get("TESTS_BUILD_DIR", ROOT / "build")).resolve()

if str(BUILD_DIR) not in sys.path:
    sys.path.insert(0, str(BUILD_DIR))
