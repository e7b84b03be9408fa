"""The elementwise engine over memory layouts: every elementwise operation of core.Array
(comparison, assignment, fill, the compound operators, the ordered copies) on operands in C
order, Fortran order, as strided views, through transposed and permuted axes and broadcast
(stride 0), against NumPy's answer on the same memory; operands whose items pair across
layouts that the walk must split, tile or carry; and the tiled transposing copy between layouts
whose memory orders disagree. Items differ from one another, so that a walk that pairs the
wrong items shows.

Covers core/src/array/elementwise.cpp, core/src/array/elementwise.hpp,
core/src/array/item_order.cpp, core/include/core/itemorder.hpp, core/src/array/ArrayOperations.cpp
and core/python/array_operations_binding.cpp."""

import functools

import numpy as np
import pytest

import core
from support.arrays import equal


def values(shape, dtype, seed):
    """C-ordered items of the shape, all different along each axis, never zero: a new array."""
    return _values(tuple(shape), np.dtype(dtype), seed).copy()


# Made once for each shape, type and seed: most tests take the same few, and making them took
# half of this file's time.
@functools.cache
def _values(shape, dtype, seed):
    n = int(np.prod(shape))
    v = (np.arange(n) * 7 + seed * 13) % 97 + 1
    dtype = np.dtype(dtype)
    if dtype == np.bool_:
        v = (v % 3) == 0
    elif dtype.kind == "S":
        # Decimal digits of v, the last ones of each item.
        digits = (v[:, None] // 10 ** np.arange(dtype.itemsize - 1, -1, -1)) % 10 + ord("0")
        v = np.ascontiguousarray(digits.astype(np.uint8)).view(dtype)[:, 0]
    elif dtype.kind == "U":
        # One to all characters of each item (Greek letters), the rest NUL padding.
        chars = dtype.itemsize // 4
        points = np.where(np.arange(chars) <= (v[:, None] % chars), 0x3B1 + v[:, None] % 20, 0)
        v = np.ascontiguousarray(points.astype(np.uint32)).view(dtype)[:, 0]
    v = v.astype(dtype).reshape(shape)
    v.flags.writeable = False
    return v


# Layouts: a function of C-ordered items giving (array, memory): an array holding the same
# items in that layout, and the whole NumPy memory under it (to see writes outside the items).
def c_order(v):
    a = v.copy()
    return a, a


def fortran_order(v):
    a = np.asfortranarray(v)
    return a, a


def strided(v):
    # Every other item of a larger array, starting one item in along each axis.
    memory = np.zeros(tuple(2 * e + 1 for e in v.shape), v.dtype)
    a = memory[tuple(slice(1, None, 2) for _ in v.shape)]
    a[...] = v
    return a, memory


def transposed(v):
    memory = np.ascontiguousarray(v.T)
    return memory.T, memory


def permuted(v):
    # Axes in memory in the order 1, 2, 0 (the last index is neither fastest nor slowest).
    order = (1, 2, 0) + tuple(range(3, v.ndim))
    memory = np.ascontiguousarray(v.transpose(order))
    return memory.transpose(np.argsort(order)), memory


def broadcast(v):
    # The items of the first index along axis 0, repeated with stride 0 (read-only in NumPy).
    a = np.broadcast_to(v[:1], v.shape)
    return a, a


WRITABLE = {"C": c_order, "F": fortran_order, "strided": strided, "transposed": transposed, "permuted": permuted}
LAYOUTS = dict(WRITABLE, broadcast=broadcast)

# Layouts walked together (first operand, second operand): every layout against C order, and
# the pairs whose orders disagree (the walk then goes in blocks) or where one side has gaps.
PAIRS = (
    [(t, "C") for t in WRITABLE]
    + [("C", s) for s in LAYOUTS if s != "C"]
    + [("F", "transposed"), ("transposed", "F"), ("F", "strided"), ("strided", "transposed"),
       ("permuted", "F"), ("F", "broadcast"), ("transposed", "broadcast"), ("strided", "strided")]
)
# Shapes for every pair: 2-D and 3-D, and ones larger than a block of the walk (128 items),
# which leave partial blocks.
SHAPES = [(5, 6), (4, 3, 5), (130, 67), (2, 70, 131)]
# Shapes with axes of extent 1, no items, one dimension, four dimensions (two outer axes that
# carry into one another when they do not merge): for fewer pairs.
ODD_SHAPES = [(7,), (1, 1), (0, 3), (3, 1, 4), (2, 3, 2, 5)]
ODD_PAIRS = [("C", "C"), ("F", "C"), ("C", "F"), ("strided", "transposed"), ("C", "broadcast"),
             ("transposed", "broadcast")]


def applicable(layout, shape):
    return not (layout == "permuted" and len(shape) < 3)


LAYOUT_CASES = [
    (a, b, shape)
    for pairs, shapes in ((PAIRS, SHAPES), (ODD_PAIRS, ODD_SHAPES))
    for a, b in pairs
    for shape in shapes
    if applicable(a, shape) and applicable(b, shape)
]
LAYOUT_IDS = [f"{a}-{b}-{shape}" for a, b, shape in LAYOUT_CASES]
# One layout with every shape.
SINGLE_CASES = [(layout, shape) for layout in LAYOUTS for shape in SHAPES + ODD_SHAPES if applicable(layout, shape)]
SINGLE_IDS = [f"{layout}-{shape}" for layout, shape in SINGLE_CASES]


# Array operand


def numpy_divide(t, s):
    if np.issubdtype(t.dtype, np.integer):
        np.floor_divide(t, s, out=t, casting="unsafe")  # all items positive: truncation
    else:
        np.divide(t, s, out=t)


# Operation: ours (Array target, Array source), NumPy's (target, source), and the element types
# of target and source (the compound operators take one type; the assignment converts).
NUMBER_TYPES = ["float32", "float64", "int8", "int16", "int32", "int64", "uint8", "uint16", "uint32", "uint64"]
ALL_TYPES = NUMBER_TYPES + ["bool"]
# Each compound operator with every numeric element type (one type on both sides).
SAME_TYPES = [(t, t) for t in NUMBER_TYPES]
ARRAY_OPERATIONS = {
    "assign": (lambda A, B: core.assign(A, B), lambda t, s: np.copyto(t, s, casting="unsafe"),
               [(t, t) for t in ALL_TYPES] + [("S3", "S3"), ("U2", "U2"), ("float64", "int32"), ("int16", "uint8")]),
    "+=": (lambda A, B: core.apply(A, "+=", B), lambda t, s: np.add(t, s, out=t, casting="unsafe"), SAME_TYPES),
    "-=": (lambda A, B: core.apply(A, "-=", B), lambda t, s: np.subtract(t, s, out=t, casting="unsafe"), SAME_TYPES),
    "*=": (lambda A, B: core.apply(A, "*=", B), lambda t, s: np.multiply(t, s, out=t, casting="unsafe"), SAME_TYPES),
    "/=": (lambda A, B: core.apply(A, "/=", B), numpy_divide, SAME_TYPES),
}


@pytest.mark.parametrize("op", list(ARRAY_OPERATIONS))
@pytest.mark.parametrize("target_layout, source_layout, shape", LAYOUT_CASES, ids=LAYOUT_IDS)
def test_operation_with_an_array_operand_matches_numpy(op, target_layout, source_layout, shape):
    apply_ours, apply_numpy, types = ARRAY_OPERATIONS[op]
    for target_dtype, source_dtype in types:
        target_items = values(shape, target_dtype, 1)
        ours, ours_memory = LAYOUTS[target_layout](target_items)
        numpys, numpys_memory = LAYOUTS[target_layout](target_items)
        source, _ = LAYOUTS[source_layout](values(shape, source_dtype, 2))
        apply_ours(core.Array.from_numpy(ours), core.Array.from_numpy(source))
        apply_numpy(numpys, source)
        # The whole memory: items written where NumPy writes them, and nowhere else.
        assert np.array_equal(ours_memory, numpys_memory), (target_dtype, source_dtype)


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


# Arrays whose axes all step by zero (one item seen at every index): their axes tie in every
# order of the walk, which must still pair each item with its own.
@pytest.mark.parametrize("shape", [(3, 4), (2, 1, 5), (4, 3, 2)])
def test_arrays_of_one_item_repeated_along_every_axis_compare_and_assign(shape):
    seven = core.Array.from_numpy(np.broadcast_to(np.int16(7), shape))
    assert core.compare_scalar(seven, 7, "int16") == (True, False)
    assert core.compare_scalar(seven, 8, "int16") == (False, True)
    assert equal(seven, core.Array.from_numpy(np.broadcast_to(np.int16(7), shape)))
    assert not equal(seven, core.Array.from_numpy(np.broadcast_to(np.int16(8), shape)))
    assert equal(seven, core.Array.from_numpy(np.full(shape, 7, np.int16)))
    target = np.zeros(shape, np.int16)
    core.assign(core.Array.from_numpy(target), seven)
    assert (target == 7).all()
    assert core.Array.from_numpy(np.broadcast_to(np.int16(7), shape)).to_numpy().tolist() == target.tolist()


# Comparison

COMPARE_TYPES = [(t, t) for t in ALL_TYPES] + [("S3", "S3"), ("U2", "U2"), ("int32", "float64")]
# Where the second operand differs from the first: nowhere, at the first item in C index order,
# at the last one.
DIFFERENCES = ["none", "first", "last"]


def changed(v, where):
    """A C-ordered copy of v with one item replaced by another value."""
    v = np.ascontiguousarray(v).copy()
    if where == "none" or v.size == 0:
        return v
    flat = v.reshape(-1)
    i = 0 if where == "first" else flat.size - 1
    flat[i] = next(x for x in (values((1,), v.dtype, seed)[0] for seed in range(3, 40)) if x != flat[i])
    return v


@pytest.mark.parametrize("where", DIFFERENCES)
@pytest.mark.parametrize("layout_a, layout_b, shape", LAYOUT_CASES, ids=LAYOUT_IDS)
def test_comparison_of_arrays_matches_numpy(where, layout_a, layout_b, shape):
    for dtype_a, dtype_b in COMPARE_TYPES:
        first = values(shape, dtype_a, 1)
        if layout_b == "broadcast":
            # The first operand holds the broadcast items, so that equal operands exist.
            first = np.ascontiguousarray(np.broadcast_to(first[:1], shape))
        a, _ = LAYOUTS[layout_a](first)
        b, _ = LAYOUTS[layout_b](changed(first, where).astype(dtype_b))
        equal = bool(np.array_equal(a, b))
        result = core.compare(core.Array.from_numpy(a), core.Array.from_numpy(b))
        assert result == (equal, not equal), (dtype_a, dtype_b)


@pytest.mark.parametrize(
    "shape_a, layout_a, shape_b, layout_b",
    [
        ((6,), "C", (2, 3), "C"),
        ((2, 3), "C", (3, 2), "C"),
        ((2, 3), "F", (3, 2), "C"),
        ((4, 6), "transposed", (6, 4), "strided"),  # no common axes: one side is copied
        ((2, 3, 4), "permuted", (4, 6), "F"),
        ((12, 1), "strided", (1, 3, 4), "transposed"),
    ],
    ids=str,
)
@pytest.mark.parametrize("where", DIFFERENCES)
def test_arrays_of_different_shapes_pair_their_items_in_c_index_order(shape_a, layout_a, shape_b, layout_b, where):
    items = values(shape_a, "int32", 1)
    a, _ = LAYOUTS[layout_a](items)
    b, _ = LAYOUTS[layout_b](changed(items, where).reshape(shape_b))
    equal = where == "none"
    assert core.compare(core.Array.from_numpy(a), core.Array.from_numpy(b)) == (equal, not equal)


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


# Views of different shapes and the same item count whose axes split each other: a (4, 2)
# view of rows 8 apart, and a (2, 2, 2) view whose middle axis does not merge with the outer.
VIEW_PAIRS = [
    (lambda: np.zeros((4, 8), np.int64)[:, :2], lambda: np.arange(24, dtype=np.int64).reshape(2, 3, 4)[:, :2, :2]),
    (lambda: np.arange(24, dtype=np.int64).reshape(2, 3, 4)[:, :2, :2], lambda: np.zeros((4, 8), np.int64)[:, :2]),
    (lambda: np.zeros((2, 8), np.int64)[:, 1:5], lambda: np.arange(32, dtype=np.int64).reshape(2, 4, 4)[:, ::2, :2]),
    (lambda: np.zeros(8, np.int64), lambda: np.arange(24, dtype=np.int64).reshape(2, 3, 4)[:, :2, 1:3]),
]


@pytest.mark.parametrize("target, source", VIEW_PAIRS)
def test_views_of_other_shapes_pair_their_items_as_numpy_reshapes_them(target, source):
    a, b = target(), source()
    a[...] = b.reshape(a.shape)
    A, B = core.Array.from_numpy(a), core.Array.from_numpy(b)
    assert core.compare(A, B) == (True, False)
    # Assigned through the same shape, the items land where NumPy puts them.
    fresh = np.zeros_like(a)
    core.assign(core.Array.from_numpy(fresh), core.Array.from_numpy(b.reshape(a.shape)))
    assert fresh.tolist() == a.tolist()
    for k in range(b.size):
        changed = b.copy()
        changed.flat[k] += 1
        assert core.compare(A, core.Array.from_numpy(changed)) == (False, True), k


# Scalar operand

SCALAR_OPERATIONS = {
    "fill": (lambda A, v, d: core.assign_scalar(A, v, d), lambda t, v: t.fill(v), ALL_TYPES),
    "+=": (lambda A, v, d: core.apply_scalar(A, "+=", v, d), lambda t, v: np.add(t, v, out=t, casting="unsafe"),
           NUMBER_TYPES),
    "-=": (lambda A, v, d: core.apply_scalar(A, "-=", v, d),
           lambda t, v: np.subtract(t, v, out=t, casting="unsafe"), NUMBER_TYPES),
    "*=": (lambda A, v, d: core.apply_scalar(A, "*=", v, d),
           lambda t, v: np.multiply(t, v, out=t, casting="unsafe"), NUMBER_TYPES),
    "/=": (lambda A, v, d: core.apply_scalar(A, "/=", v, d), numpy_divide, NUMBER_TYPES),
}


def writable_broadcast(v):
    # A writable view repeating the first index along axis 0 with stride 0.
    memory = np.ascontiguousarray(v[:1])
    a = np.lib.stride_tricks.as_strided(memory, v.shape, (0,) + memory.strides[1:])
    return a, memory


SCALAR_LAYOUTS = dict(WRITABLE, broadcast=writable_broadcast)
# Repeated items would take a compound operator once per position, not NumPy's answer: only
# the fill writes into a broadcast array.
SCALAR_CASES = [(op, layout, shape) for op in SCALAR_OPERATIONS for layout, shape in SINGLE_CASES
                if layout != "broadcast" or op == "fill"]


@pytest.mark.parametrize("op, layout, shape", SCALAR_CASES, ids=[f"{op}-{lay}-{s}" for op, lay, s in SCALAR_CASES])
def test_operation_with_a_scalar_operand_matches_numpy(op, layout, shape):
    apply_ours, apply_numpy, types = SCALAR_OPERATIONS[op]
    for dtype in types:
        scalar = True if dtype == "bool" else 3
        ours, ours_memory = SCALAR_LAYOUTS[layout](values(shape, dtype, 1))
        numpys, numpys_memory = SCALAR_LAYOUTS[layout](values(shape, dtype, 1))
        apply_ours(core.Array.from_numpy(ours), scalar, dtype)
        apply_numpy(numpys, np.dtype(dtype).type(scalar))
        assert np.array_equal(ours_memory, numpys_memory), dtype


@pytest.mark.parametrize("layout, shape", SINGLE_CASES, ids=SINGLE_IDS)
def test_comparison_with_a_scalar_matches_numpy(layout, shape):
    for dtype in ALL_TYPES:
        scalar = values((1,), dtype, 1)[0]
        for where in DIFFERENCES:
            a, _ = LAYOUTS[layout](changed(np.full(shape, scalar, dtype), where))
            # An array without items equals no scalar.
            equal = a.size > 0 and bool((a == scalar).all())
            assert core.compare_scalar(core.Array.from_numpy(a), scalar.item(), dtype) == (equal, not equal), (
                dtype, where)


# Ordered copies


@pytest.mark.parametrize("layout, shape", SINGLE_CASES, ids=SINGLE_IDS)
def test_copies_in_index_order_match_numpy(layout, shape):
    for dtype in ["float64", "int16", "uint8", "S3", "U2"]:
        a, _ = LAYOUTS[layout](values(shape, dtype, 1))
        A = core.Array.from_numpy(a)
        assert core.items_in_order(A, "C") == a.tobytes(order="C"), dtype
        assert core.items_in_order(A, "F") == a.tobytes(order="F"), dtype
        r = A.ravel("K")
        assert (r.shape, r.strides) == ([a.size], [a.itemsize])
        assert r.to_numpy().tobytes() == a.tobytes(order="C"), dtype


# The tiled transposing copy

# The tiled transposing copy: copies between layouts whose memory orders disagree (C order into
# Fortran order and back, through views with gaps between rows, with permuted axes): items of 1,
# 2, 4 and 8 bytes (numbers and texts) and of other sizes, extents that are and are not
# multiples of the tiles, ranks 1 to 4.

# Element types by item size: the tiled copy moves 1-, 2-, 4- and 8-byte items as such (texts
# too), others item by item (S7: one byte short of a size that moves as such).
TILE_DTYPES = ["uint8", "S1", "int16", "S2", "float32", "int32", "S4", "float64", "int64", "S8", "U2", "S3", "U3",
               "S7"]


# Extents below, at and above the 4- and 8-item register tiles, and across the 128-item
# blocks of the walk.
TILE_SHAPES = [(7,), (1, 9), (3, 5), (4, 4), (8, 8), (8, 4), (9, 7), (12, 9), (13, 17), (16, 33), (127, 129),
          (130, 257), (3, 9, 17), (5, 130, 6), (2, 3, 9, 11), (4, 1, 8, 5)]


def tile_values(shape, dtype):
    """C-ordered items of the shape, each different from its neighbours along every axis: a new
    array."""
    return _tile_values(tuple(shape), np.dtype(dtype)).copy()


@functools.cache
def _tile_values(shape, dtype):
    n = int(np.prod(shape))
    v = np.arange(n, dtype=np.int64) * 40503 % 65521
    dtype = np.dtype(dtype)
    if dtype.kind == "S":
        v = np.frombuffer(((v[:, None] >> (np.arange(dtype.itemsize) * 3)) % 26 + 65).astype(np.uint8).tobytes(),
                          dtype)
    elif dtype.kind == "U":
        v = np.frombuffer(((v[:, None] >> (np.arange(dtype.itemsize // 4) * 4)) % 50 + 0x3B1).astype(np.uint32)
                          .tobytes(), dtype)
    else:
        v = v.astype(dtype)
    v = v.reshape(shape)
    v.flags.writeable = False
    return v


# Views over the items: a function of C-ordered items giving an array of the same items.
def rows_apart(v):
    # Rows of a wider C-order array: unit step along the last axis, rows further apart.
    memory = np.zeros(v.shape[:-1] + (v.shape[-1] + 5,), v.dtype)
    a = memory[..., 2:2 + v.shape[-1]]
    a[...] = v
    return a


def every_other_row(v):
    memory = np.zeros((2 * v.shape[0],) + v.shape[1:], v.dtype)
    a = memory[1::2]
    a[...] = v
    return a


def last_axis_first(v):
    # The last axis in memory first, the others after in C order.
    order = (v.ndim - 1,) + tuple(range(v.ndim - 1))
    return np.ascontiguousarray(v.transpose(order)).transpose(np.argsort(order))


VIEWS = {"C": np.ascontiguousarray, "F": np.asfortranarray, "rows apart": rows_apart,
         "every other row": every_other_row, "permuted": last_axis_first}


TILE_CASES = [(view, shape) for view in VIEWS for shape in TILE_SHAPES]


@pytest.mark.parametrize("view, shape", TILE_CASES, ids=[f"{view}-{shape}" for view, shape in TILE_CASES])
def test_copies_in_either_order_match_numpy(view, shape):
    for dtype in TILE_DTYPES:
        a = VIEWS[view](tile_values(shape, dtype))
        A = core.Array.from_numpy(a)
        for order in "CF":
            assert core.items_in_order(A, order) == a.tobytes(order=order), (dtype, order)


# Targets whose order disagrees with the source's: memory order and a margin of items around
# the target's items in its memory, which must stay as they were.
TARGETS = {"F": ("F", 0), "C": ("C", 0), "F with gaps": ("F", 1)}


ASSIGN_CASES = [(target, source, shape)
                for target, source in [("F", "C"), ("C", "F"), ("F with gaps", "rows apart"), ("C", "permuted")]
                for shape in TILE_SHAPES]


@pytest.mark.parametrize("target, source, shape", ASSIGN_CASES,
                         ids=[f"{t}-{s}-{shape}" for t, s, shape in ASSIGN_CASES])
def test_assignment_across_orders_matches_numpy(target, source, shape):
    order, margin = TARGETS[target]
    inside = tuple(slice(margin, margin + e) for e in shape)
    for dtype in ["uint8", "int16", "float32", "float64", "S8", "S3", "S7"]:
        s = VIEWS[source](tile_values(shape, dtype))
        memory = np.zeros(tuple(e + 2 * margin for e in shape), dtype, order=order)
        expected = memory.copy(order="K")
        expected[inside] = s
        core.assign(core.Array.from_numpy(memory[inside]), core.Array.from_numpy(s))
        assert memory.tobytes(order="A") == expected.tobytes(order="A"), dtype


# A source that repeats items (stride 0) along one axis, either axis of a 2-D copy.
@pytest.mark.parametrize("axis", [0, 1])
@pytest.mark.parametrize("shape", [(9, 7), (130, 257)])
def test_copies_of_broadcast_sources_match_numpy(axis, shape):
    for dtype in ["uint8", "float32", "float64", "S8"]:
        v = tile_values(shape, dtype)
        a = np.broadcast_to(v[:1] if axis == 0 else v[:, :1], shape)
        A = core.Array.from_numpy(a)
        for order in "CF":
            assert core.items_in_order(A, order) == a.tobytes(order=order), (dtype, order)


# A target of up to 1 MiB is written in tiles, a larger one along its memory: a transposing copy
# on either side of that bound, for each size of item that moves as such.
@pytest.mark.parametrize("dtype", ["uint8", "int16", "float32", "float64"])
@pytest.mark.parametrize("extra", [0, 1], ids=["1 MiB", "one column more"])
def test_a_transposing_copy_on_either_side_of_a_target_of_1_mib_matches_numpy(dtype, extra):
    rows = 128
    shape = (rows, (1 << 20) // np.dtype(dtype).itemsize // rows + extra)
    source = tile_values(shape, dtype)
    target = np.zeros(shape, dtype, order="F")
    core.assign(core.Array.from_numpy(target), core.Array.from_numpy(source))
    assert np.array_equal(target, source)


# Up to 64 MiB of the second operand's items, an operation across memory orders stages them
# through a buffer of the cache's size; beyond, it walks them unstaged: on either side of that
# bound, the items of one byte (64 Mi items, the most items staged).
@pytest.mark.parametrize("extra", [0, 1], ids=["64 MiB", "one column more"])
def test_an_operation_across_orders_on_either_side_of_64_mib_of_operand_matches_numpy(extra):
    rows, columns = 8192, 8192 + extra
    # source[i, j] = j + 3 on every seventh row, modulo 256; each sum is made in the memory order
    # of its array, not by NumPy's slower walk across orders.
    columns_part = np.arange(columns, dtype=np.uint8)
    rows_part = np.where(np.arange(rows) % 7 == 0, 3, 0).astype(np.uint8)
    source = columns_part[None, :] + rows_part[:, None]
    target = np.ones((rows, columns), np.uint8, order="F")
    expected = np.empty((rows, columns), np.uint8, order="F")
    expected.T[...] = columns_part[:, None] + (rows_part + 1)[None, :]
    core.apply(core.Array.from_numpy(target), "+=", core.Array.from_numpy(source))
    assert np.array_equal(target.T, expected.T)
    assert core.compare(core.Array.from_numpy(target), core.Array.from_numpy(source + 1)) == (True, False)


# A second operand whose items are more than a cache line apart along every axis is walked in
# the first one's order, untiled: its smallest step is no smaller than that of the first's
# innermost axis.
@pytest.mark.parametrize("op", ["assign", "+="])
@pytest.mark.parametrize("dtype", ["float64", "int32"])
def test_an_operand_sparse_along_every_axis_pairs_its_items_as_numpy_does(op, dtype):
    ours, numpys, _ = ARRAY_OPERATIONS[op]
    memory = values((30, 9 * 40), dtype, 2)
    source = memory[::3, ::18]  # steps of 18 items and of 3 rows, both more than 64 bytes
    target = values((10, 20), dtype, 3)
    expected = target.copy()
    numpys(expected, source)
    ours(core.Array.from_numpy(target), core.Array.from_numpy(source))
    assert np.array_equal(target, expected)


# Runs of one axis: lengths, steps and starts
# One axis of items walked as one run: contiguous (compared as bytes), every k-th item (the
# loops that step their pointers, several items a round), from an address that is no multiple
# of the item size, and repeated (stride 0). Lengths below, at and past the rounds of a loop, the
# vector widths and the 256-item blocks of a comparison.

RUN_LENGTHS = [1, 2, 3, 4, 5, 7, 8, 9, 31, 32, 33, 255, 256, 257, 1029]


def run_of(v, step, offset):
    """The 1-D items v as every step-th item of a buffer, its first item offset bytes past an
    aligned address; and the whole buffer."""
    size = v.dtype.itemsize
    buffer = np.frombuffer(bytearray(offset + (len(v) * step + 1) * size), np.uint8)
    memory = buffer[offset:offset + len(v) * step * size].view(v.dtype)
    a = memory[::step]
    a[...] = v
    return a, buffer


# (name, step, offset in bytes); offset 1 leaves every item of more than one byte unaligned.
RUNS = [("contiguous", 1, 0), ("unaligned", 1, 1), ("every other", 2, 0), ("every third, unaligned", 3, 1)]
RUN_PAIRS = [(a, b) for a in RUNS for b in RUNS if a == RUNS[0] or b == RUNS[0] or a == b]
RUN_TYPES = ["bool", "uint8", "int16", "int32", "float32", "int64", "float64"]


@pytest.mark.parametrize("dtype", RUN_TYPES)
@pytest.mark.parametrize("first, second", RUN_PAIRS, ids=[f"{a[0]}-{b[0]}" for a, b in RUN_PAIRS])
def test_comparison_of_runs_finds_a_difference_at_any_position(dtype, first, second):
    for n in RUN_LENGTHS:
        v = values((n,), dtype, 1)
        for where in sorted({0, n // 2, n - 1, None} - {None}) + [None]:
            w = v.copy()
            if where is not None:
                w[where] = not w[where] if dtype == "bool" else w[where] + 1
            a, _ = run_of(v, *first[1:])
            b, _ = run_of(w, *second[1:])
            same = where is None
            assert core.compare(core.Array.from_numpy(a), core.Array.from_numpy(b)) == (same, not same), (n, where)


@pytest.mark.parametrize("dtype", RUN_TYPES)
def test_comparison_of_runs_against_a_repeated_item(dtype):
    for n in RUN_LENGTHS:
        v = np.full(n, values((1,), dtype, 1)[0])
        for where in sorted({0, n // 2, n - 1}) + [None]:
            w = v.copy()
            if where is not None:
                w[where] = not w[where] if dtype == "bool" else w[where] + 1
            for step, offset in [(1, 0), (2, 1)]:
                a, _ = run_of(w, step, offset)
                repeated = np.broadcast_to(v[:1], (n,))
                same = where is None
                for x, y in ((a, repeated), (repeated, a)):
                    assert core.compare(core.Array.from_numpy(x), core.Array.from_numpy(y)) == (same, not same), (
                        n, where, step)


# Operation on runs: ours (target, source), NumPy's (target, source), element types.
RUN_OPERATIONS = {
    "assign": (lambda A, B: core.assign(A, B), lambda t, s: np.copyto(t, s), RUN_TYPES),
    "+=": (lambda A, B: core.apply(A, "+=", B), lambda t, s: np.add(t, s, out=t, casting="unsafe"),
           ["uint8", "int16", "int32", "float32", "int64", "float64"]),
    "fill": (lambda A, B: core.assign_scalar(A, B.to_numpy()[0].item(), B.dtype), lambda t, s: t.fill(s[0]),
             RUN_TYPES),
}


@pytest.mark.parametrize("op", list(RUN_OPERATIONS))
@pytest.mark.parametrize("target, source", RUN_PAIRS, ids=[f"{a[0]}-{b[0]}" for a, b in RUN_PAIRS])
def test_operations_on_runs_write_each_item_and_nothing_between(op, target, source):
    ours_op, numpy_op, types = RUN_OPERATIONS[op]
    for dtype in types:
        for n in RUN_LENGTHS:
            s, _ = run_of(values((n,), dtype, 2), *source[1:])
            ours, ours_memory = run_of(values((n,), dtype, 1), *target[1:])
            numpys, numpys_memory = run_of(values((n,), dtype, 1), *target[1:])
            ours_op(core.Array.from_numpy(ours), core.Array.from_numpy(s))
            numpy_op(numpys, s)
            assert ours_memory.tobytes() == numpys_memory.tobytes(), (dtype, n)


# Many axes
# Walks of arrays whose axes merge with no other: up to eight axes, and more than eight (the walk
# then keeps their values on the heap).


def every_other_of_three(v):
    # Every other item of an array of extent 3 along each axis: no axis merges with another.
    memory = np.zeros((3,) * v.ndim, v.dtype)
    a = memory[(slice(0, None, 2),) * v.ndim]
    a[...] = v
    return a, memory


def interleaved_axes(v):
    # The even axes in memory first, then the odd ones: no two axes merge across operands.
    order = tuple(range(0, v.ndim, 2)) + tuple(range(1, v.ndim, 2))
    memory = np.ascontiguousarray(v.transpose(order))
    return memory.transpose(np.argsort(order)), memory


MANY_AXES = [(t, s, rank) for rank in (8, 9, 12) for t, s in [("strided", "C"), ("C", "interleaved"),
                                                                 ("strided", "interleaved")]]
MANY_LAYOUTS = {"C": c_order, "strided": every_other_of_three, "interleaved": interleaved_axes}


@pytest.mark.parametrize("target, source, rank", MANY_AXES, ids=[f"{t}-{s}-{r}" for t, s, r in MANY_AXES])
def test_operations_on_arrays_of_many_unmerged_axes_match_numpy(target, source, rank):
    shape = (2,) * rank
    for dtype in ["float64", "int16"]:
        s, _ = MANY_LAYOUTS[source](values(shape, dtype, 2))
        for op in ("assign", "+="):
            apply_ours, apply_numpy, _ = ARRAY_OPERATIONS[op]
            ours, ours_memory = MANY_LAYOUTS[target](values(shape, dtype, 1))
            numpys, numpys_memory = MANY_LAYOUTS[target](values(shape, dtype, 1))
            apply_ours(core.Array.from_numpy(ours), core.Array.from_numpy(s))
            apply_numpy(numpys, s)
            assert np.array_equal(ours_memory, numpys_memory), (dtype, op)
        ours, ours_memory = MANY_LAYOUTS[target](values(shape, dtype, 1))
        core.assign_scalar(core.Array.from_numpy(ours), 5, dtype)
        expected, expected_memory = MANY_LAYOUTS[target](values(shape, dtype, 1))
        expected.fill(5)
        assert np.array_equal(ours_memory, expected_memory), (dtype, "fill")
        a, _ = MANY_LAYOUTS[target](values(shape, dtype, 1))
        for where in DIFFERENCES:
            b, _ = MANY_LAYOUTS[source](changed(values(shape, dtype, 1), where))
            same = where == "none"
            assert core.compare(core.Array.from_numpy(a), core.Array.from_numpy(b)) == (same, not same), (dtype, where)
