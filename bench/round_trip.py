"""Per-call cost of core.Array.from_numpy(a).to_numpy() against two trivial binding calls
(core.pass_through twice: the least that two calls into the module cost) and against
numpy.asarray(a), from 1 KiB to 64 MiB: nothing is copied, so no cost grows with the size.
The three are measured interleaved; medians of the repeats, nanoseconds per call; each ratio is
the median of the repeats' ratios, with their range [lowest, highest]."""

import statistics
import timeit

import timing  # noqa: F401  (the build on sys.path)

import numpy as np

import core

CALLS = 20000
REPEATS = 15


def per_call_ns(*statements):
    """Median nanoseconds per call of each statement, then the ratios of the first to each of the
    others as (median, lowest, highest) over the repeats."""
    times = [[] for _ in statements]
    for _ in range(REPEATS):
        for stmt, t in zip(statements, times):
            t.append(timeit.timeit(stmt, number=CALLS) / CALLS)
    ratios = []
    for t in times[1:]:
        r = [a / b for a, b in zip(times[0], t)]
        ratios.append((statistics.median(r), min(r), max(r)))
    return [statistics.median(t) * 1e9 for t in times] + ratios


def shown(ratio):
    median, low, high = ratio
    return f"{median:6.2f} [{low:.2f}, {high:.2f}]"


print(f"median of {REPEATS} x {CALLS} calls, nanoseconds per call; ratios: median [lowest, highest]")
print(f"{'size':>8} {'ours':>7} {'2 calls':>8} {'asarray':>8} {'ours/2 calls':>20} {'ours/asarray':>20}")
for exponent in range(10, 27, 4):
    a = np.ones((1 << exponent) // 8)
    assert core.Array.from_numpy(a).to_numpy() is a
    ours, trivial, ref, r_trivial, r_ref = per_call_ns(lambda: core.Array.from_numpy(a).to_numpy(),
                                     lambda: core.pass_through(core.pass_through(a)),
                                     lambda: np.asarray(a))
    label = f"{1 << (exponent - 10)} KiB" if exponent < 20 else f"{1 << (exponent - 20)} MiB"
    print(f"{label:>8} {ours:7.0f} {trivial:8.0f} {ref:8.0f} {shown(r_trivial):>20} {shown(r_ref):>20}")
# A Fortran-order array and a strided view take the same road.
for label, a in (("Fortran", np.asfortranarray(np.ones((64, 64)))), ("strided", np.ones((64, 128))[:, ::2])):
    assert core.Array.from_numpy(a).to_numpy() is a
    ours, trivial, ref, r_trivial, r_ref = per_call_ns(lambda: core.Array.from_numpy(a).to_numpy(),
                                     lambda: core.pass_through(core.pass_through(a)),
                                     lambda: np.asarray(a))
    print(f"{label:>8} {ours:7.0f} {trivial:8.0f} {ref:8.0f} {shown(r_trivial):>20} {shown(r_ref):>20}")
