"""Conversion between core.Array and NumPy arrays in both directions, without copying: the
element types and the dtypes refused, strides, read-only arrays, object arrays of None,
strings (the empty string too), the argument forms, the bases of the NumPy arrays given out,
index vectors, and which side keeps the memory alive.

Covers array_support/arraybridge.hpp, core/python/array_binding.cpp and core/python/core_module.cpp
(the index vectors)."""

import gc
import subprocess
import sys
import weakref

import numpy as np
import pytest

import core
import suite_fixture
from harness.build_env import BUILD_DIR
from support.arrays import address, exactly
from support.arrays import recycled_heap  # noqa: F401  (the fixture)

UNSUPPORTED = "Unsupported NumPy dtype for Array"
OBJECT_NOT_NONE = "Only NumPy object arrays representing None are supported"
NEGATIVE = "Negative ssize_t cannot be converted to size_t"
TOO_LARGE = "size_t value exceeds ssize_t range"
NONE_DTYPE = "Cannot convert None-like Array to NumPy dtype"

# NumPy dtype, type code and item size.
SUPPORTED = [
    (np.bool_, 1, 1),
    (np.int8, 2, 1),
    (np.int16, 3, 2),
    (np.int32, 4, 4),
    (np.int64, 5, 8),
    (np.uint8, 6, 1),
    (np.uint16, 7, 2),
    (np.uint32, 8, 4),
    (np.uint64, 9, 8),
    (np.float32, 10, 4),
    (np.float64, 11, 8),
]


class Tracked(np.ndarray):
    """An ndarray that can be watched with a weak reference."""


def tracked(n):
    t = n.view(Tracked)
    return t, weakref.ref(t)


# NumPy to Array


@pytest.mark.parametrize("np_type, code, size", SUPPORTED, ids=[np.dtype(t[0]).name for t in SUPPORTED])
def test_every_supported_dtype_maps_to_its_code_and_back(np_type, code, size):
    n = np.zeros((2, 3), np_type)
    a = core.Array.from_numpy(n)
    assert (a.type_id, a.item_size, a.shape, a.strides) == (code, size, [2, 3], [3 * size, size])
    assert a.dtype == np.dtype(np_type).name
    assert a.owner_kind == 2
    assert a.numpy_dtype() is np.dtype(np_type)
    # A NumPy array made afresh over the same memory has the same dtype.
    assert core.unowned_view(n).to_numpy().dtype is np.dtype(np_type)


@pytest.mark.parametrize(
    "dtype",
    [
        np.dtype(np.int32).newbyteorder(),
        np.dtype(np.float64).newbyteorder(),
        np.dtype(np.float16),
        np.dtype(np.complex64),
        np.dtype(np.complex128),
        np.dtype(np.longlong),
        np.dtype(np.ulonglong),
        np.dtype(np.longdouble),
        np.dtype(">U3"),
        np.dtype("datetime64[s]"),
        np.dtype([("x", np.int32)]),
    ],
    ids=str,
)
def test_unsupported_dtypes_are_refused(dtype):
    if dtype.num in (9, 10):
        # Same kind and size as int64/uint64, but not the very dtype object of NumPy's long.
        assert dtype is not np.dtype(np.long) and dtype is not np.dtype(np.ulong)
    with pytest.raises(TypeError, match=exactly(UNSUPPORTED)):
        core.Array.from_numpy(np.zeros(3, dtype))


# Every element type of more than one byte, of the other byte order.
@pytest.mark.parametrize("numpy_dtype", [">f4", ">f8", ">i2", ">i4", ">i8", ">u2", ">u4", ">u8", ">U2"])
def test_numbers_and_texts_of_the_other_byte_order_are_refused(numpy_dtype):
    with pytest.raises(TypeError, match="Unsupported NumPy dtype for Array"):
        core.Array.from_numpy(np.zeros(2, numpy_dtype))


def test_a_subscript_of_a_one_item_strided_view_is_a_new_numpy_array_over_the_held_one():
    # The item has the held array's address and shape, and strides of its own.
    n = np.arange(6, dtype=np.int64)[::3][:1]
    item = core.Array.from_numpy(n)[0]
    m = item.to_numpy()
    assert m is not n and m.base is n.base  # NumPy names the owner of the memory
    assert (address(m), m.shape, m.strides, m.tolist()) == (address(n), (1,), (8,), [0])


def test_no_copy_from_numpy_and_writes_are_seen_both_ways():
    n = np.arange(12, dtype=np.int32).reshape(3, 4)
    a = core.Array.from_numpy(n)
    assert a.data_address == address(n)
    row = a.take(1, 0).to_numpy()  # a second NumPy array over the Array's memory
    n[1, 2] = 100
    assert row[2] == 100
    row[3] = -5
    assert n[1, 3] == -5


