"""What the Array header promises a caller, pinned at its bounds: item references and views at
the last index and one past it, read-only memory through every view and copy, conversions at
the limits of each element type, the printed form at its width, and the ranges and constant
arrays of the factories."""

import numpy as np
import pytest

import core


def array(values, dtype=None):
    return core.Array.from_numpy(np.array(values, dtype=dtype))


def read_only(values, dtype=None):
    source = np.array(values, dtype=dtype)
    source.flags.writeable = False
    return core.Array.from_numpy(source)


# ---- items by flat index, by multi-index and as views ------------------------------------

@pytest.mark.parametrize("access", ["item_at", "set_item_at"])
def test_a_flat_index_reaches_the_last_item_in_memory_and_not_one_past_it(access):
    # Every second item of ten: the array spans items 0 to 8 of its memory.
    source = np.arange(10, dtype=np.int32)
    a = core.Array.from_numpy(source[::2])
    use = (lambda i: a.item_at(i, "int32")) if access == "item_at" else (lambda i: a.set_item_at(i, -1, "int32"))
    use(8)
    with pytest.raises(ValueError, match="getItemAtIndex: index 9 is past the items of an array spanning 36 bytes"):
        use(9)
    assert source[9] == 9


def test_the_writable_item_reference_refuses_read_only_memory():
    a = read_only([1, 2, 3], np.int32)
    assert a.item_at(2, "int32") == 3
    # The library's own refusal (getItemAtIndex names itself) is checked in core/checks.
    with pytest.raises(ValueError, match="set_item_at: the array's memory is read-only"):
        a.set_item_at(0, 5, "int32")
    assert a.item_at(0, "int32") == 1


def test_the_flat_index_counts_items_not_bytes():
    a = core.Array.from_numpy(np.arange(10, dtype=np.int64)[::2])
    assert a.flat_index([3]) == 6
    assert a.item_at(a.flat_index([3]), "int64") == 6


@pytest.mark.parametrize("index, message", [
    ([0], "index of 1 entries for an array of 2 dimensions"),
    ([0, 0, 0], "index of 3 entries for an array of 2 dimensions"),
    ([2, 0], "index 2 out of range for extent 2"),
    ([0, 3], "index 3 out of range for extent 3"),
])
def test_a_multi_index_of_another_rank_or_past_an_extent_is_refused(index, message):
    a = array([[1, 2, 3], [4, 5, 6]], np.int32)
    assert a.item_as_int64([1, 2]) == 6
    with pytest.raises(ValueError, match=message):
        a.item_as_int64(index)
    with pytest.raises(ValueError, match=message):
        a.set_item_from_int64(index, 0)


@pytest.mark.parametrize("values, dtype, index", [
    ([9223372036854775807, 0], np.uint64, 0),
    ([9.223372036854774784e18, -9.223372036854775808e18], np.float64, 0),
    ([9.223372036854774784e18, -9.223372036854775808e18], np.float64, 1),
])
def test_items_at_the_edge_of_int64_read_as_int64(values, dtype, index):
    assert array(values, dtype).item_as_int64([index]) == int(np.array(values, dtype)[index])


@pytest.mark.parametrize("values, dtype", [
    ([9223372036854775808], np.uint64),
    ([9.223372036854775808e18], np.float64),
    ([float("inf")], np.float64),
])
def test_items_beyond_int64_are_refused_as_int64(values, dtype):
    with pytest.raises(ValueError, match="item cannot be represented as a 64-bit integer"):
        array(values, dtype).item_as_int64([0])


@pytest.mark.parametrize("value, stored", [(1, True), (-1, True), (2, True), (0, False)])
def test_an_int64_into_a_bool_item_is_true_when_not_zero(value, stored):
    a = array([False], bool)
    a.set_item_from_int64([0], value)
    assert a.to_numpy()[0] == stored


def test_an_int64_is_not_written_into_read_only_memory():
    with pytest.raises(ValueError, match="setItemFromInt64: the array's memory is read-only"):
        read_only([1, 2], np.int32).set_item_from_int64([0], 5)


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


def test_a_subscript_refuses_the_index_at_the_extent():
    a = array([[1, 2], [3, 4]], np.int32)
    assert a[1].to_numpy().tolist() == [3, 4]
    with pytest.raises(ValueError, match=r"operator\[\]: index 2 out of range for extent 2"):
        a[2]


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


