"""Uninitialised, zero-filled and constant arrays (core.empty, core.zeros, core.full) and the
element-type check, seen through the binding module core."""

import ctypes
import re

import numpy as np
import pytest

import core

# Element type name, type code, item size and NumPy dtype.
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

ORDER_ERROR = "order must be either 'C' or 'F'"
SHAPE_OVERFLOW = "arrayfactory::empty: shape product overflow"
BYTES_OVERFLOW = "arrayfactory::empty: byte-size overflow"


def exactly(message):
    return "^" + re.escape(message) + "$"


def raw_bytes(a, nbytes):
    """The first nbytes bytes at the array's data address."""
    return np.ctypeslib.as_array((ctypes.c_ubyte * nbytes).from_address(a.data_address))


# The three creation functions with one calling convention: make(shape, dtype, order).
MAKERS = {
    "empty": lambda shape, dtype, order="C": core.empty(shape, dtype, order),
    "zeros": lambda shape, dtype, order="C": core.zeros(shape, dtype, order),
    "full": lambda shape, dtype, order="C": core.full(shape, 7, dtype, order),
}
make_any = pytest.mark.parametrize("make", MAKERS.values(), ids=MAKERS.keys())
# Every creation function with every element type it exists for (full has no bool).
CREATIONS = [(key, t) for key in MAKERS for t in ELEMENT_TYPES if not (key == "full" and t[0] == "bool")]


@pytest.fixture
def recycled_heap():
    """Frees blocks of 0xA5 bytes of a given size, so that the next block of that size is not zero."""

    def dirty(nbytes):
        for _ in range(4):
            junk = core.full([nbytes], 0xA5, "uint8")
            del junk

    return dirty


# --- layout -----------------------------------------------------------------------------------


@pytest.mark.parametrize(
    "make, name, code, size, np_type",
    [(MAKERS[key], *t) for key, t in CREATIONS],
    ids=[f"{key}-{t[0]}" for key, t in CREATIONS],
)
def test_type_code_item_size_and_strides_per_element_type(make, name, code, size, np_type):
    c = make([2, 3, 4], name, "C")
    f = make([2, 3, 4], name, "F")
    for a in (c, f):
        assert (a.type_id, a.item_size, a.shape, a.size, a.dimensions) == (code, size, [2, 3, 4], 24, 3)
        assert a.to_numpy().dtype == np.dtype(np_type)
    assert c.strides == [12 * size, 4 * size, size]
    assert f.strides == [size, 2 * size, 6 * size]


@pytest.mark.parametrize(
    "shape, c_strides, f_strides",
    [
        ([5], [4], [4]),
        ([2, 3], [12, 4], [4, 8]),
        ([3, 2], [8, 4], [4, 12]),
        ([2, 3, 4], [48, 16, 4], [4, 8, 24]),
        ([3, 0], [0, 4], [4, 12]),
        ([0, 3], [12, 4], [4, 0]),
        ([], [], []),
    ],
)
@make_any
def test_strides_in_both_orders(make, shape, c_strides, f_strides):
    assert make(shape, "float", "C").strides == c_strides
    assert make(shape, "float", "F").strides == f_strides


@make_any
def test_empty_shape_is_one_owned_item(make):
    a = make([], "int32", "C")
    assert (a.shape, a.strides, a.size, a.dimensions) == ([], [], 1, 0)
    assert a.owns_memory and a.owner_kind == 1 and a.data_address != 0
    assert a.to_numpy().shape == ()


@pytest.mark.parametrize(
    "shape, order",
    [(shape, order) for shape in ([0], [3, 0], [0, 3], [2, 0, 5]) for order in "CF"]
    # A zero extent first keeps the running product at 0, however large the later extents,
    # in either order (the C-order strides wrap, and nothing reads through them).
    + [([0, 2**32, 2**32], order) for order in "CF"],
    ids=str,
)
@make_any
def test_zero_extent_owns_no_memory(make, shape, order):
    a = make(shape, "double", order)
    assert a.shape == shape and a.size == 0
    assert not a.owns_memory and a.owner_kind == 0
    assert a.data_address == 0


@pytest.mark.parametrize("shape", [[0], [3, 0], [2, 0, 5]], ids=str)
def test_zero_extent_converts_to_an_empty_numpy_array(shape):
    n = core.zeros(shape, "double").to_numpy()
    assert n.shape == tuple(shape) and n.dtype == np.float64 and n.base is None


# --- values -----------------------------------------------------------------------------------


