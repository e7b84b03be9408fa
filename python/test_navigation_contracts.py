"""What the Navigation header promises, pinned where a search could drift: the whole order of
results below the first level, the depth bound, regular expressions over bytes, globs that
cover the whole text (a leading dot included, a NUL never), exact texts in by_and, and data
matched by its own element type and kind only."""

import numpy as np
import pytest

import core


def node(name, *children, type="", data=None):
    n = core.Node(name, type)
    if data is not None:
        n.set_data(core.Array.from_numpy(np.asarray(data)))
    for child in children:
        n.add_child(child)
    return n


def names(nodes):
    return [n.name for n in nodes]


def tree():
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
    assert names(tree().pick().all_by_name_regex(".", depth)) == expected
    assert names(tree().pick().all_by_name_glob("*", depth)) == expected


@pytest.mark.parametrize("depth, expected", [
    (1, ["b", "c"]), (2, ["a2", "b", "c"]), (3, ["a11", "a12", "a2", "b", "b11", "c"]),
])
def test_matches_by_type_keep_the_same_order(depth, expected):
    assert names(tree().pick().all_by_type("T", depth)) == expected
    first = tree().pick().by_type("T", depth)
    assert first.name == expected[0]


def test_the_first_match_is_the_first_in_depth_first_order():
    r = tree()
    assert r.pick().by_name_regex("1", 100).name == "a1"
    assert r.pick().by_name_regex("2$", 100).name == "a12"
    assert r.pick().by_name_regex("^b1", 100).name == "b1"


def test_results_are_the_tree_s_own_nodes():
    r = tree()
    assert r.pick().by_name("b11", 100) is r.get_at_path("r/b/b1/b11")


@pytest.mark.parametrize("pattern, found", [
    ("^.$", []), ("^..$", ["é"]), ("^\\xc3\\xa9$", ["é"]), ("^a.b$", []), ("^a..b$", ["aéb"]), ("\\xa9", ["é", "aéb"]),
])
def test_a_regular_expression_matches_bytes(pattern, found):
    r = node("r", node("é"), node("aéb"))
    assert names(r.pick().all_by_name_regex(pattern, 10)) == found


@pytest.mark.parametrize("pattern, found", [
    ("b", ["abc", "b"]), ("^b$", ["b"]), ("c$", ["abc"]), ("^a", ["abc"]),
])
def test_a_regular_expression_matches_any_part_of_the_text(pattern, found):
    r = node("r", node("abc"), node("b"))
    assert names(r.pick().all_by_name_regex(pattern, 10)) == found


@pytest.mark.parametrize("pattern, found", [
    ("*", [".hidden", "plain"]), ("?hidden", [".hidden"]), (".*", [".hidden"]), ("[.]hidden", [".hidden"]),
    ("p*", ["plain"]), ("*n", [".hidden", "plain"]),
])
def test_a_glob_wildcard_matches_a_leading_dot(pattern, found):
    r = node("r", node(".hidden", type=".hidden"), node("plain", type="plain"))
    assert names(r.pick().all_by_name_glob(pattern, 10)) == found
    assert names(r.pick().all_by_type_glob(pattern, 10)) == found


@pytest.mark.parametrize("pattern", ["ab", "ab*", "a?", "*b", "[a]b"])
def test_a_text_holding_a_nul_never_matches_a_glob_of_its_part_before_the_nul(pattern):
    r = node("r", node("x", data=np.array([b"ab\0c"], "S4")), node("y", data=np.array([b"ab"], "S4")))
    assert names(r.pick().all_by_data_glob(pattern, 10)) == ["y"]


def test_a_glob_covers_the_whole_text():
    r = node("r", node("abc"), node("ab"))
    assert names(r.pick().all_by_name_glob("ab", 10)) == ["ab"]
    assert names(r.pick().all_by_name_glob("ab*", 10)) == ["abc", "ab"]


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


@pytest.mark.parametrize("data", [
    np.array([b"a", b"b"], "S1"), np.array([[b"ab"]], "S2")[:0], np.array([1065353216], np.int64),
])
def test_text_data_matches_one_item_string_arrays_only(data):
    r = node("r", node("x", data=data), node("y", data=np.array([b"ab"])))
    assert names(r.pick().all_by_data("ab", 10)) == ["y"]


@pytest.mark.parametrize("data, value, matches", [
    (np.array([1.0], np.float32), 1065353216, False),
    (np.array([1065353216], np.int32), 1065353216, True),
    (np.array([1.0], np.float64), 1.0, True),
    (np.array([1.0], np.float32), 1.0, False),
    (np.array([7], np.int64), 7, False),
    (np.array([7, 7], np.int32), 7, False),
    (np.array([True]), True, True),
    (np.array([1], np.uint8), True, False),
])
def test_a_scalar_matches_one_item_of_its_own_element_type(data, value, matches):
    r = node("r", node("x", data=data))
    assert names(r.pick().all_by_data(value, 10)) == (["x"] if matches else [])
    assert (r.pick().child_by_data(value) is not None) == matches


def test_the_start_node_is_never_a_result():
    r = node("r", node("r", node("x")), type="T")
    found = r.pick().all_by_name("r", 10)
    assert len(found) == 1 and found[0] is r.children()[0]
    assert r.pick().all_by_type("T", 10) == []
