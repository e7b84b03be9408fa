"""Reading tree files: the trees of the registered io tests read back, files of the CGNS tools,
YAML in its written and hand-written forms, and malformed files made here (CGNS files written by
the library and then broken through HDF5 calls, and YAML texts), each refused with a clear
error that names the file and the node, before anything it declares is allocated; none
crashes, hangs or expands; a YAML file that the disk fails to read is refused with the
system's error. And the library's YAML files as other readers see them: a YAML 1.1
reader (PyYAML's safe_load) and a YAML 1.2 reader (ruamel.yaml) read every text as that text
and every float as the same float; the library's own reader still reads the forms of older
files; zero-item arrays keep their element type and shape.

Covers core/include/core/io.hpp, core/src/io/cgns_reader.cpp, core/src/io/cgns_layout.cpp,
core/src/io/hdf5_handles.cpp, core/src/io/yaml_reader.cpp, core/src/io/yaml_document.cpp,
core/src/io/array_items.cpp, core/src/io/failure.cpp, core/src/io/files.cpp, core/src/text/utf8.cpp
and core/python/core_module.cpp."""

import contextlib
import errno
import json
import math
import os
import pathlib
import re
import shutil
import struct
import subprocess
import sys
import textwrap

import numpy as np
import pytest
import yaml
from ruamel.yaml import YAML

import core
import tests
from harness.build_env import ROOT
from support.arrays import array, open_descriptors
from support.child_processes import OUT_OF_DESCRIPTORS, run_child
from support.tree_files import data_of, run_tool, tree_summary, yaml_data
from support.tree_files import workdir  # noqa: F401  (the fixture)
from support.trees import node
from support import tree_files_hdf5 as h5


# Trees read back

def test_cgns_node_tree_reads_back(workdir):
    tree = tests.io.test_read()
    assert tree_summary(tree) == (
        "a", "DataArray_t", ("int32", list(range(10))), None, [
            ("b", "DataArray_t", ("float32", [-1.0, -0.5, 0.0, 0.5, 1.0]), None, [
                ("d", "DataArray_t", None, None, [])]),
            ("c", "DataArray_t", ("|S4", [b"toto"]), None, []),
        ])


@pytest.mark.parametrize("filename", ["test_read.yaml", "test_read.cgns"])
def test_yaml_tree_reads_back_with_types_and_order(workdir, filename):
    tree = tests.io.test_read_yaml(filename)
    assert tree_summary(tree) == (
        "root", "UserDefinedData_t", None, None, [
            ("integers", "DataArray_t", ("int32", [0, 1, 2, 3, 4, 5]), None, []),
            ("matrix", "DataArray_t", ("float64", [[1.0] * 3] * 2), None, []),
            ("message", "Descriptor_t", ("|S4", [b"hola"]), None, []),
        ])


@pytest.mark.parametrize("reader, filename, root_type, link_type", [
    (tests.io.test_read_links, "test_read_links.cgns", "DataArray_t", ""),
    (tests.io.test_read_yaml_links, "test_read_links.yaml", "UserDefinedData_t", "DataArray_t"),
])
def test_link_trees_read_back(workdir, reader, filename, root_type, link_type):
    tree = reader(filename)
    assert tree_summary(tree) == (
        "root", root_type, None, None, [
            ("target", "DataArray_t", ("int32", [0, 1, 2, 3]), None, []),
            ("target_link", link_type, None, (".", "/root/target"), []),
        ])


@pytest.mark.parametrize("filename", ["test_tree.yaml", "test_tree.cgns"])
def test_cgns_shaped_tree_keeps_its_tree_node(workdir, filename):
    tree = tests.io.test_read_yaml_cgns_tree(filename)
    assert tree_summary(tree) == (
        "CGNSTree", "CGNSTree_t", None, None, [
            ("CGNSLibraryVersion", "CGNSLibraryVersion_t", ("float32", [4.0]), None, []),
            ("Base", "CGNSBase_t", ("int32", [1, 2]), None, []),
        ])


def test_children_of_a_group_without_creation_order_come_back_by_name(workdir):
    with h5.File("plain.cgns", create=True) as f:
        f.create_node("/root")
        for name in ["z", "a", "m"]:
            f.create_node("/root/" + name)
    assert core.read_cgns("plain.cgns").children_names() == ["a", "m", "z"]


def test_root_links_of_an_hdf5_file(workdir):
    tests.io.test_write_link_nodes()
    assert tests.io.list_root_links("test_links.cgns") == [" format", " hdf5version", "CGNSLibraryVersion", "root"]


@pytest.mark.parametrize("name", ["missing.cgns", "test.yaml"])
def test_root_links_refuse_what_is_not_hdf5(workdir, name):
    tests.io.test_write_yaml_nodes()
    with pytest.raises(RuntimeError, match=f"^Could not open HDF5 file: {name}$"):
        tests.io.list_root_links(name)


def test_readers_refuse_missing_and_foreign_files(workdir):
    (workdir / "text.cgns").write_text("not hdf5", encoding="utf-8")
    with pytest.raises(RuntimeError, match="cannot open the file as HDF5"):
        core.read_cgns("text.cgns")
    with pytest.raises(FileNotFoundError, match="cannot open the file: No such file or directory: 'missing.yaml'"):
        core.read_yaml("missing.yaml")
    (workdir / "folder.yaml").mkdir()
    with pytest.raises(IsADirectoryError, match="yaml: cannot read the file: Is a directory: 'folder.yaml'"):
        core.read_yaml("folder.yaml")
    # Through the module, as the registered read tests meet it, the error stays a RuntimeError.
    with pytest.raises(RuntimeError,
                       match="^yaml: cannot create the file: No such file or directory in 'missing/t.yaml'$"):
        tests.io.test_read_yaml("missing/t.yaml")


@pytest.mark.skipif(shutil.which("plot3d_to_cgns") is None, reason="the CGNS tools are not installed")
def test_file_of_the_cgns_tools_reads(workdir):
    # A 2x2x2 grid converted by the CGNS tools.
    (workdir / "grid.xyz").write_text("2 2 2\n0 1 0 1 0 1 0 1\n0 0 1 1 0 0 1 1\n0 0 0 0 1 1 1 1\n", encoding="utf-8")
    run_tool("plot3d_to_cgns", "-s", "-f", "grid.xyz", "grid.cgns")
    tree = core.read_cgns("grid.cgns")
    assert [c.name for c in tree.children()] == ["CGNSLibraryVersion", "Base"]
    zone = tree.get_at_path("CGNSTree/Base/Zone1")
    # Vertex, cell and boundary vertex sizes, one column each.
    assert data_of(zone).tolist() == [[2, 1, 0], [2, 1, 0], [2, 1, 0]]
    x = data_of(tree.get_at_path("CGNSTree/Base/Zone1/GridCoordinates/CoordinateX"))
    assert x.shape == (2, 2, 2) and x[1, 0, 0] == 1.0 and x[0, 1, 1] == 0.0


def test_reading_tree_files_leaves_no_file_open(workdir):
    root = core.Node("root")
    child = core.Node("a", "DataArray_t")
    child.set_data(core.Array.from_numpy(np.arange(6, dtype=np.int32).reshape(2, 3)))
    root.add_child(child)
    core.write_cgns("t.cgns", root)
    core.write_yaml("t.yaml", root)
    (workdir / "bad.yaml").write_text("name: [unclosed\n", encoding="utf-8")
    (workdir / "bad.cgns").write_bytes(b"not an HDF5 file")
    reads = [
        (core.read_cgns, "t.cgns", None), (core.read_yaml, "t.yaml", None),
        (core.read_cgns, "bad.cgns", RuntimeError), (core.read_yaml, "bad.yaml", RuntimeError),
    ]
    for read, name, error in reads:  # the first read of each kind may open what stays open
        with pytest.raises(error) if error else contextlib.nullcontext():
            read(name)
    before = open_descriptors()
    for _ in range(50):
        for read, name, error in reads:
            with pytest.raises(error) if error else contextlib.nullcontext():
                read(name)
    assert open_descriptors() - before == set()


# Broken CGNS files

FILE = "bad.cgns"


def write_base(name=FILE):
    """root with a (int32 1, 2, 3) and b, which holds c."""
    root = core.Node("root")
    a = core.Node("a", "DataArray_t")
    a.set_data(array([1, 2, 3], np.int32))
    b = core.Node("b")
    b.add_child(core.Node("c"))
    root.add_children([a, b])
    core.write_cgns(name, root)
    return root


def replace_data(path, *args, **kwargs):
    def mutate(f):
        f.delete(path)
        f.dataset(path, *args, **kwargs)
    return mutate


def doubled_groups(f):
    # Thirty levels, each group linked twice from its parent: 2^30 nodes if expanded.
    path = "/root/b"
    for _ in range(30):
        f.create_node(path + "/x")
        f.hard_link(path + "/x", path + "/y")
        path += "/x"


def too_deep(f):
    # One level more than a file holds: root and b, then the rest of the levels below b.
    path = "/root/b"
    for _ in range(core.TREE_FILE_MAXIMUM_DEPTH - 1):
        path += "/g"
        f.create_node(path)


