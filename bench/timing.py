"""What the benchmarks share: the build that they measure on sys.path (the folder named by
TESTS_BUILD_DIR, else build/), and the timer of interleaved runs, which alternate the functions
measured so that the machine's drift hits all alike."""

import os
import pathlib
import statistics
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
BUILD_DIR = pathlib.Path(os.environ.get("TESTS_BUILD_DIR", ROOT / "build")).resolve()
sys.path.insert(0, str(BUILD_DIR))


def interleaved_times(*functions, repeats, warm_up=True, once_above=None, calls=1):
    """The seconds per call of each function in each of repeats rounds, a round calling each
    function calls times, one function after the other. With warm_up, a first call of each is
    not timed; with once_above, a first round whose slowest function takes longer than that many
    seconds is the only one."""
    if warm_up:
        for function in functions:
            function()
    times = [[] for _ in functions]
    for round_ in range(repeats):
        for function, runs in zip(functions, times):
            start = time.perf_counter()
            for _ in range(calls):
                function()  # the result, if any, is freed before the clock is read
            runs.append((time.perf_counter() - start) / calls)
        if round_ == 0 and once_above is not None and max(runs[0] for runs in times) >= once_above:
            break
    return times


def median_seconds(*functions, repeats, warm_up=True, once_above=None, calls=1):
    """The median of each function's times by interleaved_times."""
    return [statistics.median(runs) for runs in
            interleaved_times(*functions, repeats=repeats, warm_up=warm_up, once_above=once_above, calls=calls)]
