"""Comparison, assignment and compound operators of Array through the binding module core:
values compared exactly across element types, conversions at the limits of the target type,
strided and overlapping memory, integer edge cases (wrapping, division toward zero and by zero
for every integer type), and the texts of the refusals. Arrays made with from_numpy share the
NumPy array's memory, so the NumPy side shows what an in-place operation wrote.

Covers core/src/array/ArrayOperations.cpp, core/src/array/item_comparisons.cpp,
core/src/array/item_assignments.cpp, core/src/array/item_arithmetic.cpp,
core/src/array/item_kernels.hpp, core/src/array/dispatch.hpp, core/include/core/Array.hpp and
core/python/array_operations_binding.cpp."""

import re

import numpy as np
import pytest

import core
from support.arrays import ELEMENT_TYPES, RHO_OMEGA, TYPE_NAMES, array, equal, refused, wrap

I32_MIN, I64_MIN = -2**31, -2**63
# The names that the library's messages give the element types.
LIBRARY_NAMES = {"float32": "float", "float64": "double"}
INTEGER_TYPES = ["int8", "int16", "int32", "int64", "uint8", "uint16", "uint32", "uint64"]
NUMPY_TYPES = {name: numpy_type for name, _, _, numpy_type in ELEMENT_TYPES}
PAIRS = [(a, b) for a in TYPE_NAMES for b in TYPE_NAMES]


def edges(name):
    """Values of an element type at its edges and around 0 (for floating types also fractions,
    values just past the ranges of the integer types, the infinities and NaN), as Python numbers
    that the type holds exactly."""
    t = np.dtype(NUMPY_TYPES[name])
    if t == np.bool_:
        return [False, True]
    if t.kind in "iu":
        info = np.iinfo(t)
        return sorted({int(info.min), int(info.max), 0, 1, 2} | ({-1} if t.kind == "i" else set()))
    candidates = [-np.inf, -2.0**63, -2.0**31 - 1, -129.0, -1.5, -0.5, 0.0, 0.5, 1.0, 255.5, 2.0**32, 2.0**64,
                  float(np.finfo(t).max), np.inf, np.nan]
    if t == np.float64:
        candidates += [1e300, -1e300]
    return [float(t.type(v)) for v in candidates]


def holds(target, value):
    """Whether items of the element type target hold the value by the conversion rule: bool
    takes anything, integers values in range (floating ones once truncated), float finite
    values within its range."""
    t = np.dtype(NUMPY_TYPES[target])
    if t == np.bool_ or isinstance(value, bool):
        return True
    if t.kind == "f":
        return (not isinstance(value, float) or not np.isfinite(value) or t == np.float64
                or abs(value) <= float(np.finfo(np.float32).max))
    if isinstance(value, float) and not np.isfinite(value):
        return False
    info = np.iinfo(t)
    return info.min <= int(value) <= info.max  # int() truncates toward zero


# Comparison


# Operands are made inside the test, so that no Array outlives it.
@pytest.mark.parametrize("make_a, make_b, equal", [
    (lambda: array([1, 2, 3], "int32"), lambda: array([1.0, 2.0, 3.0], "float64"), True),
    (lambda: array([True, False], "bool"), lambda: array([1, 0], "int32"), True),
    (lambda: array([2**53 + 1], "int64"), lambda: array([2.0**53], "float64"), False),
    (lambda: array([2**64 - 1], "uint64"), lambda: array([-1], "int64"), False),
    (lambda: array([255], "uint8"), lambda: array([-1], "int8"), False),
    (lambda: array([np.nan], "float64"), lambda: array([np.nan], "float64"), False),
    (lambda: array([[0, 1, 2], [3, 4, 5]], "int32"), lambda: array([[0, 1], [2, 3], [4, 5]], "int32"), True),
    (lambda: core.Array.from_numpy(np.arange(6).reshape(2, 3).T),
     lambda: array([[0, 3], [1, 4], [2, 5]], "int64"), True),
    (lambda: core.Array.from_numpy(np.arange(6).reshape(2, 3).T), lambda: array(range(6), "int64"), False),
    (lambda: array([1, 2, 3], "int32"), lambda: array([1, 2], "int32"), False),
    (lambda: array([b"ab"], "S2"), lambda: array([b"ab"], "S3"), True),
    (lambda: array([b"ab", b"c"], "S2"), lambda: array([b"ab", b"d"], "S2"), False),
    (lambda: array([RHO_OMEGA], "U2"), lambda: array([RHO_OMEGA], "U4"), True),
    (lambda: array(["ab"], "U2"), lambda: array([b"ab"], "S2"), False),
    (lambda: core.Array("1"), lambda: array([1], "int32"), False),
    (lambda: core.Array(), lambda: core.Array(), True),
    (lambda: core.Array(), lambda: array([], "int32"), True),
    (lambda: array([], "int32"), lambda: array(np.zeros((0, 3)), "float64"), True),
    (lambda: array([65535, 1], "uint16"), lambda: array([65535, 1], "int32"), True),
    (lambda: array([65535], "uint16"), lambda: array([-1], "int16"), False),
    (lambda: array([2**32 - 1], "uint32"), lambda: array([-1], "int32"), False),
    (lambda: array(["a"], "U1"), lambda: array([b"a"], "S1"), False),
    (lambda: array([RHO_OMEGA], "U2"), lambda: array(["\u03c1\u03c8"], "U2"), False),
    (lambda: array(["ab", "cd"], "U2"), lambda: array(["ab", "ce"], "U3"), False),
    (lambda: core.Array.from_numpy(np.array([[1, 2], [3, 4]], dtype=np.int8)[:, 1]),
     lambda: array([2, 4], "uint64"), True),
    (lambda: core.array_from_string(""), lambda: array([b""], "S2"), True),
    (lambda: core.array_from_unicode_string(""), lambda: array([""], "U2"), True),
    (lambda: core.Array.from_numpy(np.ndarray((2, 3), "S0", buffer=b"")),
     lambda: core.Array.from_numpy(np.ndarray((3, 2), "S0", buffer=b"")), True),
    (lambda: core.Array.from_numpy(np.ndarray((2, 3), "S0", buffer=b"x" * 16, strides=(5, 1))),
     lambda: core.Array.from_numpy(np.ndarray((3, 2), "S0", buffer=b"x" * 16, strides=(7, 1))), True),
], ids=["int-double", "bool-int", "int64-beyond-double", "uint64-max-minus-one", "uint8-int8", "nan",
        "shapes-same-count", "strided-view", "strided-view-other-order", "counts", "byte-padding", "byte-items",
        "unicode-padding", "byte-unicode", "string-number", "none", "none-empty", "empty-empty", "uint16-int32",
        "uint16-int16", "uint32-int32", "unicode-byte-one-character", "unicode-second-character",
        "unicode-second-item", "column-view", "byte-empty-text", "unicode-empty-text",
        "byte-items-without-bytes-in-other-shapes", "byte-items-without-bytes-strided-in-other-shapes"])
