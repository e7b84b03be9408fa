"""Per-call cost of core.Array.from_numpy(a).to_numpy() against numpy.asarray(a), from 1 KiB
to 64 MiB: neither copies, so neither cost grows with the size. Median of repeats."""

import os
import pathlib
import statistics
import sys
import timeit

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(pathlib.Path(os.environ.get("TESTS_BUILD_DIR", ROOT / "build")).resolve()))

import numpy as np  # noqa: E402

import core  # noqa: E402

CALLS = 20000
REPEATS = 15


def per_call_ns(stmt):
    return statistics.median(t / CALLS for t in timeit.repeat(stmt, number=CALLS, repeat=REPEATS)) * 1e9


print(f"median of {REPEATS} x {CALLS} calls, nanoseconds per call")
print(f"{'size':>8} {'ours':>9} {'asarray':>9} {'ours/asarray':>13}")
for exponent in range(10, 27, 2):
    a = np.ones((1 << exponent) // 8)
    assert core.Array.from_numpy(a).to_numpy() is a
    ours = per_call_ns(lambda: core.Array.from_numpy(a).to_numpy())
    ref = per_call_ns(lambda: np.asarray(a))
    label = f"{1 << (exponent - 10)} KiB" if exponent < 20 else f"{1 << (exponent - 20)} MiB"
    print(f"{label:>8} {ours:9.0f} {ref:9.0f} {ours / ref:13.2f}")
