"""Node trees through the binding module core: cycles refused, the places of nodes after every
kind of edit, positions, name clashes and the free names that clashing children take, the index
of children by name, paths, parents, siblings and roots, swaps, copies, merges, links, groups
and their operators, the printed tree, deep and wide trees, text that is not UTF-8 where it
enters a node, and the C++ checks program of the library.

Covers core/include/core/Node.hpp, core/src/tree/Node.cpp, core/src/tree/name_index.hpp,
core/src/tree/name_index.cpp, core/src/tree/node_blocks.hpp, core/src/tree/node_data.cpp,
core/src/text/utf8.cpp (text refused where it enters), core/src/tree/node_printing.cpp,
core/include/core/NodeGroup.hpp, core/src/tree/NodeGroup.cpp, core/python/node_binding.cpp and
core/checks/library_checks.cpp."""

import os
import random
import subprocess

import numpy as np
import pytest

from harness import build_env
import core
from support.trees import array_node, names, node, shape_of, tree


# Cycles

ABC = ("r", [("a", [("a1", [("a2", [])])]), ("b", []), ("c", [])])


# Each refused operation, and its whole message.
CYCLES = {
    "child is the node itself": (lambda n: n["a"].add_child(n["a"]), "addChild: node 'a' cannot be its own child"),
    "child is the parent": (lambda n: n["a"].add_child(n["r"]),
                            "addChild: node 'r' is an ancestor of 'r/a' and cannot become its child"),
    "child is a grandparent": (lambda n: n["a2"].add_child(n["r"]),
                               "addChild: node 'r' is an ancestor of 'r/a/a1/a2' and cannot become its child"),
    "attach to a descendant": (lambda n: n["a"].attach_to(n["a2"]),
                               "addChild: node 'a' is an ancestor of 'r/a/a1/a2' and cannot become its child"),
    "add_children with an ancestor": (lambda n: n["a1"].add_children([n["b"], n["a"]]),
                                      "addChildren: node 'a' is 'r/a/a1' or one of its ancestors and cannot become "
                                      "its child"),
    "add_children with the node itself": (lambda n: n["a"].add_children([n["b"], n["a"]]),
                                          "addChildren: node 'a' is 'r/a' or one of its ancestors and cannot become "
                                          "its child"),
    "swap with a descendant": (lambda n: n["a"].swap(n["a2"]),
                               "swap: nodes 'r/a' and 'r/a/a1/a2' are in one branch; one would become its own "
                               "ancestor"),
    "swap with an ancestor": (lambda n: n["a2"].swap(n["r"]),
                              "swap: nodes 'r/a/a1/a2' and 'r' are in one branch; one would become its own ancestor"),
    "merge an ancestor": (lambda n: n["a1"].merge(n["r"]),
                          "merge: node 'r' is in the branch of 'r/a/a1' and cannot be merged into it"),
    "merge a descendant": (lambda n: n["r"].merge(n["a"]),
                           "merge: node 'r/a' is in the branch of 'r' and cannot be merged into it"),
    "divide by a group whose tree holds the parent": (
        lambda n: n["a1"] / core.NodeGroup([core.Node("x"), n["c"]]),
        "operator/: node 'r/c' belongs to a tree above 'r/a/a1' and cannot be put under it"),
}


@pytest.mark.parametrize("operation, message", CYCLES.values(), ids=CYCLES.keys())
def test_a_node_never_becomes_its_own_ancestor_and_a_refusal_changes_nothing(operation, message):
    root, nodes = tree(ABC)
    with pytest.raises(ValueError) as refused:
        operation(nodes)
    assert str(refused.value) == message
    assert shape_of(root) == ABC
    assert all(nodes[name].root() is root for name in nodes)


# Places after every kind of edit

def assert_places(top):
    """Every node below top sits at its position under its own parent."""
    for parent in top.descendants():
        for index, child in enumerate(parent.children()):
            assert child.position() == index, (parent.path(), child.name)
            assert child.parent() is parent, (parent.path(), child.name)


def four_children():
    """r holding a, b, c and d."""
    return node("r", node("a"), node("b"), node("c"), node("d"))


def insert_at(position):
    def edit(r):
        r.add_child(core.Node("x"), position=position)
    return edit


def detach(name):
    def edit(r):
        r.get_at_path("r/" + name).detach()
    return edit


def swap(first, second):
    def edit(r):
        r.get_at_path("r/" + first).swap(r.get_at_path("r/" + second))
    return edit


def override(name, position=-1):
    def edit(r):
        r.add_child(core.Node(name), override=True, position=position)
    return edit


def move_within(name, position):
    def edit(r):
        r.add_child(r.get_at_path("r/" + name), position=position)
    return edit


EDITS = [
    ("insert first", insert_at(0), ["x", "a", "b", "c", "d"]),
    ("insert second", insert_at(1), ["a", "x", "b", "c", "d"]),
    ("insert last", insert_at(4), ["a", "b", "c", "d", "x"]),
    ("append", insert_at(-1), ["a", "b", "c", "d", "x"]),
    ("detach first", detach("a"), ["b", "c", "d"]),
    ("detach second", detach("b"), ["a", "c", "d"]),
    ("detach last", detach("d"), ["a", "b", "c"]),
    ("swap siblings", swap("a", "c"), ["c", "b", "a", "d"]),
    ("swap neighbours", swap("b", "c"), ["a", "c", "b", "d"]),
    ("override in place", override("b"), ["a", "b", "c", "d"]),
    ("override to the front", override("c", 0), ["c", "a", "b", "d"]),
    ("move to the front", move_within("c", 0), ["c", "a", "b", "d"]),
    ("move to the end", move_within("a", 3), ["b", "c", "d", "a"]),
]


@pytest.mark.parametrize("edit, order", [case[1:] for case in EDITS], ids=[case[0] for case in EDITS])
def test_after_an_edit_every_child_sits_at_its_position(edit, order):
    r = four_children()
    edit(r)
    assert r.children_names() == order
    assert_places(r)


def test_an_overriding_child_takes_the_place_of_the_one_it_replaces():
    r = four_children()
    replaced = r.get_at_path("r/c")
    incoming = core.Node("c", "new")
    r.add_child(incoming, override=True)
    assert r.children_names() == ["a", "b", "c", "d"]
    assert r.children()[2] is incoming and incoming.position() == 2
    assert replaced.parent() is None


# Positions

@pytest.mark.parametrize("position, names", [
    (-1, ["a", "b", "c", "x"]),
    (0, ["x", "a", "b", "c"]),
    (2, ["a", "b", "x", "c"]),
    (3, ["a", "b", "c", "x"]),
])
def test_a_position_inserts_there(position, names):
    root, _ = tree(("r", [("a", []), ("b", []), ("c", [])]))
    x = core.Node("x")
    root.add_child(x, position=position)
    assert root.children_names() == names
    assert x.position() == names.index("x")


def test_a_move_inside_the_same_parent_counts_positions_among_the_others():
    root, nodes = tree(("r", [("a", []), ("b", []), ("c", [])]))
    root.add_child(nodes["a"], position=2)
    assert root.children_names() == ["b", "c", "a"]
    with pytest.raises(ValueError, match="position 3 is out of range"):
        root.add_child(nodes["a"], position=3)


