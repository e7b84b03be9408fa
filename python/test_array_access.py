"""Array inspection and access: what an array is, the printed form and its description, flat
indices, one-index views and take, items by flat index and through the Data interface (as
int64), flat copies, contiguity, the ArrayMust checks and their messages, the refusals of an
item of another type and of an index out of range (a negative one too) with the range it must
lie in, the texts of string arrays, and read-only memory through every write, view and copy.

Covers core/include/core/Array.hpp, core/include/core/Data.hpp, core/src/array/Array.cpp,
core/src/array/ArrayAccess.cpp, core/src/array/Data.cpp, core/src/array/item_order.cpp, core/src/array/number_text.hpp,
core/src/array/array_text.hpp, core/src/utils.cpp (the clipping of texts), core/python/array_binding.cpp,
core/python/array_access_binding.cpp and core/python/indexes.hpp."""

import numpy as np
import pytest

import core
from support.arrays import ELEMENT_TYPES, RHO_OMEGA, TYPE_NAMES as ALL, array, exactly, int_range, read_only

READ_ONLY = ": the array's memory is read-only"
NUMPY_TYPES = {name: numpy_type for name, _, _, numpy_type in ELEMENT_TYPES}


# What an array is


@pytest.mark.parametrize("make, none, scalar", [
    (lambda: core.Array(), True, False),
    (lambda: array([], np.int32), True, False),
    (lambda: array(np.zeros((2, 0)), np.float64), True, False),
    (lambda: array([5], np.int32), False, True),
    (lambda: array([[5]], np.int8), False, True),
    (lambda: array([5, 6], np.int32), False, False),
    (lambda: core.Array("a"), False, False),
], ids=["none-like", "empty", "empty 2-d", "one item", "one item 2-d", "two items", "text"])
def test_none_like_and_scalar_arrays(make, none, scalar):
    a = make()
    assert (a.is_none(), a.is_scalar()) == (none, scalar)


@pytest.mark.parametrize("numpy_dtype, dtype", [("U3", "U3"), ("U1", "U1"), ("S3", "S3"), ("<u2", "uint16")])
def test_the_element_type_name_of_string_and_number_arrays(numpy_dtype, dtype):
    a = array(["abc"] if numpy_dtype[0] in "US" else [1], numpy_dtype)
    assert a.dtype == dtype
    assert a.to_numpy().dtype == np.dtype(numpy_dtype)


def test_an_array_without_an_element_type_names_its_type_none():
    assert core.Array().dtype == "none"
    assert core.Array.from_numpy(np.array(None)).dtype == "none"


# Printed form


# The arrays are made in the test: an Array over NumPy memory must not outlive the interpreter.
@pytest.mark.parametrize("make, expected", [
    (lambda: core.Array(), b"None"),
    (lambda: core.zeros([0], "int8"), b"None"),
    (lambda: core.array_from_string("test string"), b"test string"),
    (lambda: core.array_from_unicode_string(RHO_OMEGA), RHO_OMEGA.encode()),
    (lambda: core.Array("Ξυπέλ"), "Ξυπέλ".encode()),
    # more than one text: the list form
    (lambda: core.Array.from_numpy(np.array([b"ab", b"c"])), b"[ ab c ]\n"),
    (lambda: core.Array.from_numpy(np.array([["ξa"], ["b"]])), "[ ξa b ]\n".encode()),
    (lambda: core.Array.from_numpy(np.array([[1, 2], [3, 4]], dtype=np.int32)), b"[ 1 2 3 4 ]\n"),
    (lambda: core.Array.from_numpy(np.array([-1, 0, 127], dtype=np.int8)), b"[ -1 0 127 ]\n"),
    (lambda: core.Array.from_numpy(np.array([255, 0], dtype=np.uint8)), b"[ 255 0 ]\n"),
    (lambda: core.Array.from_numpy(np.array([True, False])), b"[ 1 0 ]\n"),
    (lambda: core.Array.from_numpy(np.array([1.5, -0.25, 1e20], dtype=np.float64)), b"[ 1.5 -0.25 1e+20 ]\n"),
    (lambda: core.Array.from_numpy(np.array([0.1], dtype=np.float32)), b"[ 0.1 ]\n"),
    (lambda: core.Array.from_numpy(np.array([2**64 - 1], dtype=np.uint64)), b"[ 18446744073709551615 ]\n"),
    (lambda: core.scalar(7, "int16"), b"[ 7 ]\n"),
    (lambda: core.Array.from_numpy(np.array([65535, 1], dtype=np.uint16)), b"[ 65535 1 ]\n"),
    (lambda: core.Array.from_numpy(np.array([-32768, 2**31 - 1], dtype=np.int64)), b"[ -32768 2147483647 ]\n"),
    (lambda: core.Array.from_numpy(np.array([2**32 - 1], dtype=np.uint32)), b"[ 4294967295 ]\n"),
])
def test_print_string_at_width_80(make, expected):
    assert make().print_string(80) == expected


def test_strided_view_prints_its_own_items_in_index_order():
    base = np.arange(1, 10, dtype=np.int32).reshape(3, 3)
    view = core.Array.from_numpy(base[1:3, 1:3])
    assert not view.is_contiguous()
    assert view.print_string(80) == b"[ 5 6 8 9 ]\n"
    transposed = core.Array.from_numpy(base.T)
    assert transposed.print_string(80) == b"[ 1 4 7 2 5 8 3 6 9 ]\n"


@pytest.mark.parametrize("values, printed", [
    (np.array([b"ab", b"c"]), "[ ab c ]\n"),
    (np.array([True, False]), "[ 1 0 ]\n"),
    (np.array([-1, 5], np.int8), "[ -1 5 ]\n"),
    (np.array([255], np.uint8), "[ 255 ]\n"),
    (np.array([0.1, 1e20, -2.5]), "[ 0.1 1e+20 -2.5 ]\n"),
    (np.array([0.1], np.float32), "[ 0.1 ]\n"),
    (np.asfortranarray(np.arange(6).reshape(2, 3)), "[ 0 1 2 3 4 5 ]\n"),
    (np.arange(12).reshape(3, 4)[:, ::2], "[ 0 2 4 6 8 10 ]\n"),
])
def test_the_printed_form_lists_items_in_c_index_order_as_numbers(values, printed):
    assert core.Array.from_numpy(values).print_text(80) == printed


