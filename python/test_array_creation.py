"""Making arrays: uninitialised, zero-filled and constant arrays (core.empty, core.zeros,
core.full and the Data interface's full), one-item arrays, uniform ranges, arrays over raw
buffers (copies and views), arrays from flat and nested vectors, and byte- and Unicode-string
arrays with the UTF-8 they take.

Covers core/include/core/arraycreation.hpp, core/include/core/arraylayout.hpp,
core/include/core/ArrayType.hpp, core/include/core/ElementTypes.hpp, core/include/core/factory.hpp,
core/src/array/factory.cpp, core/src/array/string_arrays.cpp, core/src/array/ArrayAccess.cpp (the
one-item arrays and the constant arrays by type name), core/src/array/number_ranges.hpp,
array_support/arrayfactory.hpp, core/python/array_factory_binding.cpp and
core/python/array_access_binding.cpp."""

import math
import re

import numpy as np
import pytest

import core
from support.arrays import ELEMENT_TYPES, RHO_OMEGA, TYPE_NAMES, address, exactly, raw_bytes
from support.arrays import recycled_heap  # noqa: F401  (the fixture)

ORDER_ERROR = "order must be either 'C' or 'F'"
SHAPE_OVERFLOW = "arrayfactory::empty: shape product overflow"
BYTES_OVERFLOW = "arrayfactory::empty: byte-size overflow"
NOT_C_CONTIGUOUS = "the buffer must be C-contiguous"
BOOL_VECTOR_SHARED = "Cannot share memory for std::vector<bool>, use int8_t or copy=true."
ROWS_SHARED = "cannot share memory for std::vector<std::vector> due to non-contiguity, please set copy=true"
PLANES_SHARED = "Cannot share memory for non-contiguous std::vector<std::vector<std::vector>>. Set copy=true."

# Element type name, type code and NumPy dtype.
TYPE_CODES = [(name, code, np_type) for name, code, _, np_type in ELEMENT_TYPES]
IDS = TYPE_NAMES


# The three creation functions with one calling convention: make(shape, dtype, order).
MAKERS = {
    "empty": lambda shape, dtype, order="C": core.empty(shape, dtype, order),
    "zeros": lambda shape, dtype, order="C": core.zeros(shape, dtype, order),
    "full": lambda shape, dtype, order="C": core.full(shape, 7, dtype, order),
}
make_any = pytest.mark.parametrize("make", MAKERS.values(), ids=MAKERS.keys())
# Every creation function with every element type it exists for (full has no bool).
CREATIONS = [(key, t) for key in MAKERS for t in ELEMENT_TYPES if not (key == "full" and t[0] == "bool")]


# Layout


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


@pytest.mark.parametrize(
    "shape, dtype, order, strides",
    [
        ([0, 2**32, 2**32], "float64", "C", [0, 2**35, 8]),  # 2**67 wraps to 0
        ([0, 2**61 + 1], "float", "C", [4 * (2**61 + 1), 4]),
        ([2**61 + 1, 0], "float", "F", [4, 4 * (2**61 + 1)]),
        ([0, 2**32, 2**32], "int8", "C", [0, 2**32, 1]),
        ([0, 2**63], "int8", "C", [2**63, 1]),
        ([2, 0, 2**62], "double", "C", [0, 0, 8]),  # 2**65 wraps to 0
    ],
    ids=lambda v: "-".join(map(str, v)) if isinstance(v, list) else str(v),
)
@pytest.mark.parametrize("make", [core.empty, core.zeros], ids=["empty", "zeros"])
def test_strides_of_an_array_of_no_items_multiply_without_a_test(make, shape, dtype, order, strides):
    a = make(shape, dtype, order)
    assert (a.shape, a.strides, a.size, a.data_address) == (shape, strides, 0, 0)
    # Nothing reads items through such strides. NumPy takes neither a stride beyond the largest
    # offset (refused by the bridge) nor extents whose product without the zeros overflows.
    if max(strides) >= 2**63:
        with pytest.raises(OverflowError, match=exactly("size_t value exceeds ssize_t range")):
            a.to_numpy()
    elif math.prod(e for e in shape if e) * a.item_size >= 2**63:
        with pytest.raises(ValueError, match="array is too big"):
            a.to_numpy()
    else:
        n = a.to_numpy()
        assert (list(n.shape), list(n.strides), n.size) == (shape, strides, 0)
    copy = core.Array(a)
    assert (copy.shape, copy.size) == (shape, 0)