def test_array_equality_and_its_negation(make_a, make_b, equal):
    a, b = make_a(), make_b()
    assert core.compare(a, b) == (equal, not equal)
    assert core.compare(b, a) == (equal, not equal)


@pytest.mark.parametrize("make, text, equal", [
    (lambda: core.Array("test"), "test", True),
    (lambda: core.Array(""), "", True),
    (lambda: array([RHO_OMEGA], "U2"), RHO_OMEGA, True),
    (lambda: core.Array("test"), "tes", False),
    (lambda: array([b"ab", b"cd"], "S2"), "ab", False),
    (lambda: array([1], "int32"), "1", False),
    (lambda: core.Array(), "", False),
    (lambda: array([b"ab", b""], "S2"), "ab", False),
    (lambda: array([b"ab"], "S4"), "ab", True),
    (lambda: array([b"a"], "S1"), "ab", False),
])
def test_text_equality_and_its_negation(make, text, equal):
    assert core.compare(make(), text) == (equal, not equal)


# An array equals a scalar when every item has its value; an array without items equals none.
@pytest.mark.parametrize("make, value, dtype, equal", [
    (lambda: core.zeros([3, 2], "int8"), 0, "int8", True),
    (lambda: core.zeros([3, 2], "int8"), 0, "int32", True),
    (lambda: core.zeros([0], "int8"), 0, "int8", False),
    (lambda: core.zeros([2, 0], "double"), 0.0, "double", False),
    (lambda: core.Array(), 0, "int32", False),
    (lambda: core.Array("0"), 0, "int32", False),
    (lambda: array([255], "uint8"), -1, "int8", False),
    (lambda: array([65535, 65535], "uint16"), 65535, "uint16", True),
    (lambda: array([65535], "uint16"), -1, "int16", False),
    (lambda: array([0.5], "float64"), 0, "int32", False),
    (lambda: array([2**53 + 1], "int64"), 2.0**53, "double", False),
    (lambda: array([True, True], "bool"), True, "bool", True),
    (lambda: array([True, True], "bool"), 1, "int32", True),
    (lambda: array([np.nan], "float32"), np.nan, "float", False),
    (lambda: array([[7, 0], [7, 1]], "int16"), 7, "int16", False),
    (lambda: core.Array.from_numpy(np.array([[7, 0], [7, 1]], dtype=np.int16)[:, 0]), 7, "int16", True),
    (lambda: core.Array.from_numpy(np.array([[7, 0], [7, 1]], dtype=np.int16)[:, 1]), 0, "int16", False),
], ids=["zeros", "zeros-int", "empty", "empty-2d", "none", "text", "uint8-int8", "uint16", "uint16-int16",
        "half", "int64-beyond-double", "bool", "bool-int", "nan", "one-differs", "column", "other-column"])
def test_scalar_equality_and_its_negation(make, value, dtype, equal):
    assert core.compare_scalar(make(), value, dtype) == (equal, not equal)


@pytest.mark.parametrize("dtype", INTEGER_TYPES + ["float32", "float64"])
@pytest.mark.parametrize("flag, value, same", [
    (True, 1, True), (False, 0, True), (True, 2, False), (False, 2, False), (True, 0, False),
])
def test_a_bool_item_equals_a_number_only_when_the_number_is_0_or_1(dtype, flag, value, same):
    assert equal(array([flag, flag], bool), array([value, value], dtype)) == same
    assert equal(array([value], dtype), array([flag], bool)) == same


@pytest.mark.parametrize("dtype", ["int8", "int16", "int32", "int64", "float64"])
def test_a_bool_item_differs_from_minus_one(dtype):
    assert not equal(array([True], bool), array([-1], dtype))


