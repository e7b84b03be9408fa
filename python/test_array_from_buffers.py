"""Arrays over raw buffers (copies and views) and arrays from flat and nested vectors."""

import re

import numpy as np
import pytest

import core

# Element type name, type code and NumPy dtype.
ELEMENT_TYPES = [
    ("bool", 1, np.bool_),
    ("float", 10, np.float32),
    ("double", 11, np.float64),
    ("int8", 2, np.int8),
    ("int16", 3, np.int16),
    ("int32", 4, np.int32),
    ("int64", 5, np.int64),
    ("uint8", 6, np.uint8),
    ("uint16", 7, np.uint16),
    ("uint32", 8, np.uint32),
    ("uint64", 9, np.uint64),
]
IDS = [t[0] for t in ELEMENT_TYPES]

BOOL_VECTOR_SHARED = "Cannot share memory for std::vector<bool>, use int8_t or copy=true."
ROWS_SHARED = "cannot share memory for std::vector<std::vector> due to non-contiguity, please set copy=true"
PLANES_SHARED = "Cannot share memory for non-contiguous std::vector<std::vector<std::vector>>. Set copy=true."


def exactly(message):
    return "^" + re.escape(message) + "$"


def address(n):
    return n.__array_interface__["data"][0]


# --- raw buffers ------------------------------------------------------------------------------


@pytest.mark.parametrize("name, code, np_type", ELEMENT_TYPES, ids=IDS)
def test_buffer_copy_is_independent_of_its_source(name, code, np_type):
    source = (np.arange(6) % 2).astype(np_type)
    a = core.array_from_buffer(source, True)
    s = source.itemsize
    assert (a.type_id, a.item_size, a.shape, a.strides) == (code, s, [6], [s])
    assert a.owns_memory and a.data_address not in (0, address(source))
    expected = source.copy()
    source[...] = source[::-1]
    assert (a.to_numpy() == expected).all()


@pytest.mark.parametrize("name, code, np_type", ELEMENT_TYPES, ids=IDS)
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


# --- flat vectors -----------------------------------------------------------------------------


@pytest.mark.parametrize("name, code, np_type", [t for t in ELEMENT_TYPES if t[0] != "bool"], ids=IDS[1:])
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


# --- nested vectors ---------------------------------------------------------------------------

ROWS = [[0, 1, 0], [1, 0, 1]]
PLANES = [
    [[0, 1, 1, 1], [1, 1, 1, 1], [0, 0, 0, 1]],
    [[1, 0, 0, 1], [0, 1, 0, 1], [1, 0, 1, 0]],
]


@pytest.mark.parametrize("name, code, np_type", ELEMENT_TYPES, ids=IDS)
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


@pytest.mark.parametrize("name, code, np_type", ELEMENT_TYPES, ids=IDS)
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
        (core.array_from_vector, "12", "array_from_vector: cannot read a value of type str as a sequence of int32 items"),
        (core.array_from_vector, [1, 2.5], "array_from_vector: cannot read a value of type list as a sequence of int32 items"),
        (core.array_from_rows, [1, 2], "array_from_rows: cannot read a value of type list as rows of int32 items"),
        (core.array_from_rows, [[1], b"ab"], "array_from_rows: cannot read a value of type list as rows of int32 items"),
        (core.array_from_rows, [[1, None]], "array_from_rows: cannot read a value of type list as rows of int32 items"),
        (core.array_from_planes, ([[1]], [1]), "array_from_planes: cannot read a value of type tuple as planes of rows of int32 items"),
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
