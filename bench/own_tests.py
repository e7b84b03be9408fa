"""Wall time of scripts/run-tests (the own tests with the registered suite, set-up check included)
of this checkout and of another one (the reference, BEFORE=path, by default none), against
pytest's floor: a generated file of as many trivial items as this checkout's run has, run by the
same pytest, serially and with this run's workers (-n auto); all fresh processes in this run,
interleaved; median and range of repeats. Run it on the cores the figure is for, e.g.
`BEFORE=/work/other-checkout taskset -c 0,1 .venv/bin/python bench/own_tests.py`."""

import os
import pathlib
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
PYTHON = str(ROOT / ".venv" / "bin" / "python")
REPEATS = int(os.environ.get("REPEATS", "3"))
BEFORE = os.environ.get("BEFORE")

TRIVIAL = """
import pytest


@pytest.mark.parametrize("i", range({count}))
def test_trivial(i):
    pass
"""


def run(command, cwd, env=None):
    """Seconds of one run and the number of items it passed and skipped."""
    t0 = time.perf_counter()
    result = subprocess.run(command, cwd=cwd, capture_output=True, text=True, stdin=subprocess.DEVNULL,
                             env={k: v for k, v in dict(os.environ, **(env or {})).items() if v != ""})
    seconds = time.perf_counter() - t0
    passed = re.search(r"(\d+) passed", result.stdout)
    skipped = re.search(r"(\d+) skipped", result.stdout)
    if result.returncode != 0 or passed is None:
        sys.exit(f"{' '.join(command)} failed:\n{result.stdout[-3000:]}{result.stderr[-2000:]}")
    return seconds, int(passed.group(1)) + (int(skipped.group(1)) if skipped else 0)


def spread(values):
    return f"{statistics.median(values):8.2f} s  ({min(values):.2f}-{max(values):.2f})"


def main():
    # The runs get SIGINT at its default, as from a terminal, also where this process has it
    # ignored (started in the background of a script): some tests send it to their children.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    load_before = os.getloadavg()[0]
    with tempfile.TemporaryDirectory(prefix="bench-own-tests-") as workdir:
        work = pathlib.Path(workdir)

        def run_tests(checkout, name):
            return [str(pathlib.Path(checkout) / "scripts" / "run-tests"), "-q", "-p", "no:cacheprovider",
                    "--basetemp", str(work / name)]

        runs = {"ours": (run_tests(ROOT, "ours"), ROOT)}
        if BEFORE:
            runs["reference"] = (run_tests(BEFORE, "reference"), pathlib.Path(BEFORE))
        _, count = run(*runs["ours"])  # also builds what changed and warms the caches
        trivial = work / "test_trivial.py"
        trivial.write_text(TRIVIAL.format(count=count))
        floor = [PYTHON, "-m", "pytest", "-q", "-p", "no:cacheprovider", "--rootdir", workdir, "-c", os.devnull,
                 str(trivial)]
        # With the compiled test file kept, as run-tests keeps its own.
        runs["floor"] = (floor, work, {"PYTHONDONTWRITEBYTECODE": ""})
        runs["floor -n auto"] = (floor + ["-n", "auto"], work, {"PYTHONDONTWRITEBYTECODE": ""})
        times = {name: [] for name in runs}
        for _ in range(REPEATS):
            for name, (command, cwd, *env) in runs.items():
                times[name].append(run(command, cwd, *env)[0])
    print(f"scripts/run-tests, {count} items, {REPEATS} repeats: median (range)")
    for name, values in times.items():
        print(f"{name:<16} {spread(values)}")
    ours, floor = statistics.median(times["ours"]), statistics.median(times["floor"])
    print(f"{'ours / floor':<16} {ours / floor:8.2f}   "
          f"({min(times['ours']) / max(times['floor']):.2f}-{max(times['ours']) / min(times['floor']):.2f})")
    if "reference" in times:
        reference = statistics.median(times["reference"])
        print(f"{'reference/floor':<16} {reference / floor:8.2f}")
        print(f"{'ours / reference':<16} {ours / reference:8.2f}")
    print(f"cores {sorted(os.sched_getaffinity(0))}, load average before and after: {load_before:.2f} / "
          f"{os.getloadavg()[0]:.2f}")


if __name__ == "__main__":
    main()