@pytest.mark.parametrize("stop, expected", [
    (100, b"[ 0 1 2 3 4 5 6 7 8 9 10...93 94 95 96 97 98 99 ]\n"),
    (101, b"[ 0 1 2 3 4 5 6 7 8 9 10...4 95 96 97 98 99 100 ]\n"),
])
def test_long_array_is_clipped_at_width_50(stop, expected):
    assert int_range(stop).print_string(50) == expected
    assert len(expected) == 50


def test_clipping_is_the_same_for_a_huge_array_and_keeps_the_ends():
    a = core.Array.from_numpy(np.arange(10**6, dtype=np.int64))
    s = a.print_string(50)
    assert s == b"[ 0 1 2 3 4 5 6 7 8 9 10...999997 999998 999999 ]\n"
    assert len(s) == 50


@pytest.mark.parametrize("width", [5, 6, 7, 10, 11, 12, 13, 20, 33, 49, 50, 51, 292, 293])
def test_clipped_form_fits_the_width_and_ends_with_a_newline(width):
    full = int_range(100).print_string(10**6)
    s = int_range(100).print_string(width)
    assert len(s) <= width and s.endswith(b"\n")
    if len(full) <= width:
        assert s == full
    else:
        head, tail = s[:-1].split(b"...")
        assert full.startswith(head) and full[:-1].endswith(tail)


def test_form_of_exactly_the_width_is_not_clipped():
    assert int_range(5).print_string(14) == b"[ 0 1 2 3 4 ]\n"
    assert int_range(5).print_string(13) != b"[ 0 1 2 3 4 ]\n"


@pytest.mark.parametrize("values, width", [([0, 1, 2, 3, 4], 14), ([7], 6), (np.arange(12), 30)])
def test_a_list_form_one_character_short_of_the_width_is_printed_whole(values, width):
    # "[ 0 1 2 3 4 ]" and its newline take 14 characters.
    a = array(values, np.int32)
    whole = "[ " + "".join(f"{v} " for v in np.asarray(values).ravel()) + "]\n"
    assert len(whole) == width
    assert a.print_text(width) == whole
    clipped = a.print_text(width - 1)
    assert len(clipped) == width - 1 and "..." in clipped and clipped.endswith("\n")


@pytest.mark.parametrize("width", [10, 11, 20, 21, 40])
def test_a_clipped_list_form_is_exactly_the_width(width):
    text = array(np.arange(100), np.int64).print_text(width)
    assert len(text) == width
    assert text.startswith("[ 0") and "..." in text and text.endswith("\n")


@pytest.mark.parametrize("width, expected", [(0, b""), (1, b"\n"), (2, b".\n"), (4, b"...\n"), (5, b"[...\n")])
def test_tiny_widths(width, expected):
    assert int_range(100).print_string(width) == expected


def test_long_text_is_clipped_without_cutting_a_character():
    text = core.array_from_unicode_string(RHO_OMEGA * 30)
    s = text.print_string(12)
    assert s.decode() == RHO_OMEGA * 2 + "..."
    assert core.array_from_string("0123456789").print_string(6) == b"012..."
    # A width below the marker's keeps the start of the marker, none of the text.
    assert [core.array_from_string("0123456789").print_string(w) for w in range(4)] == [b"", b".", b"..", b"..."]


def test_a_text_that_fits_the_width_is_printed_whole():
    assert core.Array("abcdef").print_text(6) == "abcdef"
    assert core.Array("abcdefg").print_text(6) == "abc..."


@pytest.mark.parametrize("width, expected", [(3, "..."), (2, ".."), (4, "a...")])
def test_a_text_clipped_to_a_width_at_the_marker(width, expected):
    assert core.Array("abcdefg").print_text(width) == expected


def test_a_clipped_text_is_never_cut_inside_a_character():
    text = core.array_from_unicode_string("aééé")  # a, then characters of 2 bytes
    assert text.print_string(6) == "aé...".encode()
    assert text.print_string(5) == "a...".encode()


def test_print_writes_the_form_and_one_newline(capfd):
    core.Array().print(80)
    int_range(3).print(80)
    core.array_from_string("abc").print(80)
    int_range(3).print(0)  # the empty form, and its newline
    assert capfd.readouterr().out == "None\n[ 0 1 2 ]\nabc\n\n"


@pytest.mark.parametrize("make, parts", [
    (lambda: int_range(5), ["int32", "shape (5,)", "strides (4,)", "5 items of 4 bytes",
                            "contiguous in C and Fortran order", "a shared block"]),
    (lambda: core.zeros([2, 3], "uint16"), ["uint16", "shape (2, 3)", "strides (6, 2)", "contiguous in C order"]),
    (lambda: core.zeros([2, 3], "float", "F"), ["float32", "strides (4, 8)", "contiguous in Fortran order"]),
    (lambda: core.Array.from_numpy(np.zeros((3, 3), dtype=np.float32)[1:, 1:]), ["not contiguous", "a NumPy array"]),
    (lambda: core.unowned_view(np.zeros(2)), ["float64", "nothing (a view)"]),
    (lambda: core.array_from_unicode_string("ab"), ["U2", "1 items of 8 bytes"]),
])
def test_info_describes_the_array(make, parts):
    info = make().info()
    assert all(part in info for part in parts), info
    assert "\n" not in info
    assert core.Array().info()


@pytest.mark.parametrize("make, shape, owner", [
    (lambda: array([1, 2, 3], np.int32), "(3,)", "a NumPy array"),
    (lambda: core.zeros([2, 3], "int32"), "(2, 3)", "a shared block"),
    (lambda: core.unowned_view(np.zeros(4)), "(4,)", "nothing (a view)"),
    (lambda: core.Array.from_numpy(np.array(5.0)), "()", "a NumPy array"),
])
def test_info_names_the_shape_and_the_owner(make, shape, owner):
    text = make().info()
    assert f"shape {shape}," in text
    assert text.endswith("owned by " + owner)


