"""Python subclasses of Node and Zone in trees: the object of a subclass that a tree holds keeps
its class, its attributes and its identity when Python holds it no more, wherever the node comes
back from (children, a search, a path, parent(), a group) and after every kind of move (to
another parent, attach_to and swap of a root, a swap between trees, a merge); a tree dropped
from Python is freed with its objects and nodes at once (no cycle keeps them), a deep chain of
them too, without a nested call per level.

Covers array_support/node_caster.hpp (the owners that keep the objects), array_support/python_instance.hpp
(dropReference), core/python/node_binding.cpp (attach_to, swap) and core/src/tree/Node.cpp (the
owner that a moved node keeps, the destructor)."""

import gc
import threading
import weakref

import numpy as np
import pytest

import core


class Tagged(core.Node):
    """A subclass with an attribute of its own and a method."""

    def __init__(self, name, tag):
        super().__init__(name, "UserDefinedData_t")
        self.tag = tag

    def describe(self):
        return f"{self.name}:{self.tag}"


class TaggedZone(core.Zone):
    def __init__(self, name, tag):
        super().__init__(name)
        self.tag = tag


class Tracked(np.ndarray):
    """An ndarray that can be watched with a weak reference: the data of a node, gone when its
    C++ node is destroyed."""


def tracked_data():
    data = np.arange(3.0).view(Tracked)
    return data, weakref.ref(data)


SUBCLASSES = {"Node": Tagged, "Zone": TaggedZone}

# How the node comes back to Python: (root, the leaf below it) -> the object of "m".
REACHES = {
    "children": lambda root, leaf: root.children()[0],
    "a search": lambda root, leaf: root.pick().by_name("m"),
    "a search of all": lambda root, leaf: root.pick().all_by_name("m")[0],
    "a path": lambda root, leaf: root.get_at_path("r/m"),
    "parent": lambda root, leaf: leaf.parent(),
    "descendants": lambda root, leaf: root.descendants()[1],
}


@pytest.mark.parametrize("subclass", SUBCLASSES.values(), ids=SUBCLASSES.keys())
@pytest.mark.parametrize("reach", REACHES.values(), ids=REACHES.keys())
def test_an_object_that_only_its_tree_holds_comes_back_with_its_class_and_attributes(subclass, reach):
    root = core.Node("r")
    middle = subclass("m", "kept")
    middle.extra = [1, 2]
    leaf = core.Node("l")
    middle.add_child(leaf)
    root.add_child(middle)
    first = id(middle)
    del middle
    gc.collect()
    found = reach(root, leaf)
    assert type(found) is subclass
    assert (found.tag, found.extra, id(found)) == ("kept", [1, 2], first)
    assert found is reach(root, leaf) is root.children()[0]
    if subclass is Tagged:
        assert found.describe() == "m:kept"


def moved_under_another_parent(root):
    other = core.Node("o")
    other.add_child(root.children()[0])
    return other


def attached_as_a_root(root):
    node = Tagged("m", "kept")
    node.attach_to(root)
    return root


def swapped_in_as_a_root(root):
    placeholder = core.Node("m")
    root.add_child(placeholder)
    node = Tagged("n", "kept")
    node.swap(placeholder)
    return root


def swapped_between_trees(root):
    node = Tagged("m", "kept")
    core.Node("o").add_child(node)
    placeholder = core.Node("p")
    root.add_child(placeholder)
    placeholder.swap(node)
    return root


def merged(root):
    other = core.Node("r")
    other.add_child(Tagged("m", "kept"))
    root.merge(other)
    return root


def grouped(root):
    return Tagged("m", "kept") + core.Node("x")


# Each makes a tree (or group) in which one object of Tagged, tagged "kept", is held by C++ alone,
# and returns what holds it.
MOVES = {
    "added, then moved to another parent": moved_under_another_parent,
    "attached as a root": attached_as_a_root,
    "swapped in as a root": swapped_in_as_a_root,
    "swapped between trees": swapped_between_trees,
    "merged into another tree": merged,
    "in a group": grouped,
}