BROKEN_CGNS = [
    # attributes: class, size and dataspace as the layout says
    ("name of 4 values", lambda f: f.set_attribute("/root/a", "name", b"a", h5.string_type(33), h5.space([4])),
     r"node 'root/a': the attribute 'name' holds 4 values, not one"),
    ("label of 4 values",
     lambda f: f.set_attribute("/root/a", "label", b"DataArray_t", h5.string_type(33), h5.space([4])),
     r"node 'root/a': the attribute 'label' holds 4 values, not one"),
    ("type of 2 values", lambda f: f.set_attribute("/root/a", "type", b"I4", h5.string_type(3), h5.space([2])),
     r"node 'root/a': the attribute 'type' holds 2 values, not one"),
    ("name of no values",
     lambda f: f.set_attribute("/root/a", "name", b"a", h5.string_type(33), h5.space(kind=h5.NULL)),
     r"the attribute 'name' holds no values, not one"),
    ("type as an integer", lambda f: f.set_attribute("/root/a", "type", b"\x01\0\0\0", h5.I32),
     r"node 'root/a': the attribute 'type' is not a fixed-length text"),
    ("name of 64 bytes", lambda f: f.set_attribute("/root/a", "name", b"a" * 64),
     r"the attribute 'name' is a text of 64 bytes, not 1 to 33"),
    ("name of 34 bytes", lambda f: f.set_attribute("/root/a", "name", b"a" * 34),
     r"the attribute 'name' is a text of 34 bytes, not 1 to 33"),
    ("no type", lambda f: f.delete_attribute("/root/b/c", "type"),
     r"node 'root/b/c': the node has no attribute 'type'"),
    ("name of another node", lambda f: f.set_attribute("/root/a", "name", b"zz"),
     r"the name attribute 'zz' differs from the name of the group"),
    ("unknown type code", lambda f: f.set_attribute("/root/a", "type", b"X9"), r"unknown data type code 'X9'"),
    # datasets: type, storage and links
    ("code against dataset type", lambda f: f.set_attribute("/root/a", "type", b"R8"),
     r"the dataset ' data' does not hold the items of type R8"),
    ("unsigned code against signed items", lambda f: f.set_attribute("/root/a", "type", b"U4"),
     r"the dataset ' data' does not hold the items of type U4"),
    ("signed code against unsigned items",
     replace_data("/root/a/ data", h5.U32, h5.space([3]), b"\0" * 12, h5.U32),
     r"the dataset ' data' does not hold the items of type I4"),
    ("64-bit code against 32-bit items", lambda f: f.set_attribute("/root/a", "type", b"I8"),
     r"the dataset ' data' does not hold the items of type I8"),
    ("text of 16-bit integers",
     lambda f: (f.set_attribute("/root/a", "type", b"C1"),
                replace_data("/root/a/ data", h5.I16, h5.space([3]), b"\0" * 6, h5.I16)(f)),
     r"does not hold the items of type C1"),
    ("text dataset", replace_data("/root/a/ data", h5.string_type(4), h5.space([1]), b"abcd", h5.string_type(4)),
     r"node 'root/a': the dataset ' data' does not hold integers or floating-point numbers"),
    ("no data", lambda f: f.delete("/root/a/ data"), r"node 'root/a': there is no dataset ' data'"),
    ("data as a group", lambda f: (f.delete("/root/a/ data"), f.create_group("/root/a/ data")),
     r"cannot open the dataset ' data' \(is it a dataset\?\)"),
    ("data as a soft link", lambda f: (f.delete("/root/a/ data"), f.soft_link("/root/b", "/root/a/ data")),
     r"the dataset ' data' is a link to elsewhere"),
    ("data as an external link",
     lambda f: (f.delete("/root/a/ data"), f.external_link("other.cgns", "/x", "/root/a/ data")),
     r"the dataset ' data' is a link to elsewhere"),
    ("data in another file", replace_data("/root/a/ data", h5.I32, h5.space([3]), external="/etc/passwd"),
     r"the dataset ' data' is stored outside the file"),
    # declared sizes the file does not hold
    ("2^31 items never written", replace_data("/root/a/ data", h5.I32, h5.space([2 ** 31])),
     r"the file does not hold the 8589934592 bytes that the dataset ' data' declares"),
    ("2^31 items in chunks never written", replace_data("/root/a/ data", h5.I32, h5.space([2 ** 31]), chunk=[1 << 20]),
     r"the file does not hold the 8589934592 bytes"),
    ("2 GiB through nbit never written",
     lambda f: (f.set_attribute("/root/a", "type", b"R8"),
                replace_data("/root/a/ data", h5.F64, h5.space([2 ** 28]), chunk=[1 << 16],
                             filters=[(h5.NBIT, [])])(f)),
     r"node 'root/a': the dataset ' data' is stored through the filter 'nbit', whose expansion "
     r"this reader cannot bound"),
    ("2 GiB through scale-offset never written",
     replace_data("/root/a/ data", h5.I32, h5.space([2 ** 29]), chunk=[1 << 16], filters=[(h5.SCALEOFFSET, [2, 0])]),
     r"the dataset ' data' is stored through the filter 'scaleoffset', whose expansion this reader cannot bound"),
    ("2 GiB through LZF, which HDF5 lacks",
     lambda f: (f.set_attribute("/root/a", "type", b"R8"),
                replace_data("/root/a/ data", h5.F64, h5.space([2 ** 28]), chunk=[1 << 16],
                             filters=[(h5.SHUFFLE, []), (h5.LZF, [])])(f)),
     r"the dataset ' data' is stored through the filter 32000, which this reader cannot decode"),
    ("2 GiB through deflate never written",
     replace_data("/root/a/ data", h5.I32, h5.space([2 ** 29]), chunk=[1 << 16], filters=[(h5.DEFLATE, [6])]),
     r"the file does not hold the 2147483648 bytes that the dataset ' data' declares"),
    ("dimensions whose product overflows", replace_data("/root/a/ data", h5.I32, h5.space([2 ** 40, 2 ** 40])),
     r"the item count of the declared shape overflows"),
    ("overflow beside a zero dimension", replace_data("/root/a/ data", h5.I32, h5.space([0, 2 ** 40, 2 ** 40])),
     r"the item count of the declared shape overflows"),
    # a tree, not a graph
    ("a group linked twice", lambda f: f.hard_link("/root/b", "/root/b2"),
     r"node 'root/b2': the group is reached a second time"),
    ("a cycle", lambda f: f.hard_link("/root", "/root/b/loop"),
     r"node 'root/b/loop': the group is reached a second time"),
    ("doubled groups, 30 levels", doubled_groups, r"node 'root/b(/x){29}/y': the group is reached a second time"),
    ("a child as a soft link", lambda f: f.soft_link("/root/a", "/root/s"),
     r"node 'root': the child 's' is an HDF5 link to elsewhere, not a node"),
    ("a child as an external link", lambda f: f.external_link("other.cgns", "/x", "/root/e"),
     r"the child 'e' is an HDF5 link to elsewhere"),
    ("a child that is a dataset", lambda f: f.dataset("/root/d", h5.I32, h5.space([1]), b"\0" * 4, h5.I32),
     r"node 'root/d': cannot open the node \(is it a group\?\)"),
    ("one level deeper than the limit", too_deep,
     r"node 'root/b(/g){%d}': the tree is deeper than the %d levels that a tree file holds"
     % (core.TREE_FILE_MAXIMUM_DEPTH - 1, core.TREE_FILE_MAXIMUM_DEPTH)),
    # link nodes
    ("a link without its path",
     lambda f: (f.set_attribute("/root/b/c", "type", b"LK"),),
     r"node 'root/b/c': there is no dataset ' path'"),
    ("a link path of 32-bit integers",
     lambda f: (f.set_attribute("/root/b/c", "type", b"LK"),
                f.dataset("/root/b/c/ path", h5.I32, h5.space([1]), b"\0" * 4, h5.I32)),
     r"the dataset ' path' is not a text of 8-bit integers"),
    ("a link path of two dimensions",
     lambda f: (f.set_attribute("/root/b/c", "type", b"LK"),
                f.dataset("/root/b/c/ path", h5.I8, h5.space([2, 2]), b"/a/b", h5.I8)),
     r"node 'root/b/c': the dataset ' path' is not a text of 8-bit integers"),
    # the root group's mark of the node that the file holds
    ("marked as a tree and as a lone node", lambda f: f.set_attribute("/", " tree", b"root"),
     r"the root group is marked both as a tree node and as a lone node"),
    ("a mark that names no node", lambda f: f.set_attribute("/", " lone", b""),
     r"the root group's mark names the node '', which cannot be a node name"),
    ("a mark that names a path", lambda f: f.set_attribute("/", " lone", b"root/a"),
     r"the root group's mark names the node 'root/a', which cannot be a node name"),
    # text that is not UTF-8
    ("a group name that is not UTF-8",
     lambda f: (f.create_node(b"/root/b/x\xc0\xaf"), f.set_attribute(b"/root/b/x\xc0\xaf", "name", b"")),
     r"node 'root/b/x\\xC0\\xAF': the node name is not valid UTF-8 text"),
    ("a label that is not UTF-8", lambda f: f.set_attribute("/root/a", "label", b"Data\xed\xa0\x80"),
     r"node 'root/a': the node type is not valid UTF-8 text"),
    ("a label of an overlong 3-byte form", lambda f: f.set_attribute("/root/a", "label", b"Data\xe0\x80\xaf"),
     r"node 'root/a': the node type is not valid UTF-8 text"),
    ("a link path that is not UTF-8",
     lambda f: (f.set_attribute("/root/b/c", "type", b"LK"),
                f.dataset("/root/b/c/ path", h5.I8, h5.space([5]), b"/a/\xf4\x90", h5.I8)),
     r"node 'root/b/c': the link target path is not valid UTF-8 text"),
    ("a link file that is not UTF-8",
     lambda f: (f.set_attribute("/root/b/c", "type", b"LK"),
                f.dataset("/root/b/c/ path", h5.I8, h5.space([2]), b"/a", h5.I8),
                f.dataset("/root/b/c/ file", h5.I8, h5.space([4]), b"f\xff.x", h5.I8)),
     r"node 'root/b/c': the link target file is not valid UTF-8 text"),
    ("a link with children",
     lambda f: (f.set_attribute("/root/b", "type", b"LK"),
                f.dataset("/root/b/ path", h5.I8, h5.space([4]), b"/a/b", h5.I8)),
     r"node 'root/b': the link node has children"),
]


@pytest.mark.parametrize("mutate, message", [case[1:] for case in BROKEN_CGNS], ids=[case[0] for case in BROKEN_CGNS])
def test_a_broken_cgns_file_is_refused(workdir, mutate, message):
    write_base()
    with h5.File(FILE) as f:
        mutate(f)
    with pytest.raises(RuntimeError, match=message) as error:
        core.read_cgns(FILE)
    assert str(error.value).startswith("cgns: ") and str(error.value).endswith(f" in '{FILE}'")
    # Every HDF5 object is closed on the way out.
    assert h5.open_objects() == 0


# Forms of a file that the library does not write but reads as the tree it holds: a group
# without the attribute 'name' (which the CGNS tools write but do not need) under the group's
# own name, with its type, data and children; data stored compact, inside the object header.
READABLE_CGNS = {
    "a child without its name": lambda f: f.delete_attribute("/root/a", "name"),
    "the top node without its name": lambda f: f.delete_attribute("/root", "name"),
    "a grandchild without its name": lambda f: f.delete_attribute("/root/b/c", "name"),
    "a parent without its name": lambda f: f.delete_attribute("/root/b", "name"),
    "compact data": replace_data("/root/a/ data", h5.I32, h5.space([3]), np.array([1, 2, 3], np.int32).tobytes(),
                                 h5.I32, layout=h5.COMPACT),
    # Data that may grow, as other writers make it: its dimensions, not its bounds, are its shape.
    "extendible data": replace_data("/root/a/ data", h5.I32, h5.space([3], maxdims=[h5.UNLIMITED]),
                                    np.array([1, 2, 3], np.int32).tobytes(), h5.I32, chunk=[2]),
    "data bounded beyond its size": replace_data("/root/a/ data", h5.I32, h5.space([3], maxdims=[8]),
                                                 np.array([1, 2, 3], np.int32).tobytes(), h5.I32, chunk=[2]),
}


@pytest.mark.parametrize("mutate", READABLE_CGNS.values(), ids=READABLE_CGNS.keys())
def test_a_cgns_file_of_another_form_reads_as_the_tree_it_holds(workdir, mutate):
    write_base()
    expected = tree_summary(core.read_cgns(FILE))
    with h5.File(FILE) as f:
        mutate(f)
    assert tree_summary(core.read_cgns(FILE)) == expected


