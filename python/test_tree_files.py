"""Tree files: CGNS trees in HDF5 files that the CGNS tools read, YAML trees that come back
with the same types and values, clear refusals of malformed files, whole-file writes."""

import os
import shutil
import subprocess

import numpy as np
import pytest

import core
import tests

CGNSLIST = shutil.which("cgnslist")


def run_tool(*command):
    """Runs a CGNS tool; the sanitizer runtime preloaded for our modules is not the tool's."""
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    return subprocess.run(command, capture_output=True, text=True, check=True, env=env, timeout=60)


@pytest.fixture
def workdir(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    return tmp_path


def data_of(node):
    array = node.data()
    return None if array is None or array.is_none() else array.to_numpy()


def tree_summary(node):
    """(name, type, data as a list, link, children) of a tree, recursively."""
    data = data_of(node)
    link = (node.link_target_file(), node.link_target_path()) if node.has_link_target() else None
    return (node.name, node.type, None if data is None else (str(data.dtype), data.tolist()), link,
            [tree_summary(child) for child in node.children()])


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


@pytest.mark.parametrize("name, is_yaml", [
    ("tree.yaml", True), ("tree.yml", True), ("tree.YAML", True), ("tree.Yml", True),
    ("tree.cgns.yaml", True), ("tree.yaml.cgns", False), ("tree.cgns", False), ("tree.yamlx", False),
    ("tree", False), ("tree.", False), (".yaml", False),
])
def test_format_follows_the_last_extension(workdir, name, is_yaml):
    tests.io.test_write_nodes(name)
    with open(name, "rb") as f:
        is_hdf5 = f.read(8) == b"\x89HDF\r\n\x1a\n"
    assert is_hdf5 is not is_yaml


def test_root_links_of_an_hdf5_file(workdir):
    tests.io.test_write_link_nodes()
    assert tests.io.list_root_links("test_links.cgns") == [" format", " hdf5version", "CGNSLibraryVersion", "root"]


@pytest.mark.parametrize("name", ["missing.cgns", "test.yaml"])
def test_root_links_refuse_what_is_not_hdf5(workdir, name):
    tests.io.test_write_yaml_nodes()
    with pytest.raises(RuntimeError, match=f"^Could not open HDF5 file: {name}$"):
        tests.io.list_root_links(name)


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


@pytest.mark.skipif(shutil.which("plot3d_to_cgns") is None, reason="the CGNS tools are not installed")
def test_file_of_the_cgns_tools_reads(workdir):
    # A 2x2x2 grid converted by the CGNS tools.
    (workdir / "grid.xyz").write_text("2 2 2\n0 1 0 1 0 1 0 1\n0 0 1 1 0 0 1 1\n0 0 0 0 1 1 1 1\n")
    run_tool("plot3d_to_cgns", "-s", "-f", "grid.xyz", "grid.cgns")
    tree = core.read_cgns("grid.cgns")
    assert [c.name for c in tree.children()] == ["CGNSLibraryVersion", "Base"]
    zone = tree.get_at_path("CGNSTree/Base/Zone1")
    # Vertex, cell and boundary vertex sizes, one column each.
    assert data_of(zone).tolist() == [[2, 1, 0], [2, 1, 0], [2, 1, 0]]
    x = data_of(tree.get_at_path("CGNSTree/Base/Zone1/GridCoordinates/CoordinateX"))
    assert x.shape == (2, 2, 2) and x[1, 0, 0] == 1.0 and x[0, 1, 1] == 0.0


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


@pytest.mark.parametrize("dtype, items, expected", [
    ("float64", "[+5, .inf, -.Inf, +.INF, 1e3, -0.5]", [5.0, np.inf, -np.inf, np.inf, 1000.0, -0.5]),
    ("int32", "[+5, -3, 0]", [5, -3, 0]),
    ("bool", "[true, False, TRUE]", [True, False, True]),
])
def test_hand_written_numbers_in_yaml(workdir, dtype, items, expected):
    (workdir / "n.yaml").write_text(f"name: a\ndata: {{dtype: {dtype}, shape: [{len(expected)}], items: {items}}}\n")
    assert data_of(core.read_yaml("n.yaml")).tolist() == expected


@pytest.mark.parametrize("items, expected", [
    # a scalar with quotes, a tag or a block style is a text, whatever it spells
    ("[! 12, '~', \"null\", plain, 'it''s']", ["12", "~", "null", "plain", "it's"]),
    ("\n    - |\n      ab\n    - >-\n      c\n      d\n    - \"\\x41\\u00e9\\U0001F600\"", ["ab\n", "c d", "A\u00e9\U0001f600"]),
])
def test_yaml_texts_in_every_scalar_style(workdir, items, expected):
    (workdir / "t.yaml").write_text(f"name: a\ndata:\n  dtype: U5\n  shape: [{len(expected)}]\n  items: {items}\n")
    assert data_of(core.read_yaml("t.yaml")).tolist() == expected


@pytest.mark.parametrize("content, message", [
    ("name: [unclosed", "malformed YAML"),
    ("- just\n- a list\n", "holds a node that is not a mapping"),
    ("type: DataArray_t\n", "the top node has no name"),
    ("name: a\ndata: {dtype: int32, shape: [3], items: [1, 2]}\n", "2 items for a shape of 3"),
    ("name: a\ndata: {dtype: int8, shape: [1], items: [300]}\n", "out of range"),
    ("name: a\ndata: {dtype: complex, shape: [1], items: [1]}\n", "unknown element type 'complex'"),
    ("name: a\nchildren: {b: 1}\n", "children is not a list"),
    ("name: !foo a\n", "tags are not allowed"),
    ("name: !!str a\n", "tags are not allowed"),
    ("name: a/b\n", "the node name 'a/b' holds a '/'"),
    ("name: r\nchildren:\n  - name: a\n  - name: a\n", "node 'r': two children are named 'a'"),
    ("name: a\nlink: {file: ., path: ''}\n", "node 'a': the link has no target path"),
    ("name: a\n---\nname: b\n", "the file holds more than one document"),
])
def test_malformed_yaml_is_refused(workdir, content, message):
    (workdir / "bad.yaml").write_text(content)
    with pytest.raises(RuntimeError, match=message):
        core.read_yaml("bad.yaml")


def test_readers_refuse_missing_and_foreign_files(workdir):
    (workdir / "text.cgns").write_text("not hdf5")
    with pytest.raises(RuntimeError, match="cannot open the file as HDF5"):
        core.read_cgns("text.cgns")
    with pytest.raises(FileNotFoundError, match="cannot open the file: No such file or directory: 'missing.yaml'"):
        core.read_yaml("missing.yaml")
    (workdir / "folder.yaml").mkdir()
    with pytest.raises(IsADirectoryError, match="yaml: cannot read the file: Is a directory: 'folder.yaml'"):
        core.read_yaml("folder.yaml")
    # Through the module, as the registered read tests meet it, the error stays a RuntimeError.
    with pytest.raises(RuntimeError, match="^yaml: cannot create the file: No such file or directory in 'missing/t.yaml'$"):
        tests.io.test_read_yaml("missing/t.yaml")


def test_a_failed_write_leaves_the_old_file_whole(workdir):
    tests.io.test_write_nodes("tree.cgns")
    before = (workdir / "tree.cgns").read_bytes()
    root = core.Node("root")
    root.add_child(core.Node("n" * 40))
    with pytest.raises(RuntimeError, match="cannot be stored"):
        core.write_cgns("tree.cgns", root)
    assert (workdir / "tree.cgns").read_bytes() == before
    assert os.listdir(workdir) == ["tree.cgns"]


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


@pytest.mark.parametrize("write, read, name", [(core.write_yaml, core.read_yaml, "t.yaml"),
                                              (core.write_cgns, core.read_cgns, "t.cgns")])
def test_bool_items_come_back_as_unsigned_bytes_or_bools(workdir, write, read, name):
    root = core.Node("root")
    flags = core.Node("flags", "DataArray_t")
    flags.set_data(core.Array.from_numpy(np.array([[True, False, True]])))
    root.add_child(flags)
    write(name, root)
    back = data_of(read(name).children()[0])
    assert back.dtype in (np.bool_, np.uint8) and back.tolist() == [[1, 0, 1]]


def test_strings_of_any_bytes_round_trip_through_yaml(workdir):
    root = core.Node("root")
    texts = {
        "padded": np.array([b"ab", b"", b"xyz"], dtype="S5"),
        "not utf-8": np.array([b"\xc3A", b"\xff\xfe", b"a\x80"], dtype="S3"),
        "unicode": np.array(["\u03c1\u03c9", "a", "\U0001f600"], dtype="U2"),
    }
    for name, items in texts.items():
        child = core.Node(name, "DataArray_t")
        child.set_data(core.Array.from_numpy(items))
        root.add_child(child)
    core.write_yaml("texts.yaml", root)
    (workdir / "texts.yaml").read_bytes().decode("utf-8")  # a YAML file is UTF-8 text, whatever the items hold
    back = core.read_yaml("texts.yaml")
    assert [c.name for c in back.children()] == list(texts)
    for child in back.children():
        assert data_of(child).dtype == texts[child.name].dtype
        assert data_of(child).tolist() == texts[child.name].tolist()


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
