"""Searches of Navigation through the binding module core: the depth bound and the start node
never a result, the depth-first order of results in child order, glob and regular-expression
patterns (globs cover the whole text, a leading dot included, a NUL never; regular expressions
match any part of the text, over bytes), regular expressions on long or pathological input
answered at once or refused with a short message, data matched by its own element type and
kind only, combined searches that compare texts exactly, and the nodes that searches hand out
(the Python object a node has, parent links, lifetimes, the node types of Zone and of Python).

Covers core/include/core/Navigation.hpp, core/src/tree/Navigation.cpp,
core/python/navigation_binding.cpp and the conversion of nodes to Python in
array_support/node_caster.hpp."""

import numpy as np
import pytest

import core
from support.arrays import exactly
from support.trees import names, node


# Trees to search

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


# Depth

@pytest.fixture
def chain():
    """r{n1{n2{n3}}}: one node per level, every node of type "T", text "v" and named by level."""
    r = grow("r", type_="T", text="v")
    nodes = [r]
    for level in (1, 2, 3):
        nodes.append(grow(f"n{level}", nodes[-1], type_="T", text="v"))
    return nodes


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


# Every search that takes a depth, without one: what the deepest node of a chain it finds.
DEFAULT_DEPTH_SEARCHES = {
    "by_name": lambda nav, name: [nav.by_name(name)],
    "by_name_regex": lambda nav, name: [nav.by_name_regex(f"^{name}$")],
    "by_name_glob": lambda nav, name: [nav.by_name_glob(name)],
    "by_type": lambda nav, name: [nav.by_type(name + "_t")],
    "by_type_regex": lambda nav, name: [nav.by_type_regex(f"^{name}_t$")],
    "by_type_glob": lambda nav, name: [nav.by_type_glob(name + "_t")],
    "by_data": lambda nav, name: [nav.by_data(name)],
    "by_data_glob": lambda nav, name: [nav.by_data_glob(name)],
    "by_and": lambda nav, name: [nav.by_and(name, name + "_t", name)],
    "all_by_name": lambda nav, name: nav.all_by_name(name),
    "all_by_name_regex": lambda nav, name: nav.all_by_name_regex(f"^{name}$"),
    "all_by_name_glob": lambda nav, name: nav.all_by_name_glob(name),
    "all_by_type": lambda nav, name: nav.all_by_type(name + "_t"),
    "all_by_type_regex": lambda nav, name: nav.all_by_type_regex(f"^{name}_t$"),
    "all_by_type_glob": lambda nav, name: nav.all_by_type_glob(name + "_t"),
    "all_by_data": lambda nav, name: nav.all_by_data(name),
    "all_by_data_glob": lambda nav, name: nav.all_by_data_glob(name),
    "all_by_and": lambda nav, name: nav.all_by_and(name, name + "_t", name),
}


@pytest.fixture(scope="module")
def long_chain():
    """r{n1{n2{...{n101}}}}: node n<level> of type n<level>_t and text n<level>."""
    nodes = [grow("r")]
    for level in range(1, 102):
        nodes.append(grow(f"n{level}", nodes[-1], type_=f"n{level}_t", text=f"n{level}"))
    return nodes


# The depth that a search without one takes is 100, as the signatures say: the node 100 levels
# down is found, the one 101 levels down is not (nor one 55 levels down of a chain of 60 missed).
@pytest.mark.parametrize("search", DEFAULT_DEPTH_SEARCHES.values(), ids=DEFAULT_DEPTH_SEARCHES.keys())
def test_a_search_without_a_depth_looks_100_levels_down(long_chain, search):
    nav = long_chain[0].pick()
    for level in (1, 55, 60, 100):
        assert search(nav, f"n{level}") == [long_chain[level]], level
    assert search(nav, "n101") in ([None], [])


def test_the_default_depth_of_every_search_is_100_in_its_signature():
    for name in DEFAULT_DEPTH_SEARCHES:
        assert "depth: typing.SupportsInt | typing.SupportsIndex = 100)" in getattr(core.Navigation, name).__doc__


def test_the_start_node_is_never_a_result(chain):
    nav = chain[1].pick()
    assert nav.by_name("n1") is None
    assert nav.child_by_name("n1") is None
    assert nav.all_by_type("T") == [chain[2], chain[3]]
    # A search from a node inside a tree stays below it.
    assert nav.by_name("r") is None


