"""Parameters: nested dicts and lists of values stored below a node as a container of nodes and
read back in order, list items among entries, texts holding a NUL, the entry names refused
before any change, and values that hold themselves or are nested deeper than a stack would take.

Covers core/include/core/ParameterValue.hpp, core/src/tree/ParameterValue.cpp,
core/src/tree/node_parameters.cpp and core/python/node_binding.cpp."""

import numpy as np
import pytest

import core
from support.trees import array_node, node, shape_of


# Set and read back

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


# Each kind of value and what it is stored as, as an entry and as a list item: an int within the
# range of int32 as int32, beyond it (from one past either end) as int64; an Array as an array
# of its element type and shape.
@pytest.mark.parametrize("value, stored", [
    (2**31 - 1, ("int32", [2**31 - 1])),
    (2**31, ("int64", [2**31])),
    (-2**31, ("int32", [-2**31])),
    (-2**31 - 1, ("int64", [-2**31 - 1])),
    (2**62, ("int64", [2**62])),
    (False, ("bool", [False])),
    (-0.25, ("float64", [-0.25])),
    ("", ("S0", [b""])),
    (None, None),
    (np.arange(6, dtype=np.uint16).reshape(2, 3), ("uint16", [[0, 1, 2], [3, 4, 5]])),
    (np.array([b"ab", b"c"]), ("S2", [b"ab", b"c"])),
], ids=["int32-max", "past-int32-max", "int32-min", "past-int32-min", "int64", "bool", "double", "text", "none",
        "array", "texts"])
def test_each_kind_of_value_is_stored_as_its_element_type(value, stored):
    if isinstance(value, np.ndarray):
        value = core.Array.from_numpy(value)
    r = core.Node("r")
    r.set_parameters("p", {"entry": value, "list": [value]})
    back = r.get_parameters("p")
    assert values(back) == {"entry": stored, "list": [stored]}


def test_an_array_value_keeps_its_shape_in_the_node_it_is_stored_in():
    r = core.Node("r")
    r.set_parameters("p", {"a": core.Array.from_numpy(np.zeros((2, 3), np.float32))})
    assert r.get_at_path("r/p/a").data().shape == [2, 3]


# Values of other kinds, at any depth, are refused before any change.
@pytest.mark.parametrize("items, kind", [
    ({"a": {1, 2}}, "set"),
    ({"a": b"bytes"}, "bytes"),
    ({"a": [1, object()]}, "object"),
    ({"a": {"b": (1, 2.5j)}}, "complex"),
])
def test_a_value_of_an_unsupported_kind_is_refused_before_any_change(items, kind):
    r = core.Node("r")
    with pytest.raises(TypeError, match=f"^unsupported parameter value of type <class '{kind}'>$"):
        r.set_parameters("p", items)
    assert r.children() == []


@pytest.mark.parametrize("items, kind", [
    ({1: "a"}, "int"),
    ({"a": {"b": 1, None: 2}}, "NoneType"),
    ({"a": [{b"k": 1}]}, "bytes"),
])
def test_entry_names_that_are_not_str_are_refused_before_any_change(items, kind):
    r = core.Node("r")
    with pytest.raises(TypeError, match=f"^parameter names must be str, not <class '{kind}'>$"):
        r.set_parameters("p", items)
    assert r.children() == []


def test_an_entry_name_that_has_no_utf8_form_is_refused_before_any_change():
    # A lone surrogate: Python's own error, as its encoder raises it.
    r = core.Node("r")
    with pytest.raises(UnicodeEncodeError):
        r.set_parameters("p", {"a": {"\udc80": 1}})
    assert r.children() == []


@pytest.mark.parametrize("text", ["a\0b", "\0a", "ab\0\0c", "é\0é"])
def test_a_text_parameter_keeps_what_follows_a_nul(text):
    r = core.Node("r")
    r.set_parameters("p", {"t": text, "l": [text]})
    back = r.get_parameters("p")
    assert back["t"].extract_string() == text
    assert back["l"][0].extract_string() == text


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


@pytest.mark.parametrize("items, shape", [
    ({"l": [5]}, ("p", [("l", [("_list_.0", [])])])),
    ({"l": [5, "x", None]}, ("p", [("l", [("_list_.0", []), ("_list_.1", []), ("_list_.2", [])])])),
    ({"l": [[1, 2], {"k": 3}]},
     ("p", [("l", [("_list_.0", [("_list_.0", []), ("_list_.1", [])]), ("_list_.1", [("k", [])])])])),
    ({"l": list(range(12))}, ("p", [("l", [(f"_list_.{i}", []) for i in range(12)])])),
    ({"l": []}, ("p", [("l", [])])),
], ids=["one", "three", "nested", "twelve", "empty"])
def test_the_items_of_a_list_are_named_from_list_0_on_in_their_order(items, shape):
    r = core.Node("r")
    container = r.set_parameters("p", items)
    assert shape_of(container) == shape
    # Each name holds its own item: a name counted from 1, or items in another order, would not.
    for name, item in zip(r.get_at_path("r/p/l").children_names(), items["l"]):
        if isinstance(item, int):
            assert r.get_at_path("r/p/l/" + name).data().to_numpy().tolist() == [item]