@pytest.mark.parametrize("position", [-2, 4, 100])
def test_a_position_out_of_range_is_refused_before_any_change(position):
    root, _ = tree(("r", [("a", []), ("b", []), ("c", [])]))
    other, others = tree(("o", [("x", [])]))
    with pytest.raises(ValueError) as error:
        root.add_child(others["x"], position=position)
    assert str(error.value) == (f"addChild: position {position} is out of range for node 'r' with 3 other children "
                                "(valid: -1 to append, 0 to 3)")
    assert root.children_names() == ["a", "b", "c"]
    assert others["x"].parent() is other


@pytest.mark.parametrize("operation, message", [
    (lambda r, n: r.add_child(None), "addChild: null child for node 'r'"),
    (lambda r, n: r.add_children([core.Node("x"), None]), "addChildren: null node for node 'r'"),
    (lambda r, n: n["a"].swap(None), "swap: null node for node 'a'"),
    (lambda r, n: r.merge(None), "merge: null node for node 'r'"),
    (lambda r, n: n["b"].merge(None), "merge: null node for node 'b'"),
    (lambda r, n: n["a"].attach_to(None), "attachTo: null parent for node 'a'"),
], ids=["add_child", "add_children", "swap", "merge", "merge below", "attach_to"])
def test_a_missing_node_is_refused_before_any_change(operation, message):
    root, nodes = tree(("r", [("a", []), ("b", [("c", [])])]))
    with pytest.raises(ValueError, match=f"^{message}$"):
        operation(root, nodes)
    assert shape_of(root) == ("r", [("a", []), ("b", [("c", [])])])
    assert nodes["a"].parent() is root


@pytest.mark.parametrize("position, accepted", [(4, True), (5, False), (-1, True), (-2, False), (0, True)])
def test_a_position_reaches_the_number_of_other_children(position, accepted):
    r = four_children()
    if accepted:
        r.add_child(core.Node("x"), position=position)
        assert_places(r)
    else:
        message = f"addChild: position {position} is out of range for node 'r' with 4 other children"
        with pytest.raises(ValueError, match=message):
            r.add_child(core.Node("x"), position=position)
        assert r.children_names() == ["a", "b", "c", "d"]


def test_a_child_moved_within_its_parent_may_take_the_last_place():
    r = four_children()
    with pytest.raises(ValueError, match="position 4 is out of range for node 'r' with 3 other children"):
        r.add_child(r.get_at_path("r/a"), position=4)
    assert r.children_names() == ["a", "b", "c", "d"]


# Name clashes

def test_a_kept_sibling_gives_the_incoming_node_the_first_free_suffix():
    root, _ = tree(("r", [("n", []), ("n.0", []), ("n.2", [])]))
    incoming = [core.Node("n"), core.Node("n")]
    root.add_children(incoming)
    assert [node.name for node in incoming] == ["n.1", "n.3"]
    assert root.children_names() == ["n", "n.0", "n.2", "n.1", "n.3"]


def test_a_clashing_child_takes_the_first_free_suffixed_name():
    r = core.Node("r")
    for _ in range(3):
        r.add_child(core.Node("a"))
    assert r.children_names() == ["a", "a.0", "a.1"]
    r.get_at_path("r/a.0").name = "b"
    r.add_child(core.Node("a"))
    assert r.children_names() == ["a", "b", "a.1", "a.0"]
    r.get_at_path("r/a.1").detach()
    r.add_child(core.Node("a"))
    assert r.children_names() == ["a", "b", "a.0", "a.1"]
    r.add_child(core.Node("a"))
    assert r.children_names()[-1] == "a.2"


@pytest.mark.parametrize("clash", ["a", "b", "c"])
def test_a_replaced_sibling_leaves_with_its_subtree_and_the_incoming_node_takes_its_place(clash):
    root, nodes = tree(("r", [("a", [("under", [])]), ("b", [("under", [])]), ("c", [("under", [])])]))
    old = nodes[clash]
    incoming = core.Node(clash)
    root.add_child(incoming, override=True)
    assert root.children_names() == ["a", "b", "c"]
    assert root.children()[["a", "b", "c"].index(clash)] is incoming
    assert old.parent() is None and old.path() == clash
    assert [n.path() for n in old.children()] == [f"{clash}/under"]
    assert not incoming.has_children()


# With a position, the incoming node counts among the children other than the one it replaces;
# a name that replaces none counts all of them.
@pytest.mark.parametrize("clash, position, names", [
    ("b", 0, ["b", "a", "c"]),
    ("b", 2, ["a", "c", "b"]),
    ("a", 1, ["b", "a", "c"]),
    ("c", -1, ["a", "b", "c"]),
    ("d", 3, ["a", "b", "c", "d"]),
])
def test_a_replacing_node_goes_to_its_position_among_the_others(clash, position, names):
    root, _ = tree(("r", [("a", []), ("b", []), ("c", [])]))
    incoming = core.Node(clash)
    root.add_child(incoming, override=True, position=position)
    assert root.children_names() == names and incoming.parent() is root
    assert incoming.position() == names.index(clash)


def test_a_replacing_node_refuses_a_position_past_the_others():
    root, nodes = tree(("r", [("a", []), ("b", []), ("c", [])]))
    with pytest.raises(ValueError, match="position 3 is out of range for node 'r' with 2 other children"):
        root.add_child(core.Node("b"), override=True, position=3)
    assert root.children_names() == ["a", "b", "c"] and nodes["b"].parent() is root


def test_add_children_with_override_keeps_the_last_of_one_name_in_the_first_place():
    root, nodes = tree(("r", [("a", []), ("x", []), ("c", [])]))
    first, last = core.Node("x"), core.Node("x")
    root.add_children([first, last], override=True)
    assert root.children_names() == ["a", "x", "c"]
    assert root.children()[1] is last
    assert first.parent() is None and nodes["x"].parent() is None
    kept = [core.Node("x"), core.Node("x")]
    root.add_children(kept)
    assert [n.name for n in kept] == ["x.0", "x.1"] and root.children_names() == ["a", "x", "c", "x.0", "x.1"]


def test_re_adding_a_child_does_not_clash_with_itself():
    root, nodes = tree(("r", [("a", []), ("b", [])]))
    root.add_child(nodes["a"])
    assert root.children_names() == ["b", "a"]


@pytest.mark.parametrize("rename, message", [
    (lambda n: setattr(n["b"], "name", "a"), "setName: node 'r' already has a child named 'a'"),
    (lambda n: setattr(n["b"], "name", "x/y"), "node name 'x/y' must not contain '/'"),
    (lambda n: core.Node("x/y"), "node name 'x/y' must not contain '/'"),
    (lambda n: n["b"].swap(n["other_a"]), "swap: node 'r' already has a child named 'a'"),
])
def test_sibling_names_stay_unique_and_free_of_the_separator(rename, message):
    root, nodes = tree(("r", [("a", []), ("b", [])]))
    _, others = tree(("o", [("a", [])]))
    nodes["other_a"] = others["a"]
    with pytest.raises(ValueError, match=f"^{message}$"):
        rename(nodes)
    assert root.children_names() == ["a", "b"]


def test_a_sibling_name_is_refused_when_renaming():
    r = node("r", node("a"), node("b"))
    with pytest.raises(ValueError, match="setName: node 'r' already has a child named 'a'"):
        r.get_at_path("r/b").name = "a"
    assert r.children_names() == ["a", "b"]
    r.get_at_path("r/b").name = "c"
    assert r.get_at_path("r/c").position() == 1 and r.get_at_path("r/b") is None