@pytest.mark.parametrize("values, layout", [
    (np.arange(6).reshape(2, 3), "contiguous in C order"),
    (np.asfortranarray(np.arange(6).reshape(2, 3)), "contiguous in Fortran order"),
    (np.arange(12).reshape(3, 4)[:, ::2], "not contiguous"),
    (np.array([[1]]), "contiguous in C and Fortran order"),
    (np.arange(4), "contiguous in C and Fortran order"),
])
def test_info_names_the_layout(values, layout):
    assert f", {layout}, owned by" in core.Array.from_numpy(values).info()


# Flat index, views and items


@pytest.mark.parametrize("order, probes", [
    ("C", {(0, 0, 0): 0, (1, 2, 3): 23, (0, 1, 2): 6, (1, 0, 0): 12}),
    ("F", {(0, 0, 0): 0, (1, 2, 3): 23, (0, 1, 2): 14, (1, 0, 0): 1}),
])
def test_flat_index_follows_the_memory_order(order, probes):
    a = core.empty([2, 3, 4], "int8", order)
    for index, expected in probes.items():
        assert a.flat_index(list(index)) == expected


def test_flat_index_counts_items_not_bytes_and_refuses_bad_indices():
    assert core.zeros([2, 3], "float64").flat_index([1, 2]) == 5
    view = core.Array.from_numpy(np.zeros((3, 3), dtype=np.int32)[1:, 1:])
    assert view.flat_index([1, 1]) == 4
    with pytest.raises(ValueError, match="out of range"):
        core.zeros([2, 3], "int32").flat_index([2, 0])
    with pytest.raises(ValueError):
        core.zeros([2, 3], "int32").flat_index([1])
    with pytest.raises(ValueError, match="None-like"):
        core.Array().flat_index([])
    # Items 6 bytes apart do not lie at whole items of 4 bytes.
    odd = core.Array.from_numpy(np.lib.stride_tricks.as_strided(np.zeros(8, np.int32), (3,), (6,)))
    assert odd.flat_index([2]) == 3
    with pytest.raises(ValueError, match="not at a whole number of items of 4 bytes"):
        odd.flat_index([1])


def test_the_flat_index_of_an_item_of_no_bytes_is_0():
    assert core.array_from_string("").flat_index([0]) == 0
    assert core.array_from_unicode_string("").flat_index([0]) == 0


def test_the_flat_index_counts_items_not_bytes():
    a = core.Array.from_numpy(np.arange(10, dtype=np.int64)[::2])
    assert a.flat_index([3]) == 6
    assert a.item_at(a.flat_index([3]), "int64") == 6


@pytest.mark.parametrize("access", ["item_at", "set_item_at"])
def test_a_flat_index_reaches_the_last_item_in_memory_and_not_one_past_it(access):
    # Every second item of ten: the array spans items 0 to 8 of its memory.
    source = np.arange(10, dtype=np.int32)
    a = core.Array.from_numpy(source[::2])
    use = (lambda i: a.item_at(i, "int32")) if access == "item_at" else (lambda i: a.set_item_at(i, -1, "int32"))
    use(8)
    with pytest.raises(ValueError, match=exactly("getItemAtIndex: index 9 out of range for the 9 items of the memory "
                                                 "that the array spans (valid: 0 to 8)")):
        use(9)
    assert source[9] == 9


@pytest.mark.parametrize("dtype", ALL)
def test_one_index_view_is_a_scalar_over_the_parent_memory(dtype):
    a = core.zeros([2], dtype)
    a.to_numpy()[1] = 1
    item = a[1]
    assert item.is_scalar() and item.shape == [1] and item.dtype == a.dtype
    assert item.data_address == a.data_address + a.item_size
    assert item.owner_kind == a.owner_kind
    assert item.to_numpy().tolist() == [1] and a[0].to_numpy().tolist() == [0]
    with pytest.raises(ValueError, match="out of range for extent 2"):
        a[2]


# A subscript or take keeps what owns the memory: a NumPy array, a shared block, or nothing.
@pytest.mark.parametrize("make, kind", [
    (lambda n: core.Array.from_numpy(n), 2),
    (lambda n: core.Array.from_numpy(n[::-1][::-1]), 2),
    (lambda n: core.array_from_rows(n.tolist(), "int64", True) if n.ndim == 2 else
     core.array_from_vector(n.tolist(), "int64", True), 1),
    (lambda n: core.unowned_view(n), 0),
], ids=["NumPy", "NumPy view", "shared block", "unowned view"])
@pytest.mark.parametrize("shape", [(4,), (2, 3)])
def test_an_item_taken_by_subscript_keeps_the_owner_kind(make, kind, shape):
    n = np.arange(int(np.prod(shape)), dtype=np.int64).reshape(shape)
    a = make(n)
    assert a.owner_kind == kind
    for part in (a[1], a.take(1, 0)):
        assert (part.owner_kind, part.owns_memory) == (kind, kind != 0)
        assert np.array_equal(part.to_numpy().reshape(n[1].shape), n[1])


def test_one_index_view_of_a_matrix_is_a_row_and_bad_indices_are_refused():
    a = core.Array.from_numpy(np.arange(6, dtype=np.int16).reshape(2, 3))
    row = a[1]
    assert row.shape == [3] and row.print_string(80) == b"[ 3 4 5 ]\n"
    with pytest.raises(ValueError, match="out of range"):
        a[2]
    with pytest.raises(ValueError):
        core.Array()[0]


def test_a_subscript_of_an_array_of_no_dimensions_is_refused():
    # Not an IndexError: there is no extent that the index is past.
    with pytest.raises(ValueError) as error:
        core.zeros([], "int32")[0]
    assert str(error.value) == "operator[]: the array has no dimension to index"
    assert not isinstance(error.value, IndexError)


def test_take_of_an_array_without_items_gives_an_array_without_items():
    part = core.zeros([0, 3], "int32").take(2, 1)
    assert (part.shape, part.size, part.data_address) == ([0], 0, 0)


def test_a_subscript_refuses_the_index_at_the_extent():
    a = array([[1, 2], [3, 4]], np.int32)
    assert a[1].to_numpy().tolist() == [3, 4]
    with pytest.raises(ValueError, match=r"operator\[\]: index 2 out of range for extent 2"):
        a[2]


