"""The Python code of the checkout (python/, bench/, tools/) passes the checks of ruff as ruff.toml
configures them, so that the configuration and the code cannot drift apart.

Covers ruff.toml."""

import os
import subprocess
import sys

from harness.build_env import ROOT


def test_the_python_code_passes_ruff():
    # ruff is no code of the build: the sanitizer runtime preloaded for our modules is not its.
    env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "PYTHONMALLOC")}
    result = subprocess.run([sys.executable, "-m", "ruff", "check", "--no-cache", "--output-format", "concise", "."],
                            cwd=ROOT, env=env, capture_output=True, text=True, timeout=120, stdin=subprocess.DEVNULL)
    assert result.returncode == 0, result.stdout + result.stderr