def test_a_node_may_keep_its_own_name():
    root, nodes = tree(("r", [("a", [])]))
    nodes["a"].name = "a"
    assert root.children_names() == ["a"]


# The index of children by name and position

def assert_indexed(root):
    """Every node below root is found by name from its parent and by path from the root, and
    knows its parent and its place."""
    for parent in root.descendants():
        for position, child in enumerate(parent.children()):
            assert child.parent() is parent
            assert child.position() == position
            assert parent.get_at_path(child.name, relative=True) is child
            assert root.get_at_path(child.path()) is child


RABC = ("r", [("a", [("a1", [])]), ("b", []), ("c", [])])


OTHER = ("o", [("x", [("x1", [])]), ("y", [])])


def add_new(position=-1, name="n", override=False):
    return lambda r, o, n: r.add_child(core.Node(name), override=override, position=position)


# Each case: the operation on the two trees (r and o, their nodes in n), the shapes after it, and
# paths that must no longer lead anywhere.
CASES = {
    "append a new child": (
        add_new(), ("r", [("a", [("a1", [])]), ("b", []), ("c", []), ("n", [])]), OTHER, []),
    "insert a new child first": (
        add_new(0), ("r", [("n", []), ("a", [("a1", [])]), ("b", []), ("c", [])]), OTHER, []),
    "move a child inside its parent": (
        lambda r, o, n: r.add_child(n["a"], position=2),
        ("r", [("b", []), ("c", []), ("a", [("a1", [])])]), OTHER, []),
    "move a subtree from another tree": (
        lambda r, o, n: r.add_child(n["x"], position=1),
        ("r", [("a", [("a1", [])]), ("x", [("x1", [])]), ("b", []), ("c", [])]), ("o", [("y", [])]), ["o/x", "o/x/x1"]),
    "attach to another tree": (
        lambda r, o, n: n["b"].attach_to(n["x"]),
        ("r", [("a", [("a1", [])]), ("c", [])]), ("o", [("x", [("x1", []), ("b", [])]), ("y", [])]), ["r/b"]),
    "detach a middle child": (
        lambda r, o, n: n["b"].detach(), ("r", [("a", [("a1", [])]), ("c", [])]), OTHER, ["r/b"]),
    "detach and add back": (
        lambda r, o, n: (n["a"].detach(), r.add_child(n["a"])),
        ("r", [("b", []), ("c", []), ("a", [("a1", [])])]), OTHER, []),
    "rename a child": (
        lambda r, o, n: setattr(n["b"], "name", "z"), ("r", [("a", [("a1", [])]), ("z", []), ("c", [])]), OTHER,
        ["r/b"]),
    "rename, then reuse the old name": (
        lambda r, o, n: (setattr(n["b"], "name", "z"), r.add_child(core.Node("b"))),
        ("r", [("a", [("a1", [])]), ("z", []), ("c", []), ("b", [])]), OTHER, []),
    "swap inside one parent": (
        lambda r, o, n: n["a"].swap(n["c"]), ("r", [("c", []), ("b", []), ("a", [("a1", [])])]), OTHER, []),
    "swap across trees": (
        lambda r, o, n: n["b"].swap(n["x"]),
        ("r", [("a", [("a1", [])]), ("x", [("x1", [])]), ("c", [])]), ("o", [("b", []), ("y", [])]), ["r/b", "o/x"]),
    "swap with a root": (
        lambda r, o, n: n["a"].swap(o),
        ("r", [("o", [("x", [("x1", [])]), ("y", [])]), ("b", []), ("c", [])]), ("a", [("a1", [])]), ["r/a"]),
    "replace a same-named child in its place": (
        add_new(name="b", override=True), ("r", [("a", [("a1", [])]), ("b", []), ("c", [])]), OTHER, []),
    "replace a same-named subtree with a leaf": (
        add_new(name="a", override=True), ("r", [("a", []), ("b", []), ("c", [])]), OTHER, ["r/a/a1"]),
    "keep a same-named child and rename the incoming one": (
        add_new(name="b"), ("r", [("a", [("a1", [])]), ("b", []), ("c", []), ("b.0", [])]), OTHER, []),
    "add children of one name": (
        lambda r, o, n: r.add_children([core.Node("c"), core.Node("c"), core.Node("c.1")]),
        ("r", [("a", [("a1", [])]), ("b", []), ("c", []), ("c.0", []), ("c.1", []), ("c.1.0", [])]), OTHER, []),
    "add children replacing": (
        lambda r, o, n: r.add_children([core.Node("a"), core.Node("d"), n["y"]], override=True),
        ("r", [("a", []), ("b", []), ("c", []), ("d", []), ("y", [])]), ("o", [("x", [("x1", [])])]),
        ["r/a/a1", "o/y"]),
    "merge trees by name": (
        lambda r, o, n: (r.merge(tree(("r", [("b", [("b1", [])]), ("d", [])]))[0]),
                         n["a"].merge(tree(("q", [("a1", [("deep", [])]), ("new", [])]))[0])),
        ("r", [("a", [("a1", [("deep", [])]), ("new", [])]), ("b", [("b1", [])]), ("c", []), ("d", [])]), OTHER, []),
    "merge moves the other tree's children over": (
        lambda r, o, n: r.merge(o),
        ("r", [("a", [("a1", [])]), ("b", []), ("c", []), ("x", [("x1", [])]), ("y", [])]), ("o", []),
        ["o/x", "o/y"]),
    "merge a wide tree": (
        lambda r, o, n: r.merge(tree(("r", [("b", [("b1", [])])] + [(f"m{i}", []) for i in range(50)]))[0]),
        ("r", [("a", [("a1", [])]), ("b", [("b1", [])]), ("c", [])] + [(f"m{i}", []) for i in range(50)]), OTHER,
        []),
    "replace a parameter container in its place": (
        lambda r, o, n: (r.set_parameters("b", {"k": 1}), r.set_parameters("b", {"j": {"i": 2}})),
        ("r", [("a", [("a1", [])]), ("b", [("j", [("i", [])])]), ("c", [])]), OTHER, ["r/b/k"]),
}


@pytest.mark.parametrize("operation, mine, other, gone", CASES.values(), ids=CASES.keys())
def test_the_index_follows_every_operation(operation, mine, other, gone):
    r, nodes = tree(RABC)
    _, others = tree(OTHER)
    nodes.update(others)
    operation(r, nodes["o"], nodes)
    other_root = nodes[other[0]]
    assert (shape_of(r), shape_of(other_root)) == (mine, other)
    assert r.parent() is None and other_root.parent() is None
    assert_indexed(r)
    assert_indexed(other_root)
    for path in gone:
        assert nodes[path.split("/")[0]].get_at_path(path) is None


def test_a_copy_is_indexed_on_its_own():
    r, nodes = tree(RABC)
    copied = r.copy(deep=False)
    assert_indexed(copied)
    assert copied.get_at_path("r/a/a1") is not nodes["a1"]
    nodes["a"].name = "z"
    assert copied.get_at_path("r/a/a1").name == "a1" and r.get_at_path("r/a/a1") is None