@pytest.mark.parametrize("move", MOVES.values(), ids=MOVES.keys())
def test_every_move_keeps_the_object(move):
    root = core.Node("r")
    if move is moved_under_another_parent:
        root.add_child(Tagged("m", "kept"))
    holder = move(root)
    gc.collect()
    nodes = holder.nodes() if isinstance(holder, core.NodeGroup) else holder.children()
    kept = [node for node in nodes if type(node) is Tagged]
    assert [node.tag for node in kept] == ["kept"], [type(node).__name__ for node in nodes]


@pytest.mark.parametrize("subclass", SUBCLASSES.values(), ids=SUBCLASSES.keys())
@pytest.mark.parametrize("root_class", [core.Node, Tagged], ids=["a plain root", "a subclass root"])
def test_a_dropped_tree_frees_its_objects_and_nodes_at_once(subclass, root_class):
    root = root_class("r", "root") if root_class is Tagged else root_class("r")
    middle = subclass("m", "kept")
    data, data_gone = tracked_data()
    below = Tagged("b", "below")
    below.set_data(core.Array.from_numpy(data))
    middle.add_child(below)
    root.add_child(middle)
    objects = [weakref.ref(node) for node in (root, middle, below)]
    del middle, below, data
    assert all(ref() is not None for ref in objects) and data_gone() is not None
    # No reference cycle: the last reference frees everything, without the cycle collector.
    del root
    assert [ref() for ref in objects] == [None, None, None]
    assert data_gone() is None, "the C++ node that held the data is left"


@pytest.mark.parametrize("subclass", SUBCLASSES.values(), ids=SUBCLASSES.keys())
def test_an_object_that_python_still_holds_keeps_its_subtree_when_its_tree_goes(subclass):
    root = core.Node("r")
    middle = subclass("m", "kept")
    middle.add_child(Tagged("b", "below"))
    middle.children()[-1].add_child(core.Node("c"))
    root.add_child(middle)
    before = [node.path() for node in middle.descendants()]
    del root
    assert middle.parent() is None
    assert [node.path() for node in middle.descendants()] == [path.removeprefix("r/") for path in before]
    assert middle.children()[-1].tag == "below"


def test_a_detached_object_goes_with_its_last_python_reference():
    root = core.Node("r")
    root.add_child(Tagged("m", "kept"))
    node = root.children()[0]
    gone = weakref.ref(node)
    node.detach()
    del node
    assert gone() is None and root.children() == []


def test_an_object_replaced_by_a_sibling_of_its_name_goes():
    root = core.Node("r")
    root.add_child(Tagged("m", "old"))
    gone = weakref.ref(root.children()[0])
    root.add_child(Tagged("m", "new"), True)
    assert gone() is None and root.children()[0].tag == "new"


def test_a_deep_chain_of_objects_held_by_their_tree_alone_is_freed_without_a_call_per_level():
    # Freed on a thread of a small stack, which a nested call per level would overflow long before
    # the end of the chain (a crash, which the run reports as this test's failure).
    depth = 100_000
    outcome = []

    def build_and_drop():
        root = core.Node("r")
        node = root
        for _ in range(depth):
            child = Tagged("n", "kept")
            node.add_child(child)
            node = child
        data, data_gone = tracked_data()
        node.set_data(core.Array.from_numpy(data))
        deepest = weakref.ref(node)
        del node, child, data
        outcome.append(root.descendants()[depth].tag)
        del root
        outcome.append((deepest(), data_gone()))

    previous = threading.stack_size(1 << 20)
    try:
        thread = threading.Thread(target=build_and_drop)
    finally:
        threading.stack_size(previous)
    thread.start()
    thread.join()
    assert outcome == ["kept", (None, None)]