@pytest.mark.parametrize("name, code, size, np_type", ELEMENT_TYPES, ids=[t[0] for t in ELEMENT_TYPES])
def test_zeros_in_both_orders_are_all_zero_bytes(recycled_heap, name, code, size, np_type):
    shape = [3, 5, 7]
    for order in ("C", "F"):
        recycled_heap(105 * size)
        a = core.zeros(shape, name, order)
        n = a.to_numpy()
        assert n.dtype == np.dtype(np_type)
        assert not raw_bytes(a, 105 * size).any()


def test_zeros_of_the_empty_shape_clears_its_one_item(recycled_heap):
    recycled_heap(8)
    assert core.zeros([], "double").to_numpy()[()] == 0.0


FULL_VALUES = [
    ("float", -1.0),
    ("double", 1e300),
    ("int8", -128),
    ("int16", -32768),
    ("int32", -(2**31)),
    ("int64", -(2**63)),
    ("uint8", 255),
    ("uint16", 65535),
    ("uint32", 2**32 - 1),
    ("uint64", 2**64 - 1),
]


@pytest.mark.parametrize("name, value", FULL_VALUES, ids=[v[0] for v in FULL_VALUES])
@pytest.mark.parametrize("order", ["C", "F"])
def test_full_sets_every_item(name, value, order):
    a = core.full([3, 4, 5], value, name, order)
    n = a.to_numpy()
    assert n.shape == (3, 4, 5)
    assert (n == value).all()


def test_full_uint8_255_sets_every_byte():
    a = core.full([7, 9], 255, "uint8")
    assert (raw_bytes(a, 63) == 0xFF).all()


def test_full_float_minus_one_in_fortran_order():
    a = core.full([2, 3, 4], -1, "float", "F")
    assert a.strides == [4, 8, 24]
    n = a.to_numpy()
    assert n.dtype == np.float32 and n.flags.f_contiguous
    assert (n == -1.0).all()


@pytest.mark.parametrize("name", ["float", "double"])
def test_full_stores_floating_values_bit_for_bit(name):
    assert np.signbit(core.full([6], -0.0, name).to_numpy()).all()
    assert np.isnan(core.full([6], float("nan"), name).to_numpy()).all()


@pytest.mark.parametrize("shape", [[0], [4, 0]])
def test_full_of_zero_items_writes_nothing(shape):
    a = core.full(shape, 3, "int16")
    assert a.size == 0 and a.data_address == 0


# --- refusals ---------------------------------------------------------------------------------


@pytest.mark.parametrize("order", ["c", "f", "A", "\0", " "])
@pytest.mark.parametrize("shape", [[2, 3], [], [0], [2**32, 2**32], [2**62]], ids=str)
@make_any
def test_order_other_than_c_or_f_is_refused_before_the_size(make, order, shape):
    with pytest.raises(ValueError, match=exactly(ORDER_ERROR)):
        make(shape, "float", order)


@pytest.mark.parametrize(
    "shape, dtype, message",
    [
        ([2**32, 2**32], "float", SHAPE_OVERFLOW),
        ([2**32, 2**32], "uint8", SHAPE_OVERFLOW),
        ([2**32, 2**32, 0], "float", SHAPE_OVERFLOW),
        ([3, 2**63, 0], "int8", SHAPE_OVERFLOW),
        ([2**62], "float", BYTES_OVERFLOW),
        ([2**61], "double", BYTES_OVERFLOW),
        ([2**63], "int16", BYTES_OVERFLOW),
        ([2**31, 2**31], "float", BYTES_OVERFLOW),
        ([2**64 - 1], "uint64", BYTES_OVERFLOW),
        ([0x5555555555555556], "double", BYTES_OVERFLOW),  # wraps to a count above the product
        ([3, 0x5555555555555556], "int8", SHAPE_OVERFLOW),
    ],
    ids=str,
)
@pytest.mark.parametrize("order", ["C", "F"])
@make_any
def test_sizes_beyond_64_bits_are_refused(make, shape, dtype, message, order):
    with pytest.raises(OverflowError, match=exactly(message)):
        make(shape, dtype, order)


# --- element-type check -----------------------------------------------------------------------


@pytest.mark.parametrize(
    "array, requested",
    [
        (lambda: core.zeros([3], "float"), "float"),
        (lambda: core.zeros([3], "double"), "double"),
        (lambda: core.zeros([0], "float"), "float"),
        (lambda: core.Array.from_numpy(np.zeros(2, np.float32)), "float"),
    ],
)
def test_must_have_data_of_type_passes_on_its_type(array, requested):
    array().must_have_data_of_type(requested)


