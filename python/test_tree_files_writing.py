"""Writing tree files without losing data: a save that fails part-way leaves the old data
whole, a symbolic link is written through with the file's mode kept, trees beyond the limits
are refused before the file is touched, every byte and text comes back, and the CGNS tools
read what the writer writes."""

import json
import os
import shutil
import stat
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import core
from test_tree_files import tree_summary, workdir  # noqa: F401  (the fixture)

DEPTH = core.TREE_FILE_MAXIMUM_DEPTH
FORMATS = [("t.cgns", core.write_cgns, core.read_cgns), ("t.yaml", core.write_yaml, core.read_yaml)]
FORMAT_IDS = ["cgns", "yaml"]


def array(values, dtype=None):
    return core.Array.from_numpy(np.array(values, dtype=dtype))


def values_at(tree, path):
    return tree.get_at_path(path).data().to_numpy().tolist()


def two_values_tree():
    root = core.Node("root")
    mutable, stable = core.Node("mutable"), core.Node("stable")
    mutable.set_data(array([1], np.int32))
    stable.set_data(array([2], np.int32))
    root.add_children([mutable, stable])
    return root


# --- saves that fail part-way ---------------------------------------------------------------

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
    result = subprocess.run([sys.executable, "-c", SAVES_UNDER_LIMITS, os.path.dirname(core.__file__), name,
                             json.dumps(cases), str(count)], capture_output=True, text=True, timeout=300)
    assert result.returncode == 0, result.stderr
    for (operation, headroom), (message, values, files) in zip(cases, json.loads(result.stdout)):
        assert files == [name], (operation, headroom)
        if headroom < (64 << 20):
            assert message.startswith(name[-4:]) and "File too large" in message, (operation, headroom, message)
            assert message.endswith(f" in '{name}'")
            assert values == [[1], [2]], (operation, headroom)
        else:
            assert message == "OK" and values == [[0.0, 1.0], [2]], (operation, headroom)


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


# --- symbolic links and modes ---------------------------------------------------------------

@pytest.mark.parametrize("name, write, read", FORMATS, ids=FORMAT_IDS)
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


@pytest.mark.parametrize("name, write, read", FORMATS, ids=FORMAT_IDS)
def test_a_dangling_symbolic_link_gets_its_target_written(workdir, name, write, read):
    os.symlink("new." + name, "link")
    write("link", two_values_tree())
    assert os.path.islink("link") and values_at(read("new." + name), "root/stable") == [2]


@pytest.mark.parametrize("name, write, read", FORMATS, ids=FORMAT_IDS)
def test_what_is_not_a_regular_file_is_not_replaced(workdir, name, write, read):
    os.mkdir(name)
    with pytest.raises(RuntimeError, match=f"cannot replace it: it is not a regular file in '{name}'"):
        write(name, two_values_tree())
    assert os.path.isdir(name)


# --- the limits -------------------------------------------------------------------------------

def chain(levels, top_type=""):
    """A chain of nodes, built from its bottom so that each step is cheap; returns its top."""
    node = core.Node(f"n{levels - 1}")
    for k in range(levels - 2, -1, -1):
        parent = core.Node(f"n{k}", top_type if k == 0 else "")
        parent.add_child(node)
        node = parent
    return node


def depth_of(tree):
    depth, node = 1, tree
    while node.children():
        (node,) = node.children()
        depth += 1
    return depth


@pytest.mark.parametrize("name, write, read", FORMATS, ids=FORMAT_IDS)
@pytest.mark.parametrize("levels", [DEPTH + 1, 16000])
def test_a_tree_deeper_than_the_limit_is_refused_before_the_file_is_touched(workdir, name, write, read, levels):
    write(name, two_values_tree())
    before = (workdir / name).read_bytes()
    with pytest.raises(RuntimeError, match=f"the tree is deeper than the {DEPTH} levels that a tree file holds"):
        write(name, chain(levels))
    assert (workdir / name).read_bytes() == before and os.listdir(workdir) == [name]


