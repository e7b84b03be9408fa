"""Writing tree files: the format that a file name gives, every element type, item, byte and
text back from each format, CGNS trees below their tree node, one node saved in place or
reloaded (a CGNS save keeps all else that the file holds, the children's order, and the file the
size of its tree; a file that holds a graph is refused), a save that fails part-way leaving the
old data whole (also where the file system
cannot reserve the room and HDF5 meets the limit or a full disk), writes that the file system
cuts short written on to the end (a YAML write that it takes nothing of refused), files replaced through
symbolic links with their mode, owner, group and extended attributes kept, synced before they
replace the old file and their folder after, in a working folder deeper than PATH_MAX, a
regular file in the place of a folder and a name too long refused as the system refuses them,
what each writer refuses (a link node with children,
several Unicode texts in one node), the files that the CGNS tools read and rewrite, and the
registered suite's comparison of the trees that a tests.io call writes or reads whole: a tree
with lost or changed data, element types, shapes, items, node types, names, links, children or
grandchildren, as a faulty reader or writer would give it, is told apart from the tree that the
C++ fixture builds.

Covers core/include/core/io.hpp, core/src/io/cgns_writer.cpp, core/src/io/cgns_layout.cpp,
core/src/io/yaml_writer.cpp, core/src/io/tree_walk.cpp, core/src/io/cgns_version.hpp,
core/src/io/array_items.cpp, core/src/io/failure.cpp, core/src/io/files.cpp, core/src/io/hdf5_copy.cpp,
core/src/tree/node_files.cpp, core/python/node_binding.cpp, core/python/core_module.cpp and
python/suite/calls.py (its comparison of trees and files)."""

import contextlib
import errno
import importlib.util
import json
import os
import pathlib
import shutil
import stat
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import core
import tests
from support import tree_files_hdf5 as h5
from support.arrays import array, open_descriptors
from support.child_processes import OUT_OF_DESCRIPTORS, run_child, without_leak_check
from support.tree_files import (FORMAT_IDS, TREE_FILE_FORMATS, data_of, refused_untouched, run_tool, tree_summary,
                                two_values_tree)
from support.tree_files import workdir  # noqa: F401  (the fixture)
from support.trees import node


# The format that a file name gives

HDF5_SIGNATURE = b"\x89HDF\r\n\x1a\n"


@pytest.mark.parametrize("name, is_yaml", [
    ("tree.yaml", True), ("tree.yml", True), ("tree.YAML", True), ("tree.Yml", True), ("tree.cgns.yaml", True),
    ("tree.cgns", False), ("tree.hdf5", False), ("tree.txt", False), ("tree.yamlx", False), ("tree.ya", False),
    ("tree.yaml.cgns", False), ("tree", False), ("tree.", False), (".yaml", False), ("data.yaml/tree", False),
])
def test_tree_file_format_follows_the_name(tmp_path, monkeypatch, name, is_yaml):
    monkeypatch.chdir(tmp_path)
    (tmp_path / name).parent.mkdir(exist_ok=True)
    tree = tests.io.test_read(name)  # written, then read back, by the helpers
    assert [tree.name, [child.name for child in tree.children()]] == ["a", ["b", "c"]]
    assert ((tmp_path / name).read_bytes()[:8] == HDF5_SIGNATURE) is not is_yaml
    read = core.read_yaml if is_yaml else core.read_cgns
    assert read(name).name == "a"
    # The library's rule is the same: a node writes itself in the format its file name says.
    node = core.Node("n")
    node.write(name)
    assert ((tmp_path / name).read_bytes()[:8] == HDF5_SIGNATURE) is not is_yaml
    assert read(name).name == "n"


@pytest.mark.parametrize("name", ["t.yml", "t.YAML", "t.Yml", "t.yaml"])
def test_every_letter_case_of_yaml_and_yml_writes_yaml(workdir, name):
    node("root", data=[1]).write(name)
    assert core.read_yaml(name).data().to_numpy().tolist() == [1]
    with pytest.raises(RuntimeError, match=f"cgns: cannot open the file as HDF5: .* in '{name}'"):
        core.read_cgns(name)


# Every element type, item and text back

# Items that differ in every place, at the ends of each type's range.
ELEMENT_ITEMS = [
    ("int8", [[-128, 127, -1], [0, 5, -7]]),
    ("int16", [[-32768, 32767, -2], [300, -300, 1]]),
    ("int32", [[-2**31, 2**31 - 1, -3], [70000, -70000, 2]]),
    ("int64", [[-2**63, 2**63 - 1, -4], [2**40, -2**40, 3]]),
    ("uint8", [[255, 0, 7], [128, 1, 2]]),
    ("uint16", [[65535, 0, 8], [32768, 1, 3]]),
    ("uint32", [[2**32 - 1, 0, 9], [2**31, 1, 4]]),
    ("uint64", [[2**64 - 1, 0, 10], [2**63, 1, 5]]),
    ("float32", [[1 / 3, -0.5, np.inf], [3.4e38, -1e-38, 6]]),
    ("float64", [[0.1 + 0.2, -1e-300, -np.inf], [1.7e308, 2**53 - 1, 7]]),
]


def element_tree(order):
    """A tree of one child per element type (2x3 items in the given memory order) in an order
    that is not the order of their names, with a node without data, a deeper node and links."""
    root = core.Node("root", "UserDefinedData_t")
    for dtype, items in ELEMENT_ITEMS:
        child = core.Node(dtype, "DataArray_t")
        child.set_data(core.Array.from_numpy(np.array(np.array(items, dtype=dtype), order=order)))
        root.add_child(child)
    empty = core.Node("empty", "UserDefinedData_t")
    deep = core.Node("cube", "DataArray_t")
    deep.set_data(core.Array.from_numpy(np.array(np.arange(-12, 12, dtype=np.int16).reshape(2, 3, 4), order=order)))
    empty.add_child(deep)
    root.add_child(empty, position=3)
    texts = core.Node("texts", "DataArray_t")
    texts.set_data(core.Array.from_numpy(np.array([b"ab", b"c", b"de"], dtype="S2")))
    root.add_child(texts, position=0)
    for name, target_file in (("link", "."), ("far_link", "other.cgns")):
        link = core.Node(name, "")
        link.set_link_target(target_file, "/root/int8")
        root.add_child(link)
    return root


@pytest.mark.parametrize("order", ["C", "F"])
@pytest.mark.parametrize("write, read, name", [(core.write_yaml, core.read_yaml, "t.yaml"),
                                              (core.write_cgns, core.read_cgns, "t.cgns")])
def test_every_element_type_round_trips_with_its_tree(workdir, write, read, name, order):
    root = element_tree(order)
    write(name, root)
    assert tree_summary(read(name)) == tree_summary(root)


@pytest.mark.parametrize("dtype", ["int8", "int16", "int32", "int64", "uint8", "uint16", "uint32", "uint64",
                                   "float32", "float64"])
def test_the_extremes_of_every_number_type_come_back_from_cgns(workdir, dtype):
    info = np.iinfo(dtype) if dtype[0] in "iu" else np.finfo(dtype)
    values = np.array([info.min, info.max, 0, 1], dtype)
    core.write_cgns("t.cgns", node("root", node("a", data=values)))
    back = core.read_cgns("t.cgns").get_at_path("root/a").data()
    assert back.dtype == dtype
    assert back.to_numpy().tolist() == values.tolist()


def test_numbers_round_trip_exactly_through_yaml(workdir):
    root = core.Node("root")
    values = {
        "int8": [-128, 127], "uint64": [0, 2**64 - 1], "int64": [-2**63, 2**63 - 1],
        "float32": [np.float32(0.1), np.float32(-np.inf), np.float32(1 / 3), np.float32(16777215)],
        "float64": [0.1, 1e-300, 0.1 + 0.2, 2**53 - 1.0], "bool": [True, False],
    }
    for dtype, items in values.items():
        child = core.Node(dtype, "DataArray_t")
        child.set_data(core.Array.from_numpy(np.array(items, dtype=dtype)))
        root.add_child(child)
    core.write_yaml("numbers.yaml", root)
    back = core.read_yaml("numbers.yaml")
    for child in back.children():
        expected = np.array(values[child.name], dtype=child.name)
        assert data_of(child).dtype == expected.dtype
        assert data_of(child).tolist() == expected.tolist()


@pytest.mark.parametrize("values, dtype", [
    ([float("-inf"), float("inf"), 0.0], "float64"), ([float("-inf"), -0.0], "float32"),
])
def test_infinities_of_both_signs_come_back_from_yaml(workdir, values, dtype):
    core.write_yaml("t.yaml", node("root", data=np.array(values, dtype)))
    assert core.read_yaml("t.yaml").data().to_numpy().tolist() == values


# CGNS has no bool items: they are stored, and come back, as unsigned bytes.
@pytest.mark.parametrize("write, read, name, dtype", [(core.write_yaml, core.read_yaml, "t.yaml", np.bool_),
                                                     (core.write_cgns, core.read_cgns, "t.cgns", np.uint8)])
def test_bool_items_come_back_as_unsigned_bytes_or_bools(workdir, write, read, name, dtype):
    root = core.Node("root")
    flags = core.Node("flags", "DataArray_t")
    flags.set_data(core.Array.from_numpy(np.array([[True, False, True]])))
    root.add_child(flags)
    write(name, root)
    back = data_of(read(name).children()[0])
    assert back.dtype == dtype and back.tolist() == [[1, 0, 1]]
    flags.set_data(core.Array.from_numpy(np.array([False, True])))
    flags.save_this_node_only(name, "yaml" if name.endswith(".yaml") else "hdf5")
    back = data_of(read(name).children()[0])
    assert back.dtype == dtype and back.tolist() == [0, 1]


def dumped_attribute(name, path):
    """The value of the attribute at path in the file, as h5dump prints it."""
    out = subprocess.run(["h5dump", "-a", path, name], capture_output=True, text=True, check=True).stdout
    return out.split("(0): ", 1)[1].split("\n", 1)[0]


# Bools are stored as the CGNS code B1 over unsigned bytes, their node flagged as every node is;
# a B1 dataset made by hand reads back as unsigned bytes too.
@pytest.mark.parametrize("save", [False, True], ids=["whole file", "saved in place"])
def test_bool_items_are_stored_as_b1(workdir, save):
    root = core.Node("root")
    flags = core.Node("flags", "DataArray_t")
    flags.set_data(core.Array.from_numpy(np.array([1, 2], np.int32) if save else np.array([True, False])))
    root.add_child(flags)
    core.write_cgns("t.cgns", root)
    if save:
        flags.set_data(core.Array.from_numpy(np.array([True, False])))
        flags.save_this_node_only("t.cgns", "hdf5")
    assert dumped_attribute("t.cgns", "/root/flags/type") == '"B1"'
    assert [dumped_attribute("t.cgns", f"{group}/flags") for group in ("/root", "/root/flags")] == ["1", "1"]
    assert "H5T_STD_U8LE" in subprocess.run(["h5dump", "-H", "-d", "/root/flags/ data", "t.cgns"],
                                             capture_output=True, text=True, check=True).stdout
    with h5.File("hand.cgns", create=True) as f:
        f.create_node("/root")
        f.create_node("/root/a", b"DataArray_t", b"B1")
        f.dataset("/root/a/ data", h5.U8, h5.space([3]), data=bytes([1, 0, 1]), memory_type=h5.NATIVE_UCHAR)
    back = core.read_cgns("hand.cgns").get_at_path("root/a").data().to_numpy()
    assert back.dtype == np.uint8 and back.tolist() == [1, 0, 1]


# CGNS stores no zero-item array: such data comes back as no data, from a whole file and from a
# node saved in place (over data that had items). YAML keeps them (test_tree_files_reading.py).
@pytest.mark.parametrize("dtype, shape", [("int32", [0]), ("float64", [2, 0]), ("uint8", [0, 3]), ("bool", [0]),
                                          ("S4", [0])])
def test_a_zero_item_array_comes_back_from_cgns_as_no_data(workdir, dtype, shape):
    empty = core.Array.from_numpy(np.zeros(shape, dtype=dtype))
    core.write_cgns("t.cgns", node("root", node("e", data=empty), node("kept", data=[5])))
    back = core.read_cgns("t.cgns")
    assert back.get_at_path("root/e").data().is_none() and data_of(back.get_at_path("root/kept")).tolist() == [5]
    tree = node("root", node("e", data=[1, 2]), node("kept", data=[5]))
    core.write_cgns("t.cgns", tree)
    tree.get_at_path("root/e").set_data(empty)
    tree.get_at_path("root/e").save_this_node_only("t.cgns", "hdf5")
    back = core.read_cgns("t.cgns")
    assert back.get_at_path("root/e").data().is_none() and data_of(back.get_at_path("root/kept")).tolist() == [5]


