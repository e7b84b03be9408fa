"""YAML tree files as other readers see them: a YAML 1.1 reader (PyYAML's safe_load) and a YAML
1.2 reader (ruamel.yaml) read every text as that text and every float as the same float; the
library's own reader still reads the forms of older files; zero-item arrays keep their element
type and shape."""

import math
import struct

import numpy as np
import pytest
import yaml
from ruamel.yaml import YAML

import core
from build_env import ROOT

# Texts that YAML readers may resolve to booleans, numbers, dates or null when written plain.
PROBES = [
    "true", "True", "FALSE", "yes", "Yes", "no", "NO", "on", "On", "off", "y", "Y", "n", "N",
    "12", "-12", "+12", "012", "0x1F", "0o17", "0b101", "1_000", "1e3", "1E3", "1.5", "1.", ".5",
    "-.5", "1e+20", "12:30", "190:20:30", "2024-01-01", "2024-01-01 12:00:00", "2024-1-1t1:2:3Z",
    "null", "Null", "NULL", "~", "", ".inf", "-.inf", "+.inf", ".Inf", ".nan", ".NaN", "NaN", "inf",
    "=", "<<", "- a", "a: b", "#x", "@x", "`x", "'x'", '"x"', "%x", "!x", "&x", "*x", "|", ">", "?",
    "plain", "DataArray_t", "/root/target", ".", "..", "a b", " lead", "trail ", "\u00e9t\u00e9", "0",
]

FLOATS = [0.0, -0.0, 1.0, -1.0, 0.5, 0.1, 1e20, -1e20, 1e-7, 1.5e-07, 5e-324, 2.0**53, 1e16, 123456789.0,
          1.7976931348623157e308, math.inf, -math.inf, math.nan]
FLOATS32 = [0.0, -0.0, 1.0, 0.1, 1e20, 3.4028234663852886e38, 1e-45, 16777216.0, math.inf, math.nan]


def readers():
    ruamel = YAML(typ="safe", pure=True)
    return {"PyYAML (YAML 1.1)": yaml.safe_load, "ruamel.yaml (YAML 1.2)": ruamel.load}


READERS = list(readers())


def text_array(texts):
    width = max(1, *(len(t) for t in texts))
    return core.Array.from_numpy(np.array(texts, dtype=f"U{width}"))


def probe_tree():
    root = core.Node("root", "UserDefinedData_t")
    for k, probe in enumerate(PROBES):
        child = core.Node(f"t{k}", probe)
        if probe:
            child.set_data(text_array([probe]))
        root.add_child(child)
        if probe and "/" not in probe and probe not in (".", ".."):
            root.add_child(core.Node(probe, "named"))
    link = core.Node("link", "")
    link.set_link_target("12", "/yes/2024-01-01")
    root.add_child(link)
    for name, values, dtype in [("f64", FLOATS, "float64"), ("f32", FLOATS32, "float32")]:
        child = core.Node(name, "DataArray_t")
        child.set_data(core.Array.from_numpy(np.array(values, dtype=dtype)))
        root.add_child(child)
    child = core.Node("ints", "DataArray_t")
    child.set_data(core.Array.from_numpy(np.array([0, -1, 2**62, -2**63], dtype="int64")))
    root.add_child(child)
    child = core.Node("bools", "DataArray_t")
    child.set_data(core.Array.from_numpy(np.array([True, False])))
    root.add_child(child)
    return root


def same_float(a, b):
    """Equal as floats, NaN to NaN and -0.0 to -0.0 included."""
    return isinstance(a, float) and (struct.pack("<d", a) == struct.pack("<d", b) or (math.isnan(a) and math.isnan(b)))


@pytest.fixture(scope="module")
def probe_file(tmp_path_factory):
    path = tmp_path_factory.mktemp("yaml") / "probes.yaml"
    core.write_yaml(str(path), probe_tree())
    return path


@pytest.mark.parametrize("reader", READERS)
def test_standard_readers_read_every_text_as_that_text(probe_file, reader):
    document = readers()[reader](probe_file.read_text(encoding="utf-8"))
    children = {child["name"]: child for child in document["children"]}
    for k, probe in enumerate(PROBES):
        child = children[f"t{k}"]
        assert child["type"] == probe
        if probe:
            assert child["data"]["items"] == [probe] and isinstance(child["data"]["items"][0], str)
        if probe and "/" not in probe and probe not in (".", ".."):
            assert children[probe]["type"] == "named"
    assert all(isinstance(name, str) for name in children)
    assert children["link"]["link"] == {"file": "12", "path": "/yes/2024-01-01"}


@pytest.mark.parametrize("reader", READERS)
def test_standard_readers_read_every_number_as_the_same_number(probe_file, reader):
    document = readers()[reader](probe_file.read_text(encoding="utf-8"))
    children = {child["name"]: child for child in document["children"]}
    # A float32 item is written as the shortest text of its float32 value.
    for name, values, kind in [("f64", FLOATS, float), ("f32", FLOATS32, np.float32)]:
        items = children[name]["data"]["items"]
        assert len(items) == len(values) and all(isinstance(item, float) for item in items)
        wrong = [(found, expected) for found, expected in zip(items, values)
                 if not same_float(float(kind(found)), float(kind(expected)))]
        assert not wrong, name
    assert children["ints"]["data"]["items"] == [0, -1, 2**62, -2**63]
    assert children["bools"]["data"]["items"] == [True, False]
    assert children["f64"]["data"]["shape"] == [len(FLOATS)] and children["f64"]["data"]["dtype"] == "float64"


