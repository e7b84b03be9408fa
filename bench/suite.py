"""Wall time of the registered suite (python/suite, one pytest item per registered test)
against as many trivial pytest items, both run as fresh pytest processes in this run,
interleaved; median of repeats."""

import os
import pathlib
import re
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
PYTHON = str(ROOT / ".venv" / "bin" / "python")
REPEATS = int(os.environ.get("REPEATS", "7"))

TRIVIAL = """
import pytest


@pytest.mark.parametrize("i", range({count}))
def test_trivial(i):
    pass
"""


def run_pytest(args, cwd):
    """Seconds of one pytest run and the number of items it passed."""
    t0 = time.perf_counter()
    result = subprocess.run([PYTHON, "-m", "pytest", "-q", "-p", "no:cacheprovider", *args], cwd=cwd,
                            capture_output=True, text=True, stdin=subprocess.DEVNULL)
    seconds = time.perf_counter() - t0
    found = re.search(r"(\d+) passed", result.stdout)
    if result.returncode != 0 or found is None:
        sys.exit(f"pytest {' '.join(args)} failed:\n{result.stdout[-2000:]}{result.stderr[-2000:]}")
    return seconds, int(found.group(1))


def main():
    _, count = run_pytest(["python/suite"], ROOT)  # also warms the caches
    with tempfile.TemporaryDirectory(prefix="bench-suite-") as workdir:
        trivial = pathlib.Path(workdir) / "test_trivial.py"
        trivial.write_text(TRIVIAL.format(count=count))
        trivial_args = ["--rootdir", workdir, "-c", os.devnull, str(trivial)]
        run_pytest(trivial_args, workdir)
        suite_times, trivial_times = [], []
        for _ in range(REPEATS):
            suite_times.append(run_pytest(["python/suite"], ROOT)[0])
            trivial_times.append(run_pytest(trivial_args, workdir)[0])
    suite, reference = statistics.median(suite_times), statistics.median(trivial_times)
    print(f"{'pytest run, ' + str(count) + ' items':<40} {'seconds':>8}")
    print(f"{'registered suite (python/suite)':<40} {suite:8.3f}")
    print(f"{'trivial items (reference)':<40} {reference:8.3f}")
    print(f"{'ratio':<40} {suite / reference:8.2f}")


if __name__ == "__main__":
    main()