@pytest.mark.parametrize(
    "shape, dtype, order, strides",
    [
        ([0, 2**61 + 1], "float", "F", [4, 0]),
        ([2**61 + 1, 0], "float", "C", [0, 4]),
        ([0, 2**63 - 1], "int8", "C", [2**63 - 1, 1]),
        ([0, 2**32, 2**32], "int8", "F", [1, 0, 0]),
    ],
    ids=str,
)
def test_strides_up_to_the_largest_offset_are_kept(shape, dtype, order, strides):
    a = core.empty(shape, dtype, order)
    assert (a.shape, a.strides, a.size, a.data_address) == (shape, strides, 0, 0)


# Values


@pytest.mark.parametrize("name, code, size, np_type", ELEMENT_TYPES, ids=[t[0] for t in ELEMENT_TYPES])
def test_zeros_in_both_orders_are_all_zero_bytes(recycled_heap, name, code, size, np_type):
    shape = [3, 5, 7]
    for order in ("C", "F"):
        recycled_heap(105 * size)
        a = core.zeros(shape, name, order)
        n = a.to_numpy()
        assert n.dtype == np.dtype(np_type)
        assert not raw_bytes(a, 105 * size).any()


# Below 128 KiB the block is written with zeros, from there on calloc gives it: zero too when it
# comes from a freed block of the heap, as the one of 0xA5 bytes freed just before.
@pytest.mark.parametrize("nbytes", [(128 << 10) - 8, 128 << 10, 1 << 20, 40 << 20], ids=str)
def test_zeros_of_every_size_are_all_zero_bytes_in_a_recycled_heap(recycled_heap, nbytes):
    recycled_heap(nbytes)
    a = core.zeros([nbytes // 8], "int64")
    assert a.size == nbytes // 8
    assert not raw_bytes(a, nbytes).any()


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


@pytest.mark.parametrize("dtype, n", [("int32", 5), ("float64", 7), ("int8", 3), ("uint16", 33)])
def test_full_sets_every_item_of_one_and_two_axes(dtype, n):
    assert core.full([n], 7, dtype).to_numpy().tolist() == [7] * n
    assert core.full([n, 3], 7, dtype, "F").to_numpy().tolist() == [[7] * 3] * n


# Refusals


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


class ListOfExtents(list):
    pass


# Every way a shape may be given, and the shape it gives: plain ints in a list or a tuple, and
# the other sequences and integer kinds that pybind11 reads as a list of sizes.
@pytest.mark.parametrize("shape, expected", [
    ([2, 3], [2, 3]),
    ((2, 3), [2, 3]),
    ([], []),
    ((), []),
    ([0, 5], [0, 5]),
    ([2**62, 0], [2**62, 0]),
    (ListOfExtents([4, 1]), [4, 1]),
    (np.array([3, 2]), [3, 2]),
    ([np.int64(4), 2], [4, 2]),
    ([2, np.uint8(3)], [2, 3]),
    ([True, 2], [1, 2]),
    (range(1, 3), [1, 2]),
], ids=str)
@make_any
def test_shapes_are_read_from_any_sequence_of_integers(make, shape, expected):
    a = make(shape, "int8")
    assert a.shape == expected and a.to_numpy().shape == tuple(expected)


# Shapes that are not sequences of sizes: each refused as an argument of the wrong type, also
# when only a later extent is wrong.
@pytest.mark.parametrize("shape", [
    [-1], [2, -1], (3, -2), [2**64], [1, 2**64], [1.5], [3, 1.0], [2, "3"], [2, None], "12", b"ab", 5, None,
], ids=repr)
@make_any
def test_shapes_that_are_not_sequences_of_sizes_are_refused_as_arguments(make, shape):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        make(shape, "int8")


# One-item arrays


@pytest.mark.parametrize("dtype, value", [
    ("bool", True), ("float", 1.5), ("double", -2.25), ("int8", -128), ("int16", 32767), ("int32", -7),
    ("int64", 2**63 - 1), ("uint8", 255), ("uint16", 65535), ("uint32", 2**32 - 1), ("uint64", 2**64 - 1),
])
def test_scalar_constructor(dtype, value):
    a = core.scalar(value, dtype)
    assert a.is_scalar() and a.shape == [1] and a.size == 1 and a.owns_memory
    assert a.strides == [a.item_size] and a.dtype == {"float": "float32", "double": "float64"}.get(dtype, dtype)
    assert a.to_numpy()[0] == value
    a.must_have_data_of_type(dtype)


# Constant arrays through Data


def test_full_by_type_name_defaults_to_fortran_order():
    e = core.Array()
    d = e.full([2, 3], 1.5, "float64")
    assert d.shape == [2, 3] and d.dtype == "float64" and d.is_f_contiguous() and not d.is_c_contiguous()
    assert (d.to_numpy() == 1.5).all()
    c = e.full([2, 3], 1.5, "float64", "C")
    assert c.is_c_contiguous() and not c.is_f_contiguous()
    assert e.full([2], 3.9, "int32", "C").to_numpy().tolist() == [3, 3]
    assert e.full([2], 2.0, "bool", "C").to_numpy().tolist() == [True, True]


@pytest.mark.parametrize("name, dtype, value, item", [
    ("bool", "bool", -1.0, True),
    ("bool", "bool", 0.0, False),
    ("int8", "int8", -128.9, -128),
    ("int8", "int8", 127.9, 127),
    ("int16", "int16", -32768.0, -32768),
    ("int32", "int32", -2.5, -2),
    ("int64", "int64", -2.0**63, -2**63),
    ("uint8", "uint8", -0.9, 0),
    ("uint8", "uint8", 255.5, 255),
    ("uint16", "uint16", 65535.0, 65535),
    ("uint32", "uint32", 4294967295.0, 2**32 - 1),
    ("uint64", "uint64", 2.0**63, 2**63),
    ("float32", "float32", 3.4028234663852886e38, np.float32(3.4028234663852886e38)),
    ("float", "float32", -0.1, np.float32(-0.1)),
    ("float64", "float64", 1e300, 1e300),
    ("double", "float64", -0.1, -0.1),
])
def test_full_by_every_type_name_truncates_toward_zero_within_the_type(name, dtype, value, item):
    a = core.Array().full([3, 2], value, name, "C")
    assert a.dtype == dtype and a.shape == [3, 2]
    assert a.to_numpy().dtype == np.dtype(dtype)
    assert a.to_numpy().tolist() == [[item] * 2] * 3


@pytest.mark.parametrize("value, dtype, stored", [
    (127.0, "int8", 127), (127.9, "int8", 127), (-128.0, "int8", -128), (-128.9, "int8", -128),
    (65535.0, "uint16", 65535), (40000.0, "uint16", 40000), (4294967295.0, "uint32", 4294967295),
    (-1.0, "bool", True), (0.5, "bool", True), (0.0, "bool", False),
    (float(np.finfo(np.float32).max), "float32", np.finfo(np.float32).max),
    (float("inf"), "float32", np.inf),
])
def test_full_takes_every_value_its_type_holds(value, dtype, stored):
    a = core.Array().full([2, 3], value, dtype)
    assert a.dtype == (dtype if dtype != "float" else "float32")
    assert (a.to_numpy() == stored).all()


@pytest.mark.parametrize("value, dtype", [(256.0, "uint8"), (-1.0, "uint32"), (float("nan"), "int64"),
                                          (1e39, "float32"), (float("inf"), "int8"), (-129.0, "int8"),
                                          (128.0, "int8"), (65536.0, "uint16"), (-32769.0, "int16"),
                                          (2.0**31, "int32"), (2.0**64, "uint64"), (2.0**63, "int64"),
                                          (3.5e38, "float"), (-1.0, "uint8")])
def test_full_refuses_values_the_type_cannot_hold(value, dtype):
    with pytest.raises(ValueError, match="full: value"):
        core.Array().full([2], value, dtype, "C")


@pytest.mark.parametrize("value, dtype", [
    (128.0, "int8"), (-129.0, "int8"), (65536.0, "uint16"), (-1.0, "uint16"), (4294967296.0, "uint32"),
    (3.5e38, "float32"), (float("nan"), "int32"),
])
def test_full_refuses_a_value_its_type_cannot_hold(value, dtype):
    with pytest.raises(ValueError, match=f"full: value .* cannot be stored as {dtype}"):
        core.Array().full([2], value, dtype)


def test_full_refuses_unknown_types_and_orders():
    with pytest.raises(ValueError, match="full: unknown dtype 'complex'"):
        core.Array().full([2], 0.0, "complex")
    with pytest.raises(ValueError, match="order must be either 'C' or 'F'"):
        core.Array().full([2], 0.0, "int8", "K")


# Uniform ranges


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


@pytest.mark.parametrize("start, stop, step, dtype, expected", [
    (0, 10, 3, "int32", [0, 3, 6, 9]),
    (0, 9, 3, "int32", [0, 3, 6]),
    (0, 0, 1, "int32", []),
    (5, 5, -1, "float64", []),
    (-128, -125, 1, "int8", [-128, -127, -126]),
    (255, 252, -1, "uint8", [255, 254, 253]),
    (1, 0, -0.25, "float64", [1, 0.75, 0.5, 0.25]),
])
def test_a_range_by_step_stops_short_of_stop(start, stop, step, dtype, expected):
    assert core.uniform_from_step(start, stop, step, dtype).to_numpy().tolist() == expected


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


# A count of items that no array can hold is refused before anything is allocated.
@pytest.mark.parametrize("start, stop, step, dtype", [
    (0, 1e300, 1e-300, "double"), (0, 1e19, 1, "double"), (-1e19, 0, 1, "float"), (0, 2.0**63, 1, "double"),
], ids=str)
def test_a_range_by_step_of_too_many_items_is_refused(start, stop, step, dtype):
    with pytest.raises(OverflowError, match="^uniformFromStep: too many items$"):
        core.uniform_from_step(start, stop, step, dtype)


@pytest.mark.parametrize("start, stop, step, dtype", [
    (0, 300, 1, "uint8"), (250, 258, 2, "uint8"), (-129, 0, 1, "int8"), (0, -3, -1, "uint32"),
])
def test_a_range_by_step_refuses_values_outside_the_type(start, stop, step, dtype):
    with pytest.raises(ValueError, match="uniformFromStep: value .* is out of range of the element type"):
        core.uniform_from_step(start, stop, step, dtype)


# The element types that a factory of numbers has no items for: bool, and for a range by count
# every type but the floating ones (an unknown name alike).
@pytest.mark.parametrize("make, message", [
    *[(lambda t=t: core.uniform_from_count(0, 1, 3, True, t), "uniform_from_count needs float or double")
      for t in TYPE_NAMES if t not in ("float", "double")],
    (lambda: core.uniform_from_count(0, 1, 3, True, "complex"), "uniform_from_count needs float or double"),
    (lambda: core.uniform_from_step(0, 3, 1, "bool"), "uniform_from_step needs a numeric element type"),
    (lambda: core.full([2], True, "bool"), "full needs a numeric element type"),
], ids=[*[t for t in TYPE_NAMES if t not in ("float", "double")], "complex", "uniform_from_step bool", "full bool"])
def test_factories_of_numbers_refuse_element_types_without_them(make, message):
    with pytest.raises(ValueError, match=exactly(message)):
        make()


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
        (-1e16, 1e16 + 2, 9, True, "double", None),  # there start + 8 steps is 1e16, 2 short of stop
        (1e16, 3e16 + 4, 7, True, "double", None),
        (0, 1, 0, True, "double", []),
        (0, 1, 0, False, "float", []),
        (3, 5, 1, True, "double", [3.0]),  # one item: start, with the endpoint or without
        (3, 5, 1, False, "float", [3.0]),
        (3, 5, 2, True, "double", [3.0, 5.0]),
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


@pytest.mark.parametrize("endpoint, expected", [(True, [0, 1 / 3, 2 / 3, 1]), (False, [0, 0.25, 0.5, 0.75])])
def test_a_range_by_count_ends_at_stop_or_one_step_short(endpoint, expected):
    assert core.uniform_from_count(0, 1, 4, endpoint, "float64").to_numpy().tolist() == pytest.approx(expected)


# Raw buffers


@pytest.mark.parametrize("name, code, np_type", TYPE_CODES, ids=IDS)
def test_buffer_copy_is_independent_of_its_source(name, code, np_type):
    source = (np.arange(6) % 2).astype(np_type)
    a = core.array_from_buffer(source, True)
    s = source.itemsize
    assert (a.type_id, a.item_size, a.shape, a.strides) == (code, s, [6], [s])
    assert a.owns_memory and a.data_address not in (0, address(source))
    expected = source.copy()
    source[...] = source[::-1]
    assert (a.to_numpy() == expected).all()


@pytest.mark.parametrize("name, code, np_type", TYPE_CODES, ids=IDS)
def test_buffer_view_shares_its_source(name, code, np_type):
    source = np.zeros(6, np_type)
    a = core.array_from_buffer(source, False)
    s = source.itemsize
    assert (a.type_id, a.item_size, a.shape, a.strides) == (code, s, [6], [s])
    assert a.data_address == address(source)
    view = a.to_numpy()
    source[0] = 1
    assert view[0] == 1
    view[5] = 1
    assert source[5] == 1


def test_buffer_of_zero_items():
    source = np.empty(0, np.float64)
    copied = core.array_from_buffer(source, True)
    assert (copied.shape, copied.strides, copied.size) == ([0], [8], 0)
    assert copied.data_address == 0 and not copied.owns_memory
    viewed = core.array_from_buffer(source, False)
    assert (viewed.shape, viewed.strides, viewed.size) == ([0], [8], 0)
    assert viewed.data_address == address(source)


def test_copy_with_the_empty_shape_copies_exactly_one_item():
    source = np.array([7.5])  # one item: a longer copy would read past the source
    a = core.copy_from_buffer(source, [], [])
    assert (a.shape, a.strides, a.size) == ([], [], 1)
    assert a.owns_memory and a.data_address != address(source)
    source[0] = 1.0
    assert a.to_numpy()[()] == 7.5


def test_copy_keeps_the_given_strides_and_copies_memory_order():
    # Fortran strides over C-ordered bytes: the copy takes the bytes as they lie.
    source = np.arange(6, dtype=np.float32)
    a = core.copy_from_buffer(source, [2, 3], [4, 8])
    assert (a.shape, a.strides) == ([2, 3], [4, 8])
    assert (a.to_numpy() == source.reshape(3, 2).T).all()
    source[0] = 100
    assert a.to_numpy()[0, 0] == 0


@pytest.mark.parametrize("shape", [[0], [2, 0], [0, 5]], ids=str)
def test_copy_of_a_zero_extent_allocates_nothing(shape):
    a = core.copy_from_buffer(np.arange(4.0), shape, [8] * len(shape))
    assert a.size == 0 and a.data_address == 0 and not a.owns_memory


@pytest.mark.parametrize(
    "source",
    [
        np.broadcast_to(np.zeros(1), (1000,)),
        np.arange(20.0)[::2],
        np.asfortranarray(np.arange(6.0).reshape(2, 3)),
        np.arange(6.0).reshape(2, 3).T,
    ],
    ids=["stride 0", "step 2", "Fortran", "transposed"],
)
def test_buffer_copy_refuses_a_source_that_is_not_c_contiguous(source):
    with pytest.raises(ValueError, match=exactly(NOT_C_CONTIGUOUS)):
        core.copy_from_buffer(source, [source.size], [8])
    for copy in (True, False):
        with pytest.raises(ValueError, match=exactly(NOT_C_CONTIGUOUS)):
            core.array_from_buffer(source, copy)


@pytest.mark.parametrize("name, code, np_type", TYPE_CODES, ids=IDS)
def test_copy_of_each_element_type_takes_the_bytes_with_the_shape_and_strides_given(name, code, np_type):
    source = np.array([0, 1, 1, 0, 0, 1]).astype(np_type)
    s = source.itemsize
    a = core.copy_from_buffer(source, [3, 2], [s, 3 * s])
    assert (a.type_id, a.item_size, a.shape, a.strides) == (code, s, [3, 2], [s, 3 * s])
    assert a.to_numpy().tolist() == source.reshape(2, 3).T.tolist()
    assert a.owns_memory and a.data_address != address(source)


# The header of the copy: as many strides as extents, and a shape whose items the buffer holds
# (all of its bytes at most).
@pytest.mark.parametrize("shape, strides, message", [
    ([2, 3], [8], "Array: 2 extents but 1 strides"),
    ([2, 0], [8], "Array: 2 extents but 1 strides"),
    ([6], [], "Array: 1 extents but 0 strides"),
    ([], [8], "Array: 0 extents but 1 strides"),
    ([6], [8, 8], "Array: 1 extents but 2 strides"),
    ([7], [8], "the shape covers more bytes than the buffer holds"),
    ([2, 4], [32, 8], "the shape covers more bytes than the buffer holds"),
], ids=["fewer strides", "fewer strides, no items", "no strides", "a stride of no extent", "more strides",
        "one item past", "rows past"])
def test_copy_refuses_strides_that_do_not_match_the_extents_and_shapes_past_the_buffer(shape, strides, message):
    with pytest.raises(ValueError, match=exactly(message)):
        core.copy_from_buffer(np.arange(6.0), shape, strides)


@pytest.mark.parametrize("shape", [[6], [2, 3], [3, 1, 2]], ids=str)
def test_copy_of_a_shape_of_all_the_bytes_of_the_buffer(shape):
    source = np.arange(6.0)
    a = core.copy_from_buffer(source, shape, list(source.reshape(shape).strides))
    assert a.to_numpy().tolist() == source.reshape(shape).tolist()


# Flat vectors


@pytest.mark.parametrize("name, code, np_type", [t for t in TYPE_CODES if t[0] != "bool"], ids=IDS[1:])
@pytest.mark.parametrize("copy", [True, False])
def test_numeric_vector(name, code, np_type, copy):
    a = core.array_from_vector([0, 1, 1, 0, 1], name, copy)
    s = np.dtype(np_type).itemsize
    assert (a.type_id, a.item_size, a.shape, a.strides) == (code, s, [5], [s])
    assert a.to_numpy().tolist() == [0, 1, 1, 0, 1]


@pytest.mark.parametrize(
    "values, expected",
    [([False, True], [0, 1]), ([True, True, False, True], [1, 1, 0, 1]), ([], [])],
    ids=["two", "four", "empty"],
)
def test_bool_vector_becomes_an_owned_uint8_copy(values, expected):
    a = core.array_from_vector(values, "bool", True)
    assert (a.type_id, a.item_size, a.shape, a.strides) == (6, 1, [len(values)], [1])
    n = a.to_numpy()
    assert n.dtype == np.uint8 and n.tolist() == expected
    assert a.owns_memory == bool(values)


# Nested vectors


ROWS = [[0, 1, 0], [1, 0, 1]]
PLANES = [
    [[0, 1, 1, 1], [1, 1, 1, 1], [0, 0, 0, 1]],
    [[1, 0, 0, 1], [0, 1, 0, 1], [1, 0, 1, 0]],
]


@pytest.mark.parametrize("name, code, np_type", TYPE_CODES, ids=IDS)
def test_rows_are_copied_in_c_order(name, code, np_type):
    a = core.array_from_rows(ROWS, name, True)
    s = np.dtype(np_type).itemsize
    assert (a.type_id, a.item_size, a.shape, a.strides) == (code, s, [2, 3], [3 * s, s])
    assert a.owns_memory
    assert a.to_numpy().astype(int).tolist() == ROWS


@pytest.mark.parametrize("convert, values", [
    (core.array_from_rows, [[1, 2, 3]]),
    (core.array_from_rows, [[1], [2], [3]]),
    (core.array_from_planes, [[[1, 2, 3]]]),
    (core.array_from_planes, [[[1], [2]], [[3], [4]], [[5], [6]]]),
], ids=["one row", "one column", "one plane of one row", "planes of one column"])
@pytest.mark.parametrize("name", ["bool", "uint16"])
def test_nested_vectors_of_one_row_or_column(convert, values, name):
    expected = np.array(values)
    a = convert(values, name, True)
    assert a.shape == list(expected.shape)
    assert a.to_numpy().astype(int).tolist() == (expected > 0 if name == "bool" else expected).astype(int).tolist()


@pytest.mark.parametrize("name, code, np_type", TYPE_CODES, ids=IDS)
def test_planes_are_copied_in_c_order(name, code, np_type):
    a = core.array_from_planes(PLANES, name, True)
    s = np.dtype(np_type).itemsize
    assert (a.type_id, a.item_size, a.shape, a.strides) == (code, s, [2, 3, 4], [12 * s, 4 * s, s])
    assert a.to_numpy().astype(int).tolist() == PLANES


@pytest.mark.parametrize(
    "convert, values, shape",
    [
        (core.array_from_rows, [], [0, 0]),
        (core.array_from_rows, [[], []], [2, 0]),
        (core.array_from_planes, [], [0, 0, 0]),
        (core.array_from_planes, [[], [], []], [3, 0, 0]),
        (core.array_from_planes, [[[], []]], [1, 2, 0]),
    ],
    ids=["no rows", "empty rows", "no planes", "planes without rows", "rows without items"],
)
@pytest.mark.parametrize("name", ["bool", "double"])
def test_nested_vectors_without_items(convert, values, shape, name):
    a = convert(values, name, True)
    assert a.shape == shape and a.size == 0
    assert a.data_address == 0 and not a.owns_memory


@pytest.mark.parametrize(
    "convert, dtype, values, message",
    [
        (core.array_from_vector, "bool", [True, False], BOOL_VECTOR_SHARED),
        (core.array_from_vector, "bool", [], BOOL_VECTOR_SHARED),
        (core.array_from_rows, "int32", ROWS, ROWS_SHARED),
        (core.array_from_rows, "bool", ROWS, ROWS_SHARED),
        (core.array_from_rows, "int32", [], ROWS_SHARED),
        (core.array_from_planes, "double", PLANES, PLANES_SHARED),
        (core.array_from_planes, "bool", PLANES, PLANES_SHARED),
        (core.array_from_planes, "double", [], PLANES_SHARED),
    ],
    ids=["bool", "bool empty", "rows", "bool rows", "rows empty", "planes", "bool planes", "planes empty"],
)
def test_sharing_is_refused_where_memory_is_not_one_block(convert, dtype, values, message):
    with pytest.raises(ValueError, match=exactly(message)):
        convert(values, dtype, False)


@pytest.mark.parametrize(
    "convert, values, expected",
    [
        (core.array_from_vector, (v for v in [1, 0, 1]), [1, 0, 1]),
        (core.array_from_rows, ((1, 0, 1), range(3)), [[1, 0, 1], [0, 1, 2]]),
        (core.array_from_rows, (row for row in [[1, 0], [0, 1]]), [[1, 0], [0, 1]]),
        (core.array_from_planes, [((1, 0),), [(x for x in (0, 1))]], [[[1, 0]], [[0, 1]]]),
    ],
    ids=["generator", "tuple and range", "generator of rows", "tuples and a generator of items"],
)
def test_nested_vectors_from_any_sequence(convert, values, expected):
    # Each level is read as pybind11 reads a std::vector argument: any sequence but str and
    # bytes, or a generator.
    assert convert(values, "int16", True).to_numpy().tolist() == expected


@pytest.mark.parametrize(
    "convert, values, message",
    [
        (core.array_from_vector, 5, "array_from_vector: cannot read a value of type int as a sequence of int32 items"),
        (core.array_from_vector, "12",
         "array_from_vector: cannot read a value of type str as a sequence of int32 items"),
        (core.array_from_vector, [1, 2.5],
         "array_from_vector: cannot read a value of type list as a sequence of int32 items"),
        (core.array_from_rows, [1, 2], "array_from_rows: cannot read a value of type list as rows of int32 items"),
        (core.array_from_rows, [[1], b"ab"],
         "array_from_rows: cannot read a value of type list as rows of int32 items"),
        (core.array_from_rows, [[1, None]], "array_from_rows: cannot read a value of type list as rows of int32 items"),
        (core.array_from_planes, ([[1]], [1]),
         "array_from_planes: cannot read a value of type tuple as planes of rows of int32 items"),
    ],
    ids=["not a sequence", "a str", "a float item", "items, not rows", "bytes as a row", "None as an item",
         "a row as a plane"],
)
def test_nested_vectors_refused_where_a_level_or_an_item_does_not_read(convert, values, message):
    with pytest.raises(RuntimeError, match=exactly(message)):
        convert(values, "int32", True)


@pytest.mark.parametrize(
    "convert, values",
    [
        (core.array_from_rows, [[1, 2], [3]]),
        (core.array_from_rows, [[1], [2, 3, 4, 5, 6, 7, 8, 9]]),
        (core.array_from_rows, [[], [1]]),
        (core.array_from_planes, [[[1, 2], [3, 4]], [[5, 6]]]),
        (core.array_from_planes, [[[1, 2]], [[3, 4], [5, 6], [7, 8]]]),
        (core.array_from_planes, [[[1, 2], [3, 4, 5, 6, 7, 8]]]),
        (core.array_from_planes, [[[1, 2], [3, 4]], [[5, 6], [7]]]),
        (core.array_from_planes, [[], [[1]]]),
    ],
    # The function by its name: its text holds its address, which differs between processes.
    ids=lambda value: getattr(value, "__name__", None) or str(value),
)
@pytest.mark.parametrize("name", ["bool", "int64"])
def test_ragged_nested_vectors_are_refused(convert, values, name):
    # Refused before any item outside the first row's extents is read or written.
    with pytest.raises(ValueError, match="not rectangular"):
        convert(values, name, True)


@pytest.mark.parametrize("convert, values, message", [
    (core.array_from_rows, [[1, 2], [3, 4, 5]], "a row of 3 items where 2 are expected"),
    (core.array_from_rows, [[1, 2], [3]], "a row of 1 items where 2 are expected"),
    # As many planes as rows in neither: the expected count is the first plane's.
    (core.array_from_planes, [[[1], [2]], [[3]], [[4]]], "a plane of 1 rows where 2 are expected"),
    (core.array_from_planes, [[[1]], [[2]], [[3], [4], [5]]], "a plane of 3 rows where 1 are expected"),
], ids=["longer row", "shorter row", "plane of fewer rows", "plane of more rows"])
def test_rows_and_planes_of_another_length_are_refused_naming_both_lengths(convert, values, message):
    with pytest.raises(ValueError, match=re.escape(message)):
        convert(values, "int32", True)


# String arrays


@pytest.mark.parametrize("make", [core.array_from_string, core.Array], ids=["factory", "constructor"])
def test_byte_string_array_keeps_every_byte(make):
    a = make("rho omega")
    assert a.has_string() and a.size == 1 and a.dtype == "S9" and a.extract_string() == "rho omega"
    assert not a.is_scalar() and not a.is_none()
    # One item of its own memory, laid out as the library lays out every array it makes.
    assert (a.shape, a.strides, a.owns_memory) == ([1], [9], True)


def test_a_string_array_of_no_text_is_refused():
    # None reaches the constructor from a text as a null pointer.
    with pytest.raises(ValueError, match=exactly("Array: null text")):
        core.Array(None)


def test_unicode_string_array_stores_code_points_and_gives_utf8_back():
    a = core.array_from_unicode_string(RHO_OMEGA)
    assert a.has_string() and a.size == 1 and a.item_size == 8
    numpy = a.to_numpy()
    assert numpy.dtype.kind == "U" and numpy[0] == RHO_OMEGA
    assert a.extract_string() == RHO_OMEGA
    emoji = core.array_from_unicode_string("a😀")
    assert emoji.item_size == 8 and emoji.extract_string() == "a😀"


# Each character at the edges of the 1-, 2-, 3- and 4-byte forms of UTF-8.
@pytest.mark.parametrize("text", ["\x7f", "\x80", "\u07ff", "\u0800", "\ud7ff", "\ue000", "\uffff", "\U00010000",
                                  "\U0010ffff", "a\u0800b\U00010000c"])
def test_unicode_string_array_gives_every_character_back(text):
    a = core.array_from_unicode_string(text)
    assert a.item_size == 4 * len(text) and a.extract_string() == text
    assert a.to_numpy()[0] == text


@pytest.mark.parametrize("text", [
    "\U0010FFFF", "\uE000", "\uD7FF", "\u0800", "\u07FF", "\U00010000", "\uFFFF", "aé€𝄞",
])
def test_every_character_up_to_u10ffff_makes_a_unicode_array_and_comes_back(text):
    a = core.array_from_unicode_string(text.encode())
    assert a.dtype == f"U{len(text)}"
    assert a.extract_string() == text
    assert a.to_numpy().tolist() == [text]


# The position is that of the byte that breaks the text: a bad lead or continuation byte, or the
# lead of a sequence that is cut short, overlong, a surrogate or beyond U+10FFFF.
@pytest.mark.parametrize("bad, position", [
    (b"\xff", 0), (b"\xc3", 0), (b"\xc0\x80", 0), (b"\xed\xa0\x80", 0), (b"\xf4\x90\x80\x80", 0), (b"a\x80", 1),
    (b"\xc3A", 1), (b"ab\xe2\x82", 2), (b"\xe2\x28\xa1", 1), (b"\xed\xbf\xbf", 0), (b"\xf0\x8f\xbf\xbf", 0),
    (b"\xf8\x88\x80\x80\x80", 0), (b"\xf0\x9f\x98", 0), (b"x\xf0\x9f\x98\x80\xc3", 5),
])
def test_unicode_string_array_refuses_invalid_utf8(bad, position):
    # pybind11 passes a bytes argument to std::string byte for byte.
    with pytest.raises(ValueError, match=f"^arrayFromUnicodeString: invalid UTF-8 at byte {position}$"):
        core.array_from_unicode_string(bad)


@pytest.mark.parametrize("utf8, position", [
    (b"\xed\xbf\xbf", 0),  # the last surrogate
    (b"\xed\xa0\x80", 0),  # the first surrogate
    (b"\xf4\x90\x80\x80", 0),  # one past U+10FFFF
    (b"\xc0\x80", 0), (b"\xe0\x80\x80", 0), (b"\xf0\x80\x80\x80", 0),  # overlong forms
    (b"\xc3\xc3", 1), (b"a\xc3(", 2), (b"ab\xe2\x82(", 4), (b"\xf0\x9d\x84\xc3", 3),  # no continuation
    (b"\x80", 0), (b"a\xbf", 1),  # a stray continuation byte
    (b"\xe2\x82", 0), (b"a\xf0\x9d\x84", 1),  # cut short
])
def test_a_text_that_is_no_utf8_is_refused_at_the_byte_where_it_breaks(utf8, position):
    with pytest.raises(ValueError, match=f"arrayFromUnicodeString: invalid UTF-8 at byte {position}$"):
        core.array_from_unicode_string(utf8)
