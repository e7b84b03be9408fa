"""No stale, foreign or read-only memory written or handed out: empty strings given to NumPy,
writes into memory that its owner marks read-only, string items read through the strides,
buffer copies from non-contiguous NumPy arrays, and the strides of arrays of no items."""

import math
import re

import numpy as np
import pytest

import core
from test_array_creation import recycled_heap  # noqa: F401  (a fixture)

READ_ONLY = ": the array's memory is read-only"
NOT_C_CONTIGUOUS = "the buffer must be C-contiguous"


def exactly(message):
    return "^" + re.escape(message) + "$"


# --- the empty string -------------------------------------------------------------------------


@pytest.mark.parametrize(
    "make, dtype",
    [
        (lambda: core.Array(""), "S1"),
        (lambda: core.array_from_string(""), "S1"),
        (lambda: core.array_from_unicode_string(""), "U1"),
        (lambda: core.Array(core.Array("")), "S1"),
    ],
    ids=["Array", "arrayFromString", "arrayFromUnicodeString", "copy"],
)
def test_empty_string_reaches_numpy_as_exactly_the_empty_string(recycled_heap, make, dtype):
    a = make()
    assert (a.item_size, a.size, a.data_address) == (0, 1, 0)
    recycled_heap(4)
    n = a.to_numpy()
    assert (n.dtype, n.shape) == (np.dtype(dtype), (1,))
    assert n.tobytes() == bytes(n.nbytes) and n[0] == n.dtype.type()


def test_empty_string_of_a_node_reaches_numpy_as_the_empty_string(recycled_heap):
    node = core.new_node("a")
    node.set_text("")
    recycled_heap(4)
    assert node.data().to_numpy().tolist() == [b""]


# --- read-only memory -------------------------------------------------------------------------


def frozen(n):
    n.setflags(write=False)
    return n


@pytest.fixture
def read_only_map(tmp_path):
    path = tmp_path / "items"
    path.write_bytes(np.arange(6, dtype=np.float64).tobytes())
    return np.memmap(path, np.float64, mode="r")


# NumPy arrays over memory that their owner marks read-only, each of six float64 items.
READ_ONLY_SOURCES = {
    "bytes object": lambda: np.frombuffer(np.arange(6, dtype=np.float64).tobytes(), np.float64),
    "flag cleared": lambda: frozen(np.arange(6.0)),
    "broadcast": lambda: np.broadcast_to(np.float64(2.0), (6,)),
    "2-D view": lambda: frozen(np.arange(12.0).reshape(3, 4))[::2, 1:],
}

# Every write of the library, each as a function of the Array; the operand arrays are writable.
WRITES = {
    "assign": (lambda A: core.assign(A, core.full(A.shape, 9.0, "double")), "operator="),
    "assign scalar": (lambda A: core.assign_scalar(A, 9.0, "double"), "operator="),
    "+= array": (lambda A: core.apply(A, "+=", core.full(A.shape, 1.0, "double")), "operator+="),
    "-= scalar": (lambda A: core.apply_scalar(A, "-=", 1.0, "double"), "operator-="),
    "*= array": (lambda A: core.apply(A, "*=", core.full(A.shape, 2.0, "double")), "operator*="),
    "/= scalar": (lambda A: core.apply_scalar(A, "/=", 2.0, "double"), "operator/="),
    "setItemFromInt64": (lambda A: A.set_item_from_int64([0] * A.dimensions, 9), "setItemFromInt64"),
    "set_item_at": (lambda A: A.set_item_at(0, 9.0, "double"), "set_item_at"),
    "getPointerOfDataSafely": (lambda A: A.set_first_item_safely(9.0, "double"), "getPointerOfDataSafely"),
}


def views(A):
    """The Array and what shares its memory: a copy, a view of one index, an unowned view."""
    yield A
    yield core.Array(A)
    yield A.take(0, 0) if A.dimensions > 1 else A[0]
    yield core.unowned_view(A.to_numpy())


@pytest.mark.parametrize("source", list(READ_ONLY_SOURCES))
@pytest.mark.parametrize("write", list(WRITES))
def test_every_write_into_read_only_memory_is_refused(source, write):
    n = READ_ONLY_SOURCES[source]()
    before = n.copy()
    do, operation = WRITES[write]
    for A in views(core.Array.from_numpy(n)):
        if write == "getPointerOfDataSafely" and not A.is_contiguous():
            continue  # refused for its layout first
        assert A.read_only
        with pytest.raises(ValueError, match=exactly(operation + READ_ONLY)):
            do(A)
    assert np.array_equal(n, before)