@pytest.mark.parametrize("axis, index, expected", [(0, 1, [3, 4, 5]), (1, 2, [2, 5]), (1, 0, [0, 3])])
def test_take_gives_the_items_at_one_index_of_an_axis(axis, index, expected):
    assert array(np.arange(6).reshape(2, 3), np.int32).take(index, axis).to_numpy().tolist() == expected


@pytest.mark.parametrize("index, axis, message", [
    (0, 2, "take: axis 2 out of range for 2 dimensions"),
    (2, 0, "take: index 2 out of range for extent 2"),
    (3, 1, "take: index 3 out of range for extent 3"),
])
def test_take_refuses_an_axis_or_index_at_the_bound(index, axis, message):
    with pytest.raises(ValueError, match=message):
        array(np.arange(6).reshape(2, 3), np.int32).take(index, axis)


def test_item_at_index_reads_memory_and_refuses_another_type_or_an_index_past_the_memory():
    values = np.array([10, 20, 30], dtype=np.int32)
    a = core.Array.from_numpy(values)
    values[2] = 33
    assert a.item_at(2, "int32") == 33
    with pytest.raises(ValueError, match=exactly("getItemAtIndex: an item of type float (float32) requested from int32 "
                                                 "items")):
        a.item_at(0, "float")
    with pytest.raises(ValueError, match="getItemAtIndex: index 3 out of range"):
        a.item_at(3, "int32")
    # A strided view reaches every flat index up to its last item, as getFlatIndex counts them.
    view = core.Array.from_numpy(np.arange(9, dtype=np.int32).reshape(3, 3)[1:, 1:])
    assert view.item_at(view.flat_index([1, 1]), "int32") == 8
    with pytest.raises(ValueError):
        view.item_at(5, "int32")


@pytest.mark.parametrize("make, call, message", [
    (lambda: core.zeros([2], "float64"), lambda a: a.item_at(0, "int32"), "getItemAtIndex: an item of type int32 "
     "requested from float64 items"),
    (lambda: core.zeros([2], "float32"), lambda a: a.set_item_at(0, 1, "double"), "getItemAtIndex: an item of type "
     "double (float64) requested from float32 items"),
    (lambda: core.Array(), lambda a: a.item_at(0, "int8"), "getItemAtIndex: an item of type int8 requested from a "
     "None-like array"),
    (lambda: core.Array("abc"), lambda a: a.item_at(0, "uint8"), "getItemAtIndex: an item of type uint8 requested from "
     "byte-string items of 3 bytes"),
    (lambda: core.zeros([2], "int64"), lambda a: a.set_first_item_safely(1, "uint64"), "getPointerOfDataSafely: an "
     "item of type uint64 requested from int64 items"),
], ids=["read", "write", "none-like", "byte strings", "first item"])
def test_an_item_of_another_type_is_refused_naming_both_types(make, call, message):
    with pytest.raises(ValueError) as error:
        call(make())
    assert str(error.value) == message


# Every operation that takes an index, given a negative one (Python's count from the end, which
# the library has not): refused with the index as written and the range it must lie in.
NEGATIVE_INDEXES = {
    "subscript": (lambda a: a[-1], "operator[]: index -1 out of range for extent 2 (valid: 0 to 1)"),
    "item_at": (lambda a: a.item_at(-1, "int32"),
                "getItemAtIndex: index -1 out of range for the 6 items of the memory that the array spans (valid: 0 "
                "to 5)"),
    "set_item_at": (lambda a: a.set_item_at(-6, 0, "int32"),
                    "getItemAtIndex: index -6 out of range for the 6 items of the memory that the array spans (valid: "
                    "0 to 5)"),
    "take index": (lambda a: a.take(-1, 1), "take: index -1 out of range for extent 3 (valid: 0 to 2)"),
    "take axis": (lambda a: a.take(0, -1), "take: axis -1 out of range for 2 dimensions (valid: 0 to 1)"),
    "flat_index": (lambda a: a.flat_index([0, -2]), "index -2 out of range for extent 3 (valid: 0 to 2)"),
    "item_as_int64": (lambda a: a.item_as_int64([-1, 0]), "index -1 out of range for extent 2 (valid: 0 to 1)"),
    "set_item_from_int64": (lambda a: a.set_item_from_int64([1, -3], 0),
                            "index -3 out of range for extent 3 (valid: 0 to 2)"),
}


@pytest.mark.parametrize("call, message", NEGATIVE_INDEXES.values(), ids=NEGATIVE_INDEXES.keys())
def test_a_negative_index_is_refused_with_the_index_and_its_range(call, message):
    a = array([[1, 2, 3], [4, 5, 6]], np.int32)
    with pytest.raises(ValueError) as error:
        call(a)
    assert str(error.value) == message
    assert a.to_numpy().tolist() == [[1, 2, 3], [4, 5, 6]]


def test_a_subscript_past_either_end_is_an_index_error():
    a = array([1, 2], np.int32)
    for index in (2, -1):
        with pytest.raises(IndexError, match=exactly(f"operator[]: index {index} out of range for extent 2 (valid: 0 "
                                                     "to 1)")):
            a[index]
    with pytest.raises(ValueError, match=exactly("operator[]: index 0 out of range for extent 0 (valid: none)")):
        core.zeros([0], "int8")[0]


@pytest.mark.parametrize("make", [lambda: core.zeros([0], "int32"),
                                  lambda: core.Array.from_numpy(np.zeros((2, 0), np.int32))],
                         ids=["no memory", "NumPy memory"])
def test_an_array_without_items_has_no_item_at_any_flat_index(make):
    a = make()
    message = "getItemAtIndex: index 0 out of range for the 0 items of the memory that the array spans (valid: none)"
    with pytest.raises(ValueError, match=exactly(message)):
        a.item_at(0, "int32")
    with pytest.raises(ValueError, match=exactly(message)):
        a.set_item_at(0, 1, "int32")