def test_the_own_reader_reads_the_probes_back(probe_file):
    back = core.read_yaml(str(probe_file))
    children = {child.name: child for child in back.children()}
    for k, probe in enumerate(PROBES):
        assert children[f"t{k}"].type == probe
        if probe:
            assert children[f"t{k}"].data().to_numpy().tolist() == [probe]
    f64 = children["f64"].data().to_numpy().tolist()
    assert all(same_float(found, expected) for found, expected in zip(f64, FLOATS))
    assert (children["link"].link_target_file(), children["link"].link_target_path()) == ("12", "/yes/2024-01-01")


@pytest.mark.parametrize("dtype, values, written", [
    ("float64", [-0.0, 1.0, 1e20, 5e-324, 0.5, 1.5e-07, math.inf, -math.inf],
     "[-0.0, 1.0, 1.0e+20, 5.0e-324, 0.5, 1.5e-07, .inf, -.inf]"),
    ("float32", [-0.0, 16777216.0, 0.1], "[-0.0, 16777216.0, 0.1]"),
])
def test_floats_are_written_shortest_with_a_point(tmp_path, dtype, values, written):
    root = core.Node("root")
    root.set_data(core.Array.from_numpy(np.array(values, dtype=dtype)))
    core.write_yaml(str(tmp_path / "f.yaml"), root)
    assert f"  items: {written}\n" in (tmp_path / "f.yaml").read_text()


@pytest.mark.parametrize("items, expected", [
    ("[-0, 1e+20, 1, 5e-324, -1e-07]", [-0.0, 1e20, 1.0, 5e-324, -1e-07]),
    ("[-0.0, 1.0e+20, 1.0, .inf, -.inf]", [-0.0, 1e20, 1.0, math.inf, -math.inf]),
])
def test_the_own_reader_reads_older_and_newer_float_forms(tmp_path, items, expected):
    path = tmp_path / "f.yaml"
    path.write_text(f"name: 12\ntype: yes\ndata: {{dtype: float64, shape: [{len(expected)}], items: {items}}}\n"
                    "children:\n  - {name: on, type: 2024-01-01, data: {dtype: S2, shape: [1], items: [no]}}\n")
    back = core.read_yaml(str(path))
    assert (back.name, back.type) == ("12", "yes")
    assert all(same_float(found, e) for found, e in zip(back.data().to_numpy().tolist(), expected))
    [child] = back.children()
    assert (child.name, child.type, child.data().to_numpy().tolist()) == ("on", "2024-01-01", [b"no"])


@pytest.mark.parametrize("dtype, shape", [
    ("float64", [0]), ("int32", [3, 0]), ("bool", [0, 2, 5]), ("uint8", [2, 0]), ("S3", [0]), ("U2", [1, 0]),
])
def test_a_zero_item_array_keeps_its_element_type_and_shape(tmp_path, dtype, shape):
    root = core.Node("root")
    child = core.Node("empty", "DataArray_t")
    child.set_data(core.Array.from_numpy(np.zeros(shape, dtype=dtype)))
    root.add_child(child)
    path = tmp_path / "zero.yaml"
    core.write_yaml(str(path), root)
    stored = yaml.safe_load(path.read_text())["children"][0]["data"]
    assert stored == {"dtype": dtype if dtype != "bool" else "bool", "shape": shape, "items": []}
    array = core.read_yaml(str(path)).children()[0].data()
    assert (array.dtype, array.shape, array.size) == (np.dtype(dtype).str.lstrip("<|>") if dtype[0] in "SU" else dtype,
                                                      shape, 0)


def test_the_example_of_the_schema_document_reads_as_it_says(tmp_path):
    document = (ROOT / "docs" / "yaml-tree-files.md").read_text()
    example = document.split("```yaml\n")[1].split("```")[0]
    (tmp_path / "example.yaml").write_text(example)
    tree = core.read_yaml(str(tmp_path / "example.yaml"))
    assert [(c.name, c.type) for c in tree.children()] == [
        ("integers", "DataArray_t"), ("matrix", "DataArray_t"), ("message", "Descriptor_t"),
        ("target_link", "DataArray_t")]
    integers, matrix, message, link = tree.children()
    assert integers.data().to_numpy().tolist() == [0, 1, 2, 3, 4, 5]
    assert matrix.data().dtype == "float64" and matrix.data().shape == [2, 3]
    assert message.data().to_numpy().tolist() == [b"hola"]
    assert (link.link_target_file(), link.link_target_path()) == (".", "/root/target")
    # The library writes the same tree as the same text.
    core.write_yaml(str(tmp_path / "again.yaml"), tree)
    assert (tmp_path / "again.yaml").read_text() == example