ITEMS = [
    np.array([b"a\x00b", b"\x00\x00c", b"", b"\xff\xfe", b"null"], dtype="S4"),
    np.array([["x\x00y", ""], ["\ufffe\x85", "\U0001f600"]], dtype="U3"),
    np.frombuffer(np.array([0xD800, 0, 0x110000, 65], dtype=np.uint32).tobytes(), dtype="U2"),
    np.array([np.nan, -np.inf, np.inf, -0.0, 5e-324, 1.7976931348623157e308, 0.1]),
    np.array([np.float32(1e-45), np.float32(3.4028235e38), np.float32(-0.1)]),
    np.array([-128, 127], dtype=np.int8),
    np.array([0, 2 ** 64 - 1], dtype=np.uint64),
    np.array([True, False]),
]


@pytest.mark.parametrize("name, write, read, items", [
    # CGNS files hold one Unicode text per node, and bools as bytes.
    (name, write, read, items) for name, write, read in TREE_FILE_FORMATS for items in ITEMS
    if name.endswith(".yaml") or items.dtype.kind not in "Ub"
], ids=lambda value: str(value.dtype) if isinstance(value, np.ndarray) else None)
def test_every_item_comes_back(workdir, name, write, read, items):
    root = core.Node("root")
    node = core.Node("items")
    node.set_data(core.Array.from_numpy(items))
    root.add_child(node)
    write(name, root)
    back = read(name).get_at_path("root/items").data().to_numpy()
    assert back.dtype == items.dtype and back.shape == items.shape
    assert back.tobytes() == items.tobytes()


@pytest.mark.parametrize("order", ["C", "F"])
@pytest.mark.parametrize("write, read, name", [(core.write_yaml, core.read_yaml, "t.yaml"),
                                              (core.write_cgns, core.read_cgns, "t.cgns")])
def test_items_keep_their_positions_in_either_memory_order(workdir, write, read, name, order):
    values = np.arange(24, dtype=np.int32).reshape(2, 3, 4)
    root = core.Node("root")
    child = core.Node("values", "DataArray_t")
    child.set_data(core.Array.from_numpy(np.array(values, order=order)[:, ::2, 1:]))
    root.add_child(child)
    write(name, root)
    assert data_of(read(name).children()[0]).tolist() == values[:, ::2, 1:].tolist()


@pytest.mark.parametrize("view", [lambda a: a[::2, 1:], lambda a: a.T, lambda a: np.broadcast_to(a[:1], (3, 4)),
                                  lambda a: a[::2, 3]],
                         ids=["strided", "transposed", "broadcast", "two strided items"])
@pytest.mark.parametrize("name, write, read", TREE_FILE_FORMATS, ids=FORMAT_IDS)
def test_views_are_written_item_by_item(workdir, name, write, read, view):
    values = view(np.arange(12.0).reshape(3, 4))
    values.flags.writeable = False
    root = core.Node("root")
    node = core.Node("v")
    node.set_data(core.Array.from_numpy(values))
    root.add_child(node)
    write(name, root)
    assert values_at(read(name), "root/v") == values.tolist()


@pytest.mark.parametrize("dtype, shape", [
    ("float64", (100, 400)), ("int32", (3, 200, 150)), ("uint8", (600, 700)), ("int16", (500, 300)),
])
def test_a_large_array_in_c_order_comes_back_slab_by_slab(workdir, dtype, shape):
    values = (np.arange(int(np.prod(shape))) % 251).astype(dtype).reshape(shape)
    core.write_cgns("t.cgns", node("root", node("a", data=values)))
    back = core.read_cgns("t.cgns").get_at_path("root/a").data().to_numpy()
    assert back.shape == shape and (back == values).all()


# Arrays of several MiB not in the file's order are written in slabs of their last axis.
@pytest.mark.parametrize("make", [
    lambda: np.arange(7 * 300 * 700, dtype=np.int32).reshape(7, 300, 700),
    lambda: np.arange(2_400_000.0)[::2],
    lambda: np.asfortranarray(np.arange(1000 * 1200, dtype=np.int64).reshape(1000, 1200))[:, ::3].T,
], ids=["C order", "strided", "Fortran view transposed"])
def test_large_views_come_back_from_cgns(workdir, make):
    values = make()
    root = core.Node("root")
    node = core.Node("v")
    node.set_data(core.Array.from_numpy(values))
    root.add_child(node)
    core.write_cgns("big.cgns", root)
    back = core.read_cgns("big.cgns").get_at_path("root/v").data().to_numpy()
    assert back.dtype == values.dtype and np.array_equal(back, values)


@pytest.mark.parametrize("name, write, read", TREE_FILE_FORMATS, ids=FORMAT_IDS)
def test_a_large_array_comes_back_whole(workdir, name, write, read):
    values = np.arange(80_000, dtype=np.float64) / 7  # more than one buffer of YAML text
    write(name, node("root", node("a", data=values), node("b", data=values[::-1].astype(np.int32))))
    back = read(name)
    assert (back.get_at_path("root/a").data().to_numpy() == values).all()
    assert (back.get_at_path("root/b").data().to_numpy() == values[::-1].astype(np.int32)).all()


# Arrays of every element type long enough for the YAML writer's buffer to be looked at between
# items (every 1024 of them), in one file past the size of that buffer.
def test_long_arrays_of_every_element_type_come_back_whole_from_yaml(workdir):
    rng = np.random.default_rng(7)
    arrays = {dtype: rng.integers(0, 2, 70_000).astype(dtype) if dtype == "bool" else
              (rng.standard_normal(70_000) * 1e6).astype(dtype) if dtype.startswith("float") else
              rng.integers(np.iinfo(dtype).min, np.iinfo(dtype).max, 70_000, dtype=dtype, endpoint=True)
              for dtype in ["bool", "int8", "int16", "int32", "int64", "uint8", "uint16", "uint32", "uint64",
                            "float32", "float64"]}
    core.write_yaml("t.yaml", node("root", *(node(dtype, data=values) for dtype, values in arrays.items())))
    assert os.path.getsize("t.yaml") > 2 << 20
    back = core.read_yaml("t.yaml")
    for dtype, values in arrays.items():
        stored = back.get_at_path(f"root/{dtype}").data().to_numpy()
        assert stored.dtype == values.dtype and np.array_equal(stored, values), dtype


def test_strings_of_any_bytes_round_trip_through_yaml(workdir):
    root = core.Node("root")
    texts = {
        "padded": np.array([b"ab", b"", b"xyz"], dtype="S5"),
        "not utf-8": np.array([b"\xc3A", b"\xff\xfe", b"a\x80", b"\xe0\x80\xaf", b"\xe0\x9f\xbf"], dtype="S3"),
        "unicode": np.array(["\u03c1\u03c9", "a", "\U0001f600"], dtype="U2"),
    }
    for name, items in texts.items():
        child = core.Node(name, "DataArray_t")
        child.set_data(core.Array.from_numpy(items))
        root.add_child(child)
    core.write_yaml("texts.yaml", root)
    # A YAML file is UTF-8 text, whatever the items hold: those that are not are lists of their bytes.
    written = (workdir / "texts.yaml").read_bytes().decode("utf-8")
    assert "items: [[195, 65], [255, 254], [97, 128], [224, 128, 175], [224, 159, 191]]\n" in written
    back = core.read_yaml("texts.yaml")
    assert [c.name for c in back.children()] == list(texts)
    for child in back.children():
        assert data_of(child).dtype == texts[child.name].dtype
        assert data_of(child).tolist() == texts[child.name].tolist()


@pytest.mark.parametrize("values, dtype", [
    ([b"\xff\x00a"], "S3"), ([b"\xc3"], "S1"), ([b"a\xe9"], "S2"), ([""], "U1"), ([b""], "S1"), ([""], "U3"),
])
def test_texts_that_are_no_utf8_or_empty_come_back_from_yaml_of_their_kind(workdir, values, dtype):
    source = array(values, dtype)
    core.write_yaml("t.yaml", node("root", data=source))
    back = core.read_yaml("t.yaml").data()
    assert back.dtype[0] == dtype[0]
    assert back.to_numpy().tolist() == np.array(values, dtype).tolist()


TEXTS = ["", " ", "a ", "null", "~", "true", "12", "a: b", "- x", "#x", "'", '"', "\\", "\t", "\r", "\n", "a\nb",
         "\x00", "a\x00b", "\x7f", "\x85", "\u2028", "\ufeff", "\ufdd0", "\ufffe", "\uffff", "\U0010ffff", "é",
         "\U0001f600", "{x}", "[x]", "*x", "&x", "!x", "%x", "@x", "? x", ": x", ",", "|", ">"]


def test_texts_come_back_from_yaml(workdir):
    root = core.Node("root")
    for k, text in enumerate(TEXTS):
        node = core.Node(f"t{k}", text)
        if text:
            node.set_link_target(text, text)
        root.add_child(node)
    named = core.Node("names")
    for text in TEXTS:
        if text and "/" not in text:
            named.add_child(core.Node(text))
    root.add_child(named)
    core.write_yaml("t.yaml", root)
    back = core.read_yaml("t.yaml")
    for k, text in enumerate(TEXTS):
        node = back.get_at_path(f"root/t{k}")
        assert node.type == text
        assert (node.link_target_file(), node.link_target_path()) == ((text, text) if text else ("", ""))
    assert back.get_at_path("root/names").children_names() == [t for t in TEXTS if t and "/" not in t]


NAMES_TO_QUOTE = ["a:", "a: b", "null", "Null", "~", "#a", "a#", "-", "-a", "+1", "true", "1", "a\"b", "a\\b",
                  "\x1f", "\x7f", "a\tb", "é", " a", "a ", "[a]", "{a}", "*a", "&a", "!a", "%a", "@a", "`a", "'a",
                  "a\u2028b", "\ufeff", "?", "a,b", "|", ">"]


def printable_in_yaml(character):
    """Whether YAML lets the character stand in a file as it is (its c-printable set)."""
    c = ord(character)
    return (c in (0x09, 0x0A, 0x0D, 0x85) or 0x20 <= c <= 0x7E or 0xA0 <= c <= 0xD7FF or 0xE000 <= c <= 0xFFFD
            or 0x10000 <= c <= 0x10FFFF)


@pytest.mark.parametrize("name", NAMES_TO_QUOTE)
def test_a_yaml_name_that_its_reader_would_refuse_is_never_written_so(workdir, name):
    tree = node("root", node(name, type=name, data=np.array([name.encode()], "S")))
    tree.get_at_path("root/" + name).set_link_target(name, "/" + name)
    core.write_yaml("t.yaml", tree)
    text = (workdir / "t.yaml").read_text(encoding="utf-8")
    assert all(printable_in_yaml(c) for c in text), [c for c in text if not printable_in_yaml(c)]
    back = core.read_yaml("t.yaml").children()[0]
    assert (back.name, back.type, back.link_target_file(), back.link_target_path()) == (name, name, name, "/" + name)
    assert back.data().extract_string() == name


# The rule of docs/yaml-tree-files.md: plain where a text holds only letters, digits, '_', '.',
# '/' (and '-', '+', '#' after the first), does not start with a digit or with '.' before a
# digit, is not .inf or .nan and no word that a reader takes for a bool or null.
PLAIN_TEXTS = ["a", "Z9", "DataArray_t", "/root/target", ".", "..", "_", "a.b", "a-b", "a+b", "a#b", "a-+#",
               "x1e3", ".a5", "inf", "nan", "yess", "nob", "Nulls", "ony", "zA0"]
QUOTED_TEXTS = ["", "12", "1a", "9_", ".5", ".9e", ".inf", ".NaN", ".Inf", ".nan", "-a", "+a", "#a", "a*b",
                "a b", "a:b", "a,b", "a~", "é", "a!", "a%", "a@", "a=b", "y", "N", "Yes", "nO", "ON", "off",
                "TRUE", "False", "null", "NULL"]


@pytest.mark.parametrize("text, plain", [(t, True) for t in PLAIN_TEXTS] + [(t, False) for t in QUOTED_TEXTS])
def test_a_yaml_text_is_plain_exactly_where_the_schema_says(workdir, text, plain):
    core.write_yaml("t.yaml", node("root", type=text))
    lines = (workdir / "t.yaml").read_text(encoding="utf-8").splitlines()
    assert lines[1] == "type: " + (text if plain else '"' + text + '"')
    assert core.read_yaml("t.yaml").type == text


@pytest.mark.parametrize("name, write, read", TREE_FILE_FORMATS, ids=FORMAT_IDS)
def test_an_empty_text_comes_back_empty(workdir, name, write, read):
    root = core.Node("root")
    note = core.Node("note", "Descriptor_t")
    note.set_text("")
    root.add_child(note)
    write(name, root)
    assert read(name).get_at_path("root/note").data().extract_string() == ""


@pytest.mark.parametrize("name, write, read", TREE_FILE_FORMATS, ids=FORMAT_IDS)
@pytest.mark.parametrize("make, kind", [(lambda: core.array_from_unicode_string(b""), "U"),
                                        (lambda: core.Array(""), "S")])