# Items of every element type, read and written by flat index: the item of that type, an
# index past the memory and another type refused.
@pytest.mark.parametrize("dtype", ALL)
def test_items_of_each_element_type_are_read_and_written_by_flat_index(dtype):
    source = np.array([1, 0, 1] if dtype == "bool" else [3, 5, 7], dtype=NUMPY_TYPES[dtype])
    a = core.Array.from_numpy(source)
    assert [a.item_at(i, dtype) for i in range(3)] == source.tolist()
    a.set_item_at(1, True if dtype == "bool" else 9, dtype)
    assert source.tolist() == ([True, True, True] if dtype == "bool" else [3, 9, 7])
    for access in (lambda: a.item_at(3, dtype), lambda: a.set_item_at(3, 1, dtype)):
        with pytest.raises(ValueError, match=exactly(
                "getItemAtIndex: index 3 out of range for the 3 items of the memory that the array spans (valid: 0 "
                "to 2)")):
            access()
    other = "int8" if dtype != "int8" else "uint8"
    for access in (lambda: a.item_at(0, other), lambda: a.set_item_at(0, 1, other)):
        with pytest.raises(ValueError, match=exactly(f"getItemAtIndex: an item of type {other} requested from "
                                                     f"{np.dtype(NUMPY_TYPES[dtype]).name} items")):
            access()
    assert source.tolist() == ([True, True, True] if dtype == "bool" else [3, 9, 7])


# Items through the Data interface


def fortran_items(dtype):
    """A 2x3 NumPy array in Fortran order holding items that differ, and an Array over it."""
    values = np.array([[0, 1, 0], [1, 0, 1]]) if dtype == "bool" else np.arange(1, 7).reshape(2, 3)
    base = np.asfortranarray(values.astype(dtype))
    return base, core.Array.from_numpy(base)


@pytest.mark.parametrize("dtype, value, stored", [
    ("int8", -128, -128), ("int8", 127, 127), ("uint8", 255, 255), ("int16", -32768, -32768),
    ("uint16", 65535, 65535), ("int32", -2**31, -2**31), ("uint32", 2**32 - 1, 2**32 - 1),
    ("int64", -2**63, -2**63), ("uint64", 2**63 - 1, 2**63 - 1), ("bool", 2, True), ("bool", 0, False),
    ("bool", -1, True),
    ("float32", 2**24 + 1, 2.0**24), ("float64", -7, -7.0),
])
def test_set_item_from_int64_writes_one_item_converted(dtype, value, stored):
    base, a = fortran_items(dtype)
    base[1, 2] = not stored if dtype == "bool" else base[1, 2]  # the write changes the item
    expected = base.copy()
    expected[1, 2] = stored
    a.set_item_from_int64([1, 2], value)
    assert base.tolist() == expected.tolist()
    assert a.item_as_int64([1, 2]) == int(stored)
    assert a.item_as_int64([0, 1]) == int(base[0, 1])


@pytest.mark.parametrize("value, stored", [(1, True), (-1, True), (2, True), (0, False)])
def test_an_int64_into_a_bool_item_is_true_when_not_zero(value, stored):
    a = array([False], bool)
    a.set_item_from_int64([0], value)
    assert a.to_numpy()[0] == stored


@pytest.mark.parametrize("dtype, value", [
    ("int8", 128), ("int8", -129), ("uint8", -1), ("uint8", 256), ("int16", 32768), ("uint16", 65536),
    ("int32", 2**31), ("int32", -2**31 - 1), ("uint32", 2**32), ("uint32", -1), ("uint64", -1),
])
def test_set_item_from_int64_refuses_values_the_type_cannot_hold(dtype, value):
    base, a = fortran_items(dtype)
    before = base.copy()
    with pytest.raises(ValueError, match=f"^value {value} is out of range of the element type {dtype}$"):
        a.set_item_from_int64([1, 2], value)
    assert base.tolist() == before.tolist()


@pytest.mark.parametrize("dtype, item, expected", [
    ("uint64", 2**63 - 1, 2**63 - 1), ("float64", -2.7, -2), ("float32", 2.5, 2), ("float64", -2.0**63, -2**63),
    ("bool", True, 1), ("int8", -128, -128), ("uint8", 255, 255), ("uint32", 2**32 - 1, 2**32 - 1),
])
def test_item_as_int64_converts_the_item(dtype, item, expected):
    a = core.Array.from_numpy(np.array([0, item], dtype=dtype))
    assert a.item_as_int64([1]) == expected and a.item_as_int64([0]) == 0


@pytest.mark.parametrize("values, dtype, expected", [
    ([-1.5, 2.7], "float64", [-1, 2]), ([True, False], "bool", [1, 0]), ([-128, 127], "int8", [-128, 127]),
    ([65535, 0], "uint16", [65535, 0]),
])
def test_items_read_as_int64_truncate_toward_zero(values, dtype, expected):
    a = array(values, dtype)
    assert [a.item_as_int64([i]) for i in range(len(values))] == expected


@pytest.mark.parametrize("values, dtype, index", [
    ([9223372036854775807, 0], np.uint64, 0),
    ([9.223372036854774784e18, -9.223372036854775808e18], np.float64, 0),
    ([9.223372036854774784e18, -9.223372036854775808e18], np.float64, 1),
])
def test_items_at_the_edge_of_int64_read_as_int64(values, dtype, index):
    assert array(values, dtype).item_as_int64([index]) == int(np.array(values, dtype)[index])


@pytest.mark.parametrize("dtype, item", [("uint64", 2**63), ("uint64", 2**64 - 1), ("float64", float("nan")),
                                         ("float64", float("-inf")), ("float64", 2.0**63), ("float32", -1e19)])
def test_item_as_int64_refuses_items_beyond_64_bit_integers(dtype, item):
    a = core.Array.from_numpy(np.array([item], dtype=dtype))
    with pytest.raises(ValueError, match="cannot be represented as a 64-bit integer"):
        a.item_as_int64([0])


@pytest.mark.parametrize("values, dtype", [
    ([9223372036854775808], np.uint64),
    ([9.223372036854775808e18], np.float64),
    ([float("inf")], np.float64),
])
def test_items_beyond_int64_are_refused_as_int64(values, dtype):
    with pytest.raises(ValueError, match="item cannot be represented as a 64-bit integer"):
        array(values, dtype).item_as_int64([0])