@pytest.mark.parametrize("a, a_type, b, b_type", [
    (18446744073709551615, "uint64", -1, "int64"),
    (4294967295, "uint32", -1, "int32"),
    (255, "uint8", -1, "int8"),
    (9223372036854775808, "uint64", -9223372036854775808, "int64"),
    (2 ** 53 + 1, "int64", 2.0 ** 53, "float64"),
    (2 ** 53 + 1, "uint64", 2.0 ** 53, "float64"),
    (16777217, "int32", 16777216.0, "float32"),
    (16777217.0, "float64", 16777216.0, "float32"),
    (0.1, "float64", 0.1, "float32"),
    (1e-46, "float64", 0.0, "float32"),
])
def test_numbers_that_a_lossy_conversion_would_make_equal_differ(a, a_type, b, b_type):
    assert not equal(array([a], a_type), array([b], b_type))
    assert not equal(array([b], b_type), array([a], a_type))


@pytest.mark.parametrize("dtype", ["float32", "float64"])
@pytest.mark.parametrize("where", [0, 1, 255, 256, 299])
def test_floating_arrays_differing_in_any_one_item_differ(dtype, where):
    values = np.arange(300, dtype=dtype)
    other = values.copy()
    other[where] = -1
    assert equal(array(values), array(values.copy()))
    assert not equal(array(values), array(other))


@pytest.mark.parametrize("a, b, same", [
    ([float("nan")], [float("nan")], False), ([0.0], [-0.0], True), ([1.0, float("nan")], [1.0, 2.0], False),
])
@pytest.mark.parametrize("dtype", ["float32", "float64"])
def test_floating_items_compare_as_ieee_numbers(a, b, same, dtype):
    assert equal(array(a, dtype), array(b, dtype)) == same


def test_empty_arrays_are_equal_whatever_their_element_type():
    assert equal(array([], np.int32), array([], np.float64))
    assert equal(array(np.zeros((0, 3)), np.float32), array([], np.int8))


@pytest.mark.parametrize("a, b, same", [
    (np.array([b"ab"], "S3"), np.array([b"ab"], "S5"), True),
    (np.array(["ab"], "U4"), np.array(["ab"], "U2"), True),
    (np.array(["ab", "c"], "U4"), np.array(["ab", "c"], "U2"), True),
    (np.array([b"ab"], "S2"), np.array([b"abc"], "S3"), False),
    (np.array(["ab"], "U2"), np.array(["abc"], "U3"), False),
    (np.array(["ab"], "U2"), np.array([b"ab"], "S2"), False),
    # only a later item differs
    (np.array([b"ab", b"c", b"d"], "S2"), np.array([b"ab", b"c", b"e"], "S3"), False),
    (np.array(["ab", "c", "d"], "U2"), np.array(["ab", "c", "e"], "U3"), False),
    (np.array(["ab", "c", "d", "e"], "U2")[::2], np.array(["ab", "d"], "U2"), True),
    (np.array(["ab", "c", "d", "e"], "U2")[::2], np.array(["ab", "e"], "U2"), False),
])
def test_string_arrays_compare_their_texts_without_padding(a, b, same):
    assert equal(core.Array.from_numpy(a), core.Array.from_numpy(b)) == same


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


@pytest.mark.parametrize("values, dtype, same", [
    (["ab"], "S2", True), (["ab"], "S5", True), (["a", "b"], "S1", False), (["abc"], "S3", False),
])
def test_only_a_one_item_string_array_equals_a_text(values, dtype, same):
    assert core.compare(array(values, dtype), "ab") == (same, not same)


# Every pair of element types, at the edges of both: two numbers are equal when they are the
# same number, as Python compares an int and a float exactly (and NaN equals nothing).
@pytest.mark.parametrize("a_type, b_type", PAIRS)
def test_items_of_any_two_element_types_are_equal_when_they_are_the_same_number(a_type, b_type):
    for x in edges(a_type):
        a = array([x, x, x], NUMPY_TYPES[a_type])
        for y in edges(b_type):
            same = x == y
            assert core.compare(a, array([y, y, y], NUMPY_TYPES[b_type])) == (same, not same), (x, y)
            assert core.compare_scalar(a, y, b_type) == (same, not same), (x, y)
            if same:
                # Equal but for the last item.
                z = next(v for v in edges(b_type) if v != x)
                assert core.compare(a, array([y, y, z], NUMPY_TYPES[b_type])) == (False, True), (x, y, z)
                w = next(v for v in edges(a_type) if v != y)
                assert core.compare_scalar(array([x, x, w], NUMPY_TYPES[a_type]), y, b_type) == (False, True), (x, y)


@pytest.mark.parametrize("dtype", TYPE_NAMES)
def test_a_strided_array_equals_a_scalar_when_all_its_items_do(dtype):
    one = True if dtype == "bool" else 1
    memory = np.zeros(12, NUMPY_TYPES[dtype])
    memory[::3] = one
    view = core.Array.from_numpy(memory[::3])
    assert core.compare_scalar(view, one, dtype) == (True, False)
    memory[9] = 0
    assert core.compare_scalar(view, one, dtype) == (False, True)
    memory[9] = one
    memory[0] = 0
    assert core.compare_scalar(view, one, dtype) == (False, True)