@pytest.mark.parametrize("steps, names", [
    # the first free suffix, also after a suffixed name left the parent
    (["add n", "add n", "add n", "detach n.0", "add n"], ["n", "n.1", "n.0"]),
    (["add n", "add n", "add n", "rename n.0 m", "add n"], ["n", "m", "n.1", "n.0"]),
    (["add n", "add n", "add n", "replace n.1", "add n"], ["n", "n.0", "n.1", "n.2"]),
    (["add n", "add n.0", "add n.2", "add n", "add n"], ["n", "n.0", "n.2", "n.1", "n.3"]),
    (["add n", "add n", "add n", "swap n.0 out", "add n"], ["n", "x", "n.1", "n.0"]),
    (["add n", "add n.00", "add n"], ["n", "n.00", "n.0"]),
] + [
    # a name that leaves and is no suffix of n below the next one frees none
    (["add n", "add n", f"add n{tail}", f"detach n{tail}", "add n"], ["n", "n.0", "n.1"])
    for tail in [".", ".01", ".1x", ".x1", ".1234567890123456789", ".123456789012345678", ".5", ".0.0", "-0"]
])
def test_clash_renaming_gives_the_first_free_suffix(steps, names):
    parent = core.Node("p")
    outside = core.Node("o") / core.Node("x")
    for step in steps:
        words = step.split()
        if words[0] == "add":
            parent.add_child(core.Node(words[1]))
        elif words[0] == "detach":
            parent.get_at_path(words[1], relative=True).detach()
        elif words[0] == "rename":
            parent.get_at_path(words[1], relative=True).name = words[2]
        elif words[0] == "replace":
            parent.add_child(core.Node(words[1]), override=True)
        elif words[0] == "swap":
            parent.get_at_path(words[1], relative=True).swap(outside)
    assert parent.children_names() == names
    assert_indexed(parent)


def test_many_children_of_one_name_are_numbered_in_order():
    parent = core.Node("p")
    parent.add_children([core.Node("n") for _ in range(2001)])
    assert parent.children_names() == ["n"] + [f"n.{k}" for k in range(2000)]
    assert parent.get_at_path("p/n.1999").position() == 2000


def test_a_refused_operation_leaves_the_index_as_it_was():
    r, nodes = tree(RABC)
    for refused in (lambda: setattr(nodes["b"], "name", "c"),
                    lambda: r.add_child(core.Node("q"), position=9),
                    lambda: nodes["a"].add_child(r)):
        with pytest.raises(ValueError):
            refused()
    assert shape_of(r) == RABC
    assert_indexed(r)


@pytest.mark.parametrize("width", [3, 8, 9, 40, 300])
def test_random_edits_of_a_wide_node_keep_names_and_places(width):
    # A node of a few children compares names; one of many keeps an index. Random edits of
    # every kind, checked after each step against a list of the names in order.
    rng = random.Random(width)
    parent = core.Node("p")
    parent.add_children([core.Node(f"c{i}") for i in range(width)])
    model = [f"c{i}" for i in range(width)]
    fresh = iter(f"f{i}" for i in range(10**6))
    outside = core.Node("o")
    for step in range(300):
        kind = rng.choice(["add", "add", "clash", "replace", "move", "detach", "rename", "swap", "swap out",
                           "merge"])
        i = rng.randrange(len(model)) if model else None
        if kind == "add" or i is None:
            name, position = next(fresh), rng.randrange(len(model) + 1)
            parent.add_child(core.Node(name), position=position)
            model.insert(position, name)
        elif kind == "clash":
            base = model[i]
            parent.add_child(core.Node(base))
            model.append(next(f"{base}.{k}" for k in range(len(model) + 1) if f"{base}.{k}" not in model))
        elif kind == "replace":
            parent.add_child(core.Node(model[i]), override=True)
        elif kind == "move":
            position = rng.randrange(len(model))
            parent.add_child(parent.get_at_path(model[i], relative=True), position=position)
            model.insert(position, model.pop(i))
        elif kind == "detach":
            parent.get_at_path(model.pop(i), relative=True).detach()
        elif kind == "rename":
            parent.get_at_path(model[i], relative=True).name = model[i] = next(fresh)
        elif kind == "swap":
            j = rng.randrange(len(model))
            parent.get_at_path(model[i], relative=True).swap(parent.get_at_path(model[j], relative=True))
            model[i], model[j] = model[j], model[i]
        elif kind == "swap out":
            name = next(fresh)
            stranger = core.Node(name)
            outside.add_child(stranger)
            parent.get_at_path(model[i], relative=True).swap(stranger)
            outside.get_at_path(model[i], relative=True).detach()
            model[i] = name
        else:
            # The giver keeps the children whose names the receiver has and hands over the rest.
            kept = rng.sample(model, min(len(model), 3))
            new = [next(fresh) for _ in range(rng.randrange(12))]
            giver = core.Node("g")
            giver.add_children([core.Node(name) for name in kept + new])
            parent.merge(giver)
            model.extend(new)
            assert giver.children_names() == kept
            assert_indexed(giver)
        assert parent.children_names() == model, (step, kind)
        assert_indexed(parent)
        assert parent.get_at_path("f-gone", relative=True) is None


# Paths, parents, siblings and roots

@pytest.mark.parametrize("start, path, relative, found", [
    ("a2", "r/a/a1", False, "a1"),
    ("a2", "r", False, "r"),
    ("a", "a1/a2", True, "a2"),
    ("a", "", True, "a"),
    ("a2", "x/a/a1", False, None),
    ("a2", "q/a/a1", False, None),  # a top name that sorts before the root's
    ("a", "r/a", True, None),
    ("r", "r//a", False, None),
    ("r", "r/a/", False, None),
])
def test_get_at_path(start, path, relative, found):
    _, nodes = tree(ABC)
    result = nodes[start].get_at_path(path, relative)
    assert (result.name if result is not None else None) == found
    if found is not None:
        assert result is nodes[found]


def wide_tree():
    return node("r", node("a", node("a1", node("a11")), node("a2")), node("b", node("b1")), node("c"))


@pytest.mark.parametrize("path, relative, found", [
    ("r/a/a1", False, "a1"), ("r", False, "r"), ("x/a/a1", False, None), ("a/a1", False, None),
    ("a/a1", True, "a1"), ("", True, "r"), ("r/a", True, None), ("a/zz", True, None),
])
def test_a_path_starts_with_the_root_name_or_with_a_child_name(path, relative, found):
    result = wide_tree().get_at_path(path, relative)
    assert (result.name if result is not None else None) == found


def test_a_node_whose_parent_is_gone_is_a_root():
    parent = core.Node("p")
    child = core.Node("c")
    parent.add_child(child)
    del parent
    assert child.parent() is None
    assert child.root() is child
    assert (child.path(), child.level(), child.position(), child.siblings()) == ("c", 0, 0, [child])


def test_levels_and_positions_of_roots_and_children():
    r = wide_tree()
    a11 = r.get_at_path("r/a/a1/a11")
    assert (r.level(), r.position(), a11.level(), a11.position()) == (0, 0, 3, 0)
    assert r.get_at_path("r/c").position() == 2
    assert a11.root() is r and a11.path() == "r/a/a1/a11"


def test_siblings_and_descendants_keep_the_tree_order():
    root, nodes = tree(ABC)
    assert [n.name for n in nodes["b"].siblings(False)] == ["a", "c"]
    assert [n.name for n in root.descendants()] == ["r", "a", "a1", "a2", "b", "c"]
    assert [n.name for n in nodes["a1"].descendants()] == ["a1", "a2"]