@pytest.mark.parametrize(
    "array, requested",
    [
        (lambda: core.zeros([3], "int32"), "float"),
        (lambda: core.zeros([3], "double"), "float"),
        (lambda: core.zeros([3], "float"), "double"),
        (lambda: core.zeros([3], "uint32"), "int32"),
        (lambda: core.Array(), "float"),
        (lambda: core.Array("abc"), "int8"),
    ],
)
def test_must_have_data_of_type_refuses_other_types(array, requested):
    with pytest.raises(ValueError, match=exactly("Wrong requested type " + requested)):
        array().must_have_data_of_type(requested)


# --- uniform ranges ---------------------------------------------------------------------------


@pytest.mark.parametrize(
    "start, stop, step, dtype, expected",
    [
        (0, 1, 0.3, "double", [0.0, 0.3, 0.6, 0.3 * 3]),
        (0, 1, 0.25, "float", [0.0, 0.25, 0.5, 0.75]),
        (0, 10, 3, "int32", [0, 3, 6, 9]),
        (10, 0, -3, "int8", [10, 7, 4, 1]),
        (3, 3, 1, "int32", []),
        (3, 3, -1, "uint16", []),
        (0, 256, 1, "uint8", list(range(256))),
        (-128, 128, 1, "int8", list(range(-128, 128))),
        (-2.0**63, -2.0**63 + 4096, 2048, "int64", [-2**63, -2**63 + 2048]),
        (254.5, 256, 1, "uint8", [254, 255]),
        (-2.5, 0, 1, "int32", [-2, -1, 0]),
        (2**32 - 2, 2**32, 1, "uint32", [2**32 - 2, 2**32 - 1]),
    ],
    ids=str,
)
def test_uniform_from_step_stops_short_of_stop(start, stop, step, dtype, expected):
    a = core.uniform_from_step(start, stop, step, dtype)
    n = a.to_numpy()
    assert a.shape == [len(expected)] and n.dtype == np.dtype(np.float32 if dtype == "float" else dtype)
    assert n.tolist() == expected


@pytest.mark.parametrize(
    "start, stop, step, dtype",
    [
        (0, 10, 0, "int32"),
        (0, 10, -1, "int32"),
        (10, 0, 1, "double"),
        (0, 257, 1, "uint8"),
        (-1, 1, 1, "uint8"),
        (-129, 0, 1, "int8"),
        (0, float("inf"), 1, "double"),
        (float("nan"), 1, 1, "double"),
        (0, 1, float("nan"), "float"),
        (float("-inf"), 0, 1, "int64"),
    ],
    ids=str,
)
def test_uniform_from_step_refusals(start, stop, step, dtype):
    with pytest.raises(ValueError, match="^uniformFromStep: "):
        core.uniform_from_step(start, stop, step, dtype)


@pytest.mark.parametrize("start, stop", [(0, float("inf")), (float("nan"), 1), (float("-inf"), 0)], ids=str)
def test_uniform_from_count_refuses_ends_that_are_not_finite(start, stop):
    for dtype in ("double", "float"):
        with pytest.raises(ValueError, match="^uniformFromCount: arguments must be finite$"):
            core.uniform_from_count(start, stop, 3, True, dtype)


@pytest.mark.parametrize(
    "start, stop, num, endpoint, dtype, expected",
    [
        (0, 1, 5, True, "double", [0.0, 0.25, 0.5, 0.75, 1.0]),
        (0, 1, 4, False, "double", [0.0, 0.25, 0.5, 0.75]),
        (2, -2, 3, True, "float", [2.0, 0.0, -2.0]),
        (-2.45, -0.05, 16, True, "double", None),  # the last item is stop itself, not a sum of steps
        (0, 1, 0, True, "double", []),
        (0, 1, 0, False, "float", []),
    ],
    ids=str,
)
def test_uniform_from_count(start, stop, num, endpoint, dtype, expected):
    n = core.uniform_from_count(start, stop, num, endpoint, dtype).to_numpy()
    assert n.shape == (num,) and n.dtype == np.dtype(np.float32 if dtype == "float" else np.float64)
    if expected is None:
        assert n[0] == start and n[-1] == stop
        assert np.allclose(np.diff(n), (stop - start) / (num - 1))
    else:
        assert n.tolist() == expected
