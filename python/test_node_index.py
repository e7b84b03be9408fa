"""The index of children by name and position that every tree operation keeps in step: after each
operation, every child is found by its name and its path, reports its place in its parent's
order, and a name that left a parent is no longer found there."""

import random

import pytest

import core


def tree(spec):
    """A tree from nested tuples (name, [children...]); returns the root and a dict of nodes
    by name (later nodes of one name win)."""
    nodes = {}
    pending = [(spec, None)]
    root = None
    while pending:
        (name, children), parent = pending.pop(0)
        node = core.Node(name)
        nodes[name] = node
        if parent is None:
            root = node
        else:
            parent.add_child(node)
        pending.extend((child, node) for child in children)
    return root, nodes


def shape_of(node):
    """The tree below node as nested (name, [children...]) tuples."""
    return (node.name, [shape_of(child) for child in node.children()])


def assert_indexed(root):
    """Every node below root is found by name from its parent and by path from the root, and
    knows its parent and its place."""
    for node in root.descendants():
        for position, child in enumerate(node.children()):
            assert child.parent() is node
            assert child.position() == position
            assert node.get_at_path(child.name, relative=True) is child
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