def test_a_root_is_its_only_sibling():
    r = node("r", node("a"))
    assert r.siblings() == [r]
    assert r.siblings(False) == []
    assert not r.has_siblings()


def test_an_only_child_has_no_siblings_but_itself():
    r = node("r", node("a"))
    a = r.children()[0]
    assert not a.has_siblings()
    assert a.siblings(False) == []
    r.add_child(core.Node("b"))
    assert a.has_siblings()
    assert names(a.siblings(False)) == ["b"]
    assert names(a.siblings()) == ["a", "b"]


def test_descendants_come_depth_first_in_child_order():
    assert names(wide_tree().descendants()) == ["r", "a", "a1", "a11", "a2", "b", "b1", "c"]
    assert names(wide_tree().children()[0].descendants()) == ["a", "a1", "a11", "a2"]


# Swap

def test_swap_inside_one_parent_exchanges_positions():
    root, nodes = tree(("r", [("a", []), ("b", []), ("c", [])]))
    nodes["a"].swap(nodes["c"])
    assert root.children_names() == ["c", "b", "a"]


def test_swap_across_parents_keeps_both_positions_and_allows_one_name():
    first, mine = tree(("r1", [("a", []), ("x", [("under", [])]), ("b", [])]))
    second, theirs = tree(("r2", [("y", []), ("z", []), ("x", [])]))
    mine["x"].swap(theirs["x"])
    assert first.children_names() == ["a", "x", "b"] and second.children_names() == ["y", "z", "x"]
    assert first.children()[1] is theirs["x"] and second.children()[2] is mine["x"]
    assert mine["under"].path() == "r2/x/under"
    mine["a"].swap(theirs["z"])
    assert first.children_names() == ["z", "x", "b"] and second.children_names() == ["y", "a", "x"]
    assert (theirs["z"].position(), mine["a"].position()) == (0, 1)


def test_two_nodes_of_one_name_in_different_parents_swap():
    r = node("r", node("p", node("x", type="from p"), node("y")), node("q", node("z"), node("x", type="from q")))
    p_x, q_x = r.get_at_path("r/p/x"), r.get_at_path("r/q/x")
    p_x.swap(q_x)
    assert r.get_at_path("r/p/x") is q_x and r.get_at_path("r/q/x") is p_x
    assert (q_x.position(), p_x.position()) == (0, 1)
    assert_places(r)


def test_swap_with_a_root_puts_the_root_in_the_tree_and_frees_the_other():
    root, nodes = tree(("r", [("a", []), ("b", [])]))
    loose = core.Node("x")
    loose.swap(nodes["a"])
    assert root.children_names() == ["x", "b"]
    assert nodes["a"].parent() is None and loose.parent() is root


@pytest.mark.parametrize("pair", ["two roots", "a node and itself", "a root and itself"])
def test_a_swap_of_two_roots_or_of_a_node_with_itself_changes_nothing(pair):
    root, nodes = tree(("r", [("a", [("a1", [])]), ("b", [])]))
    other = node("o", node("o1"))
    first, second = {"two roots": (root, other), "a node and itself": (nodes["a"], nodes["a"]),
                     "a root and itself": (other, other)}[pair]
    first.swap(second)
    assert shape_of(root) == ("r", [("a", [("a1", [])]), ("b", [])]) and shape_of(other) == ("o", [("o1", [])])
    assert root.parent() is None and other.parent() is None
    assert_places(root)
    assert_places(other)


# A swap that would give either parent two children of one name is refused before any change.
@pytest.mark.parametrize("shape, first, second, clash", [
    (("r", [("p", [("a", []), ("b", [])]), ("q", [("b", [])])]), "r/p/a", "r/q/b", "r/p"),
    (("r", [("p", [("a", [])]), ("q", [("b", []), ("a", [])])]), "r/p/a", "r/q/b", "r/q"),
    (("r", [("p", [("a", [])]), ("q", [("b", []), ("a", [])])]), "r/q/b", "r/p/a", "r/q"),
], ids=["into the first parent", "into the second parent", "into the caller's own parent"])
def test_a_swap_that_would_repeat_a_name_is_refused_before_any_change(shape, first, second, clash):
    root, _ = tree(shape)
    with pytest.raises(ValueError, match=f"^swap: node '{clash}' already has a child named '[ab]'$"):
        root.get_at_path(first).swap(root.get_at_path(second))
    assert shape_of(root) == shape
    assert_places(root)


@pytest.mark.parametrize("order", ["ancestor first", "descendant first"])
def test_a_node_does_not_swap_with_one_of_its_own_branch(order):
    r = node("r", node("a", node("b", node("c"))), node("d"))
    a, c = r.get_at_path("r/a"), r.get_at_path("r/a/b/c")
    first, second = (a, c) if order == "ancestor first" else (c, a)
    with pytest.raises(ValueError, match="swap: nodes .* are in one branch; one would become its own ancestor"):
        first.swap(second)
    assert [n.path() for n in r.descendants()] == ["r", "r/a", "r/a/b", "r/a/b/c", "r/d"]


# Copies

def test_a_deep_copy_owns_items_in_c_order_even_from_a_strided_view():
    grid = np.arange(12, dtype=np.int16).reshape(3, 4)
    view = core.Array.from_numpy(grid[::2, 1::2])
    node = core.Node("n")
    node.set_data(view)
    node.set_link_target("f.cgns", "/a/b")
    copied = node.copy(deep=True)
    data = copied.data()
    assert data.to_numpy().tolist() == [[1, 3], [9, 11]]
    assert (data.dtype, data.strides) == ("int16", [4, 2])
    grid[0, 1] = 100
    assert data.to_numpy()[0, 0] == 1
    assert node.copy(deep=False).data().to_numpy()[0, 0] == 100
    assert (copied.link_target_file(), copied.link_target_path()) == ("f.cgns", "/a/b")


def test_a_shallow_copy_shares_the_data_and_a_deep_copy_owns_it():
    values = np.arange(6, dtype=np.int32).reshape(2, 3)
    r = node("r", array_node("a", values))
    shallow, deep = r.copy(), r.copy(deep=True)
    values[0, 0] = 99
    assert shallow.get_at_path("r/a").data().to_numpy()[0, 0] == 99
    assert deep.get_at_path("r/a").data().to_numpy()[0, 0] == 0


@pytest.mark.parametrize("make", [
    lambda: np.asfortranarray(np.arange(24.0).reshape(2, 3, 4)),
    lambda: np.arange(24, dtype=np.int64).reshape(4, 6).T[::2],
    lambda: np.broadcast_to(np.arange(3, dtype=np.uint8), (4, 3)),
    lambda: np.array([[b"ab", b"c"], [b"def", b""]]).T,
    lambda: np.asfortranarray(np.arange(6, dtype=np.int32).reshape(2, 3)),
    lambda: np.arange(24, dtype=np.float64).reshape(2, 3, 4)[:, ::2, 1:],
    lambda: np.array([["ab", "c"], ["def", ""]], "U3"),
    lambda: np.zeros((0, 3), np.int32),
    lambda: np.zeros((2, 0), "S3"),
], ids=["Fortran", "transposed strided", "broadcast", "texts transposed", "Fortran int32", "strided 3-d",
        "Unicode texts", "no items", "no texts"])
