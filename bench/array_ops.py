"""Elementwise operations of core.Array against NumPy on the same memory: += with an array,
*= with a scalar, one comparison, assignment and fill, on 1.6e7 items in C order, in Fortran
order, as strided views, from an operand in the other order (a transpose) and from a broadcast
operand (stride 0).
Every Array is made over the NumPy array itself (no copy), and the runs of the two sides are
interleaved; medians of the runs, milliseconds.

    python bench/array_ops.py [--repeats N] [--dtype float64,int32] [--layout TEXT]
"""

import argparse
import os
import pathlib
import statistics
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(pathlib.Path(os.environ.get("TESTS_BUILD_DIR", ROOT / "build")).resolve()))

import numpy as np  # noqa: E402

import core  # noqa: E402

N = 4000  # N x N = 1.6e7 items


def median_seconds(ours, reference, repeats):
    """Median time of each side; the runs alternate so that drift hits both alike."""
    ours()
    reference()
    t_ours, t_ref = [], []
    for _ in range(repeats):
        for f, t in ((ours, t_ours), (reference, t_ref)):
            t0 = time.perf_counter()
            f()
            t.append(time.perf_counter() - t0)
    return statistics.median(t_ours), statistics.median(t_ref)


def layouts(dtype):
    """Target and source of each layout, as NumPy arrays of N x N items."""
    ones = lambda: np.ones((N, N), dtype)  # noqa: E731
    row = np.arange(N).astype(dtype)
    return {
        "C order": (ones(), ones()),
        "Fortran order": (np.asfortranarray(ones()), np.asfortranarray(ones())),
        "strided views": (np.ones((N, 2 * N), dtype)[:, ::2], np.ones((N, 2 * N), dtype)[:, ::2]),
        "C from Fortran": (ones(), np.asfortranarray(ones())),
        # What the tree-file writer does: a C-order array into a Fortran-order buffer.
        "Fortran from C": (np.asfortranarray(ones()), ones()),
        "C from broadcast": (ones(), np.broadcast_to(row, (N, N))),
    }


def operations(dtype):
    one = dtype(1)
    name = np.dtype(dtype).name
    # name: (ours(A, B), NumPy(a, b), needs a source of its own)
    return {
        "+= array": (lambda A, B: core.apply(A, "+=", B), lambda a, b: np.add(a, b, out=a), True),
        "*= scalar": (lambda A, B: core.apply_scalar(A, "*=", 1, name), lambda a, b: np.multiply(a, one, out=a), False),
        "compare": (lambda A, B: core.equal(A, B), lambda a, b: np.array_equal(a, b), True),
        "assign": (lambda A, B: core.assign(A, B), lambda a, b: np.copyto(a, b), True),
        "fill": (lambda A, B: core.assign_scalar(A, 1, name), lambda a, b: a.fill(one), False),
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeats", type=int, default=9)
    parser.add_argument("--dtype", default="float64,int32")
    parser.add_argument("--layout", help="only the layouts whose name holds this text")
    args = parser.parse_args()
    print(f"{N} x {N} items, median of {args.repeats} interleaved runs, milliseconds")
    print(f"{'dtype':8} {'layout':17} {'operation':10} {'ours':>8} {'NumPy':>8} {'ours/NumPy':>11}")
    for dtype in (np.dtype(d).type for d in args.dtype.split(",")):
        for layout, (a, b) in layouts(dtype).items():
            if args.layout and args.layout not in layout:
                continue
            A, B = core.Array.from_numpy(a), core.Array.from_numpy(b)
            for op, (ours, reference, binary) in operations(dtype).items():
                if layout in ("C from Fortran", "Fortran from C", "C from broadcast") and not binary:
                    continue
                if op == "compare":
                    # Equal operands: both sides read every item.
                    np.copyto(a, b)
                t_ours, t_ref = median_seconds(lambda: ours(A, B), lambda: reference(a, b), args.repeats)
                print(f"{np.dtype(dtype).name:8} {layout:17} {op:10} {t_ours * 1e3:8.2f} {t_ref * 1e3:8.2f}"
                      f" {t_ours / t_ref:11.2f}", flush=True)
            # The operations wrote the items: *= 1 and fill 1 keep the compare operands equal.
            del A, B


if __name__ == "__main__":
    main()
