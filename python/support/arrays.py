"""Array makers and exact comparisons of the own tests, and a heap of freed blocks that are not
zero."""

import ctypes
import gc
import os
import re

import numpy as np
import pytest

import core


# Element type name, type code, item size and NumPy dtype, in the order of the library's table.
ELEMENT_TYPES = [
    ("bool", 1, 1, np.bool_),
    ("float", 10, 4, np.float32),
    ("double", 11, 8, np.float64),
    ("int8", 2, 1, np.int8),
    ("int16", 3, 2, np.int16),
    ("int32", 4, 4, np.int32),
    ("int64", 5, 8, np.int64),
    ("uint8", 6, 1, np.uint8),
    ("uint16", 7, 2, np.uint16),
    ("uint32", 8, 4, np.uint32),
    ("uint64", 9, 8, np.uint64),
]
TYPE_NAMES = [t[0] for t in ELEMENT_TYPES]
NUMERIC_TYPE_NAMES = TYPE_NAMES[1:]
RHO_OMEGA = "\u03c1\u03c9"  # a text of two characters of two bytes each in UTF-8


def exactly(message):
    """A pattern for pytest.raises(match=...) that takes the message and nothing else."""
    return "^" + re.escape(message) + "$"


def address(n):
    """The data address of a NumPy array."""
    return n.__array_interface__["data"][0]


def raw_bytes(a, nbytes):
    """The first nbytes bytes at the array's data address."""
    return np.ctypeslib.as_array((ctypes.c_ubyte * nbytes).from_address(a.data_address))


def wrap(values, dtype):
    """An Array over a new NumPy array, and that NumPy array."""
    base = np.array(values, dtype=dtype)
    return core.Array.from_numpy(base), base


def array(values, dtype=None):
    """An Array over a new NumPy array of the values."""
    return core.Array.from_numpy(np.array(values, dtype=dtype))


def read_only(values, dtype=None):
    """An Array over a new NumPy array of the values that refuses writes."""
    source = np.array(values, dtype=dtype)
    source.flags.writeable = False
    return core.Array.from_numpy(source)


def int_range(stop, dtype="int32"):
    """The Array 0, 1, ..., stop - 1."""
    return core.uniform_from_step(0, stop, 1, dtype)


def equal(a, b):
    """Whether two Arrays compare equal; their equality and inequality must disagree."""
    same, differ = core.compare(a, b)
    assert same != differ
    return same


def refused(call, text):
    """Calls call and checks that it raises ValueError with exactly the text."""
    with pytest.raises(ValueError) as error:
        call()
    assert str(error.value) == text


def open_descriptors():
    """The process's open descriptors, once what earlier tests left to the garbage collector
    (pipes of finished child processes among them) is closed."""
    gc.collect()
    return set(os.listdir("/proc/self/fd"))


@pytest.fixture
def recycled_heap():
    """Frees blocks of 0xA5 bytes of a given size, so that the next block of that size is not zero:
    the library's, and NumPy's, which keeps small freed blocks for its next arrays of that size."""

    def dirty(nbytes):
        for _ in range(4):
            junk = core.full([nbytes], 0xA5, "uint8")
            del junk
            junk = np.full(nbytes, 0xA5, np.uint8)
            del junk

    return dirty