def test_a_text_of_no_characters_comes_back_empty_of_its_kind(workdir, name, write, read, make, kind):
    empty = make()
    assert empty.item_size == 0 and empty.dtype == kind + "0"
    write(name, node("root", data=empty))
    back = read(name).data()
    assert back.extract_string() == ""
    if name.endswith(".yaml"):
        assert back.dtype == kind + "1"


def test_a_unicode_text_is_stored_without_its_nul_padding(workdir):
    core.write_cgns("t.cgns", node("root", node("a", data=np.array(["aé"], "U5"))))
    stored = core.read_cgns("t.cgns").get_at_path("root/a").data()
    assert stored.extract_string() == "aé"
    assert stored.dtype == "S3"


def test_children_come_back_in_their_order(workdir):
    core.write_cgns("t.cgns", node("root", node("z"), node("a"), node("m", node("y"), node("b"))))
    back = core.read_cgns("t.cgns")
    assert back.children_names() == ["z", "a", "m"]
    assert back.get_at_path("root/m").children_names() == ["y", "b"]


@pytest.mark.parametrize("name, write, read", TREE_FILE_FORMATS, ids=FORMAT_IDS)
@pytest.mark.parametrize("target_file", [".", "other.cgns"])
def test_link_targets_come_back(workdir, name, write, read, target_file):
    link = node("l")
    link.set_link_target(target_file, "/root/a")
    write(name, node("root", node("a", data=[1]), link))
    back = read(name).get_at_path("root/l")
    assert (back.has_link_target(), back.link_target_file(), back.link_target_path()) == (True, target_file, "/root/a")
    assert back.no_data() and back.children_names() == []


# CGNS trees

# (tree written, name, type and children names read back): a lone node comes back alone, a
# base too; a tree node comes back with its name and the version node that the writer adds.
ROUND_TRIP_TOPS = {
    "a lone base": (lambda: node("root", node("Zone"), type="CGNSBase_t"), ("root", "CGNSBase_t", ["Zone"])),
    "a lone zone": (lambda: node("root", type="Zone_t"), ("root", "Zone_t", [])),
    "a lone node of no type": (lambda: node("root"), ("root", "", [])),
    "a tree of one node": (lambda: node("CGNSTree", node("x", type="Zone_t"), type="CGNSTree_t"),
                           ("CGNSTree", "CGNSTree_t", ["CGNSLibraryVersion", "x"])),
    "a tree of one base": (lambda: node("CGNSTree", node("Base", type="CGNSBase_t"), type="CGNSTree_t"),
                           ("CGNSTree", "CGNSTree_t", ["CGNSLibraryVersion", "Base"])),
    "a tree of its own name": (lambda: node("Mine", node("x"), type="CGNSTree_t"),
                               ("Mine", "CGNSTree_t", ["CGNSLibraryVersion", "x"])),
    "an empty tree": (lambda: node("CGNSTree", type="CGNSTree_t"), ("CGNSTree", "CGNSTree_t", ["CGNSLibraryVersion"])),
}


@pytest.mark.parametrize("make, expected", ROUND_TRIP_TOPS.values(), ids=ROUND_TRIP_TOPS.keys())
def test_the_top_node_comes_back_as_written(workdir, make, expected):
    core.write_cgns("t.cgns", make())
    back = core.read_cgns("t.cgns")
    assert (back.name, back.type, back.children_names()) == expected
    # The CGNS tools read the file as before.
    listing = run_tool("cgnslist", "-a", "t.cgns").stdout
    assert listing.startswith("HDF5 MotherNode  -- Root Node of HDF5 File MT () 0\n")


def test_the_file_root_holds_the_format_and_hdf5_version_texts(workdir):
    # What the CGNS tools read of a file before its nodes: 8-bit signed integers, NUL-padded.
    core.write_cgns("t.cgns", node("root"))
    with h5.File("t.cgns") as f:
        assert f.stored("/ format") == (h5.INTEGER, 1, h5.SIGNED, [15], b"IEEE_LITTLE_32\0")
        assert f.stored("/ hdf5version") == (h5.INTEGER, 1, h5.SIGNED, [33], b"HDF5 Version 1.10.8".ljust(33, b"\0"))


@pytest.mark.parametrize("name, write, read", TREE_FILE_FORMATS, ids=FORMAT_IDS)
def test_no_node_is_refused_before_the_file_is_made(workdir, name, write, read):
    with pytest.raises(RuntimeError, match=f"^{'cgns' if name.endswith('.cgns') else 'yaml'}: no node to write in "
                                           f"'{name}'$"):
        write(name, None)
    assert os.listdir(workdir) == []


def test_a_tree_node_name_that_the_file_cannot_store_is_refused(workdir):
    with pytest.raises(RuntimeError, match=r"the node name '.{33}' cannot be stored"):
        core.write_cgns("t.cgns", node("x" * 33, node("a"), type="CGNSTree_t"))
    assert not os.path.exists("t.cgns")


def test_a_tree_node_may_hold_its_version_node_first(workdir):
    version = node("CGNSLibraryVersion", type="CGNSLibraryVersion_t", data=np.array([4.0], np.float32))
    tree = node("CGNSTree", version, node("Base", type="CGNSBase_t"), type="CGNSTree_t")
    core.write_cgns("t.cgns", tree)
    back = core.read_cgns("t.cgns")
    assert back.children_names() == ["CGNSLibraryVersion", "Base"]
    assert back.get_at_path("CGNSTree/CGNSLibraryVersion").data().to_numpy().tolist() == [4.0]


def test_several_top_nodes_come_back_below_the_tree_node_with_the_version(workdir):
    tree = node("CGNSTree", node("B1", type="CGNSBase_t"), node("other"), type="CGNSTree_t")
    core.write_cgns("t.cgns", tree)
    back = core.read_cgns("t.cgns")
    assert (back.name, back.type) == ("CGNSTree", "CGNSTree_t")
    assert back.children_names() == ["CGNSLibraryVersion", "B1", "other"]


def test_cell_centre_containers_keep_their_children_and_links_none(workdir):
    own = node("GridLocation", type="UserDefinedData_t", data=np.array([b"x"]))
    link = node("Link#Centers", type="FlowSolution_t")
    link.set_link_target(".", "/root/Own#Centers")
    core.write_cgns("t.cgns", node("root", node("Own#Centers", own, type="FlowSolution_t"), link))
    back = core.read_cgns("t.cgns")
    assert back.get_at_path("root/Own#Centers").children_names() == ["GridLocation"]
    assert back.get_at_path("root/Own#Centers/GridLocation").type == "UserDefinedData_t"
    assert back.get_at_path("root/Link#Centers").has_link_target()
    assert back.get_at_path("root/Link#Centers").children_names() == []


# One node saved in place or reloaded

def values_at(tree, path):
    return tree.get_at_path(path).data().to_numpy().tolist()


def int_node(name, value):
    node = core.Node(name)
    node.set_data(core.Array.from_numpy(np.array([value], dtype=np.int32)))
    return node


@pytest.mark.parametrize("name, backend", [("t.cgns", "hdf5"), ("t.yaml", "yaml")])
def test_one_node_saved_and_reloaded(workdir, name, backend):
    root = core.Node("root")
    group = core.Node("group")
    root.add_child(group)
    first, second = int_node("first", 1), int_node("second", 2)
    group.add_children([first, second])
    root.add_child(int_node("first", 3))
    root.write(name)
    first.set_data(core.Array.from_numpy(np.array([1.5, 2.5])))
    second.set_data(core.Array.from_numpy(np.array([7], dtype=np.int32)))
    first.save_this_node_only(name, backend)
    stored = core.read_yaml(name) if backend == "yaml" else core.read_cgns(name)
    assert data_of(stored.get_at_path("root/group/first")).tolist() == [1.5, 2.5]
    assert data_of(stored.get_at_path("root/group/second")).tolist() == [2]
    assert data_of(stored.get_at_path("root/first")).tolist() == [3]
    second.reload_node_data(name)
    assert data_of(second).tolist() == [2]
    first.reload_node_data(name)
    assert data_of(first).tolist() == [1.5, 2.5]


def test_saves_in_place_keep_the_file_near_the_size_of_its_tree(workdir):
    # The save of a node makes the file anew: the space of the data it replaces is not kept,
    # however often a node of alternating size is saved.
    tree = node("root", node("a", data=np.zeros(1000)), node("b", data=np.arange(100, dtype=np.int32)))
    tree.write("t.cgns")
    a = tree.get_at_path("root/a")
    for k in range(200):
        a.set_data(array(np.full(30000 if k % 2 == 0 else 1000, k, np.float64)))
        a.save_this_node_only("t.cgns", "hdf5")
        if k >= 198:
            # The size of a whole write of the tree that the file holds now.
            core.read_cgns("t.cgns").write("whole.cgns")
            assert os.path.getsize("t.cgns") < 3 * os.path.getsize("whole.cgns")
    assert values_at(core.read_cgns("t.cgns"), "root/a") == [199] * 1000


def h5dump(name):
    """What h5dump prints of the file."""
    return run_tool("h5dump", name).stdout


def test_a_save_keeps_all_else_that_the_file_holds_as_it_was(workdir):
    # A file that another writer added to: attributes, datasets and links that the reader does
    # not model, a group of a blank name, a chunked and compressed dataset.
    tree = node("root", *[node(f"n{k}", data=np.int32([k])) for k in range(12)])
    tree.write("t.cgns")
    with h5.File("t.cgns") as f:
        f.set_attribute("/", "origin", b"another writer")
        f.set_attribute("root/n3", "units", b"m/s")
        f.dataset("root/n3/ extra", h5.F64, h5.space([4, 2]), bytes(range(64)), h5.NATIVE_DOUBLE)
        f.dataset("root/n7/ packed", h5.I32, h5.space([64]), bytes(256), h5.NATIVE_INT, chunk=[16],
                  filters=[(h5.DEFLATE, [6])])
        f.soft_link("/root/n1", "root/n5/ soft")
        f.external_link("other.cgns", "/x", "root/n5/ external")
        f.create_group("root/ hidden")
        f.set_attribute("root/ hidden", "note", b"kept")
    before = h5dump("t.cgns")
    n3 = tree.get_at_path("root/n3")
    for values in ([7, 8], [3]):
        n3.set_data(array(values, np.int32))
        n3.save_this_node_only("t.cgns", "hdf5")
        n3.reload_node_data("t.cgns")
        assert n3.data().to_numpy().tolist() == values
    # The node's data as it was before: the file is as it was, but for where HDF5 put things.
    assert h5dump("t.cgns") == before
    assert sorted(os.listdir(".")) == ["t.cgns"]


def test_a_save_keeps_the_order_of_the_children(workdir):
    # Children made in an order that is not their names', more of them than HDF5 keeps in a
    # group's header, at every level.
    names = [f"n{k}" for k in (5, 11, 0, 9, 2, 7, 10, 1, 8, 3, 6, 4)]
    tree = node("root", *[node(name, *[node(f"{name}{k}") for k in (3, 1, 2)], data=[1]) for name in names])
    tree.write("t.cgns")
    saved = tree.get_at_path("root/n9")
    saved.set_data(array([2.5]))
    saved.save_this_node_only("t.cgns", "hdf5")
    assert tree_summary(core.read_cgns("t.cgns")) == tree_summary(tree)


def test_a_save_into_a_file_that_holds_a_graph_is_refused_and_leaves_it(workdir):
    # The save copies the file group by group, as the reader reads it: a group reached twice
    # would be copied again and again.
    node("root", node("a", data=[1]), node("b")).write("t.cgns")
    with h5.File("t.cgns") as f:
        f.hard_link("/root", "/root/b/loop")
    before = pathlib.Path("t.cgns").read_bytes()
    root, a = core.Node("root"), core.Node("a")
    root.add_child(a)
    a.set_data(array([2], np.int32))
    with pytest.raises(RuntimeError, match=r"^cgns: node 'root/b/loop': the group is reached a second time: the "
                                           r"file holds a graph, not a tree in 't.cgns'$"):
        a.save_this_node_only("t.cgns", "hdf5")
    assert pathlib.Path("t.cgns").read_bytes() == before
    assert os.listdir(".") == ["t.cgns"]


def test_a_tree_node_root_is_the_file_root(workdir):
    tree = core.Node("CGNSTree", "CGNSTree_t")
    base = core.Node("Base", "CGNSBase_t")
    tree.add_child(base)
    zone = int_node("Zone", 3)
    base.add_child(zone)
    tree.write("tree.cgns")
    zone.set_data(core.Array.from_numpy(np.array([4], dtype=np.int32)))
    zone.save_this_node_only("tree.cgns", "hdf5")
    assert data_of(core.read_cgns("tree.cgns").get_at_path("CGNSTree/Base/Zone")).tolist() == [4]


def test_a_node_below_a_tree_node_reloads_its_data(workdir):
    tree = node("CGNSTree", node("Base", node("a", data=np.array([1, 2], np.int32)), type="CGNSBase_t"),
                type="CGNSTree_t")
    core.write_cgns("t.cgns", tree)
    a = tree.get_at_path("CGNSTree/Base/a")
    a.set_data(array([9], np.int32))
    a.reload_node_data("t.cgns")
    assert a.data().to_numpy().tolist() == [1, 2]