@pytest.mark.parametrize("space", [lambda: h5.space(kind=h5.NULL), lambda: h5.space([0]), lambda: h5.space([3, 0])],
                         ids=["null", "0", "3x0"])
def test_a_dataset_of_no_items_reads_as_no_data(workdir, space):
    write_base()
    with h5.File(FILE) as f:
        replace_data("/root/a/ data", h5.I32, space())(f)
    a = core.read_cgns(FILE).get_at_path("root/a")
    assert a.type == "DataArray_t" and a.data().is_none()


def test_a_scalar_dataspace_reads_as_one_item(workdir):
    write_base()
    with h5.File(FILE) as f:
        replace_data("/root/a/ data", h5.I32, h5.space(kind=h5.SCALAR), b"\x07\0\0\0", h5.I32)(f)
    assert core.read_cgns(FILE).get_at_path("root/a").data().to_numpy().tolist() == [7]


def test_a_malformed_stored_node_is_refused_when_reloaded_or_saved(workdir):
    root = write_base()
    a = root.get_at_path("root/a")
    with h5.File(FILE) as f:
        f.set_attribute("/root/a", "type", b"I4", h5.string_type(3), h5.space([2]))
        f.soft_link("/root/a", "/root/s")
    with pytest.raises(RuntimeError, match=r"node 'root/a': the attribute 'type' holds 2 values"):
        a.reload_node_data(FILE)
    with pytest.raises(RuntimeError, match=r"node 'root/a': the attribute 'type' holds 2 values"):
        a.save_this_node_only(FILE, "hdf5")
    # A path through an HDF5 link is not followed.
    s = core.Node("s")
    root.add_child(s)
    s.set_data(array([1], np.int32))
    with pytest.raises(RuntimeError, match=r"node 'root/s': the node 's' is an HDF5 link to elsewhere"):
        s.save_this_node_only(FILE, "hdf5")
    assert h5.open_objects() == 0


def test_a_name_that_is_not_utf8_stays_readable_in_the_error(workdir):
    write_base()
    with h5.File(FILE) as f:
        f.create_group(b"/root/b/\xff\xfe")
    with pytest.raises(RuntimeError) as error:
        core.read_cgns(FILE)
    assert str(error.value) == "cgns: node 'root/b/\\xFF\\xFE': the node name is not valid UTF-8 text in 'bad.cgns'"


def test_a_name_that_is_not_utf8_is_refused_by_the_reader(workdir):
    write_base()
    with h5.File(FILE) as f:
        f.create_group(b"/root/b/\xff")
        for name, value in [("name", b"\xff"), ("label", b""), ("type", b"MT")]:
            f.set_attribute(b"/root/b/\xff", name, value)
    with pytest.raises(RuntimeError) as error:
        core.read_cgns(FILE)
    assert str(error.value) == "cgns: node 'root/b/\\xFF': the node name is not valid UTF-8 text in 'bad.cgns'"


# Made in a process of its own: there HDF5 has the LZF filter, which the reader's HDF5 lacks.
MAKE_LZF_DATA = """
import sys
sys.path[:0] = sys.argv[1:3]
from support import tree_files_hdf5 as h5
h5.register_filter(h5.LZF, "lzf")
with h5.File(sys.argv[3]) as f:
    f.set_attribute("/root/a", "type", b"R8")
    f.delete("/root/a/ data")
    f.dataset("/root/a/ data", h5.F64, h5.space([2 ** 28]), chunk=[1 << 16], filters=[(h5.LZF, [])])
"""


def test_data_through_a_filter_that_hdf5_lacks_is_refused_by_its_name(workdir):
    write_base()
    made = run_child(MAKE_LZF_DATA, os.path.dirname(core.__file__), os.path.dirname(os.path.abspath(__file__)), FILE,
                      timeout=60)
    assert made.returncode == 0, made.stderr
    with pytest.raises(RuntimeError, match=r"^cgns: node 'root/a': the dataset ' data' is stored through the filter "
                                           r"'lzf', which this reader cannot decode in 'bad.cgns'$"):
        core.read_cgns(FILE)


# A library whose constructor leaves a mark: loaded, it has run code of the file's choosing.
MARKING_PLUGIN = r"""
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
__attribute__((constructor)) static void leave_mark(void)
{
    const char* mark = getenv("PLUGIN_MARK");
    if (mark) close(open(mark, O_CREAT | O_WRONLY, 0600));
}
"""

READ_IN_A_CHILD = """
import sys
sys.path[:0] = sys.argv[1:2]
import core
try:
    core.read_cgns(sys.argv[2])
except RuntimeError as e:
    print(e)
"""


def test_a_filter_that_hdf5_lacks_loads_no_plugin(workdir):
    write_base()
    made = run_child(MAKE_LZF_DATA, os.path.dirname(core.__file__), os.path.dirname(os.path.abspath(__file__)), FILE,
                      timeout=60)
    assert made.returncode == 0, made.stderr
    os.mkdir("plugins")
    with open("plugin.c", "w") as source:
        source.write(MARKING_PLUGIN)
    run_tool("cc", "-shared", "-fPIC", "-o", "plugins/libmark.so", "plugin.c")
    mark = os.path.abspath("loaded")
    env = dict(os.environ, HDF5_PLUGIN_PATH=os.path.abspath("plugins"), PLUGIN_MARK=mark)
    # The plugin runs when loaded by hand: the test sees a load.
    subprocess.run([sys.executable, "-c", "import ctypes, sys; ctypes.CDLL(sys.argv[1])",
                    os.path.abspath("plugins/libmark.so")], env=env, check=True, timeout=60)
    assert os.path.exists(mark)
    os.remove(mark)
    refused = subprocess.run([sys.executable, "-c", READ_IN_A_CHILD, os.path.dirname(core.__file__), FILE], env=env,
                             capture_output=True, text=True, check=True, timeout=60)
    assert "which this reader cannot decode" in refused.stdout
    assert not os.path.exists(mark)
    # Nor does a write.
    subprocess.run([sys.executable, "-c", "import sys; sys.path[:0] = sys.argv[1:2]; import core; "
                    "core.write_cgns('new.cgns', core.Node('n'))", os.path.dirname(core.__file__)],
                   env=env, check=True, timeout=60)
    assert not os.path.exists(mark)


def refused_read():
    with open("not.cgns", "wb") as f:
        f.write(b"not an HDF5 file")
    with pytest.raises(RuntimeError):
        core.read_cgns("not.cgns")


def in_place_save():
    tree = core.Node("root")
    tree.add_child(core.Node("a"))
    tree.write("new.cgns")
    tree.get_at_path("root/a").save_this_node_only("new.cgns", "hdf5")


@pytest.mark.parametrize("call", [
    lambda: core.read_cgns(FILE),
    refused_read,
    lambda: core.write_cgns("new.cgns", core.read_cgns(FILE)),
    in_place_save,
], ids=["read", "refused read", "write", "in-place save"])
def test_hdf5s_error_printing_and_plugin_loading_are_given_back_as_they_were(workdir, call, capfd):
    # Settings of the process's own, not HDF5's defaults, which a reset would give back too. HDF5
    # prints nothing meanwhile, though the process lets it print its failures to stderr.
    write_base()
    before = h5.process_settings()
    mine = (h5.PRINT_ERRORS, None, h5.FILTER_PLUGINS)
    h5.set_process_settings(*mine)
    try:
        capfd.readouterr()
        call()
        assert h5.process_settings() == mine
        assert capfd.readouterr().err == ""
    finally:
        h5.set_process_settings(*before)


@pytest.mark.parametrize("filters", [[(h5.DEFLATE, [9])], [(h5.SHUFFLE, []), (h5.DEFLATE, [1])],
                                     [(h5.FLETCHER32, [])], [(h5.SHUFFLE, []), (h5.DEFLATE, [4]), (h5.FLETCHER32, [])]],
                         ids=["deflate", "shuffle-deflate", "fletcher32", "all three"])
def test_compressed_data_reads_back(workdir, filters):
    write_base()
    values = np.arange(100000, dtype=np.float64) % 7
    with h5.File(FILE) as f:
        f.set_attribute("/root/a", "type", b"R8")
        replace_data("/root/a/ data", h5.F64, h5.space([values.size]), values.tobytes(), h5.NATIVE_DOUBLE,
                     chunk=[4096], filters=filters)(f)
    assert core.read_cgns(FILE).get_at_path("root/a").data().to_numpy().tolist() == values.tolist()


def test_a_dataset_running_past_the_end_of_the_file_is_refused_before_it_is_read(workdir):
    # A file that HDF5 opens: its end mark says where the file now ends, half-way through the data.
    items = 1 << 17
    with h5.File("short.cgns", create=True) as f:
        f.create_node("/root", b"DataArray_t", b"R8")
        f.dataset("/root/ data", h5.F64, h5.space([items]), data=np.arange(items, dtype=np.float64).tobytes(),
                  memory_type=h5.NATIVE_DOUBLE)
    path = workdir / "short.cgns"
    with open(path, "r+b") as f:
        header = f.read(48)
        assert header[:8] == b"\x89HDF\r\n\x1a\n" and header[8] == 0  # superblock version 0
        assert struct.unpack("<Q", header[40:48])[0] == path.stat().st_size
        short = path.stat().st_size // 2
        f.truncate(short)
        f.seek(40)
        f.write(struct.pack("<Q", short))
    # HDF5 1.12 and later refuse to open such a dataset themselves; 1.10 opens it, and the reader
    # refuses it by its declared size.
    if h5.VERSION >= (1, 12, 0):
        refusal = "node 'root': cannot open the dataset ' data' (is it a dataset?): invalid dataset size, likely " \
                  "file corruption in 'short.cgns'"
    else:
        refusal = f"node 'root': the file does not hold the {8 * items} bytes that the dataset ' data' declares " \
                  "in 'short.cgns'"
    with pytest.raises(RuntimeError, match=re.escape(refusal)):
        core.read_cgns("short.cgns")


def damage_a_header(data, how):
    """Damages the object header of the node 'a' of a one-node file (the last header the
    library writes): its checksum, or its first message of 16 bytes or more made a
    continuation (type 0x10: an address and a length) to past the end of the file, its checksum
    set right again."""
    start, first, end = h5.object_headers(bytes(data))[-1]
    if how == "checksum":
        data[first] ^= 0xFF
        return
    # The messages: type (1 byte), size (2), flags (1), then the data.
    at = first
    while int.from_bytes(data[at + 1:at + 3], "little") < 16:
        at += 4 + int.from_bytes(data[at + 1:at + 3], "little")
    data[at] = 0x10
    data[at + 4:at + 20] = (len(data) + 4096).to_bytes(8, "little") + (64).to_bytes(8, "little")
    data[end:end + 4] = h5.lookup3(bytes(data[start:end])).to_bytes(4, "little")


