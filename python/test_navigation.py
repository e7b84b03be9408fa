"""Searches of Navigation through the binding module core: depth rules, walk order, pattern
rules and refusals, and data of other kinds than the one sought."""

import numpy as np
import pytest

import core


def grow(name, parent=None, type_="", text=None, int_=None, array=None):
    """A node without data (or with the data given), the last child of parent."""
    node = core.Node(name, type_)
    if text is not None:
        node.set_text(text)
    if int_ is not None:
        node.set_int(int_)
    if array is not None:
        node.set_data(array)
    if parent is not None:
        node.attach_to(parent)
    return node


def names(nodes):
    return [n.name for n in nodes]


@pytest.fixture
def chain():
    """r{n1{n2{n3}}}: one node per level, every node of type "T", text "v" and named by level."""
    r = grow("r", type_="T", text="v")
    nodes = [r]
    for level in (1, 2, 3):
        nodes.append(grow(f"n{level}", nodes[-1], type_="T", text="v"))
    return nodes


# --- depth ------------------------------------------------------------------------------------

# Every first-match search, called with the depth, looking for something all nodes share.
FIRST_SEARCHES = {
    "by_name": lambda nav, name, depth: nav.by_name(name, depth),
    "by_name_regex": lambda nav, name, depth: nav.by_name_regex(f"^{name}$", depth),
    "by_name_glob": lambda nav, name, depth: nav.by_name_glob(name, depth),
    "by_type": lambda nav, name, depth: nav.by_and(name, "T", "", depth),
    "by_data": lambda nav, name, depth: nav.by_and(name, "", "v", depth),
}


@pytest.mark.parametrize("search", FIRST_SEARCHES.values(), ids=FIRST_SEARCHES.keys())
@pytest.mark.parametrize("level", [1, 2, 3])
def test_a_first_match_search_reaches_exactly_depth_levels_down(chain, search, level):
    target = chain[level]
    assert search(chain[0].pick(), target.name, level - 1) is None
    assert search(chain[0].pick(), target.name, level) is target
    assert search(chain[0].pick(), target.name, 100) is target


ALL_SEARCHES = {
    "all_by_name_glob": lambda nav, depth: nav.all_by_name_glob("*", depth),
    "all_by_name_regex": lambda nav, depth: nav.all_by_name_regex("", depth),
    "all_by_type": lambda nav, depth: nav.all_by_type("T", depth),
    "all_by_type_glob": lambda nav, depth: nav.all_by_type_glob("T", depth),
    "all_by_data": lambda nav, depth: nav.all_by_data("v", depth),
    "all_by_data_glob": lambda nav, depth: nav.all_by_data_glob("?", depth),
    "all_by_and": lambda nav, depth: nav.all_by_and("", "", "", depth),
}


@pytest.mark.parametrize("search", ALL_SEARCHES.values(), ids=ALL_SEARCHES.keys())
def test_an_all_matches_search_lists_the_levels_below_the_start_up_to_depth(chain, search):
    for depth in range(0, 5):
        assert names(search(chain[0].pick(), depth)) == ["n1", "n2", "n3"][:depth]


def test_the_start_node_is_never_a_result(chain):
    nav = chain[1].pick()
    assert nav.by_name("n1") is None
    assert nav.child_by_name("n1") is None
    assert nav.all_by_type("T") == [chain[2], chain[3]]
    # A search from a node inside a tree stays below it.
    assert nav.by_name("r") is None


def test_child_searches_look_at_children_only():
    r = grow("r")
    a = grow("a", r, type_="A_t", text="x")
    grow("b", a, type_="B_t", text="y", int_=None)
    nav = r.pick()
    assert nav.child_by_name("a") is a and nav.child_by_type("A_t") is a and nav.child_by_data("x") is a
    assert nav.child_by_name("b") is None and nav.child_by_type("B_t") is None and nav.child_by_data("y") is None


# --- order ------------------------------------------------------------------------------------

def test_matches_come_depth_first_in_child_order():
    r = grow("r")
    a = grow("a", r)
    a_x = grow("x", a)
    a_x_x = grow("x", a_x)
    r_x = grow("x", r)
    nav = r.pick()
    assert nav.all_by_name("x") == [a_x, a_x_x, r_x]
    assert nav.by_name("x") is a_x


def test_a_search_sees_the_tree_as_it_is_when_it_runs():
    r = grow("r")
    nav = r.pick()
    assert nav.by_name("late") is None
    late = grow("late", r)
    assert r.pick().by_name("late") is late


# --- patterns ---------------------------------------------------------------------------------

@pytest.mark.parametrize("pattern, name, found", [
    ("ab", "abc", False),       # a glob covers the whole name
    ("*bc", "abc", True),
    ("a?c", "abc", True),
    ("a?c", "ac", False),
    ("[ab]bc", "abc", True),
    ("[!a]bc", "abc", False),
    ("[a-c]*", "cde", True),
    ("\\*", "*", True),         # an escaped wildcard is the character itself
    ("\\*", "a", False),
    ("", "", True),
    ("ABC", "abc", False),      # case matters
    ("a*", "Abc", False),
    ("[A-C]bc", "abc", False),
    ("*bc", "abd", False),      # a literal after * must match too
    ("a*c", "abcd", False),
    ("a*c*", "abcd", True),
    ("?", "", False),
])
def test_glob_patterns_on_names(pattern, name, found):
    r = grow("r")
    node = grow(name, r)
    assert (r.pick().by_name_glob(pattern) is node) is found
    assert (r.pick().all_by_name_glob(pattern) == [node]) is found