@pytest.mark.parametrize("operation", [lambda t: t.save_this_node_only("t.cgns", "hdf5"),
                                       lambda t: t.reload_node_data("t.cgns")], ids=["save", "reload"])
def test_the_tree_node_itself_is_refused_in_place(workdir, operation):
    # It stands for the file's root, which holds no data of a node.
    tree = node("CGNSTree", node("Base", type="CGNSBase_t"), type="CGNSTree_t")
    core.write_cgns("t.cgns", tree)
    before = (workdir / "t.cgns").read_bytes()
    with pytest.raises(RuntimeError, match="^cgns: node 'CGNSTree': the tree node itself has no data in 't.cgns'$"):
        operation(tree)
    assert (workdir / "t.cgns").read_bytes() == before


@pytest.mark.parametrize("data", [[5, 6], None], ids=["data", "no data"])
def test_a_save_in_place_takes_away_the_partial_data_that_a_killed_save_left(workdir, data):
    root = two_values_tree()
    core.write_cgns("t.cgns", root)
    # What a save killed while it wrote the new data under its temporary name leaves behind.
    with h5.File("t.cgns") as f:
        f.dataset("/root/mutable/ data.partial", h5.I32, h5.space([3]), b"\0" * 12, h5.I32)
    mutable = root.get_at_path("root/mutable")
    mutable.set_data(array(data, np.int32) if data else core.Array())
    mutable.save_this_node_only("t.cgns", "hdf5")
    stored = core.read_cgns("t.cgns").get_at_path("root/mutable").data()
    assert (stored.to_numpy().tolist() if data else stored.is_none()) == (data if data else True)
    listed = run_tool("h5ls", "t.cgns/root/mutable").stdout
    assert "data.partial" not in listed and ("data" in listed) == bool(data)


def test_saving_one_node_in_place_changes_its_type_and_keeps_the_rest(workdir):
    root = two_values_tree()
    root.write("t.cgns")
    for values in (["a text"], [1.5, 2.5], [[1, 2], [3, 4]], None):
        mutable = root.get_at_path("root/mutable")
        if values is None:
            mutable.set_data(core.Array.from_numpy(np.zeros(0)))
        else:
            mutable.set_data(array(values, np.bytes_ if isinstance(values[0], str) else None))
        mutable.save_this_node_only("t.cgns", "hdf5")
        stored = core.read_cgns("t.cgns")
        data = stored.get_at_path("root/mutable").data()
        if values is None:
            assert data.is_none()
        elif isinstance(values[0], str):
            assert data.extract_string() == values[0]
        else:
            assert data.to_numpy().tolist() == values
        assert values_at(stored, "root/stable") == [2]
    assert os.listdir(workdir) == ["t.cgns"]


@pytest.mark.parametrize("name, backend", [("t.cgns", "hdf5"), ("t.yaml", "yaml")])
def test_saving_one_node_refuses_what_is_not_there(workdir, name, backend):
    root = core.Node("root")
    child = int_node("child", 1)
    root.add_child(child)
    root.write(name)
    stranger = int_node("stranger", 1)
    root.add_child(stranger)
    with pytest.raises(RuntimeError, match=f"node 'root/stranger': there is no such node in '{name}'"):
        stranger.save_this_node_only(name, backend)
    with pytest.raises(RuntimeError, match=f"node 'root/stranger': there is no such node in '{name}'"):
        stranger.reload_node_data(name)
    with pytest.raises(ValueError, match="unknown backend 'zip'"):
        child.save_this_node_only(name, "zip")


@pytest.mark.parametrize("kind, error, message", [
    ("missing", FileNotFoundError, f"[Errno {errno.ENOENT}] yaml: cannot open the file: {os.strerror(errno.ENOENT)}"),
    ("folder", IsADirectoryError, f"[Errno {errno.EISDIR}] yaml: cannot read the file: {os.strerror(errno.EISDIR)}"),
    ("fifo", RuntimeError, "yaml: cannot read the file: it is a FIFO, not a regular file in"),
])
def test_saving_one_node_into_yaml_refuses_a_file_that_is_missing_or_no_regular_file(workdir, kind, error, message):
    root = core.Node("root")
    child = int_node("child", 1)
    root.add_child(child)
    if kind == "folder":
        os.mkdir("t.yaml")
    elif kind == "fifo":
        os.mkfifo("t.yaml")
    with pytest.raises(error) as refused:
        child.save_this_node_only("t.yaml", "yaml")
    assert str(refused.value) == (f"{message} 't.yaml'" if kind == "fifo" else f"{message}: 't.yaml'")
    assert os.listdir(".") == ([] if kind == "missing" else ["t.yaml"])


def linked_file():
    link = node("l")
    link.set_link_target(".", "/root/a")
    tree = node("root", node("a", data=np.array([1, 2], np.int32)), link, node("e"))
    core.write_cgns("t.cgns", tree)
    return tree


IMMUTABLE = pytest.mark.skipif(os.geteuid() != 0 or shutil.which("chattr") is None,
                               reason="immutable files and folders need root and chattr")


@contextlib.contextmanager
def immutable(path):
    """path made immutable (chattr +i: no change, even by root) for the block's time."""
    made = subprocess.run(["chattr", "+i", path], capture_output=True, text=True)
    if made.returncode != 0:
        pytest.skip(f"the file system takes no immutable files here: {made.stderr.strip()}")
    try:
        yield
    finally:
        subprocess.run(["chattr", "-i", path], check=True)


@IMMUTABLE
def test_a_node_is_saved_in_place_in_a_folder_that_takes_no_new_file(workdir):
    # An immutable folder refuses every new file, the lock file among them; the CGNS file in it
    # stays writable in place. A whole write needs a new file.
    tree = two_values_tree()
    tree.write("t.cgns")
    with immutable(os.getcwd()):
        tree.get_at_path("root/mutable").set_data(array([9], np.int32))
        tree.get_at_path("root/mutable").save_this_node_only("t.cgns", "hdf5")
        with pytest.raises(PermissionError, match="cgns: cannot create the file: Operation not permitted"):
            tree.write("t.cgns")
    assert core.read_cgns("t.cgns").get_at_path("root/mutable").data().to_numpy().tolist() == [9]
    assert os.listdir(".") == ["t.cgns"]


@IMMUTABLE
def test_an_in_place_save_into_a_file_that_takes_no_change_says_so(workdir):
    # An immutable file does not open for writing: the save fails on that open, leaving nothing.
    tree = two_values_tree()
    tree.write("t.cgns")
    before = (workdir / "t.cgns").read_bytes()
    with immutable("t.cgns"):
        tree.get_at_path("root/mutable").set_data(array([9], np.int32))
        with pytest.raises(PermissionError, match="cgns: cannot open the file: Operation not permitted") as error:
            tree.get_at_path("root/mutable").save_this_node_only("t.cgns", "hdf5")
    assert (error.value.errno, error.value.filename) == (errno.EPERM, "t.cgns")
    assert (workdir / "t.cgns").read_bytes() == before
    assert os.listdir(".") == ["t.cgns"]


def test_data_is_not_saved_into_a_link_node(workdir):
    tree = linked_file()
    before = (workdir / "t.cgns").read_bytes()
    link = tree.get_at_path("root/l")
    link.set_data(array([5], np.int32))
    with pytest.raises(RuntimeError, match="cgns: node 'root/l': the node is a link in 't.cgns'"):
        link.save_this_node_only("t.cgns", "hdf5")
    assert (workdir / "t.cgns").read_bytes() == before
    assert core.read_cgns("t.cgns").get_at_path("root/l").has_link_target()


def test_the_data_of_a_link_node_is_not_reloaded_and_an_empty_node_reloads_as_none(workdir):
    tree = linked_file()
    with pytest.raises(RuntimeError, match="cgns: node 'root/l': the node is a link in 't.cgns'"):
        tree.get_at_path("root/l").reload_node_data("t.cgns")
    empty = tree.get_at_path("root/e")
    empty.set_data(array([3], np.int32))
    empty.reload_node_data("t.cgns")
    assert empty.no_data()


# Saves that fail part-way

# Run in a child process: each save of the table under a file size limit (SIGXFSZ ignored,
# so that a write beyond the limit fails with EFBIG), of the stored tree whose mutable node is
# given new data (count items); prints, per save, the error (or OK), the values read back from the
# file and the folder's files.
SAVES_UNDER_LIMITS = textwrap.dedent("""
    import json, os, resource, signal, sys
    sys.path.insert(0, sys.argv[1])
    import numpy as np
    import core

    def main(name, cases, count):
        # Everything the saves hold is released when this returns, before the interpreter ends.
        read = core.read_yaml if name.endswith(".yaml") else core.read_cgns
        backend = "yaml" if name.endswith(".yaml") else "hdf5"
        original = open(name, "rb").read()
        results = []
        for operation, headroom in cases:
            with open(name, "wb") as f:
                f.write(original)
            tree = read(name)
            mutable = tree.get_at_path("root/mutable")
            mutable.set_data(core.Array.from_numpy(np.arange(count, dtype=np.float64)))
            resource.setrlimit(resource.RLIMIT_FSIZE, (len(original) + headroom, resource.RLIM_INFINITY))
            try:
                if operation == "save":
                    mutable.save_this_node_only(name, backend)
                else:
                    tree.write(name)
                message = "OK"
            except RuntimeError as error:
                message = str(error)
            resource.setrlimit(resource.RLIMIT_FSIZE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
            stored = read(name)
            values = [stored.get_at_path(p).data().to_numpy().tolist()[:2] for p in ("root/mutable", "root/stable")]
            results.append([message, values, sorted(os.listdir("."))])
        return results

    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    print(json.dumps(main(sys.argv[2], json.loads(sys.argv[3]), int(sys.argv[4]))))
""")


@pytest.mark.parametrize("name, count, headrooms", [
    # 8 MiB of items; YAML text is slow to read, so fewer items there
    ("t.cgns", 1 << 20, [0, 700, 4096, 65536, 1 << 20, 6 << 20]),
    ("t.yaml", 1 << 14, [0, 700, 4096, 32768]),
])
def test_a_save_beyond_the_file_size_limit_keeps_the_old_data(workdir, name, count, headrooms):
    two_values_tree().write(name)
    cases = [(operation, headroom) for operation in ("save", "write") for headroom in headrooms + [64 << 20]]
    result = run_child(SAVES_UNDER_LIMITS, os.path.dirname(core.__file__), name, json.dumps(cases), str(count),
                        timeout=300)
    assert result.returncode == 0, result.stderr
    for (operation, headroom), (message, values, files) in zip(cases, json.loads(result.stdout)):
        assert files == [name], (operation, headroom)
        if headroom < (64 << 20):
            assert message.startswith(name[-4:]) and "File too large" in message, (operation, headroom, message)
            assert message.endswith(f" in '{name}'")
            assert values == [[1], [2]], (operation, headroom)
        else:
            assert message == "OK" and values == [[0.0, 1.0], [2]], (operation, headroom)


# Run in a child process on a file system that cannot reserve room (the no_reservation shim), so
# that a write meets the file size limit (argv[4] bytes past the stored file; SIGXFSZ ignored) or
# a disk that fills once a write of argv[5] bytes is made only while HDF5 writes the items: the
# stored tree's mutable node is given 2^20 float64 items of the shape argv[3] (one axis: written
# in one piece; 1024 x 1024 in C order: slab by slab) and saved in place, or the tree written
# whole (argv[2]); prints the error, the values read back, whether the file's bytes are the old
# ones and the folder's files.
UNRESERVED_WRITE = textwrap.dedent("""
    import json, os, resource, signal, sys
    sys.path.insert(0, sys.argv[1])
    import numpy as np
    import core

    def main(operation, shape, headroom, full_after):
        original = open("t.cgns", "rb").read()
        tree = core.read_cgns("t.cgns")
        mutable = tree.get_at_path("root/mutable")
        mutable.set_data(core.Array.from_numpy(np.arange(1 << 20, dtype=np.float64).reshape(shape)))
        resource.setrlimit(resource.RLIMIT_FSIZE, (len(original) + headroom, resource.RLIM_INFINITY))
        if full_after:
            os.environ["NO_SPACE_AFTER_WRITE_OF"] = str(full_after)
        try:
            if operation == "save":
                mutable.save_this_node_only("t.cgns", "hdf5")
            else:
                tree.write("t.cgns")
            message = "OK"
        except RuntimeError as error:
            message = str(error)
        resource.setrlimit(resource.RLIMIT_FSIZE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
        stored = core.read_cgns("t.cgns")
        values = [stored.get_at_path(p).data().to_numpy().ravel().tolist()[:2] for p in ("root/mutable", "root/stable")]
        return [message, values, open("t.cgns", "rb").read() == original, sorted(os.listdir("."))]

    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    print(json.dumps(main(sys.argv[2], json.loads(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]))), flush=True)
    if int(sys.argv[5]):
        # On a full disk HDF5 1.10 fails to close the file, keeps it listed and crashes on it at
        # its exit; the child leaves without HDF5's exit handler.
        os._exit(0)
""")