@pytest.mark.parametrize("value, dtype", [(0, "int32"), (0.0, "float64"), (False, "bool")])
def test_an_empty_array_equals_no_scalar(value, dtype):
    assert core.compare_scalar(array([], dtype), value, dtype) == (False, True)


# Assignment


def test_scalar_assignment_writes_only_the_items_of_a_strided_view():
    base = np.zeros((3, 4), dtype=np.int16)
    core.assign_scalar(core.Array.from_numpy(base[::2, 1::2]), 7, "int16")
    expected = np.zeros((3, 4), dtype=np.int16)
    expected[::2, 1::2] = 7
    np.testing.assert_array_equal(base, expected)


@pytest.mark.parametrize("make, dtype, text", [
    (lambda: array([0, 0], "int32"), "double", "Wrong requested type double"),
    (lambda: array([0, 0], "int32"), "uint32", "Wrong requested type uint32"),
    (lambda: core.Array("abc"), "int32", "cannot assign a scalar to an array containing a string"),
    (lambda: array(["abc"], "U3"), "float", "cannot assign a scalar to an array containing a string"),
    (lambda: core.Array(), "int32", "Wrong requested type int32"),
])
def test_scalar_assignment_refusals_leave_the_array_unchanged(make, dtype, text):
    target = make()
    before = core.Array.from_numpy(target.to_numpy().copy()) if target.type_id else core.Array()
    refused(lambda: core.assign_scalar(target, 1, dtype), text)
    assert core.compare(target, before) == (True, False)


def test_array_assignment_writes_into_the_memory_that_copies_share():
    target, base = wrap([[0, 0], [0, 0]], "int32")
    sharing = core.Array(target)
    core.assign(target, array([[1, 2], [3, 4]], "int32"))
    np.testing.assert_array_equal(base, [[1, 2], [3, 4]])
    assert core.compare(sharing, array([1, 2, 3, 4], "int32")) == (True, False)


def test_array_assignment_between_strided_views_follows_numpy():
    target_base = np.zeros((4, 6), dtype=np.float64)
    source_base = np.arange(24, dtype=np.float64).reshape(6, 4)
    core.assign(core.Array.from_numpy(target_base[1::2, ::2]), core.Array.from_numpy(source_base[:3, 1:3].T))
    expected = np.zeros((4, 6))
    expected[1::2, ::2] = source_base[:3, 1:3].T
    np.testing.assert_array_equal(target_base, expected)


@pytest.mark.parametrize("target_dtype, values, source_dtype, expected", [
    ("int32", [1.9, -1.9, 0.5], "float64", [1, -1, 0]),
    ("uint64", [-0.5, 3.0], "float64", [0, 3]),
    ("uint8", [0, 255], "int64", [0, 255]),
    ("int64", [2**63 - 1], "uint64", [2**63 - 1]),
    ("bool", [0.0, 2.5, np.nan], "float64", [False, True, True]),
    ("float32", [0.1, np.inf], "float64", [np.float32(0.1), np.inf]),
    ("float64", [2**53 + 1], "int64", [2.0**53]),
    ("int16", [True, False], "bool", [1, 0]),
    ("bool", [-1, 0, 3], "int8", [True, False, True]),
    ("int8", [-128, 127], "int64", [-128, 127]),
    ("uint16", [65535.9, 0.9], "float64", [65535, 0]),
    ("uint32", [2**32 - 1], "uint64", [2**32 - 1]),
    ("int16", [-32768.5], "float32", [-32768]),
    ("float32", [np.finfo(np.float32).max, -np.inf], "float64", [np.finfo(np.float32).max, -np.inf]),
    ("uint8", [200, 1], "uint16", [200, 1]),
])
def test_array_assignment_converts_values_to_the_target_type(target_dtype, values, source_dtype, expected):
    target, base = wrap(np.zeros(len(values)), target_dtype)
    core.assign(target, array(values, source_dtype))
    np.testing.assert_array_equal(base, np.array(expected, dtype=target_dtype))


@pytest.mark.parametrize("value, source_type, target_type, stored", [
    (127.9, "float64", "int8", 127), (-128.9, "float64", "int8", -128), (255.5, "float32", "uint8", 255),
    (-0.9, "float64", "uint8", 0), (float("inf"), "float64", "float32", np.inf),
    (float("-inf"), "float64", "float32", -np.inf), (-1, "int32", "bool", True), (-0.5, "float64", "bool", True),
    (0, "int64", "bool", False), (127, "int64", "int8", 127), (-1, "int8", "int64", -1),
])
def test_assignment_converts_values_the_target_type_holds(value, source_type, target_type, stored):
    target = array([0, 0], target_type)
    core.assign(target, array([value, value], source_type))
    assert target.to_numpy().tolist() == [stored, stored]


