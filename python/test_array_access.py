"""Array inspection and access: the printed form, flat indices, one-index views, item
references, the ArrayMust checks and their messages, the string-array factories, the Data
interface of Array.full, and what the registered tests of this group print."""

import numpy as np
import pytest

import core
import tests

ALL = ["bool", "float", "double", "int8", "int16", "int32", "int64", "uint8", "uint16", "uint32", "uint64"]
NUMERIC = ALL[1:]
RHO_OMEGA = "ρω"


def int_range(stop, dtype="int32"):
    return core.uniform_from_step(0, stop, 1, dtype)


# --- Registry -------------------------------------------------------------------------------


def test_unregistered_and_misplaced_names_are_absent():
    for module in (tests.array, tests.array.factory, tests.learn_pybind11):
        assert not hasattr(module, "arrayEmptyHasStringFalse")
    assert not hasattr(tests.array, "arrayFromString")
    assert not hasattr(tests.array, "arrayFromUnicodeString")
    assert not hasattr(tests.array, "getAccessorOfReadOnlyData_bool")
    assert not hasattr(tests.array, "getAccessorOfModifiableData_bool")
    assert not hasattr(tests.array, "isScalar")
    assert tests.array.isNone is not tests.data.__dict__.get("isNone")


def test_learn_pybind11_functions_have_no_docstring_but_their_signature():
    for function in (tests.learn_pybind11.slicingReferences, tests.learn_pybind11.pointerAccess):
        assert function.__doc__.strip() == f"{function.__name__}() -> None"


# --- Printed form ---------------------------------------------------------------------------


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


def test_print_writes_the_form_and_one_newline(capfd):
    core.Array().print(80)
    int_range(3).print(80)
    core.array_from_string("abc").print(80)
    assert capfd.readouterr().out == "None\n[ 0 1 2 ]\nabc\n"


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


# --- Registered tests and what they print ---------------------------------------------------


@pytest.mark.parametrize("suffix, expected", [
    ("bool", b"0\n0\n"), ("float", b"0\n0\n"), ("double", b"0\n0\n"), ("int8", b"\x00\n\x00\n"),
    ("int16", b"0\n0\n"), ("int32", b"0\n0\n"), ("int64", b"0\n0\n"), ("uint8", b"\x00\n\x00\n"),
    ("uint16", b"0\n0\n"), ("uint32", b"0\n0\n"), ("uint64", b"0\n0\n"),
])
def test_read_only_pointer_test_prints_both_items(capfdbinary, suffix, expected):
    assert getattr(tests.array, f"getPointerOfReadOnlyDataFast_{suffix}")() is None
    assert capfdbinary.readouterr().out == expected


@pytest.mark.parametrize("name", ["assertSameSizeAsVector", "assertSameSizeAsArray", "assertSameSizeAsPyArray"])
def test_size_tests_print_one_line(capfd, name):
    assert getattr(tests.array, name)() is None
    assert capfd.readouterr().out == "Test passed: Caught expected error: Array size (4) was not equal to 3\n"


@pytest.mark.parametrize("name, expected", [
    ("print", "test string\n"),
    ("getPrintStringAndInfo", "[ 0 1 2 3 4 ]\n"),
])
def test_printing_tests_output(capfd, name, expected):
    getattr(tests.array, name)()
    assert capfd.readouterr().out == expected


def test_non_contiguous_print_test_prints_both_arrays(capfd):
    tests.array.ArrayPrintWithNonContiguousArray()
    out = capfd.readouterr().out
    assert out == f"{core.Array.from_numpy(np.arange(1, 10, dtype=np.int32).reshape(3, 3))}\n" \
                  f"{core.Array.from_numpy(np.array([[5, 6], [8, 9]], dtype=np.int32))}\n"


def test_silent_tests_print_nothing(capfd):
    for name in ["constructorEmpty", "getFlatIndexOfArrayInStyleC", "getPointerOfDataSafely_int8",
                 "mustHaveDataOfTypeCatchExpectedError", "getAccessorOfModifiableData_uint8"]:
        getattr(tests.array, name)()
    tests.learn_pybind11.slicingReferences()
    tests.learn_pybind11.pointerAccess()
    assert capfd.readouterr().out == ""