def test_the_start_node_is_never_a_result_even_beside_a_child_of_its_name():
    r = node("r", node("r", node("x")), type="T")
    found = r.pick().all_by_name("r", 10)
    assert len(found) == 1 and found[0] is r.children()[0]
    assert r.pick().all_by_type("T", 10) == []


def test_child_searches_look_at_children_only():
    r = grow("r")
    a = grow("a", r, type_="A_t", text="x")
    grow("b", a, type_="B_t", text="y", int_=None)
    nav = r.pick()
    assert nav.child_by_name("a") is a and nav.child_by_type("A_t") is a and nav.child_by_data("x") is a
    assert nav.child_by_name("b") is None and nav.child_by_type("B_t") is None and nav.child_by_data("y") is None


# Order

@pytest.fixture
def look_alikes():
    """r holding o (type U), then x and y (both type T, text "v"), p (int32 7) and q (int32 7)."""
    r = grow("r")
    grow("o", r, type_="U", text="w")
    for name in ("x", "y"):
        grow(name, r, type_="T", text="v")
    for name in ("p", "q"):
        grow(name, r, int_=7)
    return r


@pytest.mark.parametrize("search, first", [
    (lambda nav: nav.child_by_type("T"), "x"),
    (lambda nav: nav.child_by_data("v"), "x"),
    (lambda nav: nav.child_by_data(7), "p"),
    (lambda nav: nav.by_type("T"), "x"),
    (lambda nav: nav.by_data("v"), "x"),
    (lambda nav: nav.by_data(7), "p"),
    (lambda nav: nav.by_and("", "T", "v"), "x"),
    (lambda nav: nav.by_and("", "", 7), "p"),
], ids=["child_by_type", "child_by_data text", "child_by_data scalar", "by_type", "by_data text",
        "by_data scalar", "by_and text", "by_and scalar"])
def test_a_first_match_search_gives_the_first_of_several_matching_children(look_alikes, search, first):
    assert search(look_alikes.pick()) is look_alikes.get_at_path("r/" + first)


def test_matches_come_depth_first_in_child_order():
    r = grow("r")
    a = grow("a", r)
    a_x = grow("x", a)
    a_x_x = grow("x", a_x)
    r_x = grow("x", r)
    nav = r.pick()
    assert nav.all_by_name("x") == [a_x, a_x_x, r_x]
    assert nav.by_name("x") is a_x


def typed_tree():
    # Names in depth-first child order: a, a1, a11, a12, a2, b, b1, b11, c.
    return node(
        "r",
        node("a", node("a1", node("a11", type="T"), node("a12", type="T")), node("a2", type="T")),
        node("b", node("b1", node("b11", type="T")), type="T"),
        node("c", type="T"),
    )


@pytest.mark.parametrize("depth, expected", [
    (1, ["a", "b", "c"]),
    (2, ["a", "a1", "a2", "b", "b1", "c"]),
    (3, ["a", "a1", "a11", "a12", "a2", "b", "b1", "b11", "c"]),
    (100, ["a", "a1", "a11", "a12", "a2", "b", "b1", "b11", "c"]),
    (0, []),
])
def test_all_matches_come_depth_first_in_child_order_within_the_depth(depth, expected):
    assert names(typed_tree().pick().all_by_name_regex(".", depth)) == expected
    assert names(typed_tree().pick().all_by_name_glob("*", depth)) == expected


@pytest.mark.parametrize("depth, expected", [
    (1, ["b", "c"]), (2, ["a2", "b", "c"]), (3, ["a11", "a12", "a2", "b", "b11", "c"]),
])
def test_matches_by_type_keep_the_same_order(depth, expected):
    assert names(typed_tree().pick().all_by_type("T", depth)) == expected
    first = typed_tree().pick().by_type("T", depth)
    assert first.name == expected[0]


def test_the_first_match_is_the_first_in_depth_first_order():
    r = typed_tree()
    assert r.pick().by_name_regex("1", 100).name == "a1"
    assert r.pick().by_name_regex("2$", 100).name == "a12"
    assert r.pick().by_name_regex("^b1", 100).name == "b1"


def test_results_are_the_tree_s_own_nodes():
    r = typed_tree()
    assert r.pick().by_name("b11", 100) is r.get_at_path("r/b/b1/b11")


def test_a_search_sees_the_tree_as_it_is_when_it_runs():
    r = grow("r")
    nav = r.pick()
    assert nav.by_name("late") is None
    late = grow("late", r)
    assert r.pick().by_name("late") is late


# Patterns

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