def test_a_deep_copy_of_any_layout_has_the_same_items_in_c_order(make):
    values = make()
    node = core.Node("n")
    node.set_data(core.Array.from_numpy(values))
    data = node.copy(deep=True).data()
    back = data.to_numpy()
    assert back.dtype == values.dtype and back.shape == values.shape and back.tolist() == values.tolist()
    assert back.flags.c_contiguous


def summary(node):
    """(name, type, data, link, children) of a tree, recursively, with the data as a list."""
    data = node.data()
    items = None if data is None or data.is_none() else (data.dtype, data.to_numpy().tolist())
    link = (node.link_target_file(), node.link_target_path()) if node.has_link_target() else None
    return (node.name, node.type, items, link, [summary(child) for child in node.children()])


def varied_tree():
    """ABC with a type, data of its own and a link on several nodes."""
    root, nodes = tree(ABC)
    for i, name in enumerate(["r", "a", "a1", "b"]):
        nodes[name].type = f"{name.upper()}_t"
        nodes[name].set_int(10 + i)
    nodes["c"].set_text("text")
    nodes["a2"].set_link_target("other.cgns", "/t/u")
    return root, nodes


@pytest.mark.parametrize("deep", [False, True])
@pytest.mark.parametrize("start", ["r", "a"])
def test_a_copy_is_a_new_root_with_the_same_tree(deep, start):
    root, nodes = varied_tree()
    before = summary(nodes[start])
    copied = nodes[start].copy(deep=deep)
    assert copied.parent() is None and copied.path() == start
    assert summary(copied) == before
    assert all(c is not o for c, o in zip(copied.descendants(), nodes[start].descendants()))
    assert (copied.data().data_address == nodes[start].data().data_address) is not deep
    assert summary(root)[0] == "r" and shape_of(root) == ABC


def test_a_copy_of_a_child_is_a_new_root():
    r = wide_tree()
    copied = r.get_at_path("r/a").copy()
    assert copied.parent() is None and copied.level() == 0 and copied.position() == 0
    assert [n.path() for n in copied.descendants()] == ["a", "a/a1", "a/a1/a11", "a/a2"]
    assert r.get_at_path("r/a").children_names() == ["a1", "a2"]


@pytest.mark.parametrize("make", [lambda: core.Node("n"), lambda: core.new_node("n")])
def test_each_node_without_data_has_a_none_array_of_its_own(make):
    node, other = make(), make()
    assert node.no_data() and node.data().is_none()
    assert node.data() is node.data() and node.data() is not other.data()
    shallow, deep = node.copy(deep=False), node.copy(deep=True)
    assert shallow.data() is node.data()
    assert deep.no_data() and deep.data() is not node.data()
    node.set_int(3)
    assert not node.no_data() and shallow.no_data()


# Merge

def test_merge_moves_new_children_over_and_keeps_the_receivers_data():
    first, mine = tree(("R", [("A", [("X", [])])]))
    second, theirs = tree(("R", [("A", [("Y", []), ("X", [("deep", [])])]), ("B", [])]))
    mine["A"].set_int(1)
    theirs["A"].set_int(2)
    first.merge(second)
    assert shape_of(first) == ("R", [("A", [("X", [("deep", [])]), ("Y", [])]), ("B", [])])
    assert theirs["B"].parent() is first and theirs["deep"].parent() is mine["X"]
    assert mine["A"].data().to_numpy().tolist() == [1]
    assert shape_of(second) == ("R", [("A", [("X", [])])])


def merged_pair():
    # receiver: r holding k (holding k1) and m; giver: g holding n, k (holding k2, k1x) and p.
    receiver = node("r", node("k", node("k1")), node("m"))
    giver = node("g", node("n"), node("k", node("k2"), node("k1x")), node("p"))
    receiver.merge(giver)
    return receiver, giver


def test_merge_moves_new_children_after_the_existing_ones_and_merges_the_others():
    receiver, giver = merged_pair()
    assert receiver.children_names() == ["k", "m", "n", "p"]
    assert receiver.get_at_path("r/k").children_names() == ["k1", "k2", "k1x"]
    assert giver.children_names() == ["k"]
    assert giver.get_at_path("g/k").children_names() == []
    assert_places(receiver)
    assert_places(giver)


@pytest.mark.parametrize("shared, given", [(0, 12), (8, 16), (9, 18), (12, 24)],
                         ids=lambda n: str(n))
def test_a_giver_of_many_children_finds_those_it_keeps_by_name_after_a_merge(shared, given):
    # The giver's children by name, looked up already (so indexed), keep their places after the
    # others leave, however many stay; those gone are no longer found. The receiver finds all.
    receiver = node("r", *[node(f"c{i}") for i in range(shared)])
    giver = node("g", *[node(f"c{i}") for i in range(given)])
    assert giver.get_at_path(f"g/c{given - 1}") is giver.children()[-1]
    receiver.merge(giver)
    assert giver.children_names() == [f"c{i}" for i in range(shared)]
    assert receiver.children_names() == [f"c{i}" for i in range(given)]
    assert_indexed(giver)
    assert_indexed(receiver)
    assert all(giver.get_at_path(f"g/c{i}") is None for i in range(shared, given))


@pytest.mark.parametrize("path, order", [
    ("r/n", ["k", "m", "p"]),
    ("r/p", ["k", "m", "n"]),
    ("r/k/k2", ["k", "m", "n", "p"]),
])
def test_a_merged_child_detaches_alone(path, order):
    receiver, giver = merged_pair()
    receiver.get_at_path(path).detach()
    assert receiver.children_names() == order
    assert_places(receiver)
    assert giver.children_names() == ["k"]


def test_a_merged_child_swaps_alone():
    receiver, giver = merged_pair()
    receiver.get_at_path("r/n").swap(receiver.get_at_path("r/m"))
    assert receiver.children_names() == ["k", "n", "m", "p"]
    assert_places(receiver)
    giver.children()[0].swap(receiver.get_at_path("r/k/k2"))
    assert receiver.get_at_path("r/k").children_names() == ["k1", "k", "k1x"]
    assert giver.children_names() == ["k2"]
    assert_places(receiver)
    assert_places(giver)


@pytest.mark.parametrize("direction", ["into its descendant", "into its ancestor"])
def test_merge_refuses_a_node_of_the_same_branch(direction):
    r = node("r", node("a", node("b")))
    b = r.get_at_path("r/a/b")
    first, second = (r, b) if direction == "into its ancestor" else (b, r)
    with pytest.raises(ValueError, match="merge: node .* is in the branch of .* and cannot be merged into it"):
        first.merge(second)
    assert [n.path() for n in r.descendants()] == ["r", "r/a", "r/a/b"]


def test_a_node_merged_into_itself_stays_as_it_is():
    r = node("r", node("a", node("b")), node("c"))
    r.get_at_path("r/a").merge(r.get_at_path("r/a"))
    r.merge(r)
    assert shape_of(r) == ("r", [("a", [("b", [])]), ("c", [])])
    assert_places(r)


# Links

