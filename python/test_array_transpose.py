"""Copies between layouts whose memory orders disagree (C order into Fortran order and back,
through views with gaps between rows, with permuted axes), which go through the tiled
transposing copy: items of 1, 2, 4 and 8 bytes (numbers and texts) and of other sizes,
extents that are and are not multiples of the tiles, ranks 1 to 4, against NumPy's answer."""

import numpy as np
import pytest

import core

# Element types by item size: the tiled copy moves 1-, 2-, 4- and 8-byte items as such (texts
# too), others item by item.
DTYPES = ["uint8", "S1", "int16", "S2", "float32", "int32", "S4", "float64", "int64", "S8", "U2", "S3", "U3"]

# Extents below, at and above the 4- and 8-item register tiles, and across the 128-item
# blocks of the walk.
SHAPES = [(7,), (1, 9), (3, 5), (4, 4), (8, 8), (8, 4), (9, 7), (12, 9), (13, 17), (16, 33), (127, 129),
          (130, 257), (3, 9, 17), (5, 130, 6), (2, 3, 9, 11), (4, 1, 8, 5)]


def values(shape, dtype):
    """C-ordered items of the shape, each different from its neighbours along every axis."""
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
    return v.reshape(shape)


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


def permuted(v):
    # The last axis in memory first, the others after in C order.
    order = (v.ndim - 1,) + tuple(range(v.ndim - 1))
    return np.ascontiguousarray(v.transpose(order)).transpose(np.argsort(order))


VIEWS = {"C": np.ascontiguousarray, "F": np.asfortranarray, "rows apart": rows_apart,
         "every other row": every_other_row, "permuted": permuted}
CASES = [(view, shape) for view in VIEWS for shape in SHAPES]


@pytest.mark.parametrize("view, shape", CASES, ids=[f"{view}-{shape}" for view, shape in CASES])
def test_copies_in_either_order_match_numpy(view, shape):
    for dtype in DTYPES:
        a = VIEWS[view](values(shape, dtype))
        A = core.Array.from_numpy(a)
        for order in "CF":
            assert core.items_in_order(A, order) == a.tobytes(order=order), (dtype, order)


# Targets whose order disagrees with the source's: memory order and a margin of items around
# the target's items in its memory, which must stay as they were.
TARGETS = {"F": ("F", 0), "C": ("C", 0), "F with gaps": ("F", 1)}
ASSIGN_CASES = [(target, source, shape)
                for target, source in [("F", "C"), ("C", "F"), ("F with gaps", "rows apart"), ("C", "permuted")]
                for shape in SHAPES]


@pytest.mark.parametrize("target, source, shape", ASSIGN_CASES,
                         ids=[f"{t}-{s}-{shape}" for t, s, shape in ASSIGN_CASES])
def test_assignment_across_orders_matches_numpy(target, source, shape):
    order, margin = TARGETS[target]
    inside = tuple(slice(margin, margin + e) for e in shape)
    for dtype in ["uint8", "int16", "float32", "float64", "S8", "S3"]:
        s = VIEWS[source](values(shape, dtype))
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
        v = values(shape, dtype)
        a = np.broadcast_to(v[:1] if axis == 0 else v[:, :1], shape)
        A = core.Array.from_numpy(a)
        for order in "CF":
            assert core.items_in_order(A, order) == a.tobytes(order=order), (dtype, order)