@pytest.mark.parametrize("index, message", [
    ([0], "index of 1 entries for an array of 2 dimensions"),
    ([0, 0, 0], "index of 3 entries for an array of 2 dimensions"),
    ([2, 0], "index 2 out of range for extent 2"),
    ([0, 3], "index 3 out of range for extent 3"),
    ([3, 0], "index 3 out of range for extent 2"),
    ([0, 4], "index 4 out of range for extent 3"),
    ([1, 1000], "index 1000 out of range for extent 3"),
])
def test_a_multi_index_of_another_rank_or_past_an_extent_is_refused(index, message):
    a = array([[1, 2, 3], [4, 5, 6]], np.int32)
    assert a.item_as_int64([1, 2]) == 6
    with pytest.raises(ValueError, match=message):
        a.item_as_int64(index)
    with pytest.raises(ValueError, match=message):
        a.set_item_from_int64(index, 0)


@pytest.mark.parametrize("call", [
    lambda a: a.item_as_int64([2, 0]),
    lambda a: a.item_as_int64([0, 3]),
    lambda a: a.item_as_int64([1]),
    lambda a: a.set_item_from_int64([0, 3], 1),
    lambda a: a.set_item_from_int64([1, 2, 0], 1),
    lambda a: a.take(2, 0),
    lambda a: a.take(3, 1),
    lambda a: a.take(0, 2),
], ids=["row", "column", "rank", "set column", "set rank", "take row", "take column", "take axis"])
def test_item_indices_out_of_range_are_refused(call):
    base, a = fortran_items("int16")
    with pytest.raises(ValueError, match="out of range|entries for an array of 2 dimensions"):
        call(a)
    assert base.tolist() == [[1, 2, 3], [4, 5, 6]]


def test_items_of_strings_and_none_are_not_numbers():
    for a in (core.Array("abc"), core.Array()):
        with pytest.raises(ValueError):
            a.item_as_int64([0])


# Flat copies


def test_ravel_copies_the_items_in_c_index_order():
    base = np.arange(12, dtype=np.int16).reshape(3, 4)
    view = core.Array.from_numpy(base.T[::2])
    flat = view.ravel()
    assert (flat.shape, flat.strides, flat.dtype) == ([6], [2], "int16")
    assert flat.to_numpy().tolist() == base.T[::2].ravel().tolist()
    assert flat.owns_memory and flat.data_address != view.data_address
    base[0, 0] = 100
    assert flat.to_numpy()[0] == 0
    text = core.Array.from_numpy(np.array([[b"ab", b"c"], [b"d", b"ef"]]).T).ravel()
    assert text.to_numpy().tolist() == [b"ab", b"d", b"c", b"ef"]


# A text Array's flat copy holds texts of the same element type and item size, in C index order.
@pytest.mark.parametrize("make, dtype, item_size, items", [
    (lambda: core.Array.from_numpy(np.array([[b"ab", b"c"], [b"d", b"ef"]]).T), "S2", 2, [b"ab", b"d", b"c", b"ef"]),
    (lambda: core.Array.from_numpy(np.array([b"ab", b"cd", b"ef"])[::2]), "S2", 2, [b"ab", b"ef"]),
    (lambda: core.Array.from_numpy(np.array([["ab", "c"], ["d", "efg"]]).T), "U3", 12, ["ab", "d", "c", "efg"]),
    (lambda: core.Array("abc"), "S3", 3, [b"abc"]),
    (lambda: core.array_from_unicode_string(RHO_OMEGA), "U2", 8, [RHO_OMEGA]),
], ids=["byte texts transposed", "byte texts strided", "Unicode texts transposed", "one byte text",
        "one Unicode text"])
def test_ravel_of_a_text_array_keeps_its_element_type(make, dtype, item_size, items):
    a = make()
    flat = a.ravel()
    assert (flat.dtype, flat.item_size, flat.type_id, flat.has_string()) == (dtype, item_size, a.type_id, True)
    assert (flat.shape, flat.strides) == ([len(items)], [item_size])
    assert flat.to_numpy().dtype == np.dtype(dtype) and flat.to_numpy().tolist() == items


@pytest.mark.parametrize("values", [
    np.asfortranarray(np.arange(6).reshape(2, 3)),
    np.arange(24).reshape(2, 3, 4)[:, ::2, 1:],
    np.arange(12, dtype=np.int16).reshape(3, 4).T,
    np.array([["ab", "c"], ["d", "efg"]], "S3").T,
])
@pytest.mark.parametrize("order", ["C", "F", "K"])
def test_ravel_gives_the_items_in_c_index_order_whatever_the_order_asked(values, order):
    flat = core.Array.from_numpy(values).ravel(order)
    assert flat.shape == [values.size]
    assert flat.to_numpy().tolist() == values.ravel(order="C").tolist()


# Contiguity


@pytest.mark.parametrize("make", [
    lambda: np.zeros((2, 3)),
    lambda: np.zeros((2, 3), order="F"),
    lambda: np.zeros((3, 5))[:, ::2][:, 1:2],
    lambda: np.zeros((4, 6, 2))[1:2, :, :1],
    lambda: np.zeros((3, 4))[:, 1:2],
    lambda: np.zeros((3, 4))[::2],
    lambda: np.zeros((3, 4)).T[1:],
    lambda: np.zeros((6, 5))[::3, ::4],
    lambda: np.zeros(()),
], ids=["c", "f", "column of a strided matrix", "1xNx1", "column", "every other row", "transposed rows", "corners",
        "0-d"])
def test_contiguity_follows_numpy(make):
    n = make()
    a = core.Array.from_numpy(n)
    assert (a.is_c_contiguous(), a.is_f_contiguous()) == (n.flags.c_contiguous, n.flags.f_contiguous)
    assert a.is_contiguous() == (n.flags.c_contiguous or n.flags.f_contiguous)


# An axis of extent 1 may have any stride (NumPy hands such axes over with their usual stride, so
# the strides are given here as they stand).
@pytest.mark.parametrize("shape, strides, c, f", [
    ([2, 1], [8, 800], True, True),
    ([1, 3], [7992, 8], True, True),
    ([2, 1, 3], [24, 7, 8], True, False),
    ([3, 1, 2], [8, 5, 24], False, True),
    ([1, 1], [0, 3], True, True),
    ([2, 3], [8, 16], False, True),
    ([2, 2], [16, 16], False, False),
    ([2, 1], [16, 8], False, False),
])
def test_contiguity_lets_an_axis_of_one_item_have_any_stride(shape, strides, c, f):
    a = core.copy_from_buffer(np.arange(6.0), shape, strides)
    assert (a.is_c_contiguous(), a.is_f_contiguous(), a.is_contiguous()) == (c, f, c or f)


