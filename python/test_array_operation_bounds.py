"""Comparison, assignment and in-place arithmetic at the edges that their contracts name:
values compared exactly across element types, conversions at the limits of the target type,
integer division by zero for every integer type, operands of another type of the same width,
and arrays whose items pair across layouts that the walk must split, tile or carry."""

import re

import numpy as np
import pytest

import core

# The names that the library's messages give the element types.
LIBRARY_NAMES = {"float32": "float", "float64": "double"}
INTEGER_TYPES = ["int8", "int16", "int32", "int64", "uint8", "uint16", "uint32", "uint64"]


def array(values, dtype=None):
    return core.Array.from_numpy(np.array(values, dtype=dtype))


def equal(a, b):
    same, differ = core.compare(a, b)
    assert same != differ
    return same


# ---- comparison --------------------------------------------------------------------------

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
])
def test_string_arrays_compare_their_texts_without_padding(a, b, same):
    assert equal(core.Array.from_numpy(a), core.Array.from_numpy(b)) == same


@pytest.mark.parametrize("values, dtype, same", [
    (["ab"], "S2", True), (["ab"], "S5", True), (["a", "b"], "S1", False), (["abc"], "S3", False),
])
def test_only_a_one_item_string_array_equals_a_text(values, dtype, same):
    assert core.compare(array(values, dtype), "ab") == (same, not same)


@pytest.mark.parametrize("value, dtype", [(0, "int32"), (0.0, "float64"), (False, "bool")])
def test_an_empty_array_equals_no_scalar(value, dtype):
    assert core.compare_scalar(array([], dtype), value, dtype) == (False, True)


# Items paired in C index order across shapes without common axes: the walk splits the axes of
# one operand where the other's extents divide them.
SPLIT_PAIRS = [
    (lambda x: x.T, lambda x: np.ascontiguousarray(x.T).reshape(2, 6)),
    (lambda x: np.ascontiguousarray(x.T).reshape(2, 6), lambda x: x.T),
    (lambda x: np.ascontiguousarray(x.T).reshape(12), lambda x: x.T),
    (lambda x: x.T, lambda x: np.ascontiguousarray(x.T).reshape(12)),
    (lambda x: x[:, ::2], lambda x: np.ascontiguousarray(x[:, ::2]).reshape(2, 3)),
]


