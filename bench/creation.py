"""Creation of a 64 MiB array by arrayfactory (zeros, full, copying toArray1D) against libc's
memset/memcpy and NumPy's zeros, full and copy; then zeros of float64 from 1e4 to 1e8 items, alone
and followed by a write of every item, against NumPy's; then empty and zeros of 1e3 items, where
the cost of a call is all there is, with the ratio's range over the repeats. All measured in this
run; median of repeats."""

import ctypes
import ctypes.util
import statistics
import time

import timing

import numpy as np

import core

NBYTES = 64 << 20
REPEATS = 21

libc = ctypes.CDLL(ctypes.util.find_library("c"))
libc.malloc.restype, libc.malloc.argtypes = ctypes.c_void_p, [ctypes.c_size_t]
libc.free.restype, libc.free.argtypes = None, [ctypes.c_void_p]
libc.memset.restype, libc.memset.argtypes = ctypes.c_void_p, [ctypes.c_void_p, ctypes.c_int, ctypes.c_size_t]
libc.memcpy.restype, libc.memcpy.argtypes = ctypes.c_void_p, [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t]


def median_seconds(*functions):
    return timing.median_seconds(*functions, repeats=REPEATS)


libc.madvise.restype, libc.madvise.argtypes = ctypes.c_int, [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int]
MADV_HUGEPAGE = 14
HUGE = 2 << 20


def fresh(fill):
    # malloc + fill + free: the fresh block's page faults are paid, as by a new Array; the
    # aligned middle of the block asks for huge pages, as the library's allocation does.
    def run():
        p = libc.malloc(NBYTES)
        begin = (p + HUGE - 1) & ~(HUGE - 1)
        libc.madvise(begin, (p + NBYTES - begin) & ~(HUGE - 1), MADV_HUGEPAGE)
        fill(p)
        libc.free(p)
    return run


warm = libc.malloc(NBYTES)
libc.memset(warm, 1, NBYTES)
source = np.random.default_rng(0).integers(0, 256, NBYTES, dtype=np.uint8)
src = source.ctypes.data
n_double = NBYTES // 8

groups = {
    "zeros": (lambda: core.zeros([NBYTES], "uint8"),
              lambda p: libc.memset(p, 0, NBYTES), lambda: np.zeros(NBYTES, np.uint8)),
    "full (double 1.5)": (lambda: core.full([n_double], 1.5, "double"),
                          lambda p: libc.memset(p, 0x3F, NBYTES), lambda: np.full(n_double, 1.5)),
    "copy (toArray1D)": (lambda: core.array_from_buffer(source, True),
                         lambda p: libc.memcpy(p, src, NBYTES), lambda: source.copy()),
}

print(f"64 MiB, median of {REPEATS} runs, milliseconds")
print("C fresh = malloc + madvise(huge pages) + memset/memcpy + free of a new block (page faults included)")
print("C warm  = memset/memcpy into a block already touched (no page faults)")
print(f"{'operation':20} {'ours':>8} {'C fresh':>8} {'C warm':>8} {'NumPy':>8}"
      f" {'ours/fresh':>11} {'ours/warm':>10} {'ours/NumPy':>11}")
for name, (ours, fill, numpy_way) in groups.items():
    t_ours, t_fresh, t_warm, t_np = median_seconds(ours, fresh(fill), lambda: fill(warm), numpy_way)
    print(f"{name:20} {t_ours * 1e3:8.2f} {t_fresh * 1e3:8.2f} {t_warm * 1e3:8.2f} {t_np * 1e3:8.2f}"
          f" {t_ours / t_fresh:11.3f} {t_ours / t_warm:10.3f} {t_ours / t_np:11.3f}")
print("NumPy's zeros uses calloc: the kernel hands out zero pages lazily, untouched here.")
libc.free(warm)

# zeros of float64 against NumPy's zeros, alone and followed by a write of every item (the
# fill goes through the NumPy array over the Array's memory, no copy).
print()
print(f"zeros of float64, median of {REPEATS} interleaved runs, milliseconds")
print(f"{'work':32} {'ours':>9} {'NumPy':>9} {'ratio':>8}")


def zeros_then_fill(n):
    a = core.zeros([n], "double").to_numpy()
    a[...] = 1.0


def numpy_zeros_then_fill(n):
    a = np.zeros(n)
    a[...] = 1.0


for n in (10**4, 10**6, 10**7, 10**8):
    t_ours, t_np = median_seconds(lambda: core.zeros([n], "double"), lambda: np.zeros(n))
    print(f"{'zeros ' + format(n, '.0e'):32} {t_ours * 1e3:9.4f} {t_np * 1e3:9.4f} {t_ours / t_np:7.2f}x")
for n in (10**4, 10**6, 10**7):
    t_ours, t_np = median_seconds(lambda: zeros_then_fill(n), lambda: numpy_zeros_then_fill(n))
    print(f"{'zeros then fill ' + format(n, '.0e'):32} {t_ours * 1e3:9.4f} {t_np * 1e3:9.4f} {t_ours / t_np:7.2f}x")

# empty and zeros of 1e3 items: calls of each side in turn, the ratio of each repeat.
print()
CALLS = 5000
print(f"1e3 items, {CALLS} calls a repeat, median of {REPEATS} interleaved repeats, microseconds per call;"
      " ratio: median [lowest, highest]")
print(f"{'work':24} {'ours':>9} {'NumPy':>9} {'ratio':>8} {'range':>14}")


def per_call(f):
    t0 = time.perf_counter()
    for _ in range(CALLS):
        f()
    return (time.perf_counter() - t0) / CALLS


for name, ours, reference in (
        ("empty float64 1e3", lambda: core.empty([1000], "double"), lambda: np.empty(1000)),
        ("zeros float64 1e3", lambda: core.zeros([1000], "double"), lambda: np.zeros(1000)),
        ("empty int32 1e3", lambda: core.empty([1000], "int32"), lambda: np.empty(1000, np.int32)),
        ("zeros int32 1e3", lambda: core.zeros([1000], "int32"), lambda: np.zeros(1000, np.int32))):
    per_call(ours)
    per_call(reference)
    t_ours, t_ref = [], []
    for _ in range(REPEATS):
        t_ours.append(per_call(ours))
        t_ref.append(per_call(reference))
    ratios = [a / b for a, b in zip(t_ours, t_ref)]
    print(f"{name:24} {statistics.median(t_ours) * 1e6:9.3f} {statistics.median(t_ref) * 1e6:9.3f}"
          f" {statistics.median(ratios):7.2f}x {f'[{min(ratios):.2f}, {max(ratios):.2f}]':>14}")