@pytest.mark.parametrize("np_type", [np.int8, np.int32, np.float64])
def test_slice_keeps_the_parent_strides(np_type):
    parent = np.arange(9, dtype=np_type).reshape(3, 3)
    s = parent[1:3, 1:3]
    a = core.Array.from_numpy(s)
    size = parent.itemsize
    assert (a.shape, a.strides) == ([2, 2], [3 * size, size])
    assert a.data_address == address(parent) + 4 * size  # one row and one column in
    assert a.to_numpy() is s
    assert a.take(1, 0).to_numpy().tolist() == [7, 8]


def test_fortran_order_keeps_its_strides():
    n = np.asfortranarray(np.arange(24.0).reshape(2, 3, 4))
    a = core.Array.from_numpy(n)
    assert (a.shape, a.strides) == ([2, 3, 4], [8, 16, 48])
    assert a.take(2, 2).to_numpy().tolist() == n[:, :, 2].tolist()


@pytest.mark.parametrize(
    "make",
    [lambda: np.arange(10)[::-1], lambda: np.arange(6.0).reshape(2, 3)[:, ::-1], lambda: np.arange(4)[::-2]],
    ids=["reversed", "reversed columns", "reversed step 2"],
)
def test_negative_strides_are_refused_by_the_text_as_it_stands_and_the_docstring_tells_the_fix(make):
    with pytest.raises(OverflowError, match=exactly(NEGATIVE)):
        core.Array.from_numpy(make())
    doc = core.Array.from_numpy.__doc__
    assert "a[::-1]" in doc and NEGATIVE in doc and "numpy.ascontiguousarray(a)" in doc


def test_read_only_arrays_are_accepted_and_stay_read_only():
    n = np.arange(6.0).reshape(2, 3)
    n.setflags(write=False)
    a = core.Array.from_numpy(n)
    assert a.data_address == address(n) and a.shape == [2, 3]
    assert a.to_numpy() is n
    assert not a.take(0, 0).to_numpy().flags.writeable


@pytest.mark.parametrize(
    "make",
    [
        lambda: np.array([], dtype=object),
        lambda: np.empty((2, 0), dtype=object),
        lambda: np.array(None, dtype=object),
        lambda: np.array([None], dtype=object),
        lambda: np.full((1, 1, 1), None, dtype=object),
    ],
    ids=["empty", "empty 2d", "0-d None", "one None", "one None 3d"],
)
def test_object_arrays_of_none_give_the_none_like_array(make):
    a = core.Array.from_numpy(make())
    assert a.is_none() and a.type_id == 0


@pytest.mark.parametrize(
    "make",
    [
        lambda: np.array([1], dtype=object),
        lambda: np.array(1, dtype=object),
        lambda: np.array([None, None], dtype=object),
        lambda: np.array(["x"], dtype=object),
    ],
    ids=["one 1", "0-d 1", "two None", "one str"],
)
def test_other_object_arrays_are_refused(make):
    with pytest.raises(TypeError, match=exactly(OBJECT_NOT_NONE)):
        core.Array.from_numpy(make())


@pytest.mark.parametrize(
    "values, dtype, code, size",
    [([b"hello", b"ab"], "S5", 12, 5), (["abc", "xy"], "U3", 13, 12), (["\u03c1\u03c9\U0001f600", "a"], "U3", 13, 12)],
    ids=["S5", "U3", "U3 beyond ASCII"],
)
def test_string_arrays_round_trip(values, dtype, code, size):
    n = np.array(values, dtype=dtype)
    a = core.Array.from_numpy(n)
    assert (a.type_id, a.item_size, a.shape, a.dtype) == (code, size, [2], dtype)
    assert a.has_string()
    assert a.numpy_dtype() == np.dtype(dtype)
    assert a.to_numpy() is n
    fresh = core.unowned_view(n).to_numpy()
    assert fresh.dtype == np.dtype(dtype) and fresh.tolist() == values


# Array to NumPy


@pytest.mark.parametrize(
    "make",
    [
        lambda: np.arange(5, dtype=np.int32),
        lambda: np.arange(6.0).reshape(2, 3)[:, 1:],
        lambda: np.asfortranarray(np.ones((3, 2), np.uint16)),
        lambda: np.array(3.5),
        lambda: np.empty(0, np.int8),
        lambda: np.arange(4).view(Tracked),
    ],
    ids=["1d", "slice", "fortran", "0-d", "empty", "subclass"],
)
def test_numpy_array_comes_back_as_the_same_object(make):
    n = make()
    assert core.Array.from_numpy(n).to_numpy() is n