def test_links_are_listed_with_paths_from_the_root_of_the_tree():
    root, nodes = tree(ABC)
    nodes["a2"].set_link_target("other.cgns", "/t")
    nodes["c"].set_link_target(".", "/r/b")
    assert nodes["a"].get_links() == [(".", "other.cgns", "/r/a/a1/a2", "/t", 5)]
    assert [link[2] for link in root.get_links()] == ["/r/a/a1/a2", "/r/c"]
    nodes["a2"].clear_link_target()
    assert not nodes["a2"].has_link_target() and len(root.get_links()) == 1


def test_links_are_listed_with_the_path_of_their_node_from_the_root():
    r = node("r", node("a", node("l")), node("m"))
    r.get_at_path("r/a/l").set_link_target(".", "/r/m")
    r.get_at_path("r/m").set_link_target("f.cgns", "/x")
    assert r.get_links() == [(".", ".", "/r/a/l", "/r/m", 5), (".", "f.cgns", "/r/m", "/x", 5)]


def test_a_link_needs_a_target_path():
    node = core.Node("l")
    with pytest.raises(ValueError, match="^setLinkTarget: empty target path for node 'l'$"):
        node.set_link_target("f.cgns", "")
    assert not node.has_link_target()


# Groups and operators

def test_a_group_member_inside_the_parent_is_moved_to_the_end_not_its_root():
    root, nodes = tree(("r", [("a", [("a1", [])]), ("b", [])]))
    last = root / core.NodeGroup([nodes["a1"], core.Node("new")])
    assert last.name == "new"
    assert shape_of(root) == ("r", [("b", []), ("a", [("a1", [])]), ("new", [])])


def test_a_name_taken_under_the_parent_is_kept_and_the_incoming_node_renamed():
    root, _ = tree(("r", [("a", [])]))
    incoming = root / core.Node("a")
    assert incoming.name == "a.0" and root.children_names() == ["a", "a.0"]


# Each operator that attaches a node "b" under r, which holds a and b already.
ATTACHING_OPERATORS = {
    "parent / node": lambda r, a, incoming: r / incoming,
    "parent / group": lambda r, a, incoming: r / core.NodeGroup([incoming]),
    "node + node": lambda r, a, incoming: a + incoming,
    "group + node": lambda r, a, incoming: core.NodeGroup([a]) + incoming,
}


@pytest.mark.parametrize("attach", ATTACHING_OPERATORS.values(), ids=ATTACHING_OPERATORS.keys())
def test_an_operator_gives_an_incoming_namesake_a_free_name_and_keeps_the_sibling(attach):
    r = node("r", node("a"), node("b", type="old"))
    a, b = r.children()
    incoming = core.Node("b", "new")
    attach(r, a, incoming)
    assert r.children_names() == ["a", "b", "b.0"]
    assert r.children()[1] is b and b.type == "old" and b.parent() is r
    assert r.children()[2] is incoming and incoming.name == "b.0" and incoming.parent() is r


def test_an_empty_group_gives_none_and_null_nodes_are_refused():
    assert core.Node("r") / core.NodeGroup() is None
    with pytest.raises(ValueError, match="^NodeGroup: null node$"):
        core.NodeGroup([None])


def test_plus_attaches_the_second_node_under_the_parent_of_the_first():
    r = node("r", node("a"))
    a = r.children()[0]
    b = core.Node("b")
    group = a + b
    assert names(group.nodes()) == ["a", "b"]
    assert b.parent() is r and r.children_names() == ["a", "b"]


def test_plus_on_a_group_attaches_under_the_parent_of_its_first_node():
    r, s = node("r", node("a")), node("s", node("b"))
    group = core.NodeGroup([r.children()[0], s.children()[0]]) + core.Node("c")
    assert names(group.nodes()) == ["a", "b", "c"]
    assert r.children_names() == ["a", "c"] and s.children_names() == ["b"]


# Without a parent to attach to (a first node that is a root, an empty group), plus only groups.
@pytest.mark.parametrize("make", [lambda b: core.Node("a") + b, lambda b: core.NodeGroup() + b,
                                  lambda b: core.NodeGroup([core.Node("a")]) + b], ids=["root", "empty", "group"])
def test_plus_without_a_parent_groups_and_attaches_nothing(make):
    b = node("b", node("b1"))
    group = make(b)
    assert names(group.nodes())[-1] == "b" and group.nodes()[-1] is b
    assert b.parent() is None and b.children_names() == ["b1"]


def test_slash_with_a_group_returns_its_last_member():
    r = core.Node("r")
    first, last = core.Node("a"), core.Node("b")
    assert r / core.NodeGroup([first, last]) is last
    assert r.children_names() == ["a", "b"]


def test_slash_with_a_group_keeps_a_member_that_already_hangs_under_the_parent():
    r = node("r", node("a"), node("b"))
    a = r.children()[0]
    assert r / core.NodeGroup([a]) is a
    assert r.children_names() == ["b", "a"]
    assert_places(r)


# The printed tree

def test_print_tree_draws_one_line_per_node_down_to_max_depth():
    root, nodes = tree(("r", [("a", [("a1", [])]), ("b", [])]))
    nodes["a"].type = "A_t"
    nodes["b"].set_int(7)
    nodes["a1"].set_text("hi")
    assert root.print_tree().splitlines() == [
        "r",
        "├── a [A_t]",
        "│   └── a1 'hi'",
        "└── b int32 (1) = 7",
    ]
    assert root.print_tree(max_depth=0) == "r (2 children not shown)"
    assert root.print_tree(highlighted_path="r/b").splitlines()[-1].endswith("<<")


def test_the_printed_tree_draws_the_last_child_of_each_level_apart():
    assert wide_tree().print_tree() == "\n".join([
        "r",
        "├── a",
        "│   ├── a1",
        "│   │   └── a11",
        "│   └── a2",
        "├── b",
        "│   └── b1",
        "└── c",
    ])


@pytest.mark.parametrize("depth, lines", [
    (0, ["r (3 children not shown)"]),
    (1, ["r", "├── a (2 children not shown)", "├── b (1 children not shown)", "└── c"]),
    (2, ["r", "├── a", "│   ├── a1 (1 children not shown)", "│   └── a2", "├── b", "│   └── b1", "└── c"]),
])
def test_the_printed_tree_stops_at_its_depth(depth, lines):
    assert wide_tree().print_tree(max_depth=depth) == "\n".join(lines)


def test_the_printed_tree_marks_the_highlighted_node_and_starts_lines_with_the_prefix():
    r = wide_tree()
    assert r.print_tree(max_depth=1, highlighted_path="r/b") == "\n".join(
        ["r", "├── a (2 children not shown)", "├── b  << (1 children not shown)", "└── c"])
    b = r.get_at_path("r/b")
    assert b.print_tree(depth=1, last=True, prefix="> ") == "\n".join(["> └── b", ">     └── b1"])


def test_the_printed_tree_describes_types_data_and_links():
    r = node("r", array_node("f", np.zeros((2, 3))), array_node("s", np.array([5], np.int16)),
             array_node("b", np.array([True])), array_node("t", np.array([b"txt"])), node("l"))
    for child in r.children():
        child.type = "T"
    r.get_at_path("r/l").set_link_target("f.cgns", "/x/y")
    assert r.print_tree() == "\n".join([
        "r", "├── f [T] float64 (2, 3)", "├── s [T] int16 (1) = 5", "├── b [T] bool (1) = true",
        "├── t [T] 'txt'", "└── l [T] -> f.cgns:/x/y"])