ONE_PIECE, SLABS = [1 << 20], [1024, 1024]
TOO_LARGE, NO_SPACE = "File too large", "No space left on device"


@pytest.mark.parametrize("operation, shape, headroom, full_after, message", [
    # the items meet the file size limit, in one piece or in a later slab
    ("write", ONE_PIECE, 1 << 20, 0, f"node 'root/mutable': cannot write the dataset ' data': {TOO_LARGE}"),
    ("write", SLABS, 1 << 20, 0, f"node 'root/mutable': cannot write the dataset ' data': {TOO_LARGE}"),
    ("save", ONE_PIECE, 1 << 20, 0, f"node 'root/mutable': cannot write the dataset ' data': {TOO_LARGE}"),
    ("save", SLABS, 1 << 20, 0, f"node 'root/mutable': cannot write the dataset ' data': {TOO_LARGE}"),
    # the disk is full after the first slab of 256 KiB
    ("write", SLABS, 64 << 20, 256 << 10, f"node 'root/mutable': cannot write the dataset ' data': {NO_SPACE}"),
    ("save", SLABS, 64 << 20, 256 << 10, f"node 'root/mutable': cannot write the dataset ' data': {NO_SPACE}"),
    # the disk is full right after the items, as HDF5 flushes the file
    ("save", ONE_PIECE, 64 << 20, 8 << 20, f"cannot write the file: {NO_SPACE}"),
], ids=["write-one-piece", "write-slabs", "save-one-piece", "save-slabs", "write-disk-full-in-slabs",
        "save-disk-full-in-slabs", "save-disk-full-before-flush"])
def test_a_write_that_cannot_reserve_fails_while_hdf5_writes_and_keeps_the_old_file(workdir, operation, shape,
                                                                                   headroom, full_after, message):
    # Where the file system cannot reserve the room, the write goes on and HDF5 meets the limit
    # or the full disk: the write fails, naming the node, the dataset and the system's reason,
    # HDF5 lets the file go (the process ends cleanly), and the old file is read as it was.
    two_values_tree().write("t.cgns")
    result = run_child(UNRESERVED_WRITE, os.path.dirname(core.__file__), operation, json.dumps(shape), str(headroom),
                       str(full_after), shim="no_reservation")
    assert result.returncode == 0, result.stderr
    error, values, unchanged, files = json.loads(result.stdout)
    assert error == f"cgns: {message} in 't.cgns'"
    assert values == [[1], [2]] and files == ["t.cgns"]
    # The old file stays as it was, byte for byte: the save, too, writes a new file beside it.
    assert unchanged


# In a child process over a file system that writes less than it is asked (the short_write
# shim: all bytes but the last of each write, and at most argv[4] bytes unless it is 0): writes
# the tree of root/a (200,000 int64 items: more than one buffer of YAML text) and root/b (the
# int32 items 1 and 2) whole to t.cgns or t.yaml (argv[2]), or saves root/a into that file as it
# holds root/a = [7] and root/b (argv[3]); prints the writes cut short; then does the same to
# u.cgns or u.yaml without the shim.
SHORT_WRITES = textwrap.dedent("""
    import ctypes, os, sys
    sys.path.insert(0, sys.argv[1])
    import numpy as np
    import core

    ext, operation, at_most = sys.argv[2], sys.argv[3], sys.argv[4]
    made = ctypes.CDLL(None).short_writes_made
    made.restype = ctypes.c_long

    def tree(a):
        root, first, second = core.Node("root"), core.Node("a"), core.Node("b")
        first.set_data(core.Array.from_numpy(a))
        second.set_data(core.Array.from_numpy(np.array([1, 2], np.int32)))
        root.add_child(first)
        root.add_child(second)
        return root

    def write(name, shortened):
        new = tree(np.arange(200000, dtype=np.int64))
        if operation == "save":
            tree(np.array([7], np.int64)).write(name)
        # Writes and saves make the new file beside its name first.
        if shortened:
            os.environ["SHORT_WRITES_FOR"] = "." + name + ".partial-"
            os.environ["SHORT_WRITES_AT_MOST"] = at_most
        if operation == "save":
            new.get_at_path("root/a").save_this_node_only(name, "hdf5" if ext == "cgns" else "yaml")
        else:
            new.write(name)
        os.environ.pop("SHORT_WRITES_FOR", None)

    write("t." + ext, True)
    print(made())
    write("u." + ext, False)
""")


@pytest.mark.parametrize("at_most", [0, 4096], ids=["all-but-one", "at-most-a-page"])
@pytest.mark.parametrize("operation", ["write", "save"])
@pytest.mark.parametrize("ext", ["cgns", "yaml"])
def test_writes_that_the_file_system_cuts_short_are_written_on_to_the_end(workdir, ext, operation, at_most):
    # A write(2) or pwrite(2) may write less than it was asked to: the writer writes the rest,
    # so that the file holds the tree whole (YAML: the bytes of a write without such cuts).
    modules = str(pathlib.Path(core.__file__).parent)
    result = run_child(SHORT_WRITES, modules, ext, operation, str(at_most), shim="short_write")
    assert result.returncode == 0, result.stderr
    assert int(result.stdout) > 0  # the shim cut writes of the file short
    assert sorted(os.listdir(".")) == ["t." + ext, "u." + ext]
    read = core.read_cgns if ext == "cgns" else core.read_yaml
    expected = node("root", node("a", data=np.arange(200000, dtype=np.int64)), node("b", data=np.int32([1, 2])))
    assert tree_summary(read("t." + ext)) == tree_summary(expected)
    if ext == "yaml":
        assert pathlib.Path("t.yaml").read_bytes() == pathlib.Path("u.yaml").read_bytes()


# In a child process over a file system that stops taking the bytes of t.yaml (the short_write
# shim) once argv[3] bytes of its new file are written: writes root/a (200,000 int64 items) whole
# over the file of root/a = [7], or saves it into that file (argv[2]); prints the error.
STALLED_WRITE = textwrap.dedent("""
    import os, sys
    sys.path.insert(0, sys.argv[1])
    import numpy as np
    import core

    root, mine = core.Node("root"), core.Node("a")
    root.add_child(mine)
    mine.set_data(core.Array.from_numpy(np.arange(200000, dtype=np.int64)))
    os.environ["SHORT_WRITES_FOR"] = ".t.yaml.partial-"
    os.environ["SHORT_WRITES_NONE_AFTER"] = sys.argv[3]
    try:
        if sys.argv[2] == "save":
            mine.save_this_node_only("t.yaml", "yaml")
        else:
            root.write("t.yaml")
        print("OK")
    except RuntimeError as error:
        print(error)
""")


@pytest.mark.parametrize("after", [0, 1000], ids=["from-the-start", "amid-the-items"])
@pytest.mark.parametrize("operation", ["write", "save"])
def test_a_yaml_write_that_the_file_system_takes_nothing_of_fails_and_keeps_the_old_file(workdir, operation, after):
    # A write(2) that writes nothing sets no errno: the error says so, not what errno held.
    core.write_yaml("t.yaml", node("root", node("a", data=np.int64([7]))))
    before = pathlib.Path("t.yaml").read_bytes()
    modules = str(pathlib.Path(core.__file__).parent)
    result = run_child(STALLED_WRITE, modules, operation, str(after), shim="short_write")
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "yaml: cannot write the file: the system wrote none of the bytes given in 't.yaml'"
    assert os.listdir(".") == ["t.yaml"] and pathlib.Path("t.yaml").read_bytes() == before


# Run in a child process over a faulty system (a fault shim): writes name whole (or, with argv[4]
# "save", saves the node alone in place), its mutable node given new data, while the environment
# holds the variables of the JSON object argv[3], which tell the shim what fails; prints the
# error (or None), the values read back and the files.
WRITE_UNDER_FAULTS = textwrap.dedent("""
    import json, os, sys
    sys.path.insert(0, sys.argv[1])
    import numpy as np
    import core

    name = sys.argv[2]
    read = core.read_yaml if name.endswith(".yaml") else core.read_cgns
    tree = read(name)
    tree.get_at_path("root/mutable").set_data(core.Array.from_numpy(np.array([9], np.int32)))
    faults = json.loads(sys.argv[3])
    os.environ.update(faults)
    try:
        if sys.argv[4:] == ["save"]:
            tree.get_at_path("root/mutable").save_this_node_only(name, "yaml" if name.endswith(".yaml") else "hdf5")
        else:
            tree.write(name)
        error = None
    except Exception as raised:
        error = [type(raised).__name__, str(raised)]
    for variable in faults:
        del os.environ[variable]
    back = read(name)
    print(json.dumps([error, [back.get_at_path(f"root/{n}").data().to_numpy().tolist() for n in ("mutable", "stable")],
                      sorted(os.listdir("."))]))
""")


def write_under_faults(name, shim, faults, *operation):
    """(error, values, files) of WRITE_UNDER_FAULTS with the shim, faults its variables."""
    result = run_child(WRITE_UNDER_FAULTS, os.path.dirname(core.__file__), name, json.dumps(faults), *operation,
                       shim=shim)
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout)


@pytest.mark.parametrize("name, write, read", TREE_FILE_FORMATS, ids=FORMAT_IDS)
@pytest.mark.parametrize("where, number, failure, values", [
    # The new file cannot be synced: the old one stays.
    ("file", errno.EIO, "cannot write the file: {}", [1]),
    # The new file is in place, but that may not last a crash: the write says so.
    ("folder", errno.EIO, "the file is replaced, but its folder cannot be synced: {}", [9]),
    ("folder", errno.ENOSPC, "the file is replaced, but its folder cannot be synced: {}", [9]),
    # A folder that the file system cannot sync at all (EINVAL) is no failure.
    ("folder", errno.EINVAL, None, [9]),
], ids=["file-EIO", "folder-EIO", "folder-ENOSPC", "folder-EINVAL"])
def test_a_write_whose_sync_fails_says_so_and_what_it_left(workdir, name, write, read, where, number, failure, values):
    write(name, two_values_tree())
    error, back, files = write_under_faults(name, "failing_sync", {"SYNC_FAILS": where, "SYNC_ERRNO": str(number)})
    prefix = "cgns" if name.endswith(".cgns") else "yaml"
    assert error == (None if failure is None else
                     ["RuntimeError", f"{prefix}: {failure.format(os.strerror(number))} in '{name}'"])
    assert back == [values, [2]]
    assert files == [name]


# A saved file is written anew, as a whole write writes it.
@pytest.mark.parametrize("name", ["t.cgns", "t.yaml"])
@pytest.mark.parametrize("where, failure, values", [
    ("file", "cannot write the file: {}", [1]),
    ("folder", "the file is replaced, but its folder cannot be synced: {}", [9]),
], ids=["file", "folder"])
def test_an_in_place_save_whose_sync_fails_says_so(workdir, name, where, failure, values):
    (core.write_yaml if name.endswith(".yaml") else core.write_cgns)(name, two_values_tree())
    error, back, files = write_under_faults(name, "failing_sync", {"SYNC_FAILS": where, "SYNC_ERRNO": str(errno.EIO)},
                                            "save")
    prefix = "cgns" if name.endswith(".cgns") else "yaml"
    assert error == (None if failure is None else
                     ["RuntimeError", f"{prefix}: {failure.format(os.strerror(errno.EIO))} in '{name}'"])
    assert back == [values, [2]]
    assert files == [name]


def write_while_calls_fail(name, call, names, number, times="", after=0):
    """(error, values, files) of writing name while the calls named call on the files whose names
    begin with names (formatted with name) fail with the error number number: all of them or
    only times of them, after the first after (the failing_call shim)."""
    return write_under_faults(name, "failing_call", {
        "FAILING_CALL": call, "FAILING_FOR": names.format(name), "FAILING_ERRNO": str(number),
        "FAILING_TIMES": str(times), "FAILING_AFTER": str(after)})


@pytest.mark.parametrize("name, write, read", TREE_FILE_FORMATS, ids=FORMAT_IDS)
@pytest.mark.parametrize("number", [errno.ENOLCK, errno.EINVAL, errno.EOPNOTSUPP])
@pytest.mark.parametrize("lock_file", [False, True], ids=["no lock file", "a lock file there"])
def test_a_file_system_without_record_locks_is_written_without_one(workdir, name, write, read, number, lock_file):
    # Where the file system takes no lock (NFS without its lock service, say), the writer writes
    # without one: the lock file that it made goes, one that was there before stays.
    write(name, two_values_tree())
    if lock_file:
        (workdir / f".{name}.lock").touch()
    error, back, files = write_while_calls_fail(name, "lock", ".{}.lock", number)
    assert (error, back) == (None, [[9], [2]])
    assert files == sorted([name] + ([f".{name}.lock"] if lock_file else []))