# Every pair of element types, every edge value of the source: assigned as NumPy converts it
# where the target holds it, else refused naming the value, with nothing written.
@pytest.mark.parametrize("target_type, source_type", PAIRS)
def test_assignment_between_any_two_element_types_converts_or_refuses_each_value(target_type, source_type):
    target_numpy, source_numpy = NUMPY_TYPES[target_type], NUMPY_TYPES[source_type]
    library_name = {"float32": "float", "float64": "double"}.get(np.dtype(target_numpy).name,
                                                                 np.dtype(target_numpy).name)
    for value in edges(source_type):
        source = np.array([1, value, 0], source_numpy)
        target, base = wrap([1, 1, 1], target_numpy)
        if holds(target_type, value):
            core.assign(target, core.Array.from_numpy(source))
            np.testing.assert_array_equal(base, source.astype(target_numpy), err_msg=repr(value))
        else:
            with pytest.raises(ValueError) as error:
                core.assign(target, core.Array.from_numpy(source))
            text = str(error.value)
            prefix, suffix = "operator=: the value ", f" cannot be held by {library_name} items"
            assert text.startswith(prefix) and text.endswith(suffix), text
            number = text[len(prefix):-len(suffix)]
            named = int(number) if re.fullmatch(r"-?[0-9]+", number) else float(number)
            # The shortest text that reads back as the item of the source type.
            assert source_numpy(named) == source[1] or (np.isnan(named) and np.isnan(value)), text
            assert base.tolist() == [1, 1, 1]


@pytest.mark.parametrize("target_dtype, values, source_dtype, text", [
    ("int8", [1, 200], "int32", "operator=: the value 200 cannot be held by int8 items"),
    ("uint32", [1, -1], "int32", "operator=: the value -1 cannot be held by uint32 items"),
    ("int64", [1, 2**63], "uint64", "operator=: the value 9223372036854775808 cannot be held by int64 items"),
    ("int32", [1, np.nan], "float64", "operator=: the value nan cannot be held by int32 items"),
    ("int64", [1, 9.3e18], "float64", "operator=: the value 9.3e+18 cannot be held by int64 items"),
    ("uint16", [1, -1.0], "float32", "operator=: the value -1 cannot be held by uint16 items"),
    ("float32", [1, 1e300], "float64", "operator=: the value 1e+300 cannot be held by float items"),
    ("uint8", [1, -5], "int8", "operator=: the value -5 cannot be held by uint8 items"),
    ("int8", [1, 128], "uint8", "operator=: the value 128 cannot be held by int8 items"),
    ("uint16", [1, 65536.0], "float64", "operator=: the value 65536 cannot be held by uint16 items"),
    ("int16", [1, 40000], "uint16", "operator=: the value 40000 cannot be held by int16 items"),
    # Every digit of the refused value, not six significant ones.
    ("int8", [1, 1234567.5], "float64", "operator=: the value 1234567.5 cannot be held by int8 items"),
])
def test_array_assignment_refuses_values_the_target_cannot_hold_before_writing(target_dtype, values, source_dtype,
                                                                               text):
    target, base = wrap(np.zeros(len(values)), target_dtype)
    refused(lambda: core.assign(target, array(values, source_dtype)), text)
    assert not base.any()


@pytest.mark.parametrize("value, source_type, target_type", [
    (128.0, "float64", "int8"), (-129.0, "float64", "int8"), (256.0, "float32", "uint8"), (-1.0, "float64", "uint8"),
    (float("nan"), "float64", "int32"), (1e39, "float64", "float32"), (128, "int32", "int8"), (-1, "int8", "uint64"),
])
def test_assignment_refuses_a_value_the_target_type_cannot_hold_and_writes_nothing(value, source_type, target_type):
    target = array([5, 5, 5], target_type)
    with pytest.raises(ValueError, match="operator=: the value .* cannot be held by"):
        core.assign(target, array([1, value, 1], source_type))
    assert target.to_numpy().tolist() == [5, 5, 5]


@pytest.mark.parametrize("target, source, text", [
    (lambda: array([[0, 0], [0, 0]], "int32"), lambda: array([1, 2, 3, 4], "int32"),
     "operator=: cannot assign an array of shape {4} to an array of shape {2, 2}"),
    (lambda: array([0], "int32"), lambda: core.Array("abc"),
     "operator=: cannot assign byte-string items of 3 bytes to int32 items"),
    (lambda: core.Array("abc"), lambda: core.Array("abcd"),
     "operator=: cannot assign byte-string items of 4 bytes to byte-string items of 3 bytes"),
    (lambda: core.Array(), lambda: array(1, "int32"), "operator=: cannot assign int32 items to a None-like array"),
    (lambda: array([0], "int32"), lambda: array(["ab"], "U2"),
     "operator=: cannot assign Unicode-string items of 8 bytes to int32 items"),
    (lambda: array(["ab"], "U2"), lambda: array([b"ab"], "S2"),
     "operator=: cannot assign byte-string items of 2 bytes to Unicode-string items of 8 bytes"),
])
def test_array_assignment_refuses_other_shapes_and_kinds(target, source, text):
    refused(lambda: core.assign(target(), source()), text)


@pytest.mark.parametrize("target_shape, source_shape", [((2, 3), (3, 2)), ((6,), (2, 3)), ((2, 3), (6,))])
def test_an_array_of_another_shape_is_not_assigned_even_with_as_many_items(target_shape, source_shape):
    target = array(np.zeros(target_shape), np.int32)
    with pytest.raises(ValueError, match="operator=: cannot assign an array of shape"):
        core.assign(target, array(np.ones(source_shape), np.int32))
    assert (target.to_numpy() == 0).all()


def test_a_text_is_not_assigned_to_texts_of_another_width():
    target = array([b"abc"], "S3")
    with pytest.raises(ValueError, match="operator=: cannot assign byte-string items of 5 bytes"):
        core.assign(target, array([b"defgh"], "S5"))