# A one-item array shows its value as a number, whatever its element type (the 8-bit ones
# too, which a stream would show as characters); an array of no items shows nothing.
@pytest.mark.parametrize("data, shown", [
    (np.array([-128], np.int8), "int8 (1) = -128"), (np.array([65], np.int8), "int8 (1) = 65"),
    (np.array([255], np.uint8), "uint8 (1) = 255"), (np.array([[48]], np.uint8), "uint8 (1, 1) = 48"),
    (np.array([0], np.uint8), "uint8 (1) = 0"), (np.array([-32768], np.int16), "int16 (1) = -32768"),
    (np.array([65535], np.uint16), "uint16 (1) = 65535"), (np.array([-2**31], np.int32), "int32 (1) = -2147483648"),
    (np.array([2**32 - 1], np.uint32), "uint32 (1) = 4294967295"),
    (np.array([-2**63], np.int64), "int64 (1) = -9223372036854775808"),
    (np.array([2**64 - 1], np.uint64), "uint64 (1) = 18446744073709551615"),
    (np.array([1.5], np.float32), "float32 (1) = 1.5"), (np.array([1 / 3]), "float64 (1) = 0.333333"),
    (np.array([False]), "bool (1) = false"), (np.array([65, 66], np.int8), "int8 (2)"),
    (np.zeros(0, np.int8), None),
])
def test_the_printed_tree_shows_one_item_as_a_number(data, shown):
    assert node("r", array_node("x", data)).print_tree() == "r\n└── x" + (f" {shown}" if shown else "")


def test_clearing_a_link_target_empties_its_file_and_path():
    n = core.Node("n")
    n.clear_link_target()
    assert (n.has_link_target(), n.link_target_file(), n.link_target_path()) == (False, "", "")
    n.set_link_target("f.cgns", "/a/b")
    n.clear_link_target()
    assert (n.has_link_target(), n.link_target_file(), n.link_target_path()) == (False, "", "")
    assert n.print_tree() == "n" and n.get_links() == []
    n.clear_link_target()
    assert not n.has_link_target()


# Deep and wide trees

def test_a_very_deep_chain_is_copied_listed_and_released_without_deep_recursion():
    depth = 200_000
    top = core.Node("leaf")
    for i in range(depth):
        parent = core.Node(str(i))
        parent.add_child(top)
        top = parent
    copied = top.copy(deep=True)
    assert len(copied.descendants()) == depth + 1
    assert copied.get_at_path("/".join(str(i) for i in reversed(range(depth))) + "/leaf") is not None
    del copied, top


def test_a_wide_node_and_a_chain_built_downwards_keep_their_index():
    root = core.Node("r")
    children = [core.Node(f"c{i}") for i in range(20_000)]
    for child in children:
        root.add_child(child)
    assert root.get_at_path("r/c12345") is children[12345] and children[19_999].position() == 19_999
    children[0].detach()
    assert children[19_999].position() == 19_998 and root.get_at_path("r/c0") is None
    top = last = core.Node("0")
    for i in range(1, 20_000):
        node = core.Node(str(i))
        node.attach_to(last)
        last = node
    assert last.level() == 19_999
    assert top.get_at_path("/".join(str(i) for i in range(20_000))) is last


# Text that is not UTF-8

NOT_UTF8 = {
    "a stray byte": b"ab\xffcd",
    "an overlong slash": b"\xc0\xaf",
    "an overlong NUL": b"\xc0\x80",
    "an overlong 3-byte slash": b"a\xe0\x80\xafb",
    "U+07FF in 3 bytes": b"\xe0\x9f\xbf",
    "a surrogate": b"\xed\xa0\x80",
    "beyond U+10FFFF": b"\xf4\x90\x80\x80",
    "a cut sequence": b"ab\xc3",
}


ENTRIES = {
    "constructor name": lambda text: core.Node(text, "T"),
    "constructor type": lambda text: core.Node("n", text),
    "zone name": lambda text: core.Zone(text),
    "new_node": lambda text: core.new_node(text, "T"),
    "name setter": lambda text: setattr(core.Node("n"), "name", text),
    "type setter": lambda text: setattr(core.Node("n"), "type", text),
    "link target path": lambda text: core.Node("n").set_link_target("f.cgns", text),
    "link target file": lambda text: core.Node("n").set_link_target(text, "/a"),
}


@pytest.mark.parametrize("text", NOT_UTF8.values(), ids=NOT_UTF8.keys())
@pytest.mark.parametrize("enter", ENTRIES.values(), ids=ENTRIES.keys())
def test_text_that_is_not_utf8_is_refused_where_it_enters(enter, text):
    with pytest.raises(ValueError, match="is not valid UTF-8") as error:
        enter(text)
    assert "\\x" in str(error.value)


def test_a_refused_name_or_type_leaves_the_node_as_it_was():
    parent, node = core.Node("p"), core.Node("n", "T")
    parent.add_child(node)
    for attribute in ("name", "type"):
        with pytest.raises(ValueError):
            setattr(node, attribute, b"\xff")
    with pytest.raises(ValueError):
        node.set_link_target("f.cgns", b"\xed\xa0\x80")
    assert (node.name, node.type, node.path(), node.has_link_target()) == ("n", "T", "p/n", False)
    assert parent.print_tree()


def test_valid_utf8_bytes_and_text_are_taken():
    node = core.Node("ρω".encode(), b"T\xc3\xa9")
    node.set_link_target("f.cgns", "/a/\U0010ffff".encode())
    assert (node.name, node.type, node.link_target_path()) == ("ρω", "Té", "/a/\U0010ffff")


def test_a_node_name_refused_for_its_slash_is_shown_whole():
    with pytest.raises(ValueError) as error:
        core.Node("a\0b/c")
    assert str(error.value) == "node name 'a\\x00b/c' must not contain '/'"


# The C++ checks program

def test_the_cpp_checks_of_the_library_pass():
    """build/library_checks (core/checks/library_checks.cpp): checks that need C++ to show. A zone
    asked its const queries while its children are iterated; parameter values nested far deeper
    than a stack would take, copied, stored, read back and destroyed; the reference to an item of
    read-only memory refused; data that is not an Array refused by setData, a deep copy, both
    writers and the data written in place; a node moved by attachTo or swap keeps the owner that
    its tree held, and the end of a tree leaves a node that its own owner holds whole."""
    program = build_env.BUILD_DIR / "library_checks"
    run = subprocess.run([str(program)], capture_output=True, text=True, timeout=120, env=dict(os.environ))
    assert (run.returncode, run.stdout.strip()) == (0, "ok"), run.stdout + run.stderr


@pytest.mark.parametrize("tmpdir, reason", [("missing", "No such file or directory"), ("a file", "Not a directory")])
def test_the_cpp_checks_without_a_temporary_folder_say_so_once_and_run_the_others(tmp_path, tmpdir, reason):
    folder = tmp_path / tmpdir
    if tmpdir == "a file":
        folder.write_text("", encoding="utf-8")
    program = build_env.BUILD_DIR / "library_checks"
    run = subprocess.run([str(program)], capture_output=True, text=True, timeout=120,
                         env=dict(os.environ, TMPDIR=str(folder)))
    assert (run.returncode, run.stdout) == (
        1, f"not run: the checks that write files: the temporary folder TMPDIR={folder}: {reason}\n"
           "ok: every other check\n"), run.stdout + run.stderr