def test_from_numpy_takes_its_argument_by_name_and_to_numpy_works_on_subclasses():
    class Sub(core.Array):
        pass

    n = np.arange(6.0).reshape(2, 3)
    assert core.Array.from_numpy(array=n).to_numpy() is n
    assert Sub(core.Array.from_numpy(n)).to_numpy() is n


ONE_ARGUMENT = "from_numpy() takes one argument, array"


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: core.Array.from_numpy([1, 2]), "from_numpy(): array must be a NumPy array, not list"),
        (lambda: core.Array.from_numpy(None), "from_numpy(): array must be a NumPy array, not NoneType"),
        (lambda: core.Array.from_numpy(), ONE_ARGUMENT),
        (lambda: core.Array.from_numpy(np.ones(2), np.ones(2)), ONE_ARGUMENT),
        (lambda: core.Array.from_numpy(values=np.ones(2)), ONE_ARGUMENT),
        (lambda: core.Array.from_numpy(np.ones(2), array=np.ones(2)), ONE_ARGUMENT),
        (lambda: core.Array.to_numpy(np.ones(2)),
         "descriptor 'to_numpy' for 'core.Array' objects doesn't apply to a 'numpy.ndarray' object"),
        (lambda: core.Array().to_numpy(1), "Array.to_numpy() takes no arguments (1 given)"),
    ],
    ids=["list", "None", "no argument", "two", "other name", "twice", "foreign self", "argument to to_numpy"],
)
def test_conversions_refuse_other_arguments(call, message):
    with pytest.raises(TypeError, match=exactly(message)):
        call()


def test_no_copy_to_numpy_and_writes_are_seen_both_ways():
    a = core.zeros([2, 3], "double")
    first, second = a.to_numpy(), a.to_numpy()
    assert address(first) == address(second) == a.data_address
    first[1, 2] = 4.0
    assert second[1, 2] == 4.0
    assert first.flags.writeable


@pytest.mark.parametrize("order, strides", [("C", (12, 4)), ("F", (4, 8))])
def test_to_numpy_keeps_shape_strides_and_dtype(order, strides):
    n = core.zeros([2, 3], "float", order).to_numpy()
    assert (n.shape, n.strides, n.dtype) == ((2, 3), strides, np.float32)


def test_base_of_an_array_that_owns_its_memory_is_a_capsule():
    for a in (core.zeros([2, 3], "int16"), core.Array("hello")):
        assert type(a.to_numpy().base).__name__ == "PyCapsule"


@pytest.mark.parametrize("index", [0, 2], ids=["same address", "other address"])
def test_base_of_a_changed_numpy_array_is_the_held_array(index):
    n = np.empty((3, 4))  # owns its data, so NumPy does not skip it in the chain of bases
    n[...] = np.arange(12.0).reshape(3, 4)
    row = core.Array.from_numpy(n).take(index, 0)
    assert row.owner_kind == 2
    m = row.to_numpy()
    assert m is not n and m.base is n
    assert address(m) == address(n) + index * 4 * 8 and m.tolist() == n[index].tolist()


def test_base_of_an_unowned_view_is_none():
    n = np.arange(4.0)
    view = core.unowned_view(n)
    assert (view.owner_kind, view.owns_memory) == (0, False)
    m = view.to_numpy()
    assert m.base is None
    assert address(m) == address(n)  # not copied although nothing holds the memory


def test_none_like_array_round_trip():
    n = core.Array().to_numpy()
    assert (n.ndim, n.dtype) == (0, np.dtype(object)) and n[()] is None
    back = core.Array.from_numpy(n)
    assert back.is_none() and back.type_id == 0


def test_none_like_array_has_no_dtype():
    with pytest.raises(TypeError, match=exactly(NONE_DTYPE)):
        core.Array().numpy_dtype()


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


# Index vectors


@pytest.mark.parametrize("values", [[2**63], [0, 2**63], [2**64 - 1]], ids=str)
def test_to_ssize_vector_refuses_values_beyond_ssize_t(values):
    with pytest.raises(OverflowError, match=exactly(TOO_LARGE)):
        core.to_ssize_vector(values)


def test_to_ssize_vector_accepts_the_largest_ssize_t():
    assert core.to_ssize_vector([2**63 - 1, 0, 5]) == [2**63 - 1, 0, 5]


def test_to_size_vector_refuses_negative_values():
    assert core.to_size_vector([0, 2**63 - 1]) == [0, 2**63 - 1]
    with pytest.raises(OverflowError, match=exactly(NEGATIVE)):
        core.to_size_vector([3, -1])


# Lifetime