@pytest.mark.parametrize("name, call, names, number", [
    (name, call, names, number) for name in ("t.cgns", "t.yaml")
    for call, names, number in [
        ("lock", ".{}.lock", errno.EINTR),  # a lock that a signal cuts short is asked for again
        ("lock", ".{}.lock", errno.EACCES),  # as is one that another lock holds, as some systems say
        ("ftruncate", ".{}.lock", errno.EIO),  # the lock holds without the process id of its holder
        ("pwrite", ".{}.lock", errno.EIO)]
] + [("t.yaml", "write", ".{}.partial-", errno.EINTR)])  # a write of a YAML file too (HDF5 writes with pwrite)
def test_calls_that_a_signal_cuts_short_or_that_fail_on_the_lock_file_leave_a_whole_write(workdir, name, call, names,
                                                                                          number):
    (core.write_yaml if name.endswith(".yaml") else core.write_cgns)(name, two_values_tree())
    assert write_while_calls_fail(name, call, names, number, times=1) == [None, [[9], [2]], [name]]


@pytest.mark.parametrize("name, write, read", TREE_FILE_FORMATS, ids=FORMAT_IDS)
@pytest.mark.parametrize("call, number", [("lock", errno.EDEADLK), ("lock", errno.EIO), ("fstat", errno.EIO)],
                         ids=["EDEADLK", "EIO", "fstat-EIO"])
def test_a_lock_that_fails_otherwise_than_by_another_writer_stops_the_write(workdir, name, write, read, call, number):
    # The lock file that the writer made stays: another writer may have opened it since, whose
    # lock must stay on the file of that name. It holds no lock: the next write takes it.
    write(name, two_values_tree())
    prefix = "cgns" if name.endswith(".cgns") else "yaml"
    assert write_while_calls_fail(name, call, ".{}.lock", number) == [
        ["RuntimeError", f"{prefix}: cannot lock the file: {os.strerror(number)} in '{name}'"], [[1], [2]],
        [f".{name}.lock", name]]
    write(name, node("root"))
    assert tree_summary(read(name)) == tree_summary(node("root")) and os.listdir(".") == [name]


@pytest.mark.parametrize("name, write, read", TREE_FILE_FORMATS, ids=FORMAT_IDS)
@pytest.mark.parametrize("call, names, number, times, failure", [
    # the old file's owner and permissions unknown: the new file would take those of a new file
    ("fstat", "{}", errno.EIO, 1, "cannot keep the owner of the file: {}"),
    ("fchmod", ".{}.partial-", errno.EPERM, "", "cannot keep the permissions of the file: {}"),
    ("renameat", "{}", errno.EIO, "", "cannot replace the file: {}"),
    ("renameat", "{}", errno.EXDEV, "", "cannot replace the file: {}"),
], ids=["owner", "permissions", "rename-EIO", "rename-EXDEV"])
def test_a_new_file_that_cannot_take_the_old_one_s_permissions_or_place_leaves_it_alone(workdir, name, write, read,
                                                                                       call, names, number, times,
                                                                                       failure):
    write(name, two_values_tree())
    prefix = "cgns" if name.endswith(".cgns") else "yaml"
    assert write_while_calls_fail(name, call, names, number, times) == [
        ["RuntimeError", f"{prefix}: {failure.format(os.strerror(number))} in '{name}'"], [[1], [2]], [name]]


@pytest.mark.parametrize("call, after, failure", [
    # close(2) is where some file systems (NFS) report a failed write
    ("close", 0, "cannot write the file: {}"),
    ("fstat", 0, "cannot keep the owner of the file: {}"),
    # once given the old file's owner, when that is another (which only root may give)
    ("fstat", 1, "cannot keep the owner of the file: {}"),
], ids=["close", "fstat", "fstat after chown"])
def test_a_new_yaml_file_that_fails_to_close_or_to_tell_its_owner_leaves_the_old_one_alone(workdir, call, after,
                                                                                          failure):
    core.write_yaml("t.yaml", two_values_tree())
    if after:
        if os.geteuid() != 0:
            pytest.skip("giving a file to another owner needs root")
        os.chown("t.yaml", 65534, 65533)
    assert write_while_calls_fail("t.yaml", call, ".{}.partial-", errno.EIO, times=1, after=after) == [
        ["RuntimeError", f"yaml: {failure.format(os.strerror(errno.EIO))} in 't.yaml'"], [[1], [2]], ["t.yaml"]]
    assert os.stat("t.yaml").st_uid == (65534 if after else os.geteuid())


@pytest.mark.parametrize("call, number, times, after, files", [
    # a lock file removed by its holder between the writer's two opens of it is looked for again
    # (the one there is taken, and goes when the writer is done)
    ("openat", errno.ENOENT, 1, 1, ["t.yaml"]),
    # where the lock file alone cannot be made, the write goes on without it
    ("openat", errno.EROFS, "", 0, ["t.yaml"]),
    ("openat", errno.EACCES, "", 0, ["t.yaml"]),
    # the lock file's status untold when it is made, or when the writer is done (the lock file
    # stays: the writer cannot tell that its name still holds it)
    ("fstat", errno.EIO, 1, 1, ["t.yaml"]),
    ("fstat", errno.EIO, 1, 2, [".t.yaml.lock", "t.yaml"]),
], ids=["removed meanwhile", "EROFS", "EACCES", "fstat made", "fstat done"])
def test_a_lock_file_that_the_system_hands_out_otherwise_than_asked_leaves_a_whole_write(workdir, call, number, times,
                                                                                       after, files):
    core.write_yaml("t.yaml", two_values_tree())
    if number == errno.ENOENT:
        (workdir / ".t.yaml.lock").touch()
    assert write_while_calls_fail("t.yaml", call, ".{}.lock", number, times, after) == [None, [[9], [2]], files]


def test_a_lock_file_that_cannot_be_opened_stops_the_write(workdir):
    core.write_yaml("t.yaml", two_values_tree())
    (workdir / ".t.yaml.lock").touch()
    assert write_while_calls_fail("t.yaml", "openat", ".{}.lock", errno.EMFILE, after=1) == [
        ["RuntimeError", f"yaml: cannot lock the file: cannot open its lock file '.t.yaml.lock': "
                         f"{os.strerror(errno.EMFILE)} in 't.yaml'"], [[1], [2]], [".t.yaml.lock", "t.yaml"]]


@pytest.mark.parametrize("call, names, failure", [
    ("fstat", "links", "cannot create the file: {}"),             # the folder of the link
    ("readlinkat", "t.yaml", "cannot read the symbolic link: {}"),  # the link itself
])
def test_a_link_that_the_system_fails_to_follow_stops_the_write(workdir, call, names, failure):
    os.mkdir("data")
    os.mkdir("links")
    core.write_yaml("data/t.yaml", two_values_tree())
    os.symlink("../data/t.yaml", "links/t.yaml")
    error, back, files = write_while_calls_fail("links/t.yaml", call, names, errno.EIO, times=1)
    assert error == ["OSError", f"[Errno {errno.EIO}] yaml: {failure.format(os.strerror(errno.EIO))}: 'links/t.yaml'"]
    assert (back, files, os.listdir("data")) == ([[1], [2]], ["data", "links"], ["t.yaml"])


# Symbolic links, modes and what is replaced

@pytest.mark.parametrize("name, write, read", TREE_FILE_FORMATS, ids=FORMAT_IDS)
def test_a_file_is_replaced_through_its_symbolic_links_with_its_mode(workdir, name, write, read):
    (workdir / "data").mkdir()
    target = workdir / "data" / name
    write(str(target), two_values_tree())
    os.chmod(target, 0o640)
    # Relative targets, each from the folder of its link.
    (workdir / "links").mkdir()
    os.symlink(os.path.join("..", "data", name), "links/link")
    os.symlink("link", "links/link2")
    tree = two_values_tree()
    tree.get_at_path("root/mutable").set_data(array([5], np.int32))
    write("links/link2", tree)
    assert os.readlink("links/link2") == "link" and os.readlink("links/link") == os.path.join("..", "data", name)
    assert stat.S_IMODE(os.stat(target).st_mode) == 0o640
    assert values_at(read(str(target)), "root/mutable") == [5]
    assert sorted(os.listdir(workdir / "data")) == [name] and sorted(os.listdir(workdir)) == ["data", "links"]


def link_chain(name, count):
    """link1 -> link2 -> ... -> link<count> -> name, each a relative link; the first link's name."""
    for k in range(count, 0, -1):
        os.symlink(name if k == count else f"link{k + 1}", f"link{k}")
    return "link1"


# A chain of links is followed to its end, as the system follows one: up to 40 links, the
# last of them included, and refused past them (ELOOP) by the writer and the reader alike.
@pytest.mark.parametrize("count", [12, 40])
@pytest.mark.parametrize("name, write, read", TREE_FILE_FORMATS, ids=FORMAT_IDS)
def test_a_chain_of_symbolic_links_is_written_and_read_through(workdir, name, write, read, count):
    write(name, two_values_tree())
    first = link_chain(name, count)
    tree = two_values_tree()
    tree.get_at_path("root/mutable").set_data(array([5], np.int32))
    write(first, tree)
    assert values_at(read(first), "root/mutable") == [5] and values_at(read(name), "root/mutable") == [5]
    assert all(os.path.islink(f"link{k}") for k in range(1, count + 1)) and os.path.isfile(name)
    assert len(os.listdir(".")) == count + 1


@pytest.mark.parametrize("name, write, read", TREE_FILE_FORMATS, ids=FORMAT_IDS)
def test_a_chain_of_more_than_forty_symbolic_links_is_refused_as_the_system_refuses_it(workdir, name, write, read):
    write(name, two_values_tree())
    before = (workdir / name).read_bytes()
    first = link_chain(name, 41)
    prefix = "cgns" if name.endswith(".cgns") else "yaml"
    with pytest.raises(OSError) as written:
        write(first, two_values_tree())
    assert written.value.errno == errno.ELOOP
    assert str(written.value) == (f"[Errno {errno.ELOOP}] {prefix}: cannot follow the symbolic links: "
                                  f"{os.strerror(errno.ELOOP)}: '{first}'")
    with pytest.raises(OSError) as refused:
        read(first)
    assert str(refused.value) == (f"[Errno {errno.ELOOP}] {prefix}: cannot open the file: "
                                  f"{os.strerror(errno.ELOOP)}: '{first}'")
    assert (workdir / name).read_bytes() == before and len(os.listdir(".")) == 42


@pytest.mark.parametrize("name, write, read", TREE_FILE_FORMATS, ids=FORMAT_IDS)
def test_a_file_is_replaced_through_a_link_whose_size_the_system_does_not_give(workdir, name, write, read):
    # /proc gives its links a size of 64 bytes whatever their target: this one's is longer.
    target = workdir / ("long" * 30 + name)
    write(str(target), two_values_tree())
    fd = os.open(target, os.O_RDONLY)
    try:
        link = f"/proc/self/fd/{fd}"
        assert len(os.readlink(link)) > os.lstat(link).st_size
        tree = two_values_tree()
        tree.get_at_path("root/mutable").set_data(array([5], np.int32))
        write(link, tree)
    finally:
        os.close(fd)
    assert values_at(read(str(target)), "root/mutable") == [5]
    assert os.listdir(workdir) == [target.name]


def test_node_files_are_saved_through_symbolic_links(workdir):
    root = two_values_tree()
    root.write("real.cgns")
    os.chmod("real.cgns", 0o600)
    os.symlink("real.cgns", "link.cgns")
    root.get_at_path("root/mutable").set_data(array([6], np.int32))
    root.write("link.cgns")
    root.get_at_path("root/stable").set_data(array([7], np.int32))
    root.get_at_path("root/stable").save_this_node_only("link.cgns", "hdf5")
    assert os.path.islink("link.cgns") and stat.S_IMODE(os.stat("real.cgns").st_mode) == 0o600
    stored = core.read_cgns("real.cgns")
    assert (values_at(stored, "root/mutable"), values_at(stored, "root/stable")) == ([6], [7])


@pytest.mark.parametrize("name, write, read", TREE_FILE_FORMATS, ids=FORMAT_IDS)
def test_a_cycle_of_symbolic_links_is_refused_as_the_system_refuses_it(workdir, name, write, read):
    os.symlink("other" + name, name)
    os.symlink(name, "other" + name)
    with pytest.raises(OSError) as error:
        write(name, two_values_tree())
    prefix = "cgns" if name.endswith(".cgns") else "yaml"
    assert error.value.errno == errno.ELOOP
    assert str(error.value) == (f"[Errno {errno.ELOOP}] {prefix}: cannot follow the symbolic links: "
                                f"{os.strerror(errno.ELOOP)}: '{name}'")
    assert sorted(os.listdir(".")) == sorted([name, "other" + name])


@pytest.mark.parametrize("name, write, read", TREE_FILE_FORMATS, ids=FORMAT_IDS)
def test_a_dangling_symbolic_link_gets_its_target_written(workdir, name, write, read):
    os.symlink("new." + name, "link")
    write("link", two_values_tree())
    assert os.path.islink("link") and values_at(read("new." + name), "root/stable") == [2]


