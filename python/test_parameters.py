"""Inputs that once crashed or hung the library: regular expressions on long texts and with long
or pathological patterns, zones whose queries changed the tree, zone field names that a
container's GridLocation node held, parameters nested deep or holding themselves, and text that
is not UTF-8 or that holds a NUL."""

import os
import subprocess

import numpy as np
import pytest

import build_env
import core


# --- regular expressions ----------------------------------------------------------------------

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
])
def test_a_regular_expression_beyond_the_bounds_is_refused_with_a_short_message(pattern, name, message):
    root = core.Node("r")
    core.Node(name).attach_to(root)
    with pytest.raises(ValueError) as refused:
        root.pick().by_name_regex(pattern)
    assert message in str(refused.value) and len(str(refused.value)) < 300


# --- zones ------------------------------------------------------------------------------------

ZONE_QUERIES = [
    lambda z: z.is_structured(),
    lambda z: z.is_unstructured(),
    lambda z: z.is_empty(),
    lambda z: z.all_fields(),
    lambda z: z.xyz(allow_missing=True),
    lambda z: z.dim(),
    lambda z: z.number_of_points(),
    lambda z: z.shape_of_coordinates(),
    lambda z: z.infer_location("FlowSolution"),
    lambda z: z.assert_fields_size_coherency(),
    lambda z: z.pick().child_by_name("ZoneType"),
]


def test_a_zone_holds_its_zone_type_child_from_construction_and_queries_change_nothing():
    zone = core.Zone("z")
    assert zone.children_names() == ["ZoneType"]
    zone_type = zone.children()[0]
    assert zone_type.parent() is zone and zone_type.data().extract_string() == "Structured"
    first = core.Node("First")
    zone.add_child(first, position=0)
    before = zone.children()
    for query in ZONE_QUERIES:
        query(zone)
    assert zone.children() == before and first.position() == 0


def test_a_zone_written_before_any_query_holds_zone_type(tmp_path):
    filename = str(tmp_path / "zone.yaml")
    core.write_yaml(filename, core.Zone("z"))
    assert core.read_yaml(filename).children_names() == ["ZoneType"]


def test_zone_queries_while_iterating_the_children_in_cpp():
    program = build_env.BUILD_DIR / "library_checks"
    run = subprocess.run([str(program)], capture_output=True, text=True, timeout=120, env=dict(os.environ))
    assert (run.returncode, run.stdout.strip()) == (0, "ok"), run.stdout + run.stderr


def centre_zone():
    """A zone of 3x3 points with the cell-centre field "f" in the container "Mine", whose
    GridLocation node says so."""
    zone = core.Zone("z")
    grid = core.Node("GridCoordinates", "GridCoordinates_t")
    grid.attach_to(zone)
    x = core.Node("CoordinateX", "DataArray_t")
    x.set_data(core.Array.from_numpy(np.zeros((3, 3))))
    x.attach_to(grid)
    zone.update_shape()
    zone.new_fields([("f", 1.0)], "Mine", "CellCenter")
    return zone


@pytest.mark.parametrize("call, outcome", [
    (lambda z: z.field("GridLocation", "Mine", "pass"), None),
    (lambda z: z.fields(["GridLocation", "f"], "Mine", "pass")[0], None),
    (lambda z: z.field("GridLocation", "Mine", "raise"), "no field 'GridLocation'"),
    (lambda z: z.field("GridLocation", "Mine", "create"), "child 'GridLocation' that is not a field"),
    (lambda z: z.new_fields([("g", 1.0), ("GridLocation", 2.0)], "Mine"), "child 'GridLocation' that is not a field"),
    (lambda z: z.new_fields([("GridLocation", 2.0)], "New", "CellCenter"), "child 'GridLocation' that is not a field"),
    (lambda z: z.remove_fields(["GridLocation"], "Mine"), None),
])
def test_the_location_node_is_no_field(call, outcome):
    zone = centre_zone()
    if isinstance(outcome, str):
        with pytest.raises(ValueError, match=outcome):
            call(zone)
    else:
        assert call(zone) is outcome
    assert zone.children_names() == ["ZoneType", "GridCoordinates", "Mine"]
    assert zone.get_at_path("z/Mine").children_names() == ["GridLocation", "f"]
    assert zone.infer_location("Mine") == "CellCenter"
    assert [name for name, _ in zone.all_fields(False)] == ["f"]
    zone.assert_fields_size_coherency()


