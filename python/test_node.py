"""Node trees through the binding module core: moves and their refusals (cycles, positions,
name clashes), paths, swap, copies, merge, links, parameters, groups, and deep trees."""

import numpy as np
import pytest

import core


def tree(spec):
    """A tree from nested tuples (name, [children...]); returns the root and a dict of nodes
    by name."""
    nodes = {}

    def build(item):
        name, children = item
        node = core.Node(name)
        nodes[name] = node
        for child in children:
            node.add_child(build(child))
        return node

    return build(spec), nodes


def shape_of(node):
    """The tree below node as nested (name, [children...]) tuples."""
    return (node.name, [shape_of(child) for child in node.children()])


ABC = ("r", [("a", [("a1", [("a2", [])])]), ("b", []), ("c", [])])


# --- cycles -----------------------------------------------------------------------------------

CYCLES = {
    "child is the node itself": lambda n: n["a"].add_child(n["a"]),
    "child is the parent": lambda n: n["a"].add_child(n["r"]),
    "child is a grandparent": lambda n: n["a2"].add_child(n["r"]),
    "attach to a descendant": lambda n: n["a"].attach_to(n["a2"]),
    "add_children with an ancestor": lambda n: n["a1"].add_children([n["b"], n["a"]]),
    "swap with a descendant": lambda n: n["a"].swap(n["a2"]),
    "swap with an ancestor": lambda n: n["a2"].swap(n["r"]),
    "merge an ancestor": lambda n: n["a1"].merge(n["r"]),
    "merge a descendant": lambda n: n["r"].merge(n["a"]),
    "divide by a group whose tree holds the parent": lambda n: n["a1"] / core.NodeGroup([core.Node("x"), n["c"]]),
}


@pytest.mark.parametrize("operation", CYCLES.values(), ids=CYCLES.keys())
def test_a_node_never_becomes_its_own_ancestor_and_a_refusal_changes_nothing(operation):
    root, nodes = tree(ABC)
    with pytest.raises(ValueError):
        operation(nodes)
    assert shape_of(root) == ABC
    assert all(nodes[name].root() is root for name in nodes)


# --- positions --------------------------------------------------------------------------------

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
    with pytest.raises(ValueError, match=f"position {position} is out of range for node 'r' with 3 other children"):
        root.add_child(others["x"], position=position)
    assert root.children_names() == ["a", "b", "c"]
    assert others["x"].parent() is other


# --- name clashes -----------------------------------------------------------------------------

def test_a_kept_sibling_gives_the_incoming_node_the_first_free_suffix():
    root, _ = tree(("r", [("n", []), ("n.0", []), ("n.2", [])]))
    incoming = [core.Node("n"), core.Node("n")]
    root.add_children(incoming)
    assert [node.name for node in incoming] == ["n.1", "n.3"]
    assert root.children_names() == ["n", "n.0", "n.2", "n.1", "n.3"]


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