# With its owner and group kept, the set-user-id, set-group-id and sticky bits stay as well.
@pytest.mark.parametrize("mode", [0o604, 0o4755, 0o2750, 0o1644, 0o6711], ids=oct)
@pytest.mark.parametrize("name, write", [("t.cgns", core.write_cgns), ("t.yaml", core.write_yaml)], ids=FORMAT_IDS)
def test_a_replaced_file_keeps_its_permission_bits(workdir, name, write, mode):
    write(name, node("root"))
    os.chmod(name, mode)
    write(name, node("root", node("a")))
    assert oct(stat.S_IMODE(os.stat(name).st_mode)) == oct(mode)


def posix_acl(*entries):
    """The value of system.posix_acl_access for (tag, permissions, id) entries, in order."""
    import struct
    return struct.pack("<I", 2) + b"".join(struct.pack("<HHI", tag, permissions, ident)
                                            for tag, permissions, ident in entries)


# The owner's, a named user's (1234, read), the group's, the mask's and the others' entries.
ACL = posix_acl((0x01, 6, 0xFFFFFFFF), (0x02, 4, 1234), (0x04, 4, 0xFFFFFFFF), (0x10, 4, 0xFFFFFFFF),
                (0x20, 0, 0xFFFFFFFF))
# A folder's default ACL, which a file made in it takes as its own ACL: another named user (4321).
DEFAULT_ACL = posix_acl((0x01, 7, 0xFFFFFFFF), (0x02, 7, 4321), (0x04, 5, 0xFFFFFFFF), (0x10, 7, 0xFFFFFFFF),
                        (0x20, 0, 0xFFFFFFFF))


def save_a(name, tree):
    """Saves the node root/a of tree alone into the file name."""
    tree.get_at_path("root/a").save_this_node_only(name, "yaml" if name.endswith(".yaml") else "hdf5")


@pytest.mark.skipif(os.geteuid() != 0, reason="giving a file to another owner needs root")
@pytest.mark.parametrize("name, write", [("t.cgns", core.write_cgns), ("t.yaml", core.write_yaml), ("t.cgns", save_a),
                                         ("t.yaml", save_a)], ids=FORMAT_IDS + ["cgns-save", "yaml-save"])
# In a folder with a default ACL, the new file has an ACL of its own before the old one's is set.
@pytest.mark.parametrize("folder_acl", [None, DEFAULT_ACL], ids=["plain folder", "folder with a default ACL"])
def test_a_replaced_file_keeps_its_owner_group_and_extended_attributes(workdir, name, write, folder_acl):
    if folder_acl is not None:
        try:
            os.setxattr(".", "system.posix_acl_default", folder_acl)
        except OSError as error:
            pytest.skip(f"the file system takes no default ACLs here: {error}")
    (core.write_yaml if name.endswith(".yaml") else core.write_cgns)(name, node("root", node("a")))
    os.chown(name, 65534, 65533)
    os.chmod(name, 0o640)
    try:
        os.setxattr(name, "user.origin", b"kept")
        # An attribute whose value is empty is an attribute all the same.
        os.setxattr(name, "user.flag", b"")
        os.setxattr(name, "system.posix_acl_access", ACL)
    except OSError as error:
        pytest.skip(f"the file system takes no extended attributes or ACLs here: {error}")
    write(name, node("root", node("a", data=[1])))
    assert values_at((core.read_yaml if name.endswith(".yaml") else core.read_cgns)(name), "root/a") == [1]
    status = os.stat(name)
    assert (status.st_uid, status.st_gid, stat.S_IMODE(status.st_mode)) == (65534, 65533, 0o640)
    assert os.getxattr(name, "user.origin") == b"kept"
    assert os.getxattr(name, "user.flag") == b""
    assert os.getxattr(name, "system.posix_acl_access") == ACL


@pytest.mark.parametrize("name, write, read", TREE_FILE_FORMATS, ids=FORMAT_IDS)
def test_a_new_file_is_synced_before_it_replaces_the_old_and_its_folder_after(workdir, name, write, read):
    if shutil.which("strace") is None:
        pytest.skip("strace is not installed")
    write(name, two_values_tree())
    code = f"""
        import sys
        sys.path.insert(0, {str(pathlib.Path(core.__file__).parent)!r})
        import core
        core.{write.__name__}({name!r}, core.{'read_cgns' if name.endswith('.cgns') else 'read_yaml'}({name!r}))
    """
    # The sanitizer's leak check refuses to run under ptrace: the traced child goes without it.
    env = without_leak_check(os.environ)
    traced = subprocess.run(["strace", "-f", "-qq", "-e", "trace=fsync,fdatasync,rename,renameat,renameat2",
                             sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True, env=env)
    if traced.returncode != 0 and "ptrace" in traced.stderr:
        pytest.skip(f"strace cannot trace here: {traced.stderr.strip()}")
    assert traced.returncode == 0, traced.stderr
    calls = [line.split("(")[0].split()[-1] for line in traced.stderr.splitlines()
             if "(" in line and ("sync" in line or "rename" in line)]
    renames = [i for i, call in enumerate(calls) if call.startswith("rename")]
    assert len(renames) == 1, traced.stderr
    assert "fsync" in calls[:renames[0]] or "fdatasync" in calls[:renames[0]], traced.stderr
    assert "fsync" in calls[renames[0]:], traced.stderr


@pytest.mark.parametrize("name, write, read", TREE_FILE_FORMATS, ids=FORMAT_IDS)
def test_files_in_a_working_folder_deeper_than_path_max_are_written_saved_and_read(workdir, name, write, read):
    for _ in range(20):
        os.mkdir("f" * 250)
        os.chdir("f" * 250)
    assert len(os.getcwd()) > 4096
    write(name, two_values_tree())
    tree = read(name)
    tree.get_at_path("root/mutable").set_data(array([5], np.int32))
    tree.get_at_path("root/mutable").save_this_node_only(name, "yaml" if name.endswith(".yaml") else "hdf5")
    assert values_at(read(name), "root/mutable") == [5]
    write(name, tree)
    assert sorted(os.listdir(".")) == [name]


@pytest.mark.parametrize("name, write, read", TREE_FILE_FORMATS, ids=FORMAT_IDS)
def test_a_regular_file_in_the_place_of_a_folder_is_not_a_directory(workdir, name, write, read):
    open("file", "w").close()
    with pytest.raises(NotADirectoryError, match="cannot create the file: Not a directory"):
        write(os.path.join("file", name), two_values_tree())


@pytest.mark.parametrize("filename, error", [("", FileNotFoundError), (".", IsADirectoryError),
                                             ("..", IsADirectoryError), ("folder/", IsADirectoryError)])
@pytest.mark.parametrize("name, write, read", TREE_FILE_FORMATS, ids=FORMAT_IDS)
def test_no_name_or_a_folders_name_is_refused_as_the_system_refuses_it(workdir, name, write, read, filename, error):
    os.mkdir("folder")
    with pytest.raises(error, match="cannot create the file"):
        write(filename, two_values_tree())
    assert os.listdir(".") == ["folder"] and os.listdir("folder") == []


@pytest.mark.parametrize("name, write, read", TREE_FILE_FORMATS, ids=FORMAT_IDS)
def test_a_name_too_long_is_refused_by_the_write_before_anything_else(workdir, name, write, read):
    long_name = "n" * (256 - len(name)) + name
    with pytest.raises(OSError, match="cannot create the file: File name too long") as error:
        write(long_name, two_values_tree())
    assert error.value.errno == errno.ENAMETOOLONG
    assert os.listdir(".") == []


@pytest.mark.parametrize("name, write, read", TREE_FILE_FORMATS, ids=FORMAT_IDS)
def test_writing_tree_files_leaves_no_file_open(workdir, name, write, read):
    tree = two_values_tree()
    first = tree.children()[0].name
    backend = "yaml" if name.endswith(".yaml") else "hdf5"

    def writes():
        # A new file, a file replaced, a node saved in place, and a write that is refused.
        if os.path.exists("new" + name):
            os.remove("new" + name)
        write("new" + name, tree)
        write(name, tree)
        tree.get_at_path(f"{tree.name}/{first}").save_this_node_only(name, backend)
        with pytest.raises(OSError):
            write(os.path.join("missing", name), tree)

    writes()  # the first write of each kind may open what stays open
    before = open_descriptors()
    for _ in range(20):
        writes()
    assert open_descriptors() - before == set()


# In a child process that holds every descriptor it may open but free ones (argv[2] of them),
# for free from 0 up: writes t.yaml whole, saves root/mutable in place, reads it back. Prints
# for each the outcome (the error's type and text, or "done"), the folder's names after it and
# what a read with every descriptor free gives.
FEW_DESCRIPTORS = OUT_OF_DESCRIPTORS + textwrap.dedent("""
    import json, sys
    sys.path.insert(0, sys.argv[1])
    import numpy as np
    import core

    tree = core.Node("root")
    for name, value in [("mutable", 1), ("stable", 2)]:
        child = core.Node(name)
        child.set_data(core.Array.from_numpy(np.array([value], np.int32)))
        tree.add_child(child)
    core.write_yaml("t.yaml", tree)
    mutable = tree.get_at_path("root/mutable")
    operations = {"write": lambda: core.write_yaml("t.yaml", tree),
                  "save": lambda: mutable.save_this_node_only("t.yaml", "yaml"),
                  "read": lambda: core.read_yaml("t.yaml")}
    outcomes = []
    for free in range(int(sys.argv[2])):
        for operation, run in operations.items():
            mutable.set_data(core.Array.from_numpy(np.array([10 * free + len(outcomes)], np.int32)))
            held = hold_descriptors_but(free)
            try:
                run()
                outcome = ["done"]
            except Exception as error:
                outcome = [type(error).__name__, getattr(error, "errno", None), str(error)]
            for fd in held:
                os.close(fd)
            stored = core.read_yaml("t.yaml").get_at_path("root/mutable").data().to_numpy().tolist()
            outcomes.append([operation, free, outcome, sorted(os.listdir(".")), stored,
                             mutable.data().to_numpy().tolist()])
    print(json.dumps(outcomes))
""")


# Out of file descriptors at any point of a write, a save in place or a read: each is refused
# with the system's reason, naming the file, and leaves the file as it was and nothing beside it;
# with enough of them, each does its work. (The sanitizer runtime's checks need descriptors of
# their own.)
@pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                    reason="the sanitizer runtime needs file descriptors of its own for its checks")
def test_writes_saves_and_reads_out_of_file_descriptors_say_so_and_leave_the_file_whole(workdir):
    result = run_child(FEW_DESCRIPTORS, os.path.dirname(core.__file__), "12")
    assert result.returncode == 0, result.stderr
    outcomes = json.loads(result.stdout)
    refused = {"write": 0, "save": 0, "read": 0}
    stored = 1
    for operation, free, outcome, names, now, mine in outcomes:
        assert names == ["t.yaml"], (operation, free, outcome, names)
        if outcome == ["done"]:
            if operation != "read":
                stored = mine[0]
        else:
            refused[operation] += 1
            # The system's error (OSError), or the lock's (RuntimeError), each with its reason.
            kind, number, message = outcome
            if kind == "OSError":
                assert number == errno.EMFILE and message.startswith(f"[Errno {errno.EMFILE}] yaml: "), outcome
                assert message.endswith(f": {os.strerror(errno.EMFILE)}: 't.yaml'"), outcome
            else:
                assert kind == "RuntimeError" and message.startswith("yaml: cannot lock the file: "), outcome
                assert message.endswith(f": {os.strerror(errno.EMFILE)} in 't.yaml'"), outcome
        assert now == [stored], (operation, free, outcome)
    # The first attempts fail, the last succeed.
    assert all(count > 0 for count in refused.values()), refused
    assert [o[2] for o in outcomes[-3:]] == [["done"]] * 3


@pytest.mark.parametrize("name, write, read", TREE_FILE_FORMATS, ids=FORMAT_IDS)
def test_what_is_not_a_regular_file_is_not_replaced(workdir, name, write, read):
    os.mkdir(name)
    with pytest.raises(RuntimeError, match=f"cannot replace it: it is not a regular file in '{name}'"):
        write(name, two_values_tree())
    assert os.path.isdir(name)


# What the writers refuse

def test_the_cgns_writer_refuses_a_link_node_with_children(workdir):
    link = node("l", node("inside"))
    link.set_link_target(".", "/root/other")
    refused_untouched(workdir, "t.cgns", core.write_cgns, node("root", link, node("other")),
                      "node 'root/l': the link node has children")