# An object header is checked before HDF5 loads it: its chunks' checksums and that each lies in
# the file.
@pytest.mark.parametrize("how, refusal", [
    ("checksum", "the object header of the node is damaged: its checksum is wrong"),
    ("past the end", "the object header of the node runs past the end of the file"),
])
def test_a_damaged_object_header_is_refused_before_hdf5_loads_it(workdir, how, refusal):
    core.write_cgns("t.cgns", node("a", node("b")))
    data = bytearray(pathlib.Path("t.cgns").read_bytes())
    damage_a_header(data, how)
    pathlib.Path("t.cgns").write_bytes(bytes(data))
    with pytest.raises(RuntimeError, match=re.escape(f"node 'a/b': {refusal} in 't.cgns'")):
        core.read_cgns("t.cgns")
    assert h5.open_objects() == 0


def test_an_object_header_that_continues_into_itself_is_refused_after_reading_the_file_once(workdir):
    # A version 1 header (what HDF5 writes by default, without checksums) whose continuation
    # message names the header's own messages: each pass over them finds it again. The check
    # reads no more header bytes than the file holds.
    with h5.File("t.cgns", create=True) as f:
        f.create_node("/a", b"DataArray_t")
        address = f.address("/a")
    data = bytearray(pathlib.Path("t.cgns").read_bytes())
    assert data[address] == 1  # a version 1 header: version, reserved, count, references, size
    size = int.from_bytes(data[address + 8:address + 12], "little")
    at = address + 16  # its messages: type (2 bytes), size (2), flags (1), reserved (3), data
    while int.from_bytes(data[at + 2:at + 4], "little") < 16:
        at += 8 + int.from_bytes(data[at + 2:at + 4], "little")
    data[at:at + 2] = (0x10).to_bytes(2, "little")
    data[at + 8:at + 24] = (address + 16).to_bytes(8, "little") + size.to_bytes(8, "little")
    pathlib.Path("t.cgns").write_bytes(bytes(data))
    with pytest.raises(RuntimeError, match=re.escape(
            "node 'a': the object header of the node is damaged: the file's headers overlap in 't.cgns'")):
        core.read_cgns("t.cgns")


# YAML in its written and hand-written forms

# Keys in orders that the writer never writes: each node and each data mapping reads the same.
# (text, the top node's items, type and children names, the child's items)
YAML_KEY_ORDERS = {
    "items before dtype and shape": ("name: a\ndata: {items: [1, 2, 3], shape: [3], dtype: int16}\n",
                                     [1, 2, 3], "", [], None),
    "items between dtype and shape": ("name: a\ndata: {dtype: int16, items: [1, 2, 3], shape: [3]}\n",
                                      [1, 2, 3], "", [], None),
    "texts before their type": ("name: a\ndata: {items: [ab, [99]], dtype: S2, shape: [2]}\n",
                                [b"ab", b"c"], "", [], None),
    "children before name": ("children: [{name: b, data: {dtype: int8, shape: [1], items: [7]}}]\nname: a\n",
                             None, "", ["b"], [7]),
    "children before type and data": ("name: a\nchildren: [{name: b}]\ntype: T\n"
                                      "data: {dtype: int8, shape: [1], items: [5]}\n", [5], "T", ["b"], None),
}


# A null value of any key but name, in each of YAML's spellings, is the key left out.
@pytest.mark.parametrize("null", ["~", "null", "Null", "NULL", ""])
def test_a_null_value_reads_as_the_key_left_out(workdir, null):
    (workdir / "n.yaml").write_text(f"name: a\ntype: {null}\ndata: {null}\nlink: {null}\nchildren: {null}\n",
                                    encoding="utf-8")
    back = core.read_yaml("n.yaml")
    assert (back.name, back.type, back.no_data(), back.has_link_target(), back.children_names()) == (
        "a", "", True, False, [])
    (workdir / "n.yaml").write_text(f"name: a\nlink: {{file: {null}, path: /b}}\n", encoding="utf-8")
    with pytest.raises(RuntimeError, match="^yaml: node 'a': the link has no file in 'n.yaml'$"):
        core.read_yaml("n.yaml")
    (workdir / "n.yaml").write_text(f"name: {null or '~'}\n", encoding="utf-8")
    with pytest.raises(RuntimeError, match="^yaml: the top node has no name in 'n.yaml'$"):
        core.read_yaml("n.yaml")


@pytest.mark.parametrize("text, items, type_, children, child_items", YAML_KEY_ORDERS.values(),
                         ids=YAML_KEY_ORDERS.keys())
def test_yaml_keys_in_any_order_read_the_same(workdir, text, items, type_, children, child_items):
    (workdir / "o.yaml").write_text(text)
    back = core.read_yaml("o.yaml")
    assert (back.name, back.type, back.children_names()) == ("a", type_, children)
    assert (back.no_data() if items is None else data_of(back).tolist() == items)
    if children:
        child = back.get_at_path("a/b")
        assert (child.no_data() if child_items is None else data_of(child).tolist() == child_items)


# Reads a YAML file in a process of its own and prints what the read took: the growth of the
# peak resident size, and the bytes read from the file.
MEASURE_READ = """
import json, sys
sys.path[:0] = sys.argv[1:2]
import core

def status():
    fields = {}
    for name, keys in (("/proc/self/status", ("VmHWM",)), ("/proc/self/io", ("rchar",))):
        with open(name) as f:
            for line in f:
                key, _, value = line.partition(":")
                if key in keys:
                    fields[key] = int(value.split()[0]) * (1024 if key == "VmHWM" else 1)
    return fields

before = status()
try:
    core.read_yaml(sys.argv[2])
    outcome = "read"
except RuntimeError as error:
    outcome = str(error)
after = status()
print(json.dumps({"peak": after["VmHWM"] - before["VmHWM"], "read": after["rchar"] - before["rchar"],
                  "outcome": outcome}))
"""


def measured_read(path):
    result = subprocess.run([sys.executable, "-c", MEASURE_READ, os.path.dirname(core.__file__), str(path)],
                            capture_output=True, text=True, check=True, timeout=120)
    return json.loads(result.stdout)


@pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                    reason="the sanitizer runtime's own memory hides the reader's")
def test_reading_yaml_takes_no_more_memory_than_twice_the_file(workdir):
    root = core.Node("root")
    child = core.Node("numbers", "DataArray_t")
    child.set_data(core.Array.from_numpy(np.random.default_rng(3).random(500_000)))
    root.add_child(child)
    core.write_yaml("numbers.yaml", root)
    size = os.path.getsize("numbers.yaml")
    measured = measured_read(workdir / "numbers.yaml")
    assert measured["outcome"] == "read"
    assert measured["peak"] <= 2 * size, (measured, size)


def test_a_sparse_yaml_file_is_refused_after_reading_little(workdir):
    with open("sparse.yaml", "wb") as f:
        f.write(b"name: a\ntype: b\n")
        f.truncate(1 << 30)
    measured = measured_read(workdir / "sparse.yaml")
    assert measured["outcome"] == ("yaml: malformed YAML (control characters are not allowed at byte 16) in '"
                                   + str(workdir / "sparse.yaml") + "'")
    assert measured["read"] < 1 << 20, measured
    if "libasan" not in os.environ.get("LD_PRELOAD", ""):
        assert measured["peak"] < 64 << 20, measured


@pytest.mark.parametrize("dtype, items, expected", [
    ("float64", "[+5, .inf, -.Inf, +.INF, 1e3, -0.5]", [5.0, np.inf, -np.inf, np.inf, 1000.0, -0.5]),
    ("float64", "[.5, +.5, -.5, .25e1, .0, +.75E-1]", [0.5, 0.5, -0.5, 2.5, 0.0, 0.075]),
    ("float32", "[.5, +.5, .25e1]", [0.5, 0.5, 2.5]),
    ("int32", "[+5, -3, 0]", [5, -3, 0]),
    ("bool", "[true, False, TRUE]", [True, False, True]),
])
def test_hand_written_numbers_in_yaml(workdir, dtype, items, expected):
    (workdir / "n.yaml").write_text(f"name: a\ndata: {{dtype: {dtype}, shape: [{len(expected)}], items: {items}}}\n",
                                    encoding="utf-8")
    assert data_of(core.read_yaml("n.yaml")).tolist() == expected


@pytest.mark.parametrize("dtype, items, expected", [
    ("float64", "[.nan, -.inf, +.inf, .Inf, -.INF]", [None, -np.inf, np.inf, np.inf, -np.inf]),
    # every spelling of the YAML schemas' infinities and not-a-number
    ("float32", "[.nan, .NaN, .NAN, .inf, .Inf, .INF, +.inf, +.Inf, +.INF, -.inf, -.Inf, -.INF]",
     [None] * 3 + [np.inf] * 6 + [-np.inf] * 3),
    ("float64", "[.nan, .NaN, .NAN, .inf, .Inf, .INF, +.inf, +.Inf, +.INF, -.inf, -.Inf, -.INF]",
     [None] * 3 + [np.inf] * 6 + [-np.inf] * 3),
    ("bool", "[True, FALSE, true, False]", [True, False, True, False]),
    ("int32", "[+5, -5, 0]", [5, -5, 0]),
    ("int8", "[-128, 127]", [-128, 127]),
    ("uint64", "[18446744073709551615]", [18446744073709551615]),
])
def test_yaml_numbers_in_their_written_forms_are_read(workdir, dtype, items, expected):
    count = items.count(",") + 1
    (workdir / "t.yaml").write_text(yaml_data(dtype, f"[{count}]", items), encoding="utf-8")
    values = core.read_yaml("t.yaml").data().to_numpy().tolist()
    assert [None if v != v else v for v in values] == expected


@pytest.mark.parametrize("dtype, item, message", [
    ("int8", "300", "the item 300 is out of range for int8"),
    ("int8", "-129", "the item -129 is out of range for int8"),
    ("int32", "+-1", "the item \\+-1 is not a int32 number"),
    ("uint8", "-1", "the item -1 is not a uint8 number"),
    ("float64", "-.nan", "the item -.nan is not a float64 number"),
    ("bool", "1", "the item 1 is not a bool"),
    ("int32", "1.5", "the item 1.5 is not a int32 number"),
    ("float32", "1e39", "the item 1e39 is out of range for float32"),
])
def test_yaml_numbers_outside_their_type_are_refused(workdir, dtype, item, message):
    (workdir / "t.yaml").write_text(yaml_data(dtype, "[1]", f"[{item}]"), encoding="utf-8")
    with pytest.raises(RuntimeError, match=f"yaml: node 'a': line 5: {message} in 't.yaml'"):
        core.read_yaml("t.yaml")


# Every number type at the ends of its range, and one past them; items that are no number of
# it. Each with its items after the element type and shape, as the writer puts them, and
# before, where they are kept until both are known.
NUMBER_TYPES = ["bool", "int8", "int16", "int32", "int64", "uint8", "uint16", "uint32", "uint64", "float32", "float64"]