def test_an_array_assigned_to_itself_keeps_its_items():
    a, base = wrap([[1, 2], [3, 4]], "int32")
    core.assign(a, a)
    assert base.tolist() == [[1, 2], [3, 4]]


def test_texts_of_no_bytes_are_assigned_without_a_byte_to_write():
    target = core.array_from_string("")
    core.assign(target, core.array_from_string(""))
    assert (target.extract_string(), target.item_size) == ("", 0)


def test_a_none_like_array_is_not_assigned_to_numbers():
    target, base = wrap([1, 2], "int32")
    refused(lambda: core.assign(target, core.Array()), "operator=: cannot assign a None-like array to int32 items")
    assert base.tolist() == [1, 2]


# An operand over the same memory, of the same shape and first item, in another order: its
# transpose. Each item is read before it is written over.
@pytest.mark.parametrize("dtype", ["int32", "float64"])
def test_an_array_takes_its_own_transpose(dtype):
    base = np.arange(9, dtype=dtype).reshape(3, 3)
    expected = base.T.copy()
    core.assign(core.Array.from_numpy(base), core.Array.from_numpy(base.T))
    assert base.tolist() == expected.tolist()
    expected = base + base.T
    core.apply(core.Array.from_numpy(base), "+=", core.Array.from_numpy(base.T))
    assert base.tolist() == expected.tolist()


def test_string_array_takes_the_texts_of_a_string_array_of_its_item_size():
    target = core.Array("abc")
    core.assign(target, core.Array("xyz"))
    assert target.extract_string() == "xyz"


@pytest.mark.parametrize("size, target, source", [
    (6, slice(1, None), slice(None, -1)),
    (6, slice(None, -1), slice(1, None)),
    (6, slice(None, None, 2), slice(0, 3)),
    (60, slice(None, None, 10), slice(6, 12)),  # the strided target reaches into the source
], ids=["shift-right", "shift-left", "spread", "wide-spread"])
def test_array_assignment_between_overlapping_views_follows_numpy(size, target, source):
    base = np.arange(size, dtype=np.int32)
    expected = base.copy()
    expected[target] = expected[source].copy()
    core.assign(core.Array.from_numpy(base[target]), core.Array.from_numpy(base[source]))
    np.testing.assert_array_equal(base, expected)


@pytest.mark.parametrize("shift", [1, -1, 2])
def test_assignment_between_overlapping_views_reads_the_source_before_writing(shift):
    memory = np.arange(10, dtype=np.int32)
    expected = memory.copy()
    if shift > 0:
        target, source = memory[shift:], memory[:-shift]
        expected[shift:] = expected[:-shift].copy()
    else:
        target, source = memory[:shift], memory[-shift:]
        expected[:shift] = expected[-shift:].copy()
    core.assign(core.Array.from_numpy(target), core.Array.from_numpy(source))
    assert memory.tolist() == expected.tolist()


# Strided views of one buffer that share one item only: the source's last item is the target's
# first, or the target's last item is the source's first. The target takes the source's old
# values, of the same element type or converted from another one over the same bytes.
@pytest.mark.parametrize("source_type, target_type", [("int32", "int32"), ("int16", "int32"), ("int32", "float64")])
@pytest.mark.parametrize("shared", ["source's last item", "target's last item"])
def test_views_sharing_one_item_assign_the_source_s_old_values(source_type, target_type, shared):
    buffer = np.zeros(96, np.uint8)
    s, t = np.dtype(source_type).itemsize, np.dtype(target_type).itemsize
    if shared == "source's last item":
        # Source items at bytes 0, 2s and 4s; the target from byte 4s on.
        source = buffer[:5 * s].view(source_type)[::2]
        target = buffer[4 * s:4 * s + 3 * t].view(target_type)
    else:
        # Target items at bytes 0, 2t and 4t; the source from byte 4t on.
        target = buffer[:5 * t].view(target_type)[::2]
        source = buffer[4 * t:4 * t + 3 * s].view(source_type)
    assert np.shares_memory(source, target)
    source[...] = [3, 5, 7]
    expected = source.astype(target_type)
    core.assign(core.Array.from_numpy(target), core.Array.from_numpy(source))
    assert target.tolist() == expected.tolist()


@pytest.mark.parametrize("operation", ["assign", "add"])
def test_overlapping_strided_views_read_the_source_before_writing(operation):
    # Item i of the target is item i + 1 of the source: a walk item by item would read
    # what it has just written.
    memory = np.arange(20, dtype=np.int32)
    target, source = memory[2::2], memory[:-2:2]
    expected = memory.copy()
    if operation == "assign":
        expected[2::2] = expected[:-2:2].copy()
        core.assign(core.Array.from_numpy(target), core.Array.from_numpy(source))
    else:
        expected[2::2] += expected[:-2:2].copy()
        core.apply(core.Array.from_numpy(target), "+=", core.Array.from_numpy(source))
    assert memory.tolist() == expected.tolist()


# Compound operators