def test_a_unicode_array_of_several_items_is_neither_written_nor_saved(workdir):
    texts = array(["ab", "c"], "U2")
    refused_untouched(workdir, "t.cgns", core.write_cgns, node("root", node("a", data=texts)),
                      "node 'root/a': a Unicode array of several items cannot be stored")
    tree = node("root", node("a", data=[1]))
    core.write_cgns("t.cgns", tree)
    before = (workdir / "t.cgns").read_bytes()
    tree.get_at_path("root/a").set_data(texts)
    with pytest.raises(RuntimeError, match="a Unicode array of several items cannot be stored"):
        tree.get_at_path("root/a").save_this_node_only("t.cgns", "hdf5")
    assert (workdir / "t.cgns").read_bytes() == before


# CGNS stores an array of no dimensions (one item) as one item of one dimension; YAML keeps its
# shape.
@pytest.mark.parametrize("value, dtype", [(np.array(5, np.int32), "int32"), (np.array(-2.5), "float64"),
                                          (np.array(2**40, np.int64), "int64")])
@pytest.mark.parametrize("name, write, read", TREE_FILE_FORMATS, ids=FORMAT_IDS)
def test_an_array_of_no_dimensions_comes_back_as_one_item(workdir, name, write, read, value, dtype):
    scalar = core.Array.from_numpy(value)
    assert (scalar.shape, scalar.size) == ([], 1)
    write(name, node("root", node("s", data=scalar)))
    back = read(name).get_at_path("root/s").data()
    assert (back.dtype, back.shape) == (dtype, [1] if name.endswith(".cgns") else [])
    assert back.to_numpy().reshape(-1).tolist() == [value.item()]


# HDF5 texts end at a NUL: a CGNS link whose target holds one is refused before a file is made,
# and an existing file stays as it was. YAML keeps such a target.
@pytest.mark.parametrize("target_file, target_path", [("f.cgns", "/a\0b"), ("f\0.cgns", "/a"), (".", "\0")],
                         ids=["path", "file", "path of a NUL alone"])
def test_a_cgns_link_whose_target_holds_a_nul_is_refused_before_the_file_is_touched(workdir, target_file, target_path):
    link = node("l")
    link.set_link_target(target_file, target_path)
    tree = node("root", node("a", data=[1]), link)
    with pytest.raises(RuntimeError, match=r"^cgns: node 'root/l': the link target holds a NUL character in 't.cgns'$"):
        core.write_cgns("t.cgns", tree)
    assert os.listdir(workdir) == []
    refused_untouched(workdir, "t.cgns", core.write_cgns, tree, "the link target holds a NUL character")
    core.write_yaml("t.yaml", tree)
    back = core.read_yaml("t.yaml").get_at_path("root/l")
    assert (back.link_target_file(), back.link_target_path()) == (target_file, target_path)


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


# Files that the CGNS tools read

CGNSLIST = shutil.which("cgnslist")


@pytest.mark.skipif(CGNSLIST is None, reason="the CGNS tools are not installed")
def test_cgns_tools_list_our_files(workdir):
    tests.io.test_write_nodes()
    tests.io.test_write_link_nodes()
    nodes = run_tool(CGNSLIST, "-a", "test.cgns").stdout
    assert nodes.split("\n")[:6] == [
        "HDF5 MotherNode  -- Root Node of HDF5 File MT () 0",
        "  +-CGNSLibraryVersion  -- CGNSLibraryVersion_t R4 (1) 4",
        "  +-a  -- DataArray_t I4 (10) 40",
        "    +-b  -- DataArray_t R4 (5) 20",
        "    | +-d  -- DataArray_t MT () 0",
        "    +-c  -- DataArray_t C1 (4) 4",
    ]
    links = run_tool(CGNSLIST, "-a", "test_links.cgns").stdout
    assert "    +-target_link  -> /root/target" in links.split("\n")


def zone_tree():
    tree = core.Node("CGNSTree", "CGNSTree_t")
    base = core.Node("Base", "CGNSBase_t")
    base.set_data(array([3, 3], np.int32))
    tree.add_child(base)
    zone = core.Zone("Zone")
    zone.set_data(array([[3, 2, 0], [3, 2, 0], [3, 2, 0]], np.int32))
    base.add_child(zone)
    grid = core.Node("GridCoordinates", "GridCoordinates_t")
    zone.add_child(grid)
    for axis, name in enumerate(["CoordinateX", "CoordinateY", "CoordinateZ"]):
        coordinate = core.Node(name, "DataArray_t")
        coordinate.set_data(core.Array.from_numpy(np.indices((3, 3, 3), dtype=np.float64)[axis].copy()))
        grid.add_child(coordinate)
    zone.update_shape()
    zone.new_fields([("Pressure", 1.0)], "FlowSolution#Centers")
    location = core.Node("GridLocation", "GridLocation_t")
    location.set_text("CellCenter")
    zone.pick().child_by_name("FlowSolution#Centers").add_child(location)
    note = core.Node("Note", "Descriptor_t")
    note.set_text("")
    base.add_child(note)
    return tree


@pytest.mark.skipif(shutil.which("cgnscheck") is None, reason="the CGNS tools are not installed")
def test_the_cgns_tools_read_cell_centre_fields_and_empty_texts(workdir):
    core.write_cgns("zone.cgns", zone_tree())
    check = run_tool("cgnscheck", "zone.cgns", check=False).stdout
    assert "checking complete" in check and "ERROR" not in check
    listing = [line.lstrip(" |") for line in run_tool("cgnslist", "-a", "zone.cgns", check=False).stdout.split("\n")]
    assert "+-GridLocation  -- GridLocation_t C1 (10) 10" in listing
    assert "+-Note  -- Descriptor_t C1 (1) 1" in listing
    back = core.read_cgns("zone.cgns")
    location = back.get_at_path("CGNSTree/Base/Zone/FlowSolution#Centers/GridLocation")
    assert location.type == "GridLocation_t" and location.data().extract_string() == "CellCenter"


def nodes_of(tree):
    """Every node below and at tree, depth first: its path, type and child names in order."""
    found, stack = [], [tree]
    while stack:
        node = stack.pop()
        found.append((node.path(), node.type, [child.name for child in node.children()]))
        stack.extend(reversed(node.children()))
    return found


@pytest.mark.parametrize("name, write, read", TREE_FILE_FORMATS, ids=FORMAT_IDS)
def test_a_writer_adds_no_node_to_a_container_of_cell_centre_fields(workdir, name, write, read):
    tree = zone_tree()
    centers = tree.get_at_path("CGNSTree/Base/Zone/FlowSolution#Centers")
    centers.pick().child_by_name("GridLocation").detach()
    # With its version node, a CGNS tree is one that the writer takes as it is.
    version = core.Node("CGNSLibraryVersion", "CGNSLibraryVersion_t")
    version.set_data(array([4.0], np.float32))
    tree.add_child(version, False, 0)
    write(name, tree)
    back = read(name)
    assert nodes_of(back) == nodes_of(tree)
    pressure = back.get_at_path("CGNSTree/Base/Zone/FlowSolution#Centers/Pressure")
    assert pressure.position() == 0


@pytest.mark.skipif(shutil.which("cgnscompress") is None, reason="the CGNS tools are not installed")
@pytest.mark.parametrize("command", [["cgnscompress"], ["cgnsconvert", "-h", "-f"]], ids=["compress", "convert"])
def test_files_that_the_cgns_tools_rewrite_read_back(workdir, command):
    core.write_cgns("zone.cgns", zone_tree())
    run_tool(*command, "zone.cgns", "again.cgns", check=False)
    assert tree_summary(core.read_cgns("again.cgns")) == tree_summary(core.read_cgns("zone.cgns"))


# The registered suite's comparison of the trees written and read

# The registered suite's calls module, loaded from its file.
suite_calls = importlib.util.spec_from_file_location("suite_calls",
                                                     pathlib.Path(__file__).parent / "suite" / "calls.py")
calls = importlib.util.module_from_spec(suite_calls)
suite_calls.loader.exec_module(calls)


def at(tree, path):
    return tree.get_at_path(path)


def set_items(path, values):
    def doctor(tree):
        at(tree, path).set_data(core.Array.from_numpy(np.asarray(values)))
    return doctor


def detach(path):
    return lambda tree: at(tree, path).detach()


def move_first(path):
    def doctor(tree):
        child = at(tree, path)
        parent = child.parent()
        child.detach()
        parent.add_child(child, False, 0)
    return doctor


def set_attribute(path, name, value):
    return lambda tree: setattr(at(tree, path), name, value)


# (read test, file name, doctoring of the tree read, path named in the difference)
DOCTORED = [
    ("test_read", "t.cgns", set_items("a/b", np.array([-1, -0.5, 0, 0.5, 2], dtype=np.float32)), "a/b"),
    ("test_read", "t.cgns", lambda tree: at(tree, "a/b").set_data(core.Array()), "a/b"),
    ("test_read", "t.cgns", set_items("a", np.arange(10, dtype=np.int64)), "a"),
    ("test_read", "t.cgns", set_items("a", np.arange(10, dtype=np.int32).reshape(2, 5)), "a"),
    ("test_read", "t.cgns", set_items("a", np.array([0, 1, 2, 3, 4, 5, 6, 7, 8, 0], dtype=np.int32)), "a"),
    ("test_read", "t.cgns", set_items("a/c", np.array([b"tata"])), "a/c"),
    ("test_read", "t.cgns", set_items("a/b/d", np.zeros(1, dtype=np.int32)), "a/b/d"),
    ("test_read", "t.cgns", set_attribute("a/b", "type", "UserDefinedData_t"), "a/b"),
    ("test_read", "t.cgns", set_attribute("a/b/d", "name", "e"), "a/b"),
    ("test_read", "t.cgns", detach("a/b/d"), "a/b"),
    ("test_read", "t.yaml", detach("a/c"), "a"),
    ("test_read", "t.cgns", move_first("a/c"), "a"),
    ("test_read", "t.cgns", lambda tree: at(tree, "a/b/d").add_child(core.Node("e"), False, -1), "a/b/d"),
    ("test_read_links", "l.cgns", lambda tree: at(tree, "root/target_link").clear_link_target(), "root/target_link"),
    ("test_read_links", "l.cgns", lambda tree: at(tree, "root/target_link").set_link_target(".", "/root/a"),
     "root/target_link"),
    ("test_read_yaml_links", "l.yaml",
     lambda tree: at(tree, "root/target_link").set_link_target("other.yaml", "/root/target"), "root/target_link"),
    ("test_read_yaml_links", "l.yaml", set_attribute("root/target_link", "type", ""), "root/target_link"),
    ("test_read_yaml", "y.yaml", set_items("root/matrix", np.ones((3, 2))), "root/matrix"),
    ("test_read_yaml", "y.yaml", set_items("root/matrix", np.ones((2, 3), dtype=np.float32)), "root/matrix"),
    ("test_read_yaml_cgns_tree", "c.yaml", set_items("CGNSTree/CGNSLibraryVersion", np.array([4.0])),
     "CGNSTree/CGNSLibraryVersion"),
    ("test_read_yaml_cgns_tree", "c.yaml", set_items("CGNSTree", np.zeros(1, dtype=np.int32)), "CGNSTree"),
]


def expected_tree(test, filename):
    tree = next(tree for name, _, _, tree, _ in calls.IO_TESTS if name == test)
    return calls.as_stored_in(filename, tree)


@pytest.mark.parametrize("test, filename, doctor, path", DOCTORED)
def test_a_doctored_tree_differs_at_the_doctored_node(tmp_path, monkeypatch, test, filename, doctor, path):
    monkeypatch.chdir(tmp_path)
    tree = getattr(tests.io, test)(filename)
    assert calls.tree_difference(tree, expected_tree(test, filename)) is None
    doctor(tree)
    difference = calls.tree_difference(tree, expected_tree(test, filename))
    assert difference is not None and difference.startswith(path + ":"), difference


@pytest.mark.parametrize("filename", ["w.cgns", "w.yaml"])
def test_a_written_file_is_read_back_whole(tmp_path, monkeypatch, filename):
    monkeypatch.chdir(tmp_path)
    tests.io.test_write_nodes(filename)
    check = calls.writes_tree(filename, calls.NODE_TREE)
    assert check() is None
    # The same file with a grandchild less, as a writer that drops one would leave it.
    yaml = filename.endswith(".yaml")
    tree = (core.read_yaml if yaml else core.read_cgns)(filename)
    tree.children()[0].children()[-1].detach()
    (core.write_yaml if yaml else core.write_cgns)(filename, tree)
    assert check() is not None


@pytest.mark.parametrize("filename, copied, text", [
    ("w.cgns", "tree.yaml", "w.cgns is not an HDF5 file"),
    ("w.yaml", "tree.cgns", "w.yaml is an HDF5 file"),
    ("missing.cgns", None, "no file missing.cgns was written"),
])
def test_a_file_in_the_wrong_format_is_reported(tmp_path, monkeypatch, filename, copied, text):
    monkeypatch.chdir(tmp_path)
    tests.io.test_write_nodes("tree.cgns")
    tests.io.test_write_nodes("tree.yaml")
    if copied is not None:
        (tmp_path / filename).write_bytes((tmp_path / copied).read_bytes())
    assert calls.file_difference(filename)[0] == text