def ends_of(dtype):
    """(lowest, highest, one below the lowest, one above the highest) of a number type, as texts."""
    if dtype == "bool":
        return "false", "true", None, None
    if dtype.startswith("float"):
        highest, beyond = repr(float(np.finfo(dtype).max)), "1e39" if dtype == "float32" else "1e309"
        return "-" + highest, highest, "-" + beyond, beyond
    info = np.iinfo(dtype)
    return str(info.min), str(info.max), str(info.min - 1), str(info.max + 1)


def number_file(dtype, items, items_first):
    mapping = [f"dtype: {dtype}", f"shape: [{items.count(',') + 1}]", f"items: [{items}]"]
    return "name: a\ndata: {" + ", ".join(mapping[::-1] if items_first else mapping) + "}\n"


@pytest.mark.parametrize("items_first", [False, True], ids=["items last", "items first"])
@pytest.mark.parametrize("dtype", NUMBER_TYPES)
def test_yaml_numbers_at_the_ends_of_their_type_read_back(workdir, dtype, items_first):
    lowest, highest, _, _ = ends_of(dtype)
    signed = "" if dtype == "bool" else "+"
    (workdir / "t.yaml").write_text(number_file(dtype, f"{lowest}, {highest}, {signed}{highest}", items_first),
                                    encoding="utf-8")
    back = core.read_yaml("t.yaml").data()
    assert back.dtype == dtype
    assert back.to_numpy().tolist() == np.array([lowest, highest, highest]).astype(dtype).tolist() \
        if dtype != "bool" else back.to_numpy().tolist() == [False, True, True]


def no_number_cases(dtype):
    """(item, what the reader says of it) for items that a number type does not take."""
    _, _, below, above = ends_of(dtype)
    kind = "a bool" if dtype == "bool" else f"a {dtype} number"
    cases = [("+-1", f"the item +-1 is not {kind}"), ("+", f"the item + is not {kind}"),
             ("1x", f"the item 1x is not {kind}"), ("~", "an item is not a number"),
             ("'1'", "an item is not a number"), ("[1]", "an item is not a number"),
             ("{a: 1}", "an item is not a number")]
    if dtype == "bool":
        return cases + [("2", "the item 2 is not a bool"), ("yes", "the item yes is not a bool")]
    cases.append((above, f"the item {above} is out of range for {dtype}"))
    if dtype.startswith("uint"):
        cases.append(("-1", f"the item -1 is not a {dtype} number"))
    else:
        cases.append((below, f"the item {below} is out of range for {dtype}"))
    if dtype.startswith("float"):
        # Words that YAML reads as texts, not the floats .inf and .nan
        cases += [(word, f"the item {word} is not a {dtype} number")
                  for word in ["nan", "NaN", "inf", "-inf", "+inf", "infinity", "nan(1)", "+.nan", "-.nan", ".Nan"]]
    return cases


@pytest.mark.parametrize("items_first", [False, True], ids=["items last", "items first"])
@pytest.mark.parametrize("dtype, item, message", [(dtype, *case) for dtype in NUMBER_TYPES
                                                   for case in no_number_cases(dtype)])
def test_yaml_items_that_are_no_number_of_their_type_are_refused(workdir, dtype, item, message, items_first):
    (workdir / "t.yaml").write_text(number_file(dtype, f"0, {item}" if dtype != "bool" else f"true, {item}",
                                                items_first), encoding="utf-8")
    with pytest.raises(RuntimeError) as refused:
        core.read_yaml("t.yaml")
    assert str(refused.value) == f"yaml: node 'a': line 2: {message} in 't.yaml'"


@pytest.mark.parametrize("items, expected", [
    # a scalar with quotes, a tag or a block style is a text, whatever it spells
    ("[! 12, '~', \"null\", plain, 'it''s']", ["12", "~", "null", "plain", "it's"]),
    ("\n    - |\n      ab\n    - >-\n      c\n      d\n    - \"\\x41\\u00e9\\U0001F600\"",
     ["ab\n", "c d", "A\u00e9\U0001f600"]),
])
def test_yaml_texts_in_every_scalar_style(workdir, items, expected):
    (workdir / "t.yaml").write_text(f"name: a\ndata:\n  dtype: U5\n  shape: [{len(expected)}]\n  items: {items}\n",
                                    encoding="utf-8")
    assert data_of(core.read_yaml("t.yaml")).tolist() == expected


def test_a_quoted_text_tag_is_read_as_a_text(workdir):
    (workdir / "t.yaml").write_text("name: ! a\ntype: '1'\n", encoding="utf-8")
    back = core.read_yaml("t.yaml")
    assert (back.name, back.type) == ("a", "1")


@pytest.mark.parametrize("key", ["name", "type", "data", "link", "children"])
def test_a_key_given_twice_is_refused(workdir, key):
    values = {"name": "a", "type": "t", "data": "~", "link": "{file: ., path: /a}", "children": "[]"}
    text = "".join(f"{k}: {v}\n" for k, v in values.items()) + f"{key}: {values[key]}\n"
    (workdir / "t.yaml").write_text(text, encoding="utf-8")
    with pytest.raises(RuntimeError, match=f"the key '{key}' appears twice in a mapping"):
        core.read_yaml("t.yaml")


@pytest.mark.parametrize("lead", range(0xF8, 0x100))
def test_utf8_lead_bytes_f8_to_ff_are_refused_whatever_follows(workdir, lead):
    for tail in [b"\x80\x80\x80", b"\x90\x80\x80", b"\x88\x80\x80\x80", b"\x80\x80\x80\x80\x80"]:
        text = bytes([lead]) + tail
        with pytest.raises(ValueError, match="arrayFromUnicodeString: invalid UTF-8 at byte 0"):
            core.array_from_unicode_string(text)
        # The YAML parser refuses such a byte anywhere in the file, where it stands.
        (workdir / "t.yaml").write_bytes(b"name: a\ndata: {dtype: U8, shape: [1], items: [\"" + text + b"\"]}\n")
        with pytest.raises(RuntimeError,
                           match=r"yaml: malformed YAML \(invalid leading UTF-8 octet at byte 47\) in 't.yaml'"):
            core.read_yaml("t.yaml")
        (workdir / "t.yaml").write_bytes(b"name: r\nchildren:\n  - name: \"" + text + b"\"\n")
        with pytest.raises(RuntimeError,
                           match=r"yaml: malformed YAML \(invalid leading UTF-8 octet at byte 29\) in 't.yaml'"):
            core.read_yaml("t.yaml")


# Broken YAML files

def data(dtype, shape, items):
    return f"name: a\ndata: {{dtype: {dtype}, shape: {shape}, items: {items}}}\n"


WIDTH = core.TREE_FILE_MAXIMUM_TEXT_WIDTH


WIDER = r"node 'a': the text items of '%%s' are wider than the %d characters that a tree file holds" % WIDTH


def doubled_anchors(levels=30):
    lines = ["name: a", "type: &t0 [x, x]"]
    for k in range(1, levels):
        lines.append(f"x{k}: &t{k} [*t{k - 1}, *t{k - 1}]")
    return "\n".join(lines) + "\n"


def nested_nodes(levels):
    return "{name: n, children: [" * levels + "{name: leaf}" + "]}" * levels + "\n"