@pytest.mark.parametrize("name, write, read", FORMATS, ids=FORMAT_IDS)
def test_a_tree_of_the_deepest_levels_reads_back_whole(workdir, name, write, read):
    top = chain(DEPTH)
    leaf = top.get_at_path("/".join(f"n{k}" for k in range(DEPTH)))
    leaf.set_data(array([[1, 2], [3, 4]], np.int64))
    write(name, top)
    back = read(name)
    assert depth_of(back) == DEPTH
    assert back.get_at_path(leaf.path()).data().to_numpy().tolist() == [[1, 2], [3, 4]]


def test_a_cgns_tree_node_does_not_count_as_a_level(workdir):
    tree = core.Node("CGNSTree", "CGNSTree_t")
    tree.add_child(chain(DEPTH))
    core.write_cgns("t.cgns", tree)
    back = core.read_cgns("t.cgns")
    assert back.name == "n0" and depth_of(back) == DEPTH


# --- every byte and text back ---------------------------------------------------------------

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
    (name, write, read, items) for name, write, read in FORMATS for items in ITEMS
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


@pytest.mark.parametrize("name, write, read", FORMATS, ids=FORMAT_IDS)
def test_an_empty_text_comes_back_empty(workdir, name, write, read):
    root = core.Node("root")
    note = core.Node("note", "Descriptor_t")
    note.set_text("")
    root.add_child(note)
    write(name, root)
    assert read(name).get_at_path("root/note").data().extract_string() == ""


@pytest.mark.parametrize("view", [lambda a: a[::2, 1:], lambda a: a.T, lambda a: np.broadcast_to(a[:1], (3, 4)),
                                  lambda a: a[::2, 3]],
                         ids=["strided", "transposed", "broadcast", "two strided items"])
@pytest.mark.parametrize("name, write, read", FORMATS, ids=FORMAT_IDS)
def test_views_are_written_item_by_item(workdir, name, write, read, view):
    values = view(np.arange(12.0).reshape(3, 4))
    values.flags.writeable = False
    root = core.Node("root")
    node = core.Node("v")
    node.set_data(core.Array.from_numpy(values))
    root.add_child(node)
    write(name, root)
    assert values_at(read(name), "root/v") == values.tolist()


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


# --- files the CGNS tools read --------------------------------------------------------------

def tool(*command):
    # The sanitizer runtime preloaded for our modules is not the tool's.
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    return subprocess.run(command, capture_output=True, text=True, env=env, timeout=60).stdout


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
    check = tool("cgnscheck", "zone.cgns")
    assert "checking complete" in check and "ERROR" not in check
    listing = [line.lstrip(" |") for line in tool("cgnslist", "-a", "zone.cgns").split("\n")]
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


@pytest.mark.parametrize("name, write, read", FORMATS, ids=FORMAT_IDS)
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
    tool(*command, "zone.cgns", "again.cgns")
    assert tree_summary(core.read_cgns("again.cgns")) == tree_summary(core.read_cgns("zone.cgns"))


# --- writers' messages ------------------------------------------------------------------------

@pytest.mark.parametrize("make, message", [
    (lambda root: root.add_child(core.Node("x" * 40)), r"cgns: node 'root/x{40}': the node name 'x{40}' cannot be stored"),
    (lambda root: root.add_child(core.Node("a", "T" * 40)), r"cgns: node 'root/a': the node type 'T{40}' cannot be stored"),
    (lambda root: root.add_child(core.Node(" a")), r"the node name ' a' cannot be stored"),
    (lambda root: core.Node("CGNSLibraryVersion"), r"a top node cannot take the name of the version node"),
])
def test_the_cgns_writer_names_the_node_it_refuses(workdir, make, message):
    root = core.Node("root")
    root = make(root) or root
    with pytest.raises(RuntimeError, match=message + ".* in 't.cgns'$"):
        core.write_cgns("t.cgns", root)
    assert os.listdir(workdir) == []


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