@pytest.mark.parametrize("pattern, found", [
    ("b", True),        # a regular expression may match any part of the text
    ("^b", False),
    ("^abc$", True),
    ("a.c", True),
    ("x|c$", True),
    ("B", False),
    ("^ab$", False),
])
def test_regular_expressions_search_within_the_text(pattern, found):
    r = grow("r")
    node = grow("abc", r, type_="abc")
    assert (r.pick().by_name_regex(pattern) is node) is found
    assert (r.pick().by_type_regex(pattern) is node) is found


@pytest.mark.parametrize("search", [
    lambda nav: nav.by_name_regex("(ab"),
    lambda nav: nav.all_by_name_regex("[a"),
    lambda nav: nav.by_type_regex("a{2,1}"),
    lambda nav: nav.all_by_type_regex("*a"),
])
def test_an_invalid_regular_expression_is_refused_even_on_an_empty_tree(search):
    with pytest.raises(ValueError, match="invalid regular expression"):
        search(grow("lonely").pick())


# --- data of other kinds ----------------------------------------------------------------------

@pytest.fixture
def mixed():
    """Children of r with data of many kinds: none, a text that reads like a number, int32,
    double, bool, and arrays of several items."""
    r = grow("r")
    nodes = {
        "none": grow("none", r),
        "text": grow("text", r, text="7"),
        "int": grow("int", r, int_=7),
        "one": grow("one", r, int_=1),
        "double": grow("double", r, array=core.full([1], 7.0, "double")),
        "bool": grow("bool", r, array=core.Array.from_numpy(np.array([True]))),
        "pair": grow("pair", r, array=core.full([2], 7, "int32")),
        "int8s": grow("int8s", r, array=core.zeros([2], "int8")),
        "int64": grow("int64", r, array=core.full([1], 7, "int64")),
        "uint32": grow("uint32", r, array=core.full([1], 7, "uint32")),
        "texts": grow("texts", r, array=core.Array.from_numpy(np.array([b"7", b""]))),
    }
    return r, nodes


@pytest.mark.parametrize("value, expected", [
    ("7", ["text"]),            # text matches text data only
    (7, ["int"]),               # an int matches one int32 item only: not 7.0, not "7", not [7, 7]
    (7.0, ["double"]),
    (True, ["bool"]),           # a bool is not the int 1
    (1, ["one"]),
    (2**40, []),                # an int64 value, held by no node: not the int64 node's 7
    ("", []),
])
def test_a_data_search_passes_over_data_of_other_kinds(mixed, value, expected):
    r, _ = mixed
    nav = r.pick()
    assert names(nav.all_by_data(value)) == expected
    found = nav.by_data(value)
    assert (found.name if found else None) == (expected[0] if expected else None)
    found = nav.child_by_data(value)
    assert (found.name if found else None) == (expected[0] if expected else None)


def test_a_data_glob_matches_text_data_only(mixed):
    r, nodes = mixed
    assert r.pick().all_by_data_glob("*") == [nodes["text"]]


def test_a_scalar_search_matches_its_own_element_type_only():
    r = grow("r")
    nodes = [grow(f"n{i}", r, array=core.full([1], 7, dtype))
             for i, dtype in enumerate(["int8", "int16", "uint32", "int64", "float", "double", "int32"])]
    assert r.pick().all_by_data(7) == [nodes[6]]
    assert r.pick().all_by_data(7.0) == [nodes[5]]
    assert r.pick().all_by_data(2**40) == []
    nodes[3].set_data(core.full([1], 2**40, "int64"))
    assert r.pick().all_by_data(2**40) == [nodes[3]]


def test_combined_searches_treat_empty_texts_as_any():
    r = grow("r")
    a = grow("a", r, type_="T", text="v")
    b = grow("b", r, type_="T", int_=3)
    c = grow("c", r, type_="U", text="v")
    nav = r.pick()
    assert nav.all_by_and("", "T", "") == [a, b]
    assert nav.all_by_and("", "", "v") == [a, c]
    assert nav.by_and("", "U", "") is c
    assert nav.by_and("b", "T", 3) is b
    assert nav.by_and("", "T", 3) is b
    assert nav.by_and("a", "T", 3) is None
    assert nav.all_by_and("", "", 3) == [b]
    assert nav.by_and("c", "T", "v") is None and nav.by_and("a", "U", "") is None
    assert nav.all_by_and("", "U", "v") == [c] and nav.all_by_and("", "T", "w") == []
    assert nav.all_by_and("b", "", "") == [b] and nav.by_and("", "", "v") is a


def test_search_data_of_an_unsupported_kind_is_refused():
    with pytest.raises(TypeError, match="search data"):
        grow("r").pick().by_data([1])