# (dtype, item, operator, operand, result): integers wrap around and divide toward zero.
INTEGER_EDGES = [
    ("int8", 127, "+=", 1, -128),
    ("int8", -128, "-=", 1, 127),
    ("uint8", 0, "-=", 1, 255),
    ("int16", -32768, "*=", -1, -32768),
    ("uint16", 65535, "*=", 65535, 1),
    ("int64", 2**62, "*=", 4, 0),
    ("int32", I32_MIN, "/=", -1, I32_MIN),
    ("int64", I64_MIN, "/=", -1, I64_MIN),
    ("int32", -7, "/=", 2, -3),
    ("int32", 7, "/=", -2, -3),
    ("uint64", 2**64 - 1, "+=", 2, 1),
]


@pytest.mark.parametrize("operand_kind", ["scalar", "array"])
@pytest.mark.parametrize("dtype, item, op, operand, result", INTEGER_EDGES)
def test_integer_compound_operators_wrap_and_truncate(operand_kind, dtype, item, op, operand, result):
    target, base = wrap([item, item], dtype)
    if operand_kind == "scalar":
        core.apply_scalar(target, op, operand, dtype)
    else:
        core.apply(target, op, array([operand, operand], dtype))
    np.testing.assert_array_equal(base, np.array([result, result], dtype=dtype))


@pytest.mark.parametrize("dtype, values, op, operand, expected", [
    ("int8", [127, -128], "+=", 1, [-128, -127]),
    ("int8", [-128, 0], "-=", 1, [127, -1]),
    ("uint8", [0, 255], "-=", 1, [255, 254]),
    ("uint16", [65535, 2], "+=", 1, [0, 3]),
    ("int16", [16384, -3], "*=", 2, [-32768, -6]),
    ("int32", [-7, 7], "/=", 2, [-3, 3]),
    ("int64", [-7, 7], "/=", -2, [3, -3]),
    ("uint32", [7, 4294967295], "/=", 2, [3, 2147483647]),
    ("uint64", [18446744073709551615, 0], "+=", 1, [0, 1]),
])
def test_integers_wrap_around_and_divide_toward_zero(dtype, values, op, operand, expected):
    a = array(values, dtype)
    core.apply_scalar(a, op, operand, dtype)
    assert a.to_numpy().tolist() == expected
    b = array(values, dtype)
    core.apply(b, op, array([operand] * len(values), dtype))
    assert b.to_numpy().tolist() == expected


@pytest.mark.parametrize("dtype", ["int8", "int16", "int32", "int64"])
def test_the_lowest_integer_divided_by_minus_one_wraps_to_itself(dtype):
    lowest = int(np.iinfo(dtype).min)
    a = array([lowest, 7], dtype)
    core.apply_scalar(a, "/=", -1, dtype)
    assert a.to_numpy().tolist() == [lowest, -7]
    b = array([lowest, 7], dtype)
    core.apply(b, "/=", array([-1, -1], dtype))
    assert b.to_numpy().tolist() == [lowest, -7]


def test_floating_division_by_zero_follows_ieee():
    target, base = wrap([1.0, -1.0, 0.0], "float64")
    core.apply_scalar(target, "/=", 0.0, "float64")
    np.testing.assert_array_equal(base, [np.inf, -np.inf, np.nan])


@pytest.mark.parametrize("dtype", INTEGER_TYPES)
def test_an_integer_division_by_a_zero_scalar_is_refused_for_every_integer_type(dtype):
    a = array([6, 9], dtype)
    with pytest.raises(ValueError, match="operator/=: integer division by zero"):
        core.apply_scalar(a, "/=", 0, dtype)
    assert a.to_numpy().tolist() == [6, 9]


@pytest.mark.parametrize("dtype", INTEGER_TYPES)
def test_an_integer_division_by_an_array_holding_a_zero_changes_nothing(dtype):
    a = array([6, 9, 12], dtype)
    with pytest.raises(ValueError, match="operator/=: integer division by zero"):
        core.apply(a, "/=", array([3, 3, 0], dtype))
    assert a.to_numpy().tolist() == [6, 9, 12]


@pytest.mark.parametrize("call, text", [
    (lambda: core.apply_scalar(array([1], "int32"), "+=", 1.0, "double"),
     "operator+=: a double scalar cannot be combined with int32 items"),
    (lambda: core.apply(array([1], "int32"), "-=", array([1], "float32")),
     "operator-=: float32 items cannot be combined with int32 items"),
    (lambda: core.apply(array([1], "float64"), "+=", array([1], "int32")),
     "operator+=: int32 items cannot be combined with float64 items"),
    (lambda: core.apply(array([[1, 2], [3, 4]], "int32"), "*=", array([1, 2, 3, 4], "int32")),
     "operator*=: shapes {2, 2} and {4} differ"),
    (lambda: core.apply(array([True], "bool"), "+=", array([True], "bool")),
     "operator+=: needs an array of numbers, got bool items"),
    (lambda: core.apply_scalar(core.Array("abc"), "/=", 1, "int32"),
     "operator/=: needs an array of numbers, got byte-string items of 3 bytes"),
    (lambda: core.apply(core.Array(), "+=", core.Array()),
     "operator+=: needs an array of numbers, got a None-like array"),
    (lambda: core.apply(array(["ab"], "U2"), "+=", array([1], "int32")),
     "operator+=: needs an array of numbers, got Unicode-string items of 8 bytes"),
])
def test_compound_operator_refusals(call, text):
    refused(call, text)