def test_entry_names_that_only_look_like_list_items_are_kept():
    root = core.Node("root")
    root.set_parameters("P", {"_list_.": 1, "_list_.x": 2, "_list_0": 3})
    assert list(root.get_parameters("P")) == ["_list_.", "_list_.x", "_list_0"]


def test_set_parameters_again_replaces_the_container():
    root = core.Node("root")
    root.set_parameters("P", {"a": 1})
    root.set_parameters("P", {"b": 2})
    assert root.children_names() == ["P"]
    assert list(root.get_parameters("P")) == ["b"]


def test_parameters_replace_a_former_child_of_their_name_in_its_place():
    r = node("r", node("x"), node("p", node("old")), node("y"))
    r.set_parameters("p", {"k": 1})
    assert r.children_names() == ["x", "p", "y"]
    assert list(r.get_parameters("p")) == ["k"]


# Refused entries

@pytest.mark.parametrize("items, message", [
    ({"_list_.0": 1}, "setParameters: entry name '_list_.0' is reserved for list items"),
    ({"ok": {"_list_.12": 1}}, "setParameters: entry name '_list_.12' is reserved for list items"),
    ({"_list_.9": 1}, "setParameters: entry name '_list_.9' is reserved for list items"),
    ({"a/b": 1}, "node name 'a/b' must not contain '/'"),
])
def test_bad_entry_names_are_refused_before_any_change(items, message):
    root = core.Node("root")
    with pytest.raises(ValueError, match=f"^{message}$"):
        root.set_parameters("P", items)
    assert root.children() == []


# Names of list items are "_list_." and digits alone; others that begin so are entries.
@pytest.mark.parametrize("name", ["_list_.", "_list_.1:", "_list_.x9", "_list_0", "_list_.-1", "_list_.1 "])
def test_names_that_only_begin_as_list_items_are_entries(name):
    root = core.Node("root")
    root.set_parameters("P", {name: 1})
    assert values(root.get_parameters("P")) == {name: ("int32", [1])}


def test_a_repeated_entry_name_is_refused_before_any_change():
    root = core.Node("root")
    root.set_parameters("P", [("b", 1), ("a", 2)])
    with pytest.raises(ValueError, match="^setParameters: duplicate entry 'a'$"):
        root.set_parameters("P", [("a", 1), ("c", 2), ("a", 3)])
    with pytest.raises(ValueError, match="^setParameters: duplicate entry 'k'$"):
        root.set_parameters("Q", [("k", 1), ("k", {"x": 1})])
    assert root.children_names() == ["P"]
    assert values(root.get_parameters("P")) == {"b": ("int32", [1]), "a": ("int32", [2])}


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


def test_parameter_names_that_are_not_utf8_are_refused():
    node = core.Node("n")
    with pytest.raises(ValueError, match="is not valid UTF-8"):
        node.set_parameters(b"\xc0\xaf", {"a": 1})
    with pytest.raises(ValueError, match="is not valid UTF-8"):
        node.set_parameters("p", [(b"a\xff", 1)])
    assert node.children_names() == []


@pytest.mark.parametrize("data, children, expected", [
    # a container without children holds its value as its data
    (np.array([5, 6], np.int16), [], ("int16", [5, 6])),
    (np.array([b"txt"]), [], ("S3", [b"txt"])),
    (None, [], {}),
    # with children, they are the value, whatever its data
    (np.array([5], np.int16), [("k", np.array([1], np.int32))], {"k": ("int32", [1])}),
], ids=["numbers", "text", "nothing", "children and data"])
def test_a_parameter_container_made_by_hand_reads_as_its_data_or_its_children(data, children, expected):
    container = core.Node("P")
    if data is not None:
        container.set_data(core.Array.from_numpy(data))
    for name, items in children:
        child = core.Node(name)
        child.set_data(core.Array.from_numpy(items))
        container.add_child(child)
    root = core.Node("root")
    root.add_child(container)
    assert values(root.get_parameters("P")) == expected


def test_get_parameters_of_a_missing_container_is_refused():
    with pytest.raises(ValueError, match="^getParameters: node 'root' has no parameter container 'P'$"):
        core.Node("root").get_parameters("P")


# Values that hold themselves or are nested deep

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