def test_a_glob_covers_the_whole_text():
    r = node("r", node("abc"), node("ab"))
    assert names(r.pick().all_by_name_glob("ab", 10)) == ["ab"]
    assert names(r.pick().all_by_name_glob("ab*", 10)) == ["abc", "ab"]


@pytest.mark.parametrize("pattern, found", [
    ("*", [".hidden", "plain"]), ("?hidden", [".hidden"]), (".*", [".hidden"]), ("[.]hidden", [".hidden"]),
    ("p*", ["plain"]), ("*n", [".hidden", "plain"]),
])
def test_a_glob_wildcard_matches_a_leading_dot(pattern, found):
    r = node("r", node(".hidden", type=".hidden"), node("plain", type="plain"))
    assert names(r.pick().all_by_name_glob(pattern, 10)) == found
    assert names(r.pick().all_by_type_glob(pattern, 10)) == found


# Names hold no '/', but types and texts may: a glob's wildcards match it as any character.
@pytest.mark.parametrize("pattern, found", [
    ("*", True), ("a*", True), ("*c", True), ("a?b/c", False), ("a/*", True), ("a?c", True), ("?/?", True),
    ("a/?", True), ("*/*/*", False), ("[/]*", False), ("a[/]c", True),
])
def test_a_glob_wildcard_matches_a_slash_in_types_and_texts(pattern, found):
    r = grow("r")
    x = grow("x", r, type_="a/c", text="a/c")
    assert (r.pick().by_type_glob(pattern) is x) is found
    assert (r.pick().all_by_type_glob(pattern) == [x]) is found
    assert (r.pick().by_data_glob(pattern) is x) is found
    assert (r.pick().all_by_data_glob(pattern) == [x]) is found


@pytest.mark.parametrize("pattern", ["ab", "ab*", "a?", "*b", "[a]b"])
def test_a_text_holding_a_nul_never_matches_a_glob_of_its_part_before_the_nul(pattern):
    r = node("r", node("x", data=np.array([b"ab\0c"], "S4")), node("y", data=np.array([b"ab"], "S4")))
    assert names(r.pick().all_by_data_glob(pattern, 10)) == ["y"]


@pytest.mark.parametrize("pattern", ["ab\0", "ab\0*", "a?\0c", "*\0*"])
def test_a_glob_holding_a_nul_matches_no_text_nor_its_part_before_the_nul(pattern):
    r = node("r", node("ab", type="ab", data=np.array([b"ab"], "S4")), node("x", data=np.array([b"ab\0c"], "S4")))
    assert names(r.pick().all_by_data_glob(pattern, 10)) == []
    assert names(r.pick().all_by_name_glob(pattern, 10)) == []
    assert names(r.pick().all_by_type_glob(pattern, 10)) == []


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


@pytest.mark.parametrize("pattern, found", [
    ("b", ["abc", "b"]), ("^b$", ["b"]), ("c$", ["abc"]), ("^a", ["abc"]),
])
def test_a_regular_expression_matches_any_part_of_the_text(pattern, found):
    r = node("r", node("abc"), node("b"))
    assert names(r.pick().all_by_name_regex(pattern, 10)) == found


@pytest.mark.parametrize("pattern, found", [
    ("^.$", []), ("^..$", ["é"]), ("^\\xc3\\xa9$", ["é"]), ("^a.b$", []), ("^a..b$", ["aéb"]), ("\\xa9", ["é", "aéb"]),
])
def test_a_regular_expression_matches_bytes(pattern, found):
    r = node("r", node("é"), node("aéb"))
    assert names(r.pick().all_by_name_regex(pattern, 10)) == found


# A '.' matches any byte but a newline, and '^' and '$' the very start and end of the text only.
@pytest.mark.parametrize("pattern, found", [
    ("a.b", ["axb"]), ("a\\nb", ["a\nb"]), ("a\\sb", ["a\nb"]), ("a[^x]b", ["a\nb"]), ("(?s)a.b", ["a\nb", "axb"]),
    ("^b", []), ("a$", []), ("^a", ["a\nb", "axb"]), ("b$", ["a\nb", "axb"]), ("^a.*b$", ["axb"]),
])
def test_a_dot_in_a_regular_expression_matches_no_newline(pattern, found):
    r = node("r", node("a\nb"), node("axb"))
    assert names(r.pick().all_by_name_regex(pattern, 10)) == found
    first = r.pick().by_name_regex(pattern, 10)
    assert (first.name if first is not None else None) == (found[0] if found else None)