# With a position, the incoming node counts among the children other than the one it replaces.
@pytest.mark.parametrize("clash, position, names", [
    ("b", 0, ["b", "a", "c"]),
    ("b", 2, ["a", "c", "b"]),
    ("a", 1, ["b", "a", "c"]),
    ("c", -1, ["a", "b", "c"]),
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


def test_a_node_may_keep_its_own_name():
    root, nodes = tree(("r", [("a", [])]))
    nodes["a"].name = "a"
    assert root.children_names() == ["a"]


# --- paths, parents and roots -----------------------------------------------------------------

@pytest.mark.parametrize("start, path, relative, found", [
    ("a2", "r/a/a1", False, "a1"),
    ("a2", "r", False, "r"),
    ("a", "a1/a2", True, "a2"),
    ("a", "", True, "a"),
    ("a2", "x/a/a1", False, None),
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


def test_a_node_whose_parent_is_gone_is_a_root():
    parent = core.Node("p")
    child = core.Node("c")
    parent.add_child(child)
    del parent
    assert child.parent() is None
    assert child.root() is child
    assert (child.path(), child.level(), child.position(), child.siblings()) == ("c", 0, 0, [child])


def test_siblings_and_descendants_keep_the_tree_order():
    root, nodes = tree(ABC)
    assert [n.name for n in nodes["b"].siblings(False)] == ["a", "c"]
    assert [n.name for n in root.descendants()] == ["r", "a", "a1", "a2", "b", "c"]
    assert [n.name for n in nodes["a1"].descendants()] == ["a1", "a2"]


# --- swap -------------------------------------------------------------------------------------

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


def test_swap_with_a_root_puts_the_root_in_the_tree_and_frees_the_other():
    root, nodes = tree(("r", [("a", []), ("b", [])]))
    loose = core.Node("x")
    loose.swap(nodes["a"])
    assert root.children_names() == ["x", "b"]
    assert nodes["a"].parent() is None and loose.parent() is root


# --- copies -----------------------------------------------------------------------------------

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


@pytest.mark.parametrize("make", [
    lambda: np.asfortranarray(np.arange(24.0).reshape(2, 3, 4)),
    lambda: np.arange(24, dtype=np.int64).reshape(4, 6).T[::2],
    lambda: np.broadcast_to(np.arange(3, dtype=np.uint8), (4, 3)),
    lambda: np.array([[b"ab", b"c"], [b"def", b""]]).T,
], ids=["Fortran", "transposed strided", "broadcast", "texts transposed"])
def test_a_deep_copy_of_any_layout_has_the_same_items_in_c_order(make):
    values = make()
    node = core.Node("n")
    node.set_data(core.Array.from_numpy(values))
    data = node.copy(deep=True).data()
    back = data.to_numpy()
    assert back.dtype == values.dtype and back.tolist() == values.tolist() and back.flags.c_contiguous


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


# --- merge ------------------------------------------------------------------------------------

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


# --- links ------------------------------------------------------------------------------------

def test_links_are_listed_with_paths_from_the_root_of_the_tree():
    root, nodes = tree(ABC)
    nodes["a2"].set_link_target("other.cgns", "/t")
    nodes["c"].set_link_target(".", "/r/b")
    assert nodes["a"].get_links() == [(".", "other.cgns", "/r/a/a1/a2", "/t", 5)]
    assert [link[2] for link in root.get_links()] == ["/r/a/a1/a2", "/r/c"]
    nodes["a2"].clear_link_target()
    assert not nodes["a2"].has_link_target() and len(root.get_links()) == 1


def test_a_link_needs_a_target_path():
    node = core.Node("l")
    with pytest.raises(ValueError, match="^setLinkTarget: empty target path for node 'l'$"):
        node.set_link_target("f.cgns", "")
    assert not node.has_link_target()


# --- parameters -------------------------------------------------------------------------------

def values(parameter):
    """A parameter read back with its arrays as Python lists."""
    if isinstance(parameter, dict):
        return {key: values(item) for key, item in parameter.items()}
    if isinstance(parameter, list):
        return [values(item) for item in parameter]
    if isinstance(parameter, core.Array):
        return (parameter.dtype, parameter.to_numpy().tolist())
    return parameter


def test_parameters_round_trip_nested_values_in_order():
    root = core.Node("root")
    items = {
        "z": 1.5,
        "none": None,
        "empty": {},
        "text": "hola",
        "nested": {"list": [1, None, [2, {"k": 3}]], "flag": True},
    }
    container = root.set_parameters("P", items)
    assert (container.name, container.type, container.parent()) == ("P", "UserDefinedData_t", root)
    assert values(root.get_parameters("P")) == {
        "z": ("float64", [1.5]),
        "none": None,
        "empty": {},
        "text": ("S4", [b"hola"]),
        "nested": {"list": [("int32", [1]), None, [("int32", [2]), {"k": ("int32", [3])}]],
                   "flag": ("bool", [True])},
    }
    assert list(root.get_parameters("P")) == ["z", "none", "empty", "text", "nested"]


def test_set_parameters_again_replaces_the_container():
    root = core.Node("root")
    root.set_parameters("P", {"a": 1})
    root.set_parameters("P", {"b": 2})
    assert root.children_names() == ["P"]
    assert list(root.get_parameters("P")) == ["b"]


@pytest.mark.parametrize("items, message", [
    ({"_list_.0": 1}, "setParameters: entry name '_list_.0' is reserved for list items"),
    ({"ok": {"_list_.12": 1}}, "setParameters: entry name '_list_.12' is reserved for list items"),
    ({"a/b": 1}, "node name 'a/b' must not contain '/'"),
])
def test_bad_entry_names_are_refused_before_any_change(items, message):
    root = core.Node("root")
    with pytest.raises(ValueError, match=f"^{message}$"):
        root.set_parameters("P", items)
    assert root.children() == []


def test_entry_names_that_only_look_like_list_items_are_kept():
    root = core.Node("root")
    root.set_parameters("P", {"_list_.": 1, "_list_.x": 2, "_list_0": 3})
    assert list(root.get_parameters("P")) == ["_list_.", "_list_.x", "_list_0"]


def test_a_repeated_entry_name_is_refused_before_any_change():
    root = core.Node("root")
    root.set_parameters("P", [("b", 1), ("a", 2)])
    with pytest.raises(ValueError, match="^setParameters: duplicate entry 'a'$"):
        root.set_parameters("P", [("a", 1), ("c", 2), ("a", 3)])
    with pytest.raises(ValueError, match="^setParameters: duplicate entry 'k'$"):
        root.set_parameters("Q", [("k", 1), ("k", {"x": 1})])
    assert root.children_names() == ["P"]
    assert values(root.get_parameters("P")) == {"b": ("int32", [1]), "a": ("int32", [2])}


def test_get_parameters_of_a_missing_container_is_refused():
    with pytest.raises(ValueError, match="^getParameters: node 'root' has no parameter container 'P'$"):
        core.Node("root").get_parameters("P")


# --- groups and operators ---------------------------------------------------------------------

def test_a_group_member_inside_the_parent_is_moved_to_the_end_not_its_root():
    root, nodes = tree(("r", [("a", [("a1", [])]), ("b", [])]))
    last = root / core.NodeGroup([nodes["a1"], core.Node("new")])
    assert last.name == "new"
    assert shape_of(root) == ("r", [("b", []), ("a", [("a1", [])]), ("new", [])])


def test_a_name_taken_under_the_parent_is_kept_and_the_incoming_node_renamed():
    root, _ = tree(("r", [("a", [])]))
    incoming = root / core.Node("a")
    assert incoming.name == "a.0" and root.children_names() == ["a", "a.0"]


def test_an_empty_group_gives_none_and_null_nodes_are_refused():
    assert core.Node("r") / core.NodeGroup() is None
    with pytest.raises(ValueError, match="^NodeGroup: null node$"):
        core.NodeGroup([None])


# --- printing ---------------------------------------------------------------------------------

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


# --- deep trees -------------------------------------------------------------------------------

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