@pytest.mark.parametrize("first, second", SPLIT_PAIRS)
def test_arrays_of_other_shapes_compare_item_by_item_in_c_index_order(first, second):
    x = np.arange(12, dtype=np.int64).reshape(3, 4) * 7
    a, b = first(x), second(x)
    assert equal(core.Array.from_numpy(a), core.Array.from_numpy(b))
    changed = np.array(b, copy=True)
    changed.flat[changed.size // 2] = -1
    assert not equal(core.Array.from_numpy(a), core.Array.from_numpy(changed))


# ---- assignment --------------------------------------------------------------------------

@pytest.mark.parametrize("target_shape, source_shape", [((2, 3), (3, 2)), ((6,), (2, 3)), ((2, 3), (6,))])
def test_an_array_of_another_shape_is_not_assigned_even_with_as_many_items(target_shape, source_shape):
    target = array(np.zeros(target_shape), np.int32)
    with pytest.raises(ValueError, match="operator=: cannot assign an array of shape"):
        core.assign(target, array(np.ones(source_shape), np.int32))
    assert (target.to_numpy() == 0).all()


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


@pytest.mark.parametrize("value, source_type, target_type", [
    (128.0, "float64", "int8"), (-129.0, "float64", "int8"), (256.0, "float32", "uint8"), (-1.0, "float64", "uint8"),
    (float("nan"), "float64", "int32"), (1e39, "float64", "float32"), (128, "int32", "int8"), (-1, "int8", "uint64"),
])
def test_assignment_refuses_a_value_the_target_type_cannot_hold_and_writes_nothing(value, source_type, target_type):
    target = array([5, 5, 5], target_type)
    with pytest.raises(ValueError, match="operator=: the value .* cannot be held by"):
        core.assign(target, array([1, value, 1], source_type))
    assert target.to_numpy().tolist() == [5, 5, 5]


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


def test_a_text_is_not_assigned_to_texts_of_another_width():
    target = array([b"abc"], "S3")
    with pytest.raises(ValueError, match="operator=: cannot assign byte-string items of 5 bytes"):
        core.assign(target, array([b"defgh"], "S5"))


def test_a_scalar_is_not_assigned_into_read_only_memory():
    source = np.array([1, 2], np.int32)
    source.flags.writeable = False
    with pytest.raises(ValueError, match="operator=: the array's memory is read-only"):
        core.assign_scalar(core.Array.from_numpy(source), 3, "int32")


def three_dimensional_view(dtype):
    # Three axes that merge with no other: the walk carries through the outer one.
    return np.arange(2 * 3 * 4, dtype=dtype).reshape(2, 3, 4)[:, :2, :3]


@pytest.mark.parametrize("dtype", ["int64", "int16", "float32"])
def test_a_view_of_three_unmerged_axes_is_copied_item_by_item(dtype):
    source = three_dimensional_view(dtype)
    target = np.zeros(source.shape, dtype)
    core.assign(core.Array.from_numpy(target), core.Array.from_numpy(source))
    assert target.tolist() == source.tolist()
    assert core.Array.from_numpy(source).ravel().to_numpy().tolist() == source.ravel().tolist()


@pytest.mark.parametrize("dtype, source_dtype", [("int64", "int64"), ("float32", "float32"), ("int32", "int16")])
def test_a_view_of_three_unmerged_axes_is_written_item_by_item(dtype, source_dtype):
    memory = np.zeros((2, 3, 4), dtype)
    target = memory[:, :2, :3]
    source = np.arange(12, dtype=source_dtype).reshape(2, 2, 3) + 1
    core.assign(core.Array.from_numpy(target), core.Array.from_numpy(source))
    assert target.tolist() == source.tolist()
    assert int(np.count_nonzero(memory)) == 12
    if dtype == source_dtype:
        core.apply(core.Array.from_numpy(target), "+=", core.Array.from_numpy(source))
        assert target.tolist() == (2 * source).tolist()
        assert equal(core.Array.from_numpy(target), core.Array.from_numpy(2 * source))


@pytest.mark.parametrize("dtype", ["int8", "int16", "float32", "float64", "S3", "U2"])
@pytest.mark.parametrize("shape", [(37, 45), (45, 37), (9, 70), (4, 5)])
def test_an_array_in_fortran_order_is_assigned_into_c_order_and_back(dtype, shape):
    rows, cols = shape
    values = np.arange(rows * cols).reshape(shape)
    source = np.asfortranarray(values.astype(dtype))
    target = np.zeros(shape, dtype)
    core.assign(core.Array.from_numpy(target), core.Array.from_numpy(source))
    assert target.tolist() == source.tolist()
    back = np.asfortranarray(np.zeros(shape, dtype))
    core.assign(core.Array.from_numpy(back), core.Array.from_numpy(target))
    assert back.tolist() == source.tolist()


# ---- in-place arithmetic -----------------------------------------------------------------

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


@pytest.mark.parametrize("dtype", ["int8", "int16", "int32", "int64"])
def test_the_lowest_integer_divided_by_minus_one_wraps_to_itself(dtype):
    lowest = int(np.iinfo(dtype).min)
    a = array([lowest, 7], dtype)
    core.apply_scalar(a, "/=", -1, dtype)
    assert a.to_numpy().tolist() == [lowest, -7]
    b = array([lowest, 7], dtype)
    core.apply(b, "/=", array([-1, -1], dtype))
    assert b.to_numpy().tolist() == [lowest, -7]


@pytest.mark.parametrize("target, scalar", [
    ("int32", "float32"), ("float32", "int32"), ("int32", "uint32"), ("int64", "float64"), ("float64", "uint64"),
    ("int16", "uint16"), ("int8", "uint8"), ("int32", "int64"),
])
@pytest.mark.parametrize("op", ["+=", "-=", "*=", "/="])
def test_a_compound_operator_refuses_a_scalar_of_another_element_type(target, scalar, op):
    a = array([4, 8], target)
    scalar_name = LIBRARY_NAMES.get(scalar, scalar)
    with pytest.raises(ValueError, match=re.escape(f"operator{op}: a {scalar_name} scalar cannot be combined with {target} items")):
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


@pytest.mark.parametrize("op", ["+=", "-=", "*=", "/="])
def test_a_compound_operator_does_not_write_read_only_memory(op):
    source = np.array([4, 8], np.int32)
    source.flags.writeable = False
    with pytest.raises(ValueError, match=re.escape(f"operator{op}: the array's memory is read-only")):
        core.apply_scalar(core.Array.from_numpy(source), op, 2, "int32")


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


@pytest.mark.parametrize("make, message", [
    (lambda: core.Array(), "needs an array of numbers, got a None-like array"),
    (lambda: core.Array("ab"), "needs an array of numbers, got byte-string items of 2 bytes"),
])
def test_a_compound_operator_refuses_arrays_that_hold_no_numbers(make, message):
    with pytest.raises(ValueError, match=message):
        core.apply_scalar(make(), "+=", 1, "int32")


@pytest.mark.parametrize("dtype", ["int32", "float64", "uint8", "int16"])
def test_a_broadcast_operand_pairs_its_one_item_with_every_item(dtype):
    row = np.arange(5, dtype=dtype)
    broadcast = np.broadcast_to(row, (4, 5))
    full = np.tile(row, (4, 1))
    assert equal(core.Array.from_numpy(full), core.Array.from_numpy(broadcast))
    assert equal(core.Array.from_numpy(broadcast), core.Array.from_numpy(full))
    changed = full.copy()
    changed[3, 4] = 0
    assert not equal(core.Array.from_numpy(changed), core.Array.from_numpy(broadcast))
    target = np.zeros((4, 5), dtype)
    core.assign(core.Array.from_numpy(target), core.Array.from_numpy(broadcast))
    assert target.tolist() == full.tolist()
    core.apply(core.Array.from_numpy(target), "+=", core.Array.from_numpy(broadcast))
    assert target.tolist() == (2 * full).tolist()


@pytest.mark.parametrize("a, b, same", [
    ([float("nan")], [float("nan")], False), ([0.0], [-0.0], True), ([1.0, float("nan")], [1.0, 2.0], False),
])
@pytest.mark.parametrize("dtype", ["float32", "float64"])
def test_floating_items_compare_as_ieee_numbers(a, b, same, dtype):
    assert equal(array(a, dtype), array(b, dtype)) == same