BIG = 1 << 18  # 2 MiB of doubles: a block of its own, unmapped when freed


def test_array_keeps_the_numpy_memory_alive():
    n = np.arange(BIG, dtype=np.float64)
    row = core.Array.from_numpy(n.reshape(2, -1)).take(1, 0)
    del n
    gc.collect()
    junk = np.full(BIG, -1.0)  # would take the freed block
    assert (row.to_numpy() == np.arange(BIG // 2, BIG, dtype=np.float64)).all()
    del junk


def test_numpy_array_keeps_the_array_memory_alive():
    a = core.full([BIG], 3.5, "double")
    n = a.to_numpy()
    del a
    gc.collect()
    junk = np.full(BIG, -1.0)
    assert (n == 3.5).all()
    del junk


def test_array_holds_exactly_one_reference_to_its_numpy_array():
    n = np.zeros(8)
    before = sys.getrefcount(n)
    a = core.Array.from_numpy(n)
    assert sys.getrefcount(n) == before + 1
    copy = core.Array(a)
    assert sys.getrefcount(n) == before + 1  # copies share the one owner
    back = a.to_numpy()
    assert back is n
    del back, a, copy
    assert sys.getrefcount(n) == before


# Arrays that Python receives as new objects of their own.
NEW_ARRAYS = {
    "from_numpy": lambda: core.Array.from_numpy(np.arange(6.0)),
    "from_numpy of a view": lambda: core.Array.from_numpy(np.arange(12.0).reshape(3, 4)[:, ::2]),
    "empty": lambda: core.empty([2, 3], "int32"),
    "zeros": lambda: core.zeros((4,), "double", "F"),
}


@pytest.mark.parametrize("make", NEW_ARRAYS.values(), ids=NEW_ARRAYS.keys())
def test_a_new_array_is_an_array_object_freed_with_its_last_reference(make):
    a = make()
    assert type(a) is core.Array and sys.getrefcount(a) == 2  # a, and getrefcount's argument
    node = core.Node("n")
    node.set_data(a)
    assert node.data() is not a and node.data().to_numpy().tolist() == a.to_numpy().tolist()
    watch = weakref.ref(a)
    del a
    assert watch() is None
    # Objects made where freed ones were are new ones, each its own.
    others = [make() for _ in range(8)]
    assert len({id(o) for o in others}) == 8 and all(sys.getrefcount(o) == 3 for o in others)


@pytest.mark.parametrize("make", NEW_ARRAYS.values(), ids=NEW_ARRAYS.keys())
def test_a_new_array_and_its_numpy_array_outlive_each_other(make):
    a = make()
    n = a.to_numpy()
    values = n.copy()
    del a
    gc.collect()
    junk = [np.full(64, -1.0) for _ in range(64)]
    assert np.array_equal(n, values) and core.Array.from_numpy(n).to_numpy() is n
    b = make()
    m = b.to_numpy()
    del m
    gc.collect()
    assert b.to_numpy().shape == values.shape and b.size == values.size
    del junk


def test_the_last_holder_may_let_go_on_a_thread_without_the_interpreter_lock():
    n = np.zeros(8)
    before = sys.getrefcount(n)
    suite_fixture.release_on_another_thread(n)
    assert sys.getrefcount(n) == before


def test_the_last_holder_may_let_go_while_the_interpreter_ends():
    # A node in a module global holds NumPy memory until the interpreter's end clears the
    # globals: the reference is then left to the interpreter, and the process ends cleanly.
    code = (f"import sys; sys.path.insert(0, {str(BUILD_DIR)!r}); import numpy as np, core; "
            "kept = core.Node('n'); kept.set_data(core.Array.from_numpy(np.arange(10.0)))")
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120,
                            stdin=subprocess.DEVNULL)
    assert (result.returncode, result.stdout, result.stderr) == (0, "", "")


def test_numpy_array_is_released_when_the_last_array_goes():
    t, watch = tracked(np.arange(10.0))
    a = core.Array.from_numpy(t)
    row = a.take(3, 0)
    del t
    gc.collect()
    assert watch() is not None
    del a
    gc.collect()
    assert watch() is not None  # the sub-array still holds the owner
    del row
    gc.collect()
    assert watch() is None


def test_capsule_releases_the_owner_when_numpy_frees_it():
    # A buffer view holds its source in a plain owner, so its NumPy array gets a capsule base.
    t, watch = tracked(np.arange(10.0))
    view = core.array_from_buffer(t, False)
    del t
    n = view.to_numpy()
    assert type(n.base).__name__ == "PyCapsule"
    del view
    gc.collect()
    assert watch() is not None and n[9] == 9.0
    del n
    gc.collect()
    assert watch() is None