def test_string_factory_tests_run_from_the_factory_submodule():
    assert tests.array.factory.arrayFromString() is None
    assert tests.array.factory.arrayFromUnicodeString() is None


# --- Flat index, views and items ------------------------------------------------------------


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


def test_one_index_view_of_a_matrix_is_a_row_and_bad_indices_are_refused():
    a = core.Array.from_numpy(np.arange(6, dtype=np.int16).reshape(2, 3))
    row = a[1]
    assert row.shape == [3] and row.print_string(80) == b"[ 3 4 5 ]\n"
    with pytest.raises(ValueError, match="out of range"):
        a[2]
    with pytest.raises(ValueError):
        core.Array()[0]


def test_item_at_index_reads_memory_and_refuses_another_type_or_an_index_past_the_memory():
    values = np.array([10, 20, 30], dtype=np.int32)
    a = core.Array.from_numpy(values)
    values[2] = 33
    assert a.item_at(2, "int32") == 33
    with pytest.raises(ValueError, match="Wrong requested type float"):
        a.item_at(0, "float")
    with pytest.raises(ValueError, match="getItemAtIndex: index 3"):
        a.item_at(3, "int32")
    # A strided view reaches every flat index up to its last item, as getFlatIndex counts them.
    view = core.Array.from_numpy(np.arange(9, dtype=np.int32).reshape(3, 3)[1:, 1:])
    assert view.item_at(view.flat_index([1, 1]), "int32") == 8
    with pytest.raises(ValueError):
        view.item_at(5, "int32")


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


# --- String arrays --------------------------------------------------------------------------


@pytest.mark.parametrize("make", [core.array_from_string, core.Array], ids=["factory", "constructor"])
def test_byte_string_array_keeps_every_byte(make):
    a = make("rho omega")
    assert a.has_string() and a.size == 1 and a.dtype == "S9" and a.extract_string() == "rho omega"
    assert not a.is_scalar() and not a.is_none()
    # One item of its own memory, laid out as the library lays out every array it makes.
    assert (a.shape, a.strides, a.owns_memory) == ([1], [9], True)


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


@pytest.mark.parametrize("make, text", [
    (lambda: core.Array.from_numpy(np.array([b"ab"], dtype="S5")), "ab"),
    (lambda: core.Array.from_numpy(np.array(["ab"], dtype="U5")), "ab"),
    (lambda: core.Array.from_numpy(np.array([b""], dtype="S3")), ""),
])
def test_extract_string_ends_at_the_padding(make, text):
    a = make()
    assert a.extract_string() == text and a.print_string(80) == text.encode()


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


# --- Constant arrays through Data -----------------------------------------------------------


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


@pytest.mark.parametrize("value, dtype", [(256.0, "uint8"), (-1.0, "uint32"), (float("nan"), "int64"),
                                          (1e39, "float32"), (float("inf"), "int8"), (-129.0, "int8"),
                                          (128.0, "int8"), (65536.0, "uint16"), (-32769.0, "int16"),
                                          (2.0**31, "int32"), (2.0**64, "uint64"), (2.0**63, "int64"),
                                          (3.5e38, "float"), (-1.0, "uint8")])
def test_full_refuses_values_the_type_cannot_hold(value, dtype):
    with pytest.raises(ValueError, match="full: value"):
        core.Array().full([2], value, dtype, "C")


def test_full_refuses_unknown_types_and_orders():
    with pytest.raises(ValueError, match="full: unknown dtype 'complex'"):
        core.Array().full([2], 0.0, "complex")
    with pytest.raises(ValueError, match="order must be either 'C' or 'F'"):
        core.Array().full([2], 0.0, "int8", "K")


# --- ArrayMust ------------------------------------------------------------------------------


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


# --- Items through the Data interface -------------------------------------------------------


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


@pytest.mark.parametrize("dtype, item", [("uint64", 2**63), ("uint64", 2**64 - 1), ("float64", float("nan")),
                                         ("float64", float("-inf")), ("float64", 2.0**63), ("float32", -1e19)])
def test_item_as_int64_refuses_items_beyond_64_bit_integers(dtype, item):
    a = core.Array.from_numpy(np.array([item], dtype=dtype))
    with pytest.raises(ValueError, match="cannot be represented as a 64-bit integer"):
        a.item_as_int64([0])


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


# --- Contiguity -----------------------------------------------------------------------------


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