BROKEN_YAML = [
    # anchors, aliases and tags: the writer never writes them
    ("an anchor", "name: &n a\n", r"line 1: anchors are not allowed"),
    ("an alias", "name: a\ntype: &t x\nchildren: [*t]\n", r"anchors are not allowed"),
    ("an alias without its anchor", "name: a\nchildren: [*t]\n", r"line 2: aliases are not allowed in a tree file"),
    ("a name that is an alias", "name: *n\n", r"line 1: aliases are not allowed"),
    ("doubled anchors", doubled_anchors(), r"line 2: anchors are not allowed"),
    ("a binary tag", data("S1", "[1]", '[!!binary "\\xff"]'), r"line 2: tags are not allowed"),
    ("a string tag", "name: !!str a\n", r"tags are not allowed"),
    ("a local tag", "name: !foo a\n", r"tags are not allowed"),
    ("a local tag on a mapping", "name: a\ndata: !mine {dtype: int8, shape: [1], items: [1]}\n",
     r"tags are not allowed"),
    ("a tag on a null", "name: a\ndata: !!null\n", r"line 2: tags are not allowed"),
    # each key once, known keys only
    ("a repeated key", "name: a\nname: b\n", r"line 2: the key 'name' appears twice in a mapping"),
    ("a repeated link", "name: a\nlink: {file: x, path: /a}\nlink: {file: y, path: /b}\n",
     r"the key 'link' appears twice"),
    ("a repeated data key", data("int8", "[1]", "[1]").replace("}", ", dtype: int16}"),
     r"the key 'dtype' appears twice"),
    ("an unknown key", "name: a\nchilds: []\n", r"line 2: unknown key 'childs'"),
    ("an unknown data key", "name: a\ndata: {dtype: int8, shape: [1], items: [1], order: C}\n",
     r"unknown key 'order'"),
    ("a key that is a list", "name: a\n[x]: 1\n", r"a mapping key is not a text"),
    ("a name that is a list", "name: [a]\n", r"^yaml: name is not a text \(line 1\) in 'bad.yaml'$"),
    ("a type that is a mapping", "name: a\ntype: {x: 1}\n", r"node 'a': type is not a text \(line 2\)"),
    ("a link file that is a list", "name: a\nlink: {file: [x], path: /a}\n",
     r"node 'a': file is not a text \(line 2\)"),
    ("a shape that is a number", data("int8", "3", "[1, 2, 3]"), r"node 'a': the shape is not a list"),
    ("a shape that is a mapping", data("int8", "{n: 1}", "[1]"), r"node 'a': the shape is not a list"),
    ("items that are a number", data("int8", "[1]", "1"), r"^yaml: node 'a': the items are not a list in 'bad.yaml'$"),
    ("items that are a mapping, before the dtype", "name: a\ndata: {items: {x: 1}, dtype: int8, shape: [1]}\n",
     r"node 'a': the items are not a list"),
    ("an extent that is a list", data("int8", "[[1]]", "[1]"), r"node 'a': line 2: the extent '' is not a count"),
    ("an extent that is null", data("int8", "[~]", "[1]"),
     r"^yaml: node 'a': line 2: the extent '~' is not a count in"),
    ("an extent left empty", "name: a\ndata:\n  dtype: int8\n  shape:\n    -\n  items: [1]\n",
     r"^yaml: node 'a': line 5: the extent '' is not a count in 'bad.yaml'$"),
    ("data without a dtype", "name: a\ndata: {shape: [1], items: [1]}\n", r"^yaml: node 'a': the data has no dtype in"),
    ("data of a null dtype", data("~", "[1]", "[1]"), r"^yaml: node 'a': the data has no dtype in 'bad.yaml'$"),
    ("data without a shape", "name: a\ndata: {dtype: int8, items: [1]}\n", r"^yaml: node 'a': the shape is not a list"),
    ("data without items", "name: a\ndata: {dtype: int8, shape: [1]}\n", r"^yaml: node 'a': the items are not a list"),
    ("S without a width", data("S", "[1]", "[a]"), r"^yaml: node 'a': unknown element type 'S' in"),
    ("U without a width", data("U", "[1]", "[a]"), r"^yaml: node 'a': unknown element type 'U' in"),
    ("a key that is null", "name: a\n~: b\n", r"line 2: a mapping key is not a text"),
    ("a key that is a list, in block style", "name: a\n? [a]\n: 1\n", r"^yaml: line 2: a mapping key is not a text in"),
    ("a data key that is null", "name: a\ndata: {~: x}\n", r"^yaml: line 2: a mapping key is not a text in"),
    ("a data key that is a list", "name: a\ndata: {[a]: 1}\n", r"^yaml: line 2: a mapping key is not a text in"),
    ("a link key that is a list", "name: a\nlink: {[x]: 1, file: f, path: /a}\n",
     r"line 2: a mapping key is not a text"),
    ("a link key that is null", "name: a\nlink: {~: f}\n", r"line 2: a mapping key is not a text"),
    ("an unknown link key", "name: a\nlink: {file: x, path: /a, other: 1}\n",
     r"^yaml: node 'a': line 2: unknown key 'other' in 'bad.yaml'$"),
    ("an unknown link key of a list", "name: a\nlink: {file: x, path: /a, other: [1, 2]}\n",
     r"^yaml: node 'a': line 2: unknown key 'other' in"),
    ("an unknown data key of a list", "name: a\ndata: {dtype: int8, shape: [1], items: [1], order: [C]}\n",
     r"^yaml: node 'a': line 2: unknown key 'order' in"),
    ("an unknown key of a mapping", "name: a\nextra: {b: [1]}\n", r"^yaml: line 2: unknown key 'extra' in 'bad.yaml'$"),
    ("a link key twice", "name: a\nlink: {file: x, file: y, path: /a}\n",
     r"^yaml: line 2: the key 'file' appears twice in a mapping in"),
    ("an unclosed list", "name: [unclosed\n", r"malformed YAML \(line 2, column 1: "),
    ("a YAML 2.0 document", "%YAML 2.0\n---\nname: a\n",
     r"^yaml: malformed YAML \(line 1, column 1: found incompatible YAML document\) in 'bad.yaml'$"),
    ("an undefined tag handle", "%TAG !a! tag:x,2000:\n---\nname: !b!c a\n",
     r"^yaml: malformed YAML \(line 3, column 7: found undefined tag handle while parsing a node at line 3\) in"),
    ("an unclosed list at the end of the file", "name: [unclosed", r"malformed YAML"),
    ("a control character", "name: a\x7f\n", r"malformed YAML \(.* at byte 7\)"),
    ("two documents", "name: a\n---\nname: b\n", r"the file holds more than one document"),
    ("an empty file", "", r"the file holds no tree"),
    ("a list at the top", "- just\n- a list\n", r"holds a node that is not a mapping"),
    ("a top node without a name", "type: DataArray_t\n", r"the top node has no name"),
    # a null name is no name, in each of its spellings, for the top node and for a child
    ("a top node named ~", "name: ~\n", r"^yaml: the top node has no name in 'bad.yaml'$"),
    ("a top node of an empty name value", "name:\ntype: T\n", r"^yaml: the top node has no name in 'bad.yaml'$"),
    ("a top node named Null after its type", "type: T\nname: Null\n", r"^yaml: the top node has no name in"),
    ("a child named ~", "name: r\nchildren:\n  - name: ~\n",
     r"^yaml: node 'r': a child of r has no name in 'bad.yaml'$"),
    ("a child without a name", "name: r\nchildren: [{type: T}]\n", r"^yaml: node 'r': a child of r has no name in"),
    ("a grandchild named NULL", "name: r\nchildren: [{name: a, children: [{name: NULL, type: x}]}]\n",
     r"^yaml: node 'r/a': a child of r/a has no name in 'bad.yaml'$"),
    ("two children of one name", "name: a\nchildren: [{name: b}, {name: b}]\n",
     r"node 'a': two children are named 'b'"),
    ("two children of one name in block style", "name: r\nchildren:\n  - name: a\n  - name: a\n",
     r"node 'r': two children are named 'a'"),
    ("a name with a slash", "name: a/b\n", r"the node name 'a/b' holds a '/'"),
    ("a link without a path", "name: a\nlink: {file: x, path: ''}\n", r"node 'a': the link has no target path"),
    ("a link without its file", "name: a\nlink: {path: /x}\n", r"^yaml: node 'a': the link has no file in 'bad.yaml'$"),
    ("a link without its path", "name: a\nlink: {file: f.cgns}\n", r"node 'a': the link has no path"),
    ("a link of neither", "name: a\nlink: {}\n", r"node 'a': the link has no file"),
    ("a link in block style without its file", "name: r\nchildren:\n  - name: a\n    link:\n      path: /x\n",
     r"node 'r/a': the link has no file"),
    ("a link into its own file without a path", "name: a\nlink: {file: ., path: ''}\n",
     r"node 'a': the link has no target path"),
    # item sizes: positive decimals with room for their multiplication
    ("S-1", data("S-1", "[1]", "[a]"), r"unknown element type 'S-1'"),
    ("S+3", data("S+3", "[1]", "[a]"), r"unknown element type 'S\+3'"),
    ("S 3", data('"S 3"', "[1]", "[a]"), r"unknown element type 'S 3'"),
    ("S0", data("S0", "[1]", "[a]"), r"unknown element type 'S0'"),
    ("U0x10", data("U0x10", "[1]", "[a]"), r"unknown element type 'U0x10'"),
    ("U item size beyond 64 bits", data("U4611686018427387905", "[1]", "[a]"), WIDER % "U4611686018427387905"),
    ("U item size of 2^64 bytes", data("U4611686018427387904", "[1]", "[a]"), WIDER % "U4611686018427387904"),
    ("S beyond the memory", data("S1125899906842624", "[1]", "[a]"), WIDER % "S1125899906842624"),
    ("S2^63 times 2 items", data("S9223372036854775808", "[2]", "[a, b]"), WIDER % "S9223372036854775808"),
    ("S of a width beyond 64 bits", data("S18446744073709551616", "[1]", "[a]"), WIDER % "S18446744073709551616"),
    ("4 GB of one text", data("S4000000000", "[1]", "[a]"), WIDER % "S4000000000"),
    ("4 GB of one Unicode text", data("U1000000000", "[1]", "[a]"), WIDER % "U1000000000"),
    ("one character wider than the limit", data(f"S{WIDTH + 1}", "[1]", "[a]"), WIDER % f"S{WIDTH + 1}"),
    ("one Unicode character wider than the limit", data(f"U{WIDTH + 1}", "[1]", "[a]"), WIDER % f"U{WIDTH + 1}"),
    # shapes: counts, their product checked in order as array creation checks it, and as many
    # items as they say
    ("an extent of -1", data("int8", "[-1]", "[1]"), r"the extent '-1' is not a count"),
    ("an extent of 1.5", data("int8", "[1.5]", "[1]"), r"the extent '1.5' is not a count"),
    ("an extent beyond 64 bits", data("int8", "[18446744073709551616]", "[1]"), r"is not a count"),
    ("a quoted extent", data("int8", '["1"]', "[1]"), r"the extent '1' is not a count"),
    ("a product overflowing", data("int8", "[4294967296, 4294967296]", "[1]"), r"item count .* overflows"),
    ("a product overflowing before a zero", data("int8", "[4294967296, 4294967296, 0]", "[]"), r"overflows"),
    ("2^40 items declared, 1 given", data("float64", "[1099511627776]", "[1]"),
     r"1 items for a shape of 1099511627776"),
    ("fewer items", data("int32", "[3]", "[1, 2]"), r"2 items for a shape of 3"),
    ("more items", data("int32", "[2, 1]", "[1, 2, 3]"), r"3 items for a shape of 2"),
    # items
    ("an int8 out of range", data("int8", "[1]", "[300]"), r"line 2: the item 300 is out of range for int8"),
    ("a negative unsigned item", data("uint8", "[1]", "[-1]"), r"the item -1 is not a uint8 number"),
    ("a hexadecimal item", data("int32", "[1]", "[0x10]"), r"the item 0x10 is not a int32 number"),
    ("two signs", data("int32", "[1]", "[+-1]"), r"the item \+-1 is not a int32 number"),
    ("two signs on a float", data("float64", "[1]", "[+-1.5]"), r"the item \+-1.5 is not a float64 number"),
    ("a fraction for an integer", data("int32", "[1]", "[1.5]"), r"the item 1.5 is not a int32 number"),
    ("a quoted number", data("int32", "[1]", '["1"]'), r"an item is not a number"),
    ("a number with the non-specific tag", data("int32", "[1]", "[! 1]"), r"an item is not a number"),
    ("a number in a block scalar", "name: a\ndata:\n  dtype: int32\n  shape: [1]\n  items:\n    - |\n      1\n",
     r"line 6: an item is not a number"),
    ("a float beyond float32", data("float32", "[1]", "[1e39]"), r"out of range for float32"),
    ("a bool that is a number", data("bool", "[1]", "[1]"), r"the item 1 is not a bool"),
    ("a text too long", data("S2", "[1]", "[abc]"), r"a text is longer than its type"),
    ("a Unicode text too long", data("U1", "[1]", "[ab]"), r"a text is longer than its type"),
    ("a byte value too large", data("S2", "[1]", "[[1, 256]]"), r"the character value 256 is out of range"),
    ("a code point beyond 32 bits", data("U1", "[1]", "[[4294967296]]"),
     r"^yaml: node 'a': line 2: the character value 4294967296 is out of range in"),
    ("a byte value beyond 64 bits", data("S1", "[1]", "[[18446744073709551616]]"),
     r"line 2: the character value '18446744073709551616' is not a count"),
    ("a byte value that is null", data("S2", "[1]", "[[~]]"), r"line 2: the character value '~' is not a count"),
    ("a byte value left empty", "name: a\ndata:\n  dtype: S2\n  shape: [1]\n  items:\n    -\n      -\n",
     r"^yaml: node 'a': line 7: the character value '' is not a count in 'bad.yaml'$"),
    ("a quoted byte value", data("S2", "[1]", "[['97']]"), r"line 2: the character value '97' is not a count"),
    ("a negative byte value", data("S2", "[1]", "[[-1]]"), r"line 2: the character value '-1' is not a count"),
    ("a byte value that is a list", data("S2", "[1]", "[[[97]]]"), r"line 2: the character value '' is not a count"),
    ("byte values longer than the type", data("S1", "[1]", "[[97, 98]]"), r"line 2: a text is longer than its type"),
    ("more byte texts than the shape", data("S1", "[1]", "[a, b]"), r"^yaml: node 'a': 2 items for a shape of 1 in"),
    ("more Unicode texts than the shape", data("U1", "[1]", "[a, b]"), r"^yaml: node 'a': 2 items for a shape of 1 in"),
    ("more texts than the shape, as values", data("S2", "[1]", "[a, [98]]"), r"node 'a': 2 items for a shape of 1"),
    # texts kept until their type is known, and refused then
    ("a text that is a mapping, before its type", "name: a\ndata: {items: [{a: b}], dtype: S2, shape: [1]}\n",
     r"^yaml: node 'a': line 2: an item is not a text in"),
    ("a text that is null, before its type", "name: a\ndata: {items: [~], dtype: S2, shape: [1]}\n",
     r"line 2: an item is not a text"),
    ("a text too long, before its type", "name: a\ndata: {items: [abc], dtype: S2, shape: [1]}\n",
     r"line 2: a text is longer than its type"),
    ("a Unicode text too long, before its type", "name: a\ndata: {items: [ab], dtype: U1, shape: [1]}\n",
     r"line 2: a text is longer than its type"),
    ("byte values too many, before their type", "name: a\ndata: {items: [[97, 98]], dtype: S1, shape: [1]}\n",
     r"line 2: a text is longer than its type"),
    ("a text that is a mapping", data("S2", "[1]", "[{a: b}]"), r"an item is not a text"),
    ("a text that is null", data("S2", "[2]", "[ab, ~]"), r"an item is not a text"),
    ("unknown element type", data("complex", "[1]", "[1]"), r"unknown element type 'complex'"),
    # the C names of types that the library's own calls take, but no file
    ("a C type name", data("double", "[1]", "[1]"), r"unknown element type 'double'"),
    ("another C type name", data("float", "[1]", "[1]"), r"unknown element type 'float'"),
    # CGNS type codes and other names that begin with a capital are no element type (only S<n>
    # and U<n> are texts)
    ("a CGNS type code", data("I4", "[1]", "[1]"), r"unknown element type 'I4'"),
    ("a CGNS text code", data("C1", "[1]", "[a]"), r"unknown element type 'C1'"),
    ("a capital name", data("Int8", "[1]", "[1]"), r"unknown element type 'Int8'"),
    # the tree
    ("deeper than the limit", nested_nodes(250), r"the tree is deeper than the \d+ levels that a tree file holds"),
    ("one level deeper than the limit", nested_nodes(core.TREE_FILE_MAXIMUM_DEPTH),
     r"node 'n(/n){%d}': the tree is deeper than the %d levels" % (core.TREE_FILE_MAXIMUM_DEPTH - 1,
                                                                  core.TREE_FILE_MAXIMUM_DEPTH)),
    ("lists nested 16,000 deep", data("int8", "[1]", "[" * 16000 + "]" * 16000), r"deeper than the"),
    ("mappings nested 16,000 deep", "name: a\ndata: " + "{a: " * 16000 + "1" + "}" * 16000 + "\n",
     r"line 2: the tree is deeper than the"),
    ("children that are not a list", "name: a\nchildren: {b: 1}\n", r"children is not a list"),
    ("children that are a number", "name: a\nchildren: 5\n", r"node 'a': children is not a list"),
    ("children that are a quoted null", "name: a\nchildren: \"~\"\n", r"node 'a': children is not a list"),
    ("data that is a text", "name: a\ndata: int8\n", r"node 'a': data is not a mapping"),
    ("data that is a list", "name: a\ndata: [1]\n", r"node 'a': data is not a mapping"),
    ("a link that is a text", "name: a\nlink: /b\n", r"node 'a': link is not a mapping"),
    ("a child that is not a mapping", "name: a\nchildren: [x]\n",
     r"node 'a': the node holds a node that is not a mapping"),
]