# ---- what an array is --------------------------------------------------------------------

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


@pytest.mark.parametrize("values, dtype, text", [
    (["ab"], "U4", "ab"),
    (["ab", "c"], "U3", "abc"),
    (["é"], "U2", "é"),
    ([b"a\0b"], "S5", "a\0b"),
    ([b"a\0\0b"], "S4", "a\0\0b"),
])
def test_string_items_lose_their_nul_padding_and_keep_inner_nuls(values, dtype, text):
    assert array(values, dtype).extract_string() == text


@pytest.mark.parametrize("make, shape, owner", [
    (lambda: array([1, 2, 3], np.int32), "(3,)", "a NumPy array"),
    (lambda: core.zeros([2, 3], "int32"), "(2, 3)", "a shared block"),
    (lambda: core.unowned_view(np.zeros(4)), "(4,)", "nothing (a view)"),
])
def test_info_names_the_shape_and_the_owner(make, shape, owner):
    text = make().info()
    assert f"shape {shape}," in text
    assert text.endswith("owned by " + owner)


# ---- the printed form --------------------------------------------------------------------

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


@pytest.mark.parametrize("make, printed", [
    (lambda: core.Array("abc"), "abc\n"),
    (lambda: array([1, 2], np.int32), "[ 1 2 ]\n"),
])
def test_print_ends_its_line_once(capfd, make, printed):
    make().print(80)
    assert capfd.readouterr().out == printed


# ---- constant arrays and ranges ----------------------------------------------------------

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


@pytest.mark.parametrize("value, dtype", [
    (128.0, "int8"), (-129.0, "int8"), (65536.0, "uint16"), (-1.0, "uint16"), (4294967296.0, "uint32"),
    (3.5e38, "float32"), (float("nan"), "int32"),
])
def test_full_refuses_a_value_its_type_cannot_hold(value, dtype):
    with pytest.raises(ValueError, match=f"full: value .* cannot be stored as {dtype}"):
        core.Array().full([2], value, dtype)


@pytest.mark.parametrize("dtype, n", [("int32", 5), ("float64", 7), ("int8", 3), ("uint16", 33)])
def test_full_sets_every_item(dtype, n):
    assert core.full([n], 7, dtype).to_numpy().tolist() == [7] * n
    assert core.full([n, 3], 7, dtype, "F").to_numpy().tolist() == [[7] * 3] * n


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


@pytest.mark.parametrize("start, stop, step, dtype", [
    (0, 300, 1, "uint8"), (250, 258, 2, "uint8"), (-129, 0, 1, "int8"), (0, -3, -1, "uint32"),
])
def test_a_range_by_step_refuses_values_outside_the_type(start, stop, step, dtype):
    with pytest.raises(ValueError, match=f"uniformFromStep: value .* is out of range of the element type"):
        core.uniform_from_step(start, stop, step, dtype)


@pytest.mark.parametrize("endpoint, expected", [(True, [0, 1 / 3, 2 / 3, 1]), (False, [0, 0.25, 0.5, 0.75])])
def test_a_range_by_count_ends_at_stop_or_one_step_short(endpoint, expected):
    assert core.uniform_from_count(0, 1, 4, endpoint, "float64").to_numpy().tolist() == pytest.approx(expected)


def test_rows_of_another_length_are_refused():
    with pytest.raises(ValueError, match="a row of 3 items where 2 are expected"):
        core.array_from_rows([[1, 2], [3, 4, 5]], "int32", True)
    with pytest.raises(ValueError, match="a row of 1 items where 2 are expected"):
        core.array_from_rows([[1, 2], [3]], "int32", True)


# ---- text helpers ------------------------------------------------------------------------

@pytest.mark.parametrize("text, length, expected", [
    ("abcdef", 6, "abcdef"), ("abcdefg", 6, "abc..."), ("abcdefg", 3, "..."), ("abcdefg", 2, "ab"),
])
def test_clipping_a_text_keeps_it_whole_at_its_length(text, length, expected):
    assert core.clip_string_if_too_long(text, length) == expected


