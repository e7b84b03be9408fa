"""Wall time of the registered suite (python/suite, one pytest item per registered test) as it
runs by default, the tests in a child process that a crash or a hang of a test does not take
down with pytest's process, side by side with the same suite in pytest's own process (-n 0)
and in one pytest-xdist worker (-n 1, which isolates the tests as well), and against as many
trivial pytest items; all run as fresh pytest processes in this run, interleaved; median of
repeats. Run it on the cores the figure is for, e.g.
`taskset -c 0,1 .venv/bin/python bench/suite.py`."""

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
    # The build is checked once, before the runs.
    env = dict(os.environ, TESTS_BUILD_CHECKED="1")
    result = subprocess.run([PYTHON, "-m", "pytest", "-q", "-p", "no:cacheprovider", *args], cwd=cwd,
                            capture_output=True, text=True, stdin=subprocess.DEVNULL, env=env)
    seconds = time.perf_counter() - t0
    found = re.search(r"(\d+) passed", result.stdout)
    if result.returncode != 0 or found is None:
        sys.exit(f"pytest {' '.join(args)} failed:\n{result.stdout[-2000:]}{result.stderr[-2000:]}")
    return seconds, int(found.group(1))


def main():
    subprocess.run(["cmake", "--build", str(ROOT / "build")], check=True, capture_output=True)
    _, count = run_pytest(["python/suite"], ROOT)  # also warms the caches
    with tempfile.TemporaryDirectory(prefix="bench-suite-") as workdir:
        trivial = pathlib.Path(workdir) / "test_trivial.py"
        trivial.write_text(TRIVIAL.format(count=count))
        trivial_args = ["--rootdir", workdir, "-c", os.devnull, str(trivial)]
        run_pytest(trivial_args, workdir)
        runs = {"isolated": ["python/suite"], "in-process": ["python/suite", "-n", "0"],
                "xdist": ["python/suite", "-n", "1"], "trivial": trivial_args}
        times = {name: [] for name in runs}
        for _ in range(REPEATS):
            for name, args in runs.items():
                times[name].append(run_pytest(args, workdir if name == "trivial" else ROOT)[0])
    isolated, in_process, xdist, reference = (statistics.median(times[name]) for name in runs)
    print(f"{'pytest run, ' + str(count) + ' items':<48} {'seconds':>8}")
    print(f"{'registered suite, in a child process (default)':<48} {isolated:8.3f}")
    print(f"{'registered suite, in pytest\'s process (-n 0)':<48} {in_process:8.3f}")
    print(f"{'registered suite, one pytest-xdist worker (-n 1)':<48} {xdist:8.3f}")
    print(f"{'isolation by the child process costs':<48} {isolated - in_process:8.3f}")
    print(f"{'trivial items (reference, no plugins of ours)':<48} {reference:8.3f}")
    print(f"{'ratio in-process / trivial':<48} {in_process / reference:8.2f}")
    print(f"load average before and after: {LOAD_BEFORE} / {os.getloadavg()[0]:.2f}")


LOAD_BEFORE = f"{os.getloadavg()[0]:.2f}"


if __name__ == "__main__":
    main()
