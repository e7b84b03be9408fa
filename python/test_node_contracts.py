"""What the Node header promises about the places of nodes in their trees, checked after every
kind of edit: each child's position and parent, sibling lists, the depth-first order of
descendants, paths, the free names that clashing children take, copies, links, parameters and
the printed tree."""

import numpy as np
import pytest

import core


def node(name, *children, type=""):
    n = core.Node(name, type)
    for child in children:
        n.add_child(child)
    return n


def names(nodes):
    return [n.name for n in nodes]


def assert_places(top):
    """Every node below top sits at its position under its own parent."""
    for parent in top.descendants():
        for index, child in enumerate(parent.children()):
            assert child.position() == index, (parent.path(), child.name)
            assert child.parent() is parent, (parent.path(), child.name)


def tree():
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
    r = tree()
    edit(r)
    assert r.children_names() == order
    assert_places(r)


def test_an_overriding_child_takes_the_place_of_the_one_it_replaces():
    r = tree()
    replaced = r.get_at_path("r/c")
    incoming = core.Node("c", "new")
    r.add_child(incoming, override=True)
    assert r.children_names() == ["a", "b", "c", "d"]
    assert r.children()[2] is incoming and incoming.position() == 2
    assert replaced.parent() is None


@pytest.mark.parametrize("position, accepted", [(4, True), (5, False), (-1, True), (-2, False), (0, True)])
def test_a_position_reaches_the_number_of_other_children(position, accepted):
    r = tree()
    if accepted:
        r.add_child(core.Node("x"), position=position)
        assert_places(r)
    else:
        with pytest.raises(ValueError, match=f"addChild: position {position} is out of range for node 'r' with 4 other children"):
            r.add_child(core.Node("x"), position=position)
        assert r.children_names() == ["a", "b", "c", "d"]


def test_a_child_moved_within_its_parent_may_take_the_last_place():
    r = tree()
    with pytest.raises(ValueError, match="position 4 is out of range for node 'r' with 3 other children"):
        r.add_child(r.get_at_path("r/a"), position=4)
    assert r.children_names() == ["a", "b", "c", "d"]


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


# ---- siblings, descendants, paths --------------------------------------------------------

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


def wide_tree():
    return node("r", node("a", node("a1", node("a11")), node("a2")), node("b", node("b1")), node("c"))


def test_descendants_come_depth_first_in_child_order():
    assert names(wide_tree().descendants()) == ["r", "a", "a1", "a11", "a2", "b", "b1", "c"]
    assert names(wide_tree().children()[0].descendants()) == ["a", "a1", "a11", "a2"]


@pytest.mark.parametrize("path, relative, found", [
    ("r/a/a1", False, "a1"), ("r", False, "r"), ("x/a/a1", False, None), ("a/a1", False, None),
    ("a/a1", True, "a1"), ("", True, "r"), ("r/a", True, None), ("a/zz", True, None),
])
def test_a_path_starts_with_the_root_name_or_with_a_child_name(path, relative, found):
    result = wide_tree().get_at_path(path, relative)
    assert (result.name if result is not None else None) == found


def test_a_name_is_never_given_a_slash():
    a = core.Node("a")
    with pytest.raises(ValueError, match="node name 'x/y' must not contain '/'"):
        a.name = "x/y"
    assert a.name == "a"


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


# ---- swaps -------------------------------------------------------------------------------

def test_two_nodes_of_one_name_in_different_parents_swap():
    r = node("r", node("p", node("x", type="from p"), node("y")), node("q", node("z"), node("x", type="from q")))
    p_x, q_x = r.get_at_path("r/p/x"), r.get_at_path("r/q/x")
    p_x.swap(q_x)
    assert r.get_at_path("r/p/x") is q_x and r.get_at_path("r/q/x") is p_x
    assert (q_x.position(), p_x.position()) == (0, 1)
    assert_places(r)


@pytest.mark.parametrize("order", ["ancestor first", "descendant first"])
def test_a_node_does_not_swap_with_one_of_its_own_branch(order):
    r = node("r", node("a", node("b", node("c"))), node("d"))
    a, c = r.get_at_path("r/a"), r.get_at_path("r/a/b/c")
    first, second = (a, c) if order == "ancestor first" else (c, a)
    with pytest.raises(ValueError, match="swap: nodes .* are in one branch; one would become its own ancestor"):
        first.swap(second)
    assert [n.path() for n in r.descendants()] == ["r", "r/a", "r/a/b", "r/a/b/c", "r/d"]


# ---- copies and links --------------------------------------------------------------------

def array_node(name, values):
    n = core.Node(name)
    n.set_data(core.Array.from_numpy(values))
    return n


def test_a_shallow_copy_shares_the_data_and_a_deep_copy_owns_it():
    values = np.arange(6, dtype=np.int32).reshape(2, 3)
    r = node("r", array_node("a", values))
    shallow, deep = r.copy(), r.copy(deep=True)
    values[0, 0] = 99
    assert shallow.get_at_path("r/a").data().to_numpy()[0, 0] == 99
    assert deep.get_at_path("r/a").data().to_numpy()[0, 0] == 0


@pytest.mark.parametrize("values", [
    np.asfortranarray(np.arange(6, dtype=np.int32).reshape(2, 3)),
    np.arange(24, dtype=np.float64).reshape(2, 3, 4)[:, ::2, 1:],
    np.array([["ab", "c"], ["def", ""]], "U3"),
])
def test_a_deep_copy_keeps_the_values_at_their_indices(values):
    copied = array_node("a", values).copy(deep=True).data().to_numpy()
    assert copied.shape == values.shape
    assert copied.tolist() == values.tolist()