@pytest.mark.parametrize("text, message", [case[1:] for case in BROKEN_YAML], ids=[case[0] for case in BROKEN_YAML])
def test_a_broken_yaml_file_is_refused(workdir, text, message):
    (workdir / "bad.yaml").write_text(text, encoding="utf-8")
    with pytest.raises(RuntimeError, match=message) as error:
        core.read_yaml("bad.yaml")
    assert str(error.value).startswith("yaml: ") and str(error.value).endswith(" in 'bad.yaml'")


def test_yaml_bytes_that_are_not_utf8_stay_readable_in_the_error(workdir):
    (workdir / "bad.yaml").write_bytes(b"name: \xff\xfe\ndata: {dtype: U1, shape: [1], items: [\xff]}\n")
    with pytest.raises(RuntimeError) as error:
        core.read_yaml("bad.yaml")
    message = str(error.value)
    assert message.startswith("yaml: ") and message.endswith(" in 'bad.yaml'")


def test_the_widest_text_reads_and_a_wider_one_is_not_written(workdir):
    (workdir / "wide.yaml").write_text(data(f"S{WIDTH}", "[2]", "[a, b]"), encoding="utf-8")
    a = core.read_yaml("wide.yaml").data()
    assert (a.dtype, a.shape) == (f"S{WIDTH}", [2])
    core.write_yaml("again.yaml", core.read_yaml("wide.yaml"))
    node = core.Node("a")
    node.set_data(core.Array.from_numpy(np.array([b"a"], dtype=f"S{WIDTH + 1}")))
    with pytest.raises(RuntimeError, match=WIDER % f"S{WIDTH + 1}" + " in 'wider.yaml'"):
        core.write_yaml("wider.yaml", node)
    assert not (workdir / "wider.yaml").exists()


# Escapes that the YAML parser may turn into bytes that are not UTF-8, or into values that are
# no characters, and bytes of the file that are not UTF-8: each text either reads as the
# characters it stands for or is refused.
YAML_TEXTS = [("\\N", "\u0085"), ("\\_", "\u00a0"), ("\\x85", "\u0085"), ("\\uD800", None),
              ("\\U00110000", None), ("\\UFFFFFFFF", None)]


YAML_PLACES = {
    "name": lambda text: f'name: "a{text}"\n',
    "type": lambda text: f'name: a\ntype: "T{text}"\n',
    "link file": lambda text: f'name: a\nlink: {{file: "f{text}", path: /b}}\n',
    "link path": lambda text: f'name: a\nlink: {{file: f, path: "/b{text}"}}\n',
    "byte text": lambda text: data("S8", "[1]", f'["t{text}"]'),
    "unicode text": lambda text: data("U8", "[1]", f'["t{text}"]'),
}


@pytest.mark.parametrize("escape, characters", YAML_TEXTS, ids=[e for e, _ in YAML_TEXTS])
@pytest.mark.parametrize("place", YAML_PLACES)
def test_a_yaml_text_is_its_characters_or_refused(workdir, place, escape, characters):
    (workdir / "t.yaml").write_text(YAML_PLACES[place](escape), encoding="utf-8")
    try:
        node = core.read_yaml("t.yaml")
    except RuntimeError as error:
        message = str(error)
        assert message.startswith("yaml: ") and message.endswith(" in 't.yaml'")
        assert "not valid UTF-8" in message or characters is None, message
        return
    assert characters is not None
    values = {"name": lambda: node.name[1:], "type": lambda: node.type[1:],
              "link file": lambda: node.link_target_file()[1:], "link path": lambda: node.link_target_path()[2:],
              "byte text": lambda: node.data().to_numpy()[0][1:].decode(),
              "unicode text": lambda: node.data().to_numpy()[0][1:]}
    assert values[place]() == characters


# Overlong forms of 2 and 3 bytes (the 3-byte one of U+07FF, one below the least that needs 3).
@pytest.mark.parametrize("bad", [b"\xc0\xaf", b"\xe0\x80\xaf", b"\xe0\x9f\xbf"])
@pytest.mark.parametrize("place", YAML_PLACES)
def test_yaml_bytes_that_are_not_utf8_are_refused(workdir, place, bad):
    (workdir / "t.yaml").write_bytes(YAML_PLACES[place]("@@").encode("utf-8").replace(b"@@", bad))
    with pytest.raises(RuntimeError) as error:
        core.read_yaml("t.yaml")
    message = str(error.value)
    assert message.startswith("yaml: ") and message.endswith(" in 't.yaml'") and "UTF-8" in message


# YAML files as other readers see them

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
    assert f"  items: {written}\n" in (tmp_path / "f.yaml").read_text(encoding="utf-8")


# Bools in lower case, as YAML 1.2's core schema spells them (YAML 1.1 readers take them too),
# and 8-bit integers as numbers, never as characters.
@pytest.mark.parametrize("dtype, values, written", [
    ("bool", [True, False, True], "[true, false, true]"),
    ("int8", [-128, 65, 127], "[-128, 65, 127]"), ("uint8", [255, 48, 0], "[255, 48, 0]"),
    ("int64", [-2**63, 2**63 - 1], "[-9223372036854775808, 9223372036854775807]"),
    ("uint64", [2**64 - 1], "[18446744073709551615]"),
])
def test_bools_and_integers_are_written_in_their_yaml_forms(tmp_path, dtype, values, written):
    root = core.Node("root")
    root.set_data(core.Array.from_numpy(np.array(values, dtype=dtype)))
    core.write_yaml(str(tmp_path / "f.yaml"), root)
    text = (tmp_path / "f.yaml").read_text(encoding="utf-8")
    assert f"data:\n  dtype: {dtype}\n  shape: [{len(values)}]\n  items: {written}\n" in text
    for read in readers().values():
        assert read(text)["data"]["items"] == values


@pytest.mark.parametrize("items, expected", [
    ("[-0, 1e+20, 1, 5e-324, -1e-07]", [-0.0, 1e20, 1.0, 5e-324, -1e-07]),
    ("[-0.0, 1.0e+20, 1.0, .inf, -.inf]", [-0.0, 1e20, 1.0, math.inf, -math.inf]),
])
def test_the_own_reader_reads_older_and_newer_float_forms(tmp_path, items, expected):
    path = tmp_path / "f.yaml"
    path.write_text(f"name: 12\ntype: yes\ndata: {{dtype: float64, shape: [{len(expected)}], items: {items}}}\n"
                    "children:\n  - {name: on, type: 2024-01-01, data: {dtype: S2, shape: [1], items: [no]}}\n",
                    encoding="utf-8")
    back = core.read_yaml(str(path))
    assert (back.name, back.type) == ("12", "yes")
    assert all(same_float(found, e) for found, e in zip(back.data().to_numpy().tolist(), expected))
    [child] = back.children()
    assert (child.name, child.type, child.data().to_numpy().tolist()) == ("on", "2024-01-01", [b"no"])


# Every control character (C0, DEL and C1), and the characters that a YAML reader may take for
# a line break, a byte order mark or no character, each followed by letters and hex digits that
# an escape of the wrong length would take in: written escaped, read back as the same text by
# the library and by both standard readers, in a name, a type, a link and text items.
CONTROLS = [chr(c) for c in [*range(0x20), 0x7F, *range(0x80, 0xA0), 0x2028, 0x2029, 0xFEFF, 0xFDD0, 0xFDEF,
                             0xFFFE, 0xFFFF, 0x1FFFE, 0x10FFFF]]