@pytest.mark.parametrize("shape, strides, c, f", [
    ((1, 3), (100, 8), True, True),
    ((3, 1), (8, 100), True, True),
    ((3, 1), (16, 8), False, False),
    ((1, 1), (7, 3), True, True),
    ((2, 1, 3), (24, 5, 8), True, False),
])
def test_an_axis_of_one_item_takes_any_stride_in_either_order(shape, strides, c, f):
    memory = np.zeros(64)
    a = core.Array.from_numpy(np.lib.stride_tricks.as_strided(memory, shape, strides))
    assert (a.is_c_contiguous(), a.is_f_contiguous(), a.is_contiguous()) == (c, f, c or f)


# ArrayMust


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


def test_type_check_compares_codes_and_names_the_requested_type():
    with pytest.raises(ValueError) as error:
        core.zeros([3], "uint8").must_have_data_of_type("bool")
    assert str(error.value) == "Wrong requested type bool"
    with pytest.raises(ValueError) as error:
        core.zeros([3], "int32").must_have_data_of_type("float")
    assert str(error.value) == "Wrong requested type float"


@pytest.mark.parametrize("dtype", ALL)
def test_scalar_check_on_strings_and_other_types(dtype):
    for text in (core.Array("a string"), core.array_from_unicode_string(RHO_OMEGA)):
        with pytest.raises(ValueError) as error:
            text.must_have_valid_type_for_scalar(dtype)
        assert str(error.value) == "cannot assign a scalar to an array containing a string"
    core.zeros([2], dtype).must_have_valid_type_for_scalar(dtype)
    other = "int8" if dtype != "int8" else "uint8"
    with pytest.raises(ValueError) as error:
        core.zeros([2], other).must_have_valid_type_for_scalar(dtype)
    assert str(error.value) == f"Wrong requested type {dtype}"


@pytest.mark.parametrize("make, type, message", [
    (lambda: core.Array("abc"), "int32", "cannot assign a scalar to an array containing a string"),
    (lambda: array([1], np.int32), "float32", "Wrong requested type float"),
    (lambda: array([1.0], np.float64), "int64", "Wrong requested type int64"),
])
def test_the_scalar_check_names_what_it_refuses(make, type, message):
    with pytest.raises(ValueError, match=message):
        make().must_have_valid_type_for_scalar(type)
    array([1], np.int32).must_have_valid_type_for_scalar("int32")


def test_dimension_checks():
    a = core.zeros([2], "bool")
    a.must_have_dimensions(1)
    with pytest.raises(ValueError) as error:
        a.must_have_dimensions(2)
    assert str(error.value) == "Expected dimensions: 2, but got: 1"
    with pytest.raises(ValueError) as error:
        core.zeros([2, 2, 2], "int8").must_have_type_and_dimensions("double", 1)
    assert str(error.value) == "Wrong requested type double"
    with pytest.raises(ValueError) as error:
        core.zeros([2, 2, 2], "int8").must_have_type_and_dimensions("int8", 2)
    assert str(error.value) == "Expected dimensions: 2, but got: 3"
    core.zeros([2, 2, 2], "int8").must_have_type_and_dimensions("int8", 3)


@pytest.mark.parametrize("dimensions", range(5))
def test_each_dimension_check_passes_on_its_count_alone(dimensions):
    for dtype in ALL:
        a = core.zeros([2] * dimensions, dtype)
        for count in range(5):
            checks = [lambda a=a, count=count: a.must_have_dimensions(count),
                      lambda a=a, dtype=dtype, count=count: a.must_have_type_and_dimensions(dtype, count)]
            for check in checks:
                if count == dimensions:
                    check()
                else:
                    with pytest.raises(ValueError, match=exactly(
                            f"Expected dimensions: {count}, but got: {dimensions}")):
                        check()
        # The type check comes first, whatever the count.
        other = "int8" if dtype != "int8" else "uint8"
        for count in range(5):
            with pytest.raises(ValueError, match=exactly(f"Wrong requested type {other}")):
                a.must_have_type_and_dimensions(other, count)


@pytest.mark.parametrize("count", [5, 6])
def test_dimension_checks_take_counts_up_to_4(count):
    a = core.zeros([1] * count, "int32")
    with pytest.raises(ValueError, match=exactly("must_have_dimensions: counts 0 to 4 only")):
        a.must_have_dimensions(count)
    with pytest.raises(ValueError, match=exactly("must_have_type_and_dimensions: counts 0 to 4 only")):
        a.must_have_type_and_dimensions("int32", count)


def test_size_checks_compare_item_counts_only():
    square = core.zeros([2, 2], "int16")
    square.must_have_same_size_as_list([1, 2, 3, 4])
    square.must_have_same_size_as_array(int_range(4, "int8"))
    square.must_have_same_size_as_numpy(np.zeros((4, 1)))
    core.zeros([1], "int8").must_have_same_size_as_numpy(np.array(5))
    with pytest.raises(ValueError) as error:
        square.must_have_same_size_as_list([1, 2, 3])
    assert str(error.value) == "Array size (4) was not equal to 3"
    with pytest.raises(ValueError) as error:
        square.must_have_same_size_as_numpy(np.array(5))
    assert str(error.value) == "Array size (4) was not equal to 1"
    with pytest.raises(ValueError) as error:
        core.Array().must_have_same_size_as_array(square)
    assert str(error.value) == "Array size (0) was not equal to 4"


def test_a_failed_check_can_be_repeated():
    a = core.zeros([3], "int32")
    for _ in range(2):
        with pytest.raises(ValueError, match="Wrong requested type float"):
            a.must_have_data_of_type("float")
    a.must_have_data_of_type("int32")


@pytest.mark.parametrize("dtype", ALL)
def test_the_safe_pointer_writes_the_first_item_of_each_element_type(dtype):
    source = np.zeros(3, NUMPY_TYPES[dtype])
    core.Array.from_numpy(source).set_first_item_safely(1, dtype)
    assert source.tolist() == [1, 0, 0]
    other = "int8" if dtype != "int8" else "uint8"
    with pytest.raises(ValueError, match=exactly(f"getPointerOfDataSafely: an item of type {other} requested from "
                                                 f"{np.dtype(NUMPY_TYPES[dtype]).name} items")):
        core.Array.from_numpy(source).set_first_item_safely(1, other)