# An operator other than the four, with an array operand or a scalar of any numeric type, and a
# bool scalar: refused before the array is looked at.
@pytest.mark.parametrize("dtype", TYPE_NAMES[1:])
@pytest.mark.parametrize("op", ["%=", "+", "=", ""])
def test_an_unknown_compound_operator_is_refused(dtype, op):
    target, base = wrap([1, 2], NUMPY_TYPES[dtype])
    refused(lambda: core.apply_scalar(target, op, 1, dtype), f"unknown operator '{op}'")
    refused(lambda: core.apply(target, op, array([1, 1], NUMPY_TYPES[dtype])), f"unknown operator '{op}'")
    assert base.tolist() == [1, 2]


@pytest.mark.parametrize("make", [lambda: array([True], bool), lambda: array([1], "int32")])
def test_a_bool_scalar_takes_no_compound_operator(make):
    for op in ["+=", "-=", "*=", "/="]:
        refused(lambda op=op: core.apply_scalar(make(), op, True, "bool"),
                "compound operators take numeric scalars, not bool")


@pytest.mark.parametrize("target, scalar", [
    ("int32", "float32"), ("float32", "int32"), ("int32", "uint32"), ("int64", "float64"), ("float64", "uint64"),
    ("int16", "uint16"), ("int8", "uint8"), ("int32", "int64"),
])
@pytest.mark.parametrize("op", ["+=", "-=", "*=", "/="])
def test_a_compound_operator_refuses_a_scalar_of_another_element_type(target, scalar, op):
    a = array([4, 8], target)
    scalar_name = LIBRARY_NAMES.get(scalar, scalar)
    message = f"operator{op}: a {scalar_name} scalar cannot be combined with {target} items"
    with pytest.raises(ValueError, match=re.escape(message)):
        core.apply_scalar(a, op, 2, scalar)
    assert a.to_numpy().tolist() == [4, 8]


@pytest.mark.parametrize("op", ["+=", "*="])
def test_a_compound_operator_refuses_bool_arrays(op):
    a = array([True, False], bool)
    with pytest.raises(ValueError, match=r"operator.=: needs an array of numbers, got bool items"):
        core.apply(a, op, array([True, True], bool))
    assert a.to_numpy().tolist() == [True, False]


def test_a_compound_operator_refuses_an_array_of_another_shape_with_as_many_items():
    a = array(np.zeros((2, 3)), np.int32)
    with pytest.raises(ValueError, match=r"operator\+=: shapes \{2, 3\} and \{3, 2\} differ"):
        core.apply(a, "+=", array(np.ones((3, 2)), np.int32))


@pytest.mark.parametrize("make, message", [
    (lambda: core.Array(), "needs an array of numbers, got a None-like array"),
    (lambda: core.Array("ab"), "needs an array of numbers, got byte-string items of 2 bytes"),
])
def test_a_compound_operator_refuses_arrays_that_hold_no_numbers(make, message):
    with pytest.raises(ValueError, match=message):
        core.apply_scalar(make(), "+=", 1, "int32")


# The refusal of each compound operator on a text Array, whole, whatever the operand; the texts
# stay as they were.
@pytest.mark.parametrize("op", ["+=", "-=", "*=", "/="])
@pytest.mark.parametrize("make, described, texts", [
    (lambda: core.Array("ab"), "byte-string items of 2 bytes", [b"ab"]),
    (lambda: array(["ab", "c"], "U2"), "Unicode-string items of 8 bytes", ["ab", "c"]),
], ids=["byte text", "Unicode texts"])
@pytest.mark.parametrize("operate", [
    lambda a, op: core.apply_scalar(a, op, 1, "int32"),
    lambda a, op: core.apply(a, op, array([1], "int32")),
    lambda a, op: core.apply(a, op, core.Array("xy")),
], ids=["int32 scalar", "int32 array", "text array"])
def test_the_refusal_of_a_compound_operator_on_a_text_array_is_whole(op, make, described, texts, operate):
    a = make()
    refused(lambda: operate(a, op), f"operator{op}: needs an array of numbers, got {described}")
    assert a.to_numpy().tolist() == texts


@pytest.mark.parametrize("op", ["+=", "-=", "*=", "/="])
def test_a_compound_operator_does_not_write_read_only_memory(op):
    source = np.array([4, 8], np.int32)
    source.flags.writeable = False
    with pytest.raises(ValueError, match=re.escape(f"operator{op}: the array's memory is read-only")):
        core.apply_scalar(core.Array.from_numpy(source), op, 2, "int32")


def test_compound_operator_on_strided_views_follows_numpy():
    base = np.arange(12, dtype=np.int64).reshape(3, 4)
    operand = np.arange(6, dtype=np.int64).reshape(2, 3).T * 10
    expected = base.copy()
    expected[:, ::2] *= operand
    core.apply(core.Array.from_numpy(base[:, ::2]), "*=", core.Array.from_numpy(operand))
    np.testing.assert_array_equal(base, expected)


def test_compound_operator_with_an_overlapping_operand_follows_numpy():
    base = np.arange(1.0, 7.0)
    expected = base.copy()
    expected[1:] += expected[:-1]
    core.apply(core.Array.from_numpy(base[1:]), "+=", core.Array.from_numpy(base[:-1]))
    np.testing.assert_array_equal(base, expected)


def test_compound_operator_with_itself_as_operand():
    target, base = wrap([1, 2, 3], "uint8")
    core.apply(target, "*=", target)
    np.testing.assert_array_equal(base, [1, 4, 9])