CONTROL_TAILS = ["0Fa", "9Bz", "ACE", "dead", "x7"]


def control_texts():
    return [c + tail for c in CONTROLS for tail in CONTROL_TAILS]


def control_tree():
    root = core.Node("root", "UserDefinedData_t")
    for k, text in enumerate(control_texts()):
        child = core.Node(f"t{k}", text)
        child.set_link_target(text, "/" + text)
        child.attach_to(root)
        core.Node(text, "named").attach_to(root)
    for name, dtype in [("unicode", "U5"), ("bytes", "S8")]:
        items = np.array([t.encode() if dtype[0] == "S" else t for t in control_texts()], dtype=dtype)
        child = core.Node(name, "DataArray_t")
        child.set_data(core.Array.from_numpy(items))
        child.attach_to(root)
    return root


def test_control_characters_round_trip_through_yaml_escaped(tmp_path):
    path = tmp_path / "controls.yaml"
    core.write_yaml(str(path), control_tree())
    text = path.read_text(encoding="utf-8")
    assert not set(text) & (set(CONTROLS) - {"\n"}) and text.count("\n") == len(text.splitlines())
    texts = control_texts()
    back = core.read_yaml(str(path))
    for k, expected in enumerate(texts):
        child = back.get_at_path(f"root/t{k}")
        assert (child.type, child.link_target_file(), child.link_target_path()) == (expected, expected, "/" + expected)
    assert [c.name for c in back.children() if c.type == "named"] == texts
    assert back.get_at_path("root/unicode").data().to_numpy().tolist() == texts
    assert back.get_at_path("root/bytes").data().to_numpy().tolist() == [t.encode() for t in texts]
    for read in readers().values():
        document = read(text)
        children = {child["name"]: child for child in document["children"]}
        for k, expected in enumerate(texts):
            assert children[f"t{k}"]["type"] == expected
            assert children[f"t{k}"]["link"] == {"file": expected, "path": "/" + expected}
            assert children[expected]["type"] == "named"
        assert children["unicode"]["data"]["items"] == texts
        assert children["bytes"]["data"]["items"] == texts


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
    stored = yaml.safe_load(path.read_text(encoding="utf-8"))["children"][0]["data"]
    assert stored == {"dtype": dtype if dtype != "bool" else "bool", "shape": shape, "items": []}
    array = core.read_yaml(str(path)).children()[0].data()
    assert (array.dtype, array.shape, array.size) == (np.dtype(dtype).str.lstrip("<|>") if dtype[0] in "SU" else dtype,
                                                      shape, 0)


def test_the_example_of_the_schema_document_reads_as_it_says(tmp_path):
    document = (ROOT / "docs" / "yaml-tree-files.md").read_text(encoding="utf-8")
    example = document.split("```yaml\n")[1].split("```")[0]
    (tmp_path / "example.yaml").write_text(example, encoding="utf-8")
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
    assert (tmp_path / "again.yaml").read_text(encoding="utf-8") == example


# The undefined-behaviour checks of the sanitizer runtime test memory through a pipe of their own,
# which a process out of descriptors cannot make: they would report every virtual call as invalid.
@pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                    reason="the sanitizer runtime needs file descriptors of its own for its checks")
def test_a_yaml_read_out_of_file_descriptors_says_so(workdir):
    core.write_yaml("t.yaml", node("root", node("a", data=[1, 2])))
    # The file's own descriptor is the last one free: the reader's second, its own descriptor on
    # the file opened, is refused, and the error says that, not a later read's failure.
    code = f"""
        import sys
        sys.path.insert(0, {str(pathlib.Path(core.__file__).parent)!r})
        import core
        held = hold_descriptors_but(1)
        try:
            core.read_yaml("t.yaml")
        except Exception as error:
            print(str(error))
        else:
            print("read")
    """
    result = run_child(OUT_OF_DESCRIPTORS + textwrap.dedent(code))
    assert result.returncode == 0, result.stderr
    message = result.stdout.strip()
    assert "cannot open the file" in message and os.strerror(errno.EMFILE) in message and "t.yaml" in message, message


# In a child process over a disk that fails to read t.yaml (the failing_read shim) from byte
# argv[3] on: reads the file whole, reloads the data of root/a from it or saves root/a in place
# (argv[2]); prints the error, then what the failed operation left and what a read after it gives.
FAILING_READ = """
    import json, os, sys
    sys.path.insert(0, sys.argv[1])
    import numpy as np
    import core

    operation, after = sys.argv[2], sys.argv[3]
    tree = core.Node("root")
    mine = core.Node("a")
    tree.add_child(mine)
    mine.set_data(core.Array.from_numpy(np.array([7], np.int32)))
    before = open("t.yaml", "rb").read()
    os.environ["READ_FAILS_AFTER"] = after
    os.environ["READ_FAILS_FOR"] = "/t.yaml"
    try:
        if operation == "read":
            core.read_yaml("t.yaml")
        elif operation == "reload":
            mine.reload_node_data("t.yaml")
        else:
            mine.save_this_node_only("t.yaml", "yaml")
        error = None
    except Exception as raised:
        error = [type(raised).__name__, getattr(raised, "errno", None), getattr(raised, "filename", None),
                 str(raised)]
    del os.environ["READ_FAILS_FOR"]
    left = [mine.data().to_numpy().tolist(), open("t.yaml", "rb").read() == before, sorted(os.listdir("."))]
    stored = core.read_yaml("t.yaml")
    print(json.dumps([error, left, stored.get_at_path("root/a").data().to_numpy().tolist()[:2]]))
"""


@pytest.mark.parametrize("operation", ["read", "reload", "save"])
@pytest.mark.parametrize("where", ["start", "middle"])
def test_a_yaml_file_that_the_disk_fails_to_read_is_refused_naming_it(workdir, operation, where):
    # A read(2) that fails with EIO, at the file's first byte or amid the items of root/a (the
    # file holds 4,000 of them), fails the operation with the system's error and the file's
    # name: the node's data and the file stay as they were, the lock goes, and the process reads
    # the file whole once the disk reads again.
    core.write_yaml("t.yaml", node("root", node("a", data=np.arange(4000, dtype=np.int64))))
    after = 0 if where == "start" else os.path.getsize("t.yaml") // 2
    modules = str(pathlib.Path(core.__file__).parent)
    result = run_child(FAILING_READ, modules, operation, str(after), shim="failing_read")
    assert result.returncode == 0, result.stderr
    error, left, stored = json.loads(result.stdout)
    assert error == ["OSError", errno.EIO, "t.yaml",
                     f"[Errno {errno.EIO}] yaml: cannot read the file: {os.strerror(errno.EIO)}: 't.yaml'"]
    assert left == [[7], True, ["t.yaml"]]
    assert stored == [0, 1]


# In a child process over a disk whose next read of t.yaml from byte argv[2] on fails once with
# the error number argv[3], or finds the end of the file there (0: a file that has shrunk since
# it was opened): prints the tree that read_yaml gives (its names, types and items by path), or
# its error.
READ_CUT_ONCE = """
    import json, os, sys
    sys.path.insert(0, sys.argv[1])
    import core

    os.environ.update(READ_FAILS_FOR="/t.yaml", READ_FAILS_AFTER=sys.argv[2], READ_ERRNO=sys.argv[3],
                      READ_FAILURES="1")
    try:
        tree = core.read_yaml("t.yaml")
    except Exception as error:
        print(json.dumps(str(error)))
    else:
        print(json.dumps([[n.path(), n.type, None if n.no_data() else n.data().to_numpy().tolist()]
                          for n in tree.descendants()]))
"""


def read_cut_once(after, error_number):
    modules = str(pathlib.Path(core.__file__).parent)
    result = run_child(READ_CUT_ONCE, modules, str(after), str(error_number), shim="failing_read")
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout)


@pytest.mark.parametrize("where", ["start", "middle"])
def test_a_yaml_read_that_a_signal_cuts_short_reads_on(workdir, where):
    # A read(2) cut short by a signal (EINTR) before it reads anything is made again: the tree
    # comes back whole.
    core.write_yaml("t.yaml", node("root", node("a", type="A_t", data=np.arange(4000, dtype=np.int64)),
                                   node("b", data=[1.5])))
    after = 0 if where == "start" else os.path.getsize("t.yaml") // 2
    assert read_cut_once(after, errno.EINTR) == [["root", "", None], ["root/a", "A_t", list(range(4000))],
                                                 ["root/b", "", [1.5]]]


@pytest.mark.parametrize("kept, expected", [
    ("name: root\n", [["root", "", None]]),
    ("name: root\ntype: R_t\nchildren:\n- name: a\n", [["root", "R_t", None], ["root/a", "", None]]),
    ("name: root\ntype: R_t\ndata: {dtype: int8, shape: [3], items: [1, 2", "yaml: malformed YAML (line 4, column 1: "
     "did not find expected ',' or ']' while parsing a flow sequence at line 3) in 't.yaml'"),
    ("", "yaml: the file holds no tree in 't.yaml'"),
])
def test_a_yaml_file_that_shrinks_while_it_is_read_is_read_as_far_as_it_goes(workdir, kept, expected):
    # The file ends where its reads find no more bytes, not where its size said when it was opened.
    (workdir / "t.yaml").write_text(kept + ", 3]}\n" if "items" in kept else kept + "type: T_t\nchildren:\n- name: z\n",
                                    encoding="utf-8")
    assert read_cut_once(len(kept.encode()), 0) == expected


# In a child process over a system whose first fstat(2) of the file argv[3] fails with EIO (the
# failing_call shim): prints what reading it gives.
READ_WHILE_FSTAT_FAILS = """
    import json, os, sys
    sys.path.insert(0, sys.argv[1])
    import core

    name = sys.argv[2]
    os.environ.update(FAILING_CALL="fstat", FAILING_FOR=name, FAILING_TIMES="1")
    try:
        (core.read_yaml if name.endswith(".yaml") else core.read_cgns)(name)
        print(json.dumps(None))
    except Exception as error:
        print(json.dumps([type(error).__name__, getattr(error, "errno", None), str(error)]))
"""


@pytest.mark.parametrize("name", ["t.cgns", "t.yaml"])
def test_a_file_whose_kind_the_system_cannot_tell_once_open_is_refused_with_its_error(workdir, name):
    (core.write_yaml if name.endswith(".yaml") else core.write_cgns)(name, node("root"))
    result = run_child(READ_WHILE_FSTAT_FAILS, str(pathlib.Path(core.__file__).parent), name, shim="failing_call")
    assert result.returncode == 0, result.stderr
    prefix = name.split(".")[1]
    assert json.loads(result.stdout) == [
        "OSError", errno.EIO, f"[Errno {errno.EIO}] {prefix}: cannot read the file: {os.strerror(errno.EIO)}: '{name}'"]