# No item to write: refused, for every element type asked and every kind of empty array.
@pytest.mark.parametrize("make", [
    lambda dtype: core.empty([0], dtype),
    lambda dtype: core.zeros([3, 0], dtype),
    lambda dtype: core.Array.from_numpy(np.zeros(0, NUMPY_TYPES[dtype])),
    lambda dtype: core.Array(),
], ids=["empty", "zeros of no items", "from NumPy", "None-like"])
def test_the_safe_pointer_refuses_an_array_without_items(make):
    for dtype in ALL:
        with pytest.raises(ValueError, match=exactly("set_first_item_safely: the array has no items")):
            make(dtype).set_first_item_safely(1, dtype)


def test_the_safe_pointer_refuses_items_with_gaps():
    source = np.arange(6, dtype=np.int32)
    with pytest.raises(ValueError, match="getPointerOfDataSafely: the items are not contiguous in C or Fortran order"):
        core.Array.from_numpy(source[::2]).set_first_item_safely(9, "int32")
    core.Array.from_numpy(source[2:]).set_first_item_safely(9, "int32")
    assert source.tolist() == [0, 1, 9, 3, 4, 5]


# Views without gaps of the int32 items 0 to 11 as a 3x4 array: the pointer is to the view's
# first item, which alone is written.
@pytest.mark.parametrize("view", [
    lambda n: n,
    lambda n: n.T,  # Fortran order
    lambda n: np.asfortranarray(n),
    lambda n: n[1:],
    lambda n: n.T[:, 1:],  # columns 1 and 2 of the Fortran-ordered view
    lambda n: np.asfortranarray(n)[:, 2:],
    lambda n: n.reshape(12)[3:4],
], ids=["C", "transposed", "Fortran copy", "last rows", "last columns of the transposed",
        "last columns of the Fortran copy", "one item"])
def test_the_safe_pointer_takes_items_without_gaps_in_either_order(view):
    n = view(np.arange(12, dtype=np.int32).reshape(3, 4))
    before = n.copy()
    a = core.Array.from_numpy(n)
    assert a.is_contiguous()
    a.set_first_item_safely(-1, "int32")
    before[(0,) * n.ndim] = -1
    assert np.array_equal(n, before)


@pytest.mark.parametrize("view", [
    lambda n: n[:, 1:], lambda n: n.T[1:], lambda n: n[::2], lambda n: n.T[::2],
], ids=["last columns", "last rows of the transposed", "every other row", "every other row of the transposed"])
def test_the_safe_pointer_refuses_either_order_with_gaps(view):
    source = np.arange(12, dtype=np.int32).reshape(3, 4)
    with pytest.raises(ValueError, match="getPointerOfDataSafely: the items are not contiguous in C or Fortran order"):
        core.Array.from_numpy(view(source)).set_first_item_safely(-1, "int32")
    assert source.min() == 0


# Texts of string arrays


@pytest.mark.parametrize("make, text", [
    (lambda: core.Array.from_numpy(np.array([b"ab"], dtype="S5")), "ab"),
    (lambda: core.Array.from_numpy(np.array(["ab"], dtype="U5")), "ab"),
    (lambda: core.Array.from_numpy(np.array([b""], dtype="S3")), ""),
])
def test_extract_string_ends_at_the_padding(make, text):
    a = make()
    assert a.extract_string() == text and a.print_string(80) == text.encode()


@pytest.mark.parametrize("values, dtype, text", [
    (["ab"], "U4", "ab"),
    (["ab", "c"], "U3", "abc"),
    (["é"], "U2", "é"),
    ([b"a\0b"], "S5", "a\0b"),
    ([b"a\0\0b"], "S4", "a\0\0b"),
])
def test_string_items_lose_their_nul_padding_and_keep_inner_nuls(values, dtype, text):
    assert array(values, dtype).extract_string() == text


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
        (lambda: np.zeros((2, 0), "S2"), ""),
        (lambda: np.zeros(0, "U3"), ""),
        (lambda: np.ndarray((2, 3), "S0", buffer=b"x"), ""),
    ],
    ids=["view", "broadcast", "Fortran", "transposed", "padding", "inner NUL", "NUL then padding",
         "Unicode view", "Unicode broadcast", "Unicode inner NUL", "all padding", "no items", "no Unicode items",
         "items without bytes"],
)
def test_extract_string_reads_each_item_through_the_strides(make, text):
    assert core.Array.from_numpy(make()).extract_string() == text


@pytest.mark.parametrize("make", [lambda: core.Array.from_numpy(np.array([97, 98], np.uint8)),
                                  lambda: core.Array.from_numpy(np.array([True])), lambda: core.Array(),
                                  lambda: core.zeros([0], "int8")], ids=["uint8", "bool", "none", "no items"])
def test_extract_string_of_an_array_without_texts_is_refused(make):
    with pytest.raises(ValueError, match="^extractString: the array does not hold a string$"):
        make().extract_string()


# Read-only memory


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


def test_the_writable_item_reference_refuses_read_only_memory():
    a = read_only([1, 2, 3], np.int32)
    assert a.item_at(2, "int32") == 3
    # The library's own refusal (getItemAtIndex names itself) is checked in core/checks.
    with pytest.raises(ValueError, match="set_item_at: the array's memory is read-only"):
        a.set_item_at(0, 5, "int32")
    assert a.item_at(0, "int32") == 1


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


@pytest.mark.parametrize("view", [
    lambda a: a.take(0, 0),
    lambda a: a[1],
    lambda a: a[1][0],
    lambda a: core.Array(a),
], ids=["take", "subscript", "scalar subscript", "copy"])
def test_views_and_copies_of_read_only_memory_stay_read_only(view):
    v = view(read_only([[1, 2], [3, 4]], np.int32))
    assert v.read_only
    assert not v.to_numpy().flags.writeable
    with pytest.raises(ValueError, match="read-only"):
        core.assign_scalar(v, 7, "int32")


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