# The refusal names the search, the pattern and the kind of fault, and nothing else.
@pytest.mark.parametrize("search, message", [
    (lambda nav: nav.by_name_regex("(ab"), "byNameRegex: invalid regular expression '(ab': missing )"),
    (lambda nav: nav.all_by_name_regex("[a"), "allByNameRegex: invalid regular expression '[a': missing ]"),
    (lambda nav: nav.by_type_regex("a{2,1}"),
     "byTypeRegex: invalid regular expression 'a{2,1}': invalid repetition size"),
    (lambda nav: nav.all_by_type_regex("*a"),
     "allByTypeRegex: invalid regular expression '*a': no argument for repetition operator"),
    (lambda nav: nav.by_name_regex("a\\"), "byNameRegex: invalid regular expression 'a\\': trailing \\"),
])
def test_an_invalid_regular_expression_is_refused_even_on_an_empty_tree(search, message):
    with pytest.raises(ValueError) as refused:
        search(grow("lonely").pick())
    assert str(refused.value) == message


# Regular expressions on long or pathological input

LONG = 200_000


# (pattern, name, found): each runs in a moment; backtracking engines took minutes or
# overflowed the stack on these.
REGEX_CASES = {
    "alternation star on a long name, no match": ("(x|y)*z", "xy" * (LONG // 2), False),
    "alternation star on a long name, match at the end": ("(x|y)*z", "xy" * (LONG // 2) + "z", True),
    "nested plus against a run and a bang": ("(a+)+$", "a" * 30 + "!", False),
    "plus to the end of a long run": ("x+$", "x" * LONG + "!", False),
    "nested stars": ("((((a*)*)*)*)*b", "a" * LONG, False),
    "a long literal pattern": ("a" * 100_000, "a" * 100, False),
    "deeply nested groups": ("(" * 20_000 + "x" + ")" * 20_000, "x", True),
    "many alternatives": ("|".join(["a"] * 50_000) + "|z", "xyz", True),
}


@pytest.mark.parametrize("pattern, name, found", REGEX_CASES.values(), ids=REGEX_CASES.keys())
def test_regular_expressions_on_long_or_pathological_input_answer(pattern, name, found):
    root = core.Node("r")
    node = core.Node(name, "T")
    node.attach_to(root)
    assert (root.pick().by_name_regex(pattern) is node) is found
    assert (root.pick().all_by_name_regex(pattern) == [node]) is found


@pytest.mark.parametrize("pattern, name, message", [
    # a pattern large enough to make the search slow on a text this long is refused
    ("a" * 100_000, "a" * LONG, "is too large to search the 200000-character text 'aaa"),
    ("(" * 2_000_000 + ")" * 2_000_000, "x", "byNameRegex: invalid regular expression '((("),
    ("(ab", "ab", "byNameRegex: invalid regular expression '(ab': missing )"),
    ("a{2,1}", "a", "byNameRegex: invalid regular expression 'a{2,1}': invalid repetition size"),
    # two-byte characters past the 80 bytes shown: the pattern is cut before a character
    ("é" * 41 + "(", "x", "byNameRegex: invalid regular expression '" + "é" * 38 + "...': missing )"),
    ("a" + "é" * 41 + "(", "x", "byNameRegex: invalid regular expression 'a" + "é" * 38 + "...': missing )"),
])
def test_a_regular_expression_beyond_the_bounds_is_refused_with_a_short_message(pattern, name, message):
    root = core.Node("r")
    core.Node(name).attach_to(root)
    with pytest.raises(ValueError) as refused:
        root.pick().by_name_regex(pattern)
    assert message in str(refused.value) and len(str(refused.value)) < 300


# Data of other kinds

@pytest.fixture
def mixed():
    """Children of r with data of many kinds: none, a text that reads like a number, an empty
    text (one item of no bytes), int32, double, bool, and arrays of several items."""
    r = grow("r")
    nodes = {
        "none": grow("none", r),
        "text": grow("text", r, text="7"),
        "empty": grow("empty", r, text=""),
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
    ("", ["empty"]),
    (0, []),                    # an empty text holds no number: not 0, not False, not 0.0
    (False, []),
    (0.0, []),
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
    assert r.pick().all_by_data_glob("*") == [nodes["text"], nodes["empty"]]


@pytest.mark.parametrize("data", [
    np.array([b"a", b"b"], "S1"), np.array([[b"ab"]], "S2")[:0], np.array([1065353216], np.int64),
])
def test_text_data_matches_one_item_string_arrays_only(data):
    r = node("r", node("x", data=data), node("y", data=np.array([b"ab"])))
    assert names(r.pick().all_by_data("ab", 10)) == ["y"]


def test_a_scalar_search_matches_its_own_element_type_only():
    r = grow("r")
    nodes = [grow(f"n{i}", r, array=core.full([1], 7, dtype))
             for i, dtype in enumerate(["int8", "int16", "uint32", "int64", "float", "double", "int32"])]
    assert r.pick().all_by_data(7) == [nodes[6]]
    assert r.pick().all_by_data(7.0) == [nodes[5]]
    assert r.pick().all_by_data(2**40) == []
    nodes[3].set_data(core.full([1], 2**40, "int64"))
    assert r.pick().all_by_data(2**40) == [nodes[3]]


@pytest.mark.parametrize("data, value, matches", [
    (np.array([1.0], np.float32), 1065353216, False),
    (np.array([1065353216], np.int32), 1065353216, True),
    (np.array([1.0], np.float64), 1.0, True),
    (np.array([1.0], np.float32), 1.0, False),
    (np.array([7], np.int64), 7, False),
    (np.array([7, 7], np.int32), 7, False),
    (np.array([True]), True, True),
    (np.array([1], np.uint8), True, False),
    # 64-bit integers holding the bits of the double 1.0: the same bytes, another element type
    (np.array([4607182418800017408], np.int64), 1.0, False),
    (np.array([4607182418800017408], np.uint64), 1.0, False),
])
def test_a_scalar_matches_one_item_of_its_own_element_type(data, value, matches):
    r = node("r", node("x", data=data))
    assert names(r.pick().all_by_data(value, 10)) == (["x"] if matches else [])
    assert (r.pick().child_by_data(value) is not None) == matches


# An int searches int32 data within the range of int32, int64 data beyond it: the two ends of
# the range and one past each. Both nodes hold the value as far as their type can (int32 wraps).
INT_SEARCHES = {
    "child_by_data": lambda nav, v: [nav.child_by_data(v)],
    "by_data": lambda nav, v: [nav.by_data(v)],
    "all_by_data": lambda nav, v: nav.all_by_data(v),
    "by_and": lambda nav, v: [nav.by_and("", "", v)],
    "all_by_and": lambda nav, v: nav.all_by_and("", "", v),
}


@pytest.mark.parametrize("search", INT_SEARCHES.values(), ids=INT_SEARCHES.keys())
@pytest.mark.parametrize("value, found", [
    (2**31 - 1, "int32"), (2**31, "int64"), (-2**31, "int32"), (-2**31 - 1, "int64"),
])
def test_an_int_searches_int32_data_within_the_int32_range_and_int64_data_beyond(search, value, found):
    r = node("r", node("int32", data=np.array([value]).astype(np.int32)),
             node("int64", data=np.array([value], np.int64)))
    assert names(search(r.pick(), value)) == [found]


@pytest.mark.parametrize("search", INT_SEARCHES.values(), ids=INT_SEARCHES.keys())
@pytest.mark.parametrize("value, kind", [([1], "list"), (b"7", "bytes"), (None, "NoneType")])
def test_search_data_of_an_unsupported_kind_is_refused(search, value, kind):
    expected = f"search data must be a str, bool, int or float, not <class '{kind}'>"
    with pytest.raises(TypeError, match=exactly(expected)):
        search(node("r", node("x", data=np.array([7], np.int32))).pick(), value)


# Combined searches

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


@pytest.mark.parametrize("value, found", [
    (7, ["int32"]), (7.0, ["double"]), (True, ["bool"]), (1, ["one"]), (2**40, []),
])
def test_a_combined_search_for_a_scalar_checks_its_element_type_as_well_as_its_value(value, found):
    r = node("r", node("text", data=np.array([b"7"])), node("int8", data=np.array([7], np.int8)),
             node("int64", data=np.array([7], np.int64)), node("float", data=np.array([7], np.float32)),
             node("double", data=np.array([7], np.float64)), node("int32", data=np.array([7], np.int32)),
             node("bool", data=np.array([True])), node("one", data=np.array([1], np.int32)),
             node("pair", data=np.array([7, 7], np.int32)))
    assert names(r.pick().all_by_and("", "", value, 10)) == found
    first = r.pick().by_and("", "", value, 10)
    assert (first.name if first is not None else None) == (found[0] if found else None)


@pytest.mark.parametrize("name, type, found", [
    ("a*", "", ["a*"]), ("a?", "", ["a?"]), ("", "T*", ["t1"]), ("", "T", ["ab", "a?"]), ("ab", "T", ["ab"]),
    ("[a]b", "", []),
])
def test_by_and_compares_names_and_types_exactly(name, type, found):
    r = node("r", node("ab", type="T"), node("a*", type="U"), node("a?", type="T"), node("t1", type="T*"))
    assert names(r.pick().all_by_and(name, type, "", 10)) == found
    first = r.pick().by_and(name, type, "", 10)
    assert (first.name if first is not None else None) == (found[0] if found else None)


def test_by_and_compares_texts_exactly():
    r = node("r", node("x", data=np.array([b"a*"])), node("y", data=np.array([b"ab"])))
    assert names(r.pick().all_by_and("", "", "a*", 10)) == ["x"]
    assert names(r.pick().all_by_and("", "", "ab", 10)) == ["y"]


# The nodes handed out

class OwnNode(core.Node):
    """A node type of Python's own."""


def zones_and_arrays():
    """r{z0{d0 d1} zone{d0 d1} own{d0 d1}}, zone a Zone and own an OwnNode, all of them but r
    (and own, whose object the tree keeps) without a Python object of their own once in the tree."""
    r = grow("r")
    for z in (core.Node("z0", "Zone_t"), core.Zone("zone"), OwnNode("own", "Zone_t")):
        z.attach_to(r)
        for j in range(2):
            grow(f"d{j}", z, "DataArray_t")
    return r


def held_node_is_handed_back():
    r = zones_and_arrays()
    held = r.get_at_path("r/zone/d1")
    found = r.pick().all_by_type("DataArray_t")
    assert found[3] is held and r.pick().by_name_regex("d1$", 100) is r.get_at_path("r/z0/d1")


def objects_stay_the_same_while_they_live():
    r = zones_and_arrays()
    first, again = r.pick().all_by_type("DataArray_t"), r.pick().all_by_type("DataArray_t")
    assert len(first) == 6 and all(a is b for a, b in zip(first, again))
    assert r.pick().all_by_name("d0")[0] is first[0] and r.children()[0].children()[0] is first[0]


def new_objects_link_to_their_parents():
    r = zones_and_arrays()
    arrays = r.pick().all_by_type("DataArray_t")
    assert [a.parent().name for a in arrays] == ["z0", "z0", "zone", "zone", "own", "own"]
    assert arrays[0].parent().parent() is r and arrays[0].parent().children()[1] is arrays[1]
    assert [a.path() for a in arrays[:2]] == ["r/z0/d0", "r/z0/d1"]


def results_outlive_the_tree():
    r = zones_and_arrays()
    zones = r.pick().all_by_name_glob("z*")
    arrays = r.pick().all_by_type("DataArray_t")
    del r
    assert [z.name for z in zones] == ["z0", "zone"] and [z.parent() for z in zones] == [None, None]
    assert [a.name for a in arrays] == ["d0", "d1"] * 3
    assert arrays[0].parent() is zones[0] and arrays[4].parent() is None


def the_tree_keeps_its_nodes_after_the_results_go():
    r = zones_and_arrays()
    counts = [len(z.children()) for z in r.children()]
    for _ in range(3):
        assert len(r.pick().all_by_type("DataArray_t")) == 6
    assert [len(z.children()) for z in r.children()] == counts
    assert names(r.pick().all_by_type("DataArray_t")) == ["d0", "d1"] * 3


def own_types_are_handed_out_as_such():
    r = zones_and_arrays()
    zone, own = r.pick().by_name("zone"), r.pick().all_by_name("own")[0]
    assert type(zone) is core.Zone and zone.type == "Zone_t"
    assert type(own) is OwnNode and own.type == "Zone_t"  # the tree keeps its Python object
    kept = OwnNode("kept")
    kept.attach_to(r)
    assert r.pick().by_name("kept") is kept and r.pick().all_by_name("kept") == [kept]


HANDED_OUT = {
    "a node that has a Python object is handed out as that object": held_node_is_handed_back,
    "two results give the same objects while the first lives": objects_stay_the_same_while_they_live,
    "a new object links to its parent and children": new_objects_link_to_their_parents,
    "results outlive the tree they came from": results_outlive_the_tree,
    "the tree keeps its nodes when results are dropped": the_tree_keeps_its_nodes_after_the_results_go,
    "a Zone and a node type of Python's own are handed out as such": own_types_are_handed_out_as_such,
}


@pytest.mark.parametrize("check", HANDED_OUT.values(), ids=HANDED_OUT.keys())
def test_the_nodes_handed_out_by_searches(check):
    check()