def test_read_only_memory_map_is_refused_and_stays_readable(read_only_map):
    A = core.Array.from_numpy(read_only_map)
    with pytest.raises(ValueError, match=exactly("operator=" + READ_ONLY)):
        core.assign_scalar(A, 1.0, "double")
    assert A.item_at(5, "double") == 5.0 and A.item_as_int64([4]) == 4
    assert core.compare(A, core.Array.from_numpy(np.arange(6.0))) == (True, False)


@pytest.mark.parametrize(
    "make",
    [
        lambda: np.zeros(3),
        lambda: np.zeros((2, 3))[:, 1:],
        lambda: np.frombuffer(bytearray(24), np.float64),
    ],
    ids=["array", "view", "bytearray"],
)
def test_writable_memory_takes_every_write(make):
    n = make()
    A = core.Array.from_numpy(n)
    assert not A.read_only
    for do, _ in WRITES.values():
        if A.is_contiguous() or do is not WRITES["getPointerOfDataSafely"][0]:
            do(A)


@pytest.mark.parametrize("source", list(READ_ONLY_SOURCES))
def test_numpy_form_of_read_only_memory_is_read_only(source):
    n = READ_ONLY_SOURCES[source]()
    A = core.Array.from_numpy(n)
    # The same NumPy array when nothing differs, else a new one that refuses writes too.
    assert A.to_numpy() is n
    for other in (core.unowned_view(n), A.take(0, 0) if A.dimensions > 1 else A[0], core.Array(A)):
        m = other.to_numpy()
        assert not m.flags.writeable
        with pytest.raises(ValueError):
            m[...] = 0


def test_memory_read_only_when_taken_stays_so_in_numpy_after_its_owner_allows_writes():
    n = frozen(np.arange(6.0))
    A = core.Array.from_numpy(n)
    n.setflags(write=True)
    m = A.to_numpy()
    assert A.read_only and m is not n and not m.flags.writeable
    assert m.tolist() == n.tolist()


def test_buffer_view_of_read_only_memory_is_read_only():
    n = frozen(np.arange(4, dtype=np.int32))
    view = core.array_from_buffer(n, False)
    assert view.read_only and not core.array_from_buffer(n, True).read_only
    with pytest.raises(ValueError, match=exactly("operator=" + READ_ONLY)):
        core.assign_scalar(view, 1, "int32")


# --- string items through the strides ---------------------------------------------------------


@pytest.mark.parametrize(
    "make, text",
    [
        (lambda: np.array([b"ab", b"cd", b"ef", b"gh"])[1::2], "cdgh"),
        (lambda: np.broadcast_to(np.array([b"xy"]), (3,)), "xyxyxy"),
        (lambda: np.asfortranarray(np.array([[b"a", b"b"], [b"c", b"d"]])), "abcd"),
        (lambda: np.array([[b"ab", b"c"], [b"d", b"ef"]]).T, "abdcef"),
        # Each item ends before its own padding; a NUL inside an item stays.
        (lambda: np.array([b"a", b"bc"], "S2"), "abc"),
        (lambda: np.array([b"a\0b"]), "a\0b"),
        (lambda: np.array([b"a\0", b"b"], "S3"), "ab"),
        (lambda: np.array(["αβ", "γ", "δε"])[::2], "αβδε"),
        (lambda: np.broadcast_to(np.array(["ω"]), (2, 2)), "ωωωω"),
        (lambda: np.array(["a\0b"]), "a\0b"),
        (lambda: np.array([b""] * 3, "S2"), ""),
    ],
    ids=["view", "broadcast", "Fortran", "transposed", "padding", "inner NUL", "NUL then padding",
         "Unicode view", "Unicode broadcast", "Unicode inner NUL", "all padding"],
)
def test_extract_string_reads_each_item_through_the_strides(make, text):
    assert core.Array.from_numpy(make()).extract_string() == text


@pytest.mark.parametrize(
    "a, b, equal",
    [
        (np.array([b"a\0b"]), np.array([b"a\0c"]), False),
        (np.array([b"a\0b"]), np.array([b"a\0b"]), True),
        (np.array([b"ab"], "S4"), np.array([b"ab"], "S2"), True),
        (np.array(["a\0b"]), np.array(["a\0c"]), False),
        (np.array([b"ab", b"cd", b"ef", b"gh"])[1::2], np.array([b"cd", b"gh"]), True),
    ],
    ids=["inner NUL differs", "inner NUL same", "padding", "Unicode inner NUL", "view"],
)
def test_string_items_compare_up_to_their_padding_only(a, b, equal):
    A, B = core.Array.from_numpy(a), core.Array.from_numpy(b)
    assert core.compare(A, B) == (equal, not equal)
    if a.size == 1:
        # The text comparison of a one-item array goes through the same item text.
        text = a[0].decode() if a.dtype.kind == "S" else a[0]
        assert core.compare(B, text) == (equal, not equal)


# --- buffer copies ----------------------------------------------------------------------------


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


# --- strides of arrays of no items ------------------------------------------------------------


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