@pytest.mark.parametrize("text, part, starts, ends", [
    ("ab", "ab", True, True), ("abc", "ab", True, False), ("cab", "ab", False, True), ("a", "ab", False, False),
])
def test_a_text_starts_and_ends_with_itself(text, part, starts, ends):
    assert core.string_starts_with(text, part) == starts
    assert core.string_ends_with(text, part) == ends


# ---- the contract checks -----------------------------------------------------------------

def test_the_safe_pointer_refuses_items_with_gaps():
    source = np.arange(6, dtype=np.int32)
    with pytest.raises(ValueError, match="getPointerOfDataSafely: the items are not contiguous in C or Fortran order"):
        core.Array.from_numpy(source[::2]).set_first_item_safely(9, "int32")
    core.Array.from_numpy(source[2:]).set_first_item_safely(9, "int32")
    assert source.tolist() == [0, 1, 9, 3, 4, 5]


@pytest.mark.parametrize("make, type, message", [
    (lambda: core.Array("abc"), "int32", "cannot assign a scalar to an array containing a string"),
    (lambda: array([1], np.int32), "float32", "Wrong requested type float"),
    (lambda: array([1.0], np.float64), "int64", "Wrong requested type int64"),
])
def test_the_scalar_check_names_what_it_refuses(make, type, message):
    with pytest.raises(ValueError, match=message):
        make().must_have_valid_type_for_scalar(type)
    array([1], np.int32).must_have_valid_type_for_scalar("int32")


# ---- UTF-8 -------------------------------------------------------------------------------

@pytest.mark.parametrize("text", [
    "\U0010FFFF", "\uE000", "\uD7FF", "\u0800", "\u07FF", "\U00010000", "\uFFFF", "aé€𝄞",
])
def test_every_character_up_to_u10ffff_makes_a_unicode_array_and_comes_back(text):
    a = core.array_from_unicode_string(text.encode())
    assert a.dtype == f"U{len(text)}"
    assert a.extract_string() == text
    assert a.to_numpy().tolist() == [text]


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


# ---- layouts -----------------------------------------------------------------------------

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


@pytest.mark.parametrize("numpy_dtype", [">i4", ">f8", ">u2", ">U2"])
def test_numbers_and_texts_of_the_other_byte_order_are_refused(numpy_dtype):
    with pytest.raises(TypeError, match="Unsupported NumPy dtype for Array"):
        core.Array.from_numpy(np.zeros(2, numpy_dtype))


def test_a_negative_stride_is_refused():
    with pytest.raises(OverflowError, match="Negative ssize_t cannot be converted to size_t"):
        core.Array.from_numpy(np.arange(4, dtype=np.int32)[::-1])


# ---- descriptions and flat copies --------------------------------------------------------

@pytest.mark.parametrize("values, layout", [
    (np.arange(6).reshape(2, 3), "contiguous in C order"),
    (np.asfortranarray(np.arange(6).reshape(2, 3)), "contiguous in Fortran order"),
    (np.arange(12).reshape(3, 4)[:, ::2], "not contiguous"),
    (np.array([[1]]), "contiguous in C and Fortran order"),
    (np.arange(4), "contiguous in C and Fortran order"),
])
def test_info_names_the_layout(values, layout):
    assert f", {layout}, owned by" in core.Array.from_numpy(values).info()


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


@pytest.mark.parametrize("values, dtype, expected", [
    ([-1.5, 2.7], "float64", [-1, 2]), ([True, False], "bool", [1, 0]), ([-128, 127], "int8", [-128, 127]),
    ([65535, 0], "uint16", [65535, 0]),
])
def test_items_read_as_int64_truncate_toward_zero(values, dtype, expected):
    a = array(values, dtype)
    assert [a.item_as_int64([i]) for i in range(len(values))] == expected


@pytest.mark.parametrize("dtype, value", [("int8", 128), ("int8", -129), ("uint8", -1), ("uint32", 2 ** 32),
                                          ("int16", 32768)])
def test_an_int64_out_of_range_of_the_element_type_is_refused(dtype, value):
    a = array([0], dtype)
    with pytest.raises(ValueError, match=f"value {value} is out of range of the element type {dtype}"):
        a.set_item_from_int64([0], value)
    assert a.to_numpy().tolist() == [0]
