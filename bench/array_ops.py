"""Elementwise operations of core.Array against NumPy on the same memory: += with an array,
*= with a scalar, one comparison, assignment and fill, on 1.6e7 items in C order, in Fortran
order, as strided views, from an operand in the other order (a transpose) and from a broadcast
operand (stride 0).
Every Array is made over the NumPy array itself (no copy), and the runs of the two sides are
interleaved; medians of the runs, milliseconds.
With --small, the operations whose cost is not that of the memory alone instead: == of bool
arrays, assignment and fill of every other item of 1-, 2- and 4-byte items, += and == between
operands in C and Fortran order that stay in the cache, fill of 1e3 items; microseconds per call,
and the ratio with its range over the repeats (each repeat times both sides, interleaved).

    python bench/array_ops.py [--repeats N] [--dtype float64,int32] [--layout TEXT]
    python bench/array_ops.py --small [--repeats N]
"""

import argparse
import statistics

from timing import interleaved_times, median_seconds

import numpy as np

import core

N = 4000  # N x N = 1.6e7 items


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


def ratio_runs(ours, reference, calls, repeats):
    """Seconds per call of each side (medians) and the ratios of the repeats (median, lowest,
    highest); each repeat times calls calls of one side, then of the other."""
    t_ours, t_ref = interleaved_times(ours, reference, repeats=repeats, calls=calls)
    ratios = [a / b for a, b in zip(t_ours, t_ref)]
    return statistics.median(t_ours), statistics.median(t_ref), statistics.median(ratios), min(ratios), max(ratios)


def every_other(n, dtype):
    return np.ones(2 * n, dtype)[::2]


def small_rows():
    """(label, ours, NumPy, calls per repeat) of each row; the operands are made here."""
    rows = []
    for n in (10**5, 10**7):
        a, b = np.ones(n, np.bool_), np.ones(n, np.bool_)
        A, B = core.Array.from_numpy(a), core.Array.from_numpy(b)
        rows.append((f"bool == {n:.0e}", lambda A=A, B=B: core.equal(A, B), lambda a=a, b=b: np.array_equal(a, b),
                     2 if n > 10**6 else 200))
    for dtype, n in (("int8", 10**5), ("int16", 10**5), ("int32", 10**5), ("int8", 10**7)):
        a, b = every_other(n, dtype), every_other(n, dtype)
        A, B = core.Array.from_numpy(a), core.Array.from_numpy(b)
        calls = 2 if n > 10**6 else 200
        rows.append((f"[::2] assign {dtype} {n:.0e}", lambda A=A, B=B: core.assign(A, B),
                     lambda a=a, b=b: np.copyto(a, b), calls))
        if n < 10**6:
            rows.append((f"[::2] fill {dtype} {n:.0e}", lambda A=A, dtype=dtype: core.assign_scalar(A, 1, dtype),
                         lambda a=a: a.fill(1), calls))
    m = 316  # 316 x 316 items, 1e5
    for dtype in ("float64", "int32"):
        for label, a, b in (("C from F", np.ones((m, m), dtype), np.asfortranarray(np.ones((m, m), dtype))),
                            ("F from C", np.asfortranarray(np.ones((m, m), dtype)), np.ones((m, m), dtype))):
            A, B = core.Array.from_numpy(a), core.Array.from_numpy(b)
            rows.append((f"{label} += {dtype} 1e5", lambda A=A, B=B: core.apply(A, "+=", B),
                         lambda a=a, b=b: np.add(a, b, out=a), 200))
            # Equal operands (ones; the += rows come after): both sides read every item.
            c = np.ones_like(a)
            C = core.Array.from_numpy(c)
            rows.append((f"{label} == {dtype} 1e5", lambda C=C, B=B: core.equal(C, B),
                         lambda c=c, b=b: np.array_equal(c, b), 200))
    for dtype in ("float64", "int32", "int8"):
        a = np.ones(1000, dtype)
        A = core.Array.from_numpy(a)
        rows.append((f"fill {dtype} 1e3", lambda A=A, dtype=dtype: core.assign_scalar(A, 1, dtype),
                     lambda a=a: a.fill(1), 2000))
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeats", type=int, default=9)
    parser.add_argument("--dtype", default="float64,int32")
    parser.add_argument("--layout", help="only the layouts whose name holds this text")
    parser.add_argument("--small", action="store_true", help="the rows of small items and sizes instead")
    args = parser.parse_args()
    if args.small:
        print(f"median of {args.repeats} interleaved repeats, microseconds per call; ratio: median [lowest, highest]")
        print(f"{'work':26} {'ours':>10} {'NumPy':>10} {'ours/NumPy':>11} {'range':>14}")
        for label, ours, reference, calls in small_rows():
            t_ours, t_ref, ratio, low, high = ratio_runs(ours, reference, calls, args.repeats)
            print(f"{label:26} {t_ours * 1e6:10.2f} {t_ref * 1e6:10.2f} {ratio:11.2f} {f'[{low:.2f}, {high:.2f}]':>14}",
                  flush=True)
        return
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
                t_ours, t_ref = median_seconds(lambda: ours(A, B), lambda: reference(a, b), repeats=args.repeats)
                print(f"{np.dtype(dtype).name:8} {layout:17} {op:10} {t_ours * 1e3:8.2f} {t_ref * 1e3:8.2f}"
                      f" {t_ours / t_ref:11.2f}", flush=True)
            # The operations wrote the items: *= 1 and fill 1 keep the compare operands equal.
            A = B = None  # drops them before the next round


if __name__ == "__main__":
    main()