# --- parameters -------------------------------------------------------------------------------

def self_holding_dict():
    d = {"a": 1}
    d["self"] = d
    return d


def self_holding_list():
    items = [1]
    items.append(items)
    return {"items": items}


def deep_cycle():
    outer = {"x": {"y": [0, {}]}}
    outer["x"]["y"][1]["back"] = outer["x"]
    return outer


def cycle_through_a_tuple():
    inner = []
    holder = (inner,)
    inner.append(holder)
    return {"t": holder}


@pytest.mark.parametrize("items", [self_holding_dict(), self_holding_list(), deep_cycle(), cycle_through_a_tuple()],
                         ids=["dict", "list", "deep", "tuple"])
def test_parameters_that_hold_themselves_are_refused_before_any_change(items):
    root = core.Node("root")
    with pytest.raises(ValueError, match="^set_parameters: a dict or list contains itself$"):
        root.set_parameters("P", items)
    assert root.children() == []


def test_a_value_met_twice_side_by_side_is_no_cycle():
    shared = {"k": [1, 2]}
    root = core.Node("root")
    root.set_parameters("P", {"a": shared, "b": shared, "c": [shared, shared]})
    back = root.get_parameters("P")
    assert list(back) == ["a", "b", "c"] and list(back["b"]) == ["k"] and len(back["c"]) == 2


def nest(depth, kind):
    """A dict (or list) holding a dict ... depth levels down, 7 innermost."""
    value = 7
    for _ in range(depth):
        value = {"k": value} if kind == "dict" else [value]
    return value


def depth_of(value):
    depth = 0
    while isinstance(value, (dict, list)):
        value = value["k"] if isinstance(value, dict) else value[0]
        depth += 1
    return depth, value


@pytest.mark.parametrize("depth, kind", [(5_000, "dict"), (5_000, "list"), (50_000, "dict")])
def test_deeply_nested_parameters_round_trip(depth, kind):
    root = core.Node("root")
    root.set_parameters("P", {"top": nest(depth, kind)})
    assert len(root.descendants()) == depth + 3
    level, leaf = depth_of(root.get_parameters("P")["top"])
    assert (level, leaf.to_numpy().tolist()) == (depth, [7])


NOT_UTF8 = {
    "a stray byte": b"ab\xffcd",
    "an overlong slash": b"\xc0\xaf",
    "an overlong NUL": b"\xc0\x80",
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


def test_parameter_names_that_are_not_utf8_are_refused():
    node = core.Node("n")
    with pytest.raises(ValueError, match="is not valid UTF-8"):
        node.set_parameters(b"\xc0\xaf", {"a": 1})
    with pytest.raises(ValueError, match="is not valid UTF-8"):
        node.set_parameters("p", [(b"a\xff", 1)])
    assert node.children_names() == []


def test_valid_utf8_bytes_and_text_are_taken():
    node = core.Node("ρω".encode(), b"T\xc3\xa9")
    node.set_link_target("f.cgns", "/a/\U0010ffff".encode())
    assert (node.name, node.type, node.link_target_path()) == ("ρω", "Té", "/a/\U0010ffff")


@pytest.mark.parametrize("write", [core.write_cgns, core.write_yaml], ids=["cgns", "yaml"])
def test_an_error_about_a_name_holding_nul_keeps_all_of_its_text(tmp_path, write):
    top = core.Node("top")
    top.add_child(core.Node("a\0b"))
    filename = str(tmp_path / "nul.file")
    try:
        write(filename, top)
    except RuntimeError as error:
        assert "a\\x00b" in str(error) and str(error).endswith(f" in '{filename}'"), str(error)
        return
    assert core.read_yaml(filename).children_names() == ["a\0b"]


def test_a_node_name_refused_for_its_slash_is_shown_whole():
    with pytest.raises(ValueError) as error:
        core.Node("a\0b/c")
    assert str(error.value) == "node name 'a\\x00b/c' must not contain '/'"