def test_a_copy_keeps_the_link_target():
    r = node("r", node("a"))
    r.get_at_path("r/a").set_link_target("other.cgns", "/base/zone")
    copied = r.copy().get_at_path("r/a")
    assert (copied.has_link_target(), copied.link_target_file(), copied.link_target_path()) == (
        True, "other.cgns", "/base/zone")


def test_links_are_listed_with_the_path_of_their_node_from_the_root():
    r = node("r", node("a", node("l")), node("m"))
    r.get_at_path("r/a/l").set_link_target(".", "/r/m")
    r.get_at_path("r/m").set_link_target("f.cgns", "/x")
    assert r.get_links() == [(".", ".", "/r/a/l", "/r/m", 5), (".", "f.cgns", "/r/m", "/x", 5)]


# ---- parameters --------------------------------------------------------------------------

def test_parameters_replace_a_former_child_of_their_name_in_its_place():
    r = node("r", node("x"), node("p", node("old")), node("y"))
    r.set_parameters("p", {"k": 1})
    assert r.children_names() == ["x", "p", "y"]
    assert list(r.get_parameters("p")) == ["k"]


@pytest.mark.parametrize("items", [
    {"empty": {}}, {"d": {"inner": {}}}, {"l": [], "n": None}, {"_list_.": 1, "_list_x": 2},
])
def test_parameters_read_back_as_they_were_set(items):
    r = core.Node("r")
    r.set_parameters("p", items)
    back = r.get_parameters("p")

    def plain(value):
        if isinstance(value, dict):
            return {k: plain(v) for k, v in value.items()}
        if isinstance(value, list):
            return [plain(v) for v in value]
        return value.to_numpy().tolist() if isinstance(value, core.Array) else value

    expected = {k: ({} if v == [] else v) for k, v in items.items()}
    for k, v in items.items():
        if isinstance(v, int):
            expected[k] = [v]
    assert plain(back) == expected


@pytest.mark.parametrize("text", ["a\0b", "\0a", "ab\0\0c", "é\0é"])
def test_a_text_parameter_keeps_what_follows_a_nul(text):
    r = core.Node("r")
    r.set_parameters("p", {"t": text, "l": [text]})
    back = r.get_parameters("p")
    assert back["t"].extract_string() == text
    assert back["l"][0].extract_string() == text


# ---- the printed tree --------------------------------------------------------------------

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


# ---- node groups -------------------------------------------------------------------------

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


def test_a_container_of_list_items_and_entries_reads_back_as_the_list_then_the_dict():
    r = core.Node("r")
    container = core.Node("p", "UserDefinedData_t")
    r.add_child(container)
    for name, value in [("_list_.0", 10), ("x", 20), ("_list_.1", 30), ("y", 40)]:
        container.add_child(array_node(name, np.array([value], np.int32)))
    back = r.get_parameters("p")
    assert [item.to_numpy().tolist() for item in back[:2]] == [[10], [30]]
    assert {k: v.to_numpy().tolist() for k, v in back[2].items()} == {"x": [20], "y": [40]}
    assert len(back) == 3


@pytest.mark.parametrize("items, message", [
    ([("a", 1), ("a", 2)], "setParameters: duplicate entry 'a'"),
    ({"_list_.3": 1}, "setParameters: entry name '_list_.3' is reserved for list items"),
    ({"k": {"_list_.0": 1}}, "setParameters: entry name '_list_.0' is reserved for list items"),
    ({"k": [{"b": 1}, [("c", 1)]], "z": 1}, None),
])
def test_parameters_with_refused_entry_names_change_nothing(items, message):
    r = node("r", node("p", node("old")))
    if message is None:
        r.set_parameters("p", items)
        return
    with pytest.raises(ValueError, match=message):
        r.set_parameters("p", items)
    assert [n.path() for n in r.descendants()] == ["r", "r/p", "r/p/old"]


def test_getting_parameters_that_no_child_holds_is_refused():
    with pytest.raises(ValueError, match="getParameters: node 'r' has no parameter container 'p'"):
        core.Node("r").get_parameters("p")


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


def test_a_copy_of_a_child_is_a_new_root():
    r = wide_tree()
    copied = r.get_at_path("r/a").copy()
    assert copied.parent() is None and copied.level() == 0 and copied.position() == 0
    assert [n.path() for n in copied.descendants()] == ["a", "a/a1", "a/a1/a11", "a/a2"]
    assert r.get_at_path("r/a").children_names() == ["a1", "a2"]


def test_levels_and_positions_of_roots_and_children():
    r = wide_tree()
    a11 = r.get_at_path("r/a/a1/a11")
    assert (r.level(), r.position(), a11.level(), a11.position()) == (0, 0, 3, 0)
    assert r.get_at_path("r/c").position() == 2
    assert a11.root() is r and a11.path() == "r/a/a1/a11"


def test_a_sibling_name_is_refused_when_renaming():
    r = node("r", node("a"), node("b"))
    with pytest.raises(ValueError, match="setName: node 'r' already has a child named 'a'"):
        r.get_at_path("r/b").name = "a"
    assert r.children_names() == ["a", "b"]
    r.get_at_path("r/b").name = "c"
    assert r.get_at_path("r/c").position() == 1 and r.get_at_path("r/b") is None
