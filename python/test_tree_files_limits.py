"""Tree files at their limits: CGNS names and types of 32 characters and one more, names that no
group can take, trees of the deepest levels that a tree file holds and one level more (refused
by a writer before the file is touched, a CGNS tree node not counted), trees and files of the
most nodes that a tree file holds and one node more, and YAML data at its declared sizes and
beyond them.

Covers core/include/core/limits.hpp, core/src/io/tree_walk.cpp, core/src/io/cgns_writer.cpp,
core/src/io/cgns_layout.cpp, core/src/io/yaml_writer.cpp and core/src/io/yaml_reader.cpp."""

import json
import os
import pathlib

import numpy as np
import pytest

import core
from support.arrays import array
from support.child_processes import run_child
from support.tree_files import FORMAT_IDS, TREE_FILE_FORMATS, refused_untouched, two_values_tree, yaml_data
from support.tree_files import workdir  # noqa: F401  (the fixture)
from support.trees import node


# Names

@pytest.mark.parametrize("field", ["name", "type"])
def test_a_cgns_name_or_type_of_32_characters_is_stored_and_one_of_33_refused(workdir, field):
    def make(length):
        text = "n" * length
        return node("root", node(text, type="t") if field == "name" else node("a", type=text))

    core.write_cgns("t.cgns", make(32))
    child = core.read_cgns("t.cgns").children()[0]
    assert len(child.name if field == "name" else child.type) == 32
    refused_untouched(workdir, "t.cgns", core.write_cgns, make(33), f"the node {field} '{'n' * 33}' cannot be stored")


@pytest.mark.parametrize("name", [".", " a", ""])
def test_a_cgns_name_that_no_group_can_take_is_refused(workdir, name):
    tree = node("root")
    child = core.Node("placeholder")
    tree.add_child(child)
    child.name = name
    refused_untouched(workdir, "t.cgns", core.write_cgns, tree, "cannot be stored")


@pytest.mark.parametrize("make, message", [
    (lambda root: root.add_child(core.Node("x" * 40)),
     r"cgns: node 'root/x{40}': the node name 'x{40}' cannot be stored"),
    (lambda root: root.add_child(core.Node("a", "T" * 40)),
     r"cgns: node 'root/a': the node type 'T{40}' cannot be stored"),
    (lambda root: root.add_child(core.Node(" a")), r"the node name ' a' cannot be stored"),
    (lambda root: core.Node("CGNSLibraryVersion"), r"a top node cannot take the name of the version node"),
    (lambda root: root.set_data(core.zeros([1] * 33, "int8")),
     r"cgns: node 'root': an array of 33 dimensions cannot be stored \(HDF5 holds 32 at most\)"),
    (lambda root: root.set_data(core.zeros([1] * 64, "double")), r"an array of 64 dimensions cannot be stored"),
    (lambda root: root.set_data(core.Array.from_numpy(np.zeros([1] * 32, "S2"))),
     r"an array of 32 dimensions cannot be stored \(HDF5 holds 32 at most, a byte text's characters taking one"),
])
def test_the_cgns_writer_names_the_node_it_refuses(workdir, make, message):
    root = core.Node("root")
    root = make(root) or root
    with pytest.raises(RuntimeError, match=message + ".* in 't.cgns'$"):
        core.write_cgns("t.cgns", root)
    assert os.listdir(workdir) == []


# Depths

DEPTH = core.TREE_FILE_MAXIMUM_DEPTH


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


@pytest.mark.parametrize("name, write, read", TREE_FILE_FORMATS, ids=FORMAT_IDS)
@pytest.mark.parametrize("levels", [DEPTH + 1, 16000])
def test_a_tree_deeper_than_the_limit_is_refused_before_the_file_is_touched(workdir, name, write, read, levels):
    write(name, two_values_tree())
    before = (workdir / name).read_bytes()
    with pytest.raises(RuntimeError, match=f"the tree is deeper than the {DEPTH} levels that a tree file holds"):
        write(name, chain(levels))
    assert (workdir / name).read_bytes() == before and os.listdir(workdir) == [name]


@pytest.mark.parametrize("name, write, read", TREE_FILE_FORMATS, ids=FORMAT_IDS)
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
    assert (back.name, back.children_names()) == ("CGNSTree", ["CGNSLibraryVersion", "n0"])
    assert depth_of(back.get_at_path("CGNSTree/n0")) == DEPTH


@pytest.mark.parametrize("levels, accepted", [(DEPTH, True), (DEPTH + 1, False)])
def test_the_yaml_reader_takes_the_deepest_levels_and_refuses_one_more(workdir, levels, accepted):
    lines = []
    for level in range(levels):
        pad = "  " * level
        lines.append(f"{pad}- name: n{level}" if level else "name: n0")
        lines.append(f"{pad}  children:" if level else "children:")
    (workdir / "deep.yaml").write_text("\n".join(lines) + " []\n", encoding="utf-8")
    if accepted:
        assert len(core.read_yaml("deep.yaml").descendants()) == levels
    else:
        with pytest.raises(RuntimeError, match=f"the tree is deeper than the {DEPTH} levels"):
            core.read_yaml("deep.yaml")


# Node counts: a tree file holds 2^24 nodes at most, a count its readers and writers share.

COUNT = core.TREE_FILE_MAXIMUM_NODE_COUNT
HUGE = pytest.mark.slow("a tree of 2^24 nodes takes seconds to build, walk and read, and gigabytes")
NO_SANITIZER = pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                                  reason="a tree of 2^24 nodes takes too much memory under the sanitizer")


def test_a_tree_file_holds_2_to_the_24_nodes_at_most():
    assert COUNT == 2**24


# The trees and files of 2^24 nodes are made and read in a child process: their gigabytes leave
# with it (the test process keeps a heap of its size otherwise).
HUGE_PRELUDE = """
    import json, os, sys
    sys.path.insert(0, sys.argv[1])
    import core

    COUNT = core.TREE_FILE_MAXIMUM_NODE_COUNT


    def outcome(operation, *arguments):
        \"\"\"[the error's type, its text] of operation(*arguments), or None.\"\"\"
        try:
            operation(*arguments)
        except Exception as error:
            return [type(error).__name__, str(error)]
        return None
"""


def run_huge(code):
    """What the child running code after HUGE_PRELUDE prints, read as JSON."""
    result = run_child(HUGE_PRELUDE + code, str(pathlib.Path(core.__file__).parent), timeout=600)
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout)


# The YAML writer counts the nodes before it touches anything: up to the count it goes on, to
# the folder that does not exist here, and past it refuses the tree at the node one past the
# count, in pre-order. The CGNS writer counts the version node it adds: it refuses a tree of
# the count, before it makes the file. The tree: root, then parents p0, p1, ... of 4096 leaves
# each, copies made by the library.
@HUGE
@NO_SANITIZER
def test_the_yaml_writer_takes_a_tree_of_2_to_the_24_nodes_and_refuses_one_more(workdir):
    written = run_huge("""
    parent = core.Node("p")
    parent.add_children([core.Node(str(k)) for k in range(4096)])
    parents, extra = divmod(COUNT - 1, 4097)
    assert extra == 0
    copies = []
    for k in range(parents):
        copy = parent.copy(deep=True)
        copy.name = f"p{k}"
        copies.append(copy)
    root = core.Node("root")
    root.add_children(copies)
    outcomes = [outcome(core.write_yaml, "missing/t.yaml", root), outcome(core.write_cgns, "t.cgns", root)]
    root.get_at_path("root/p0").add_child(core.Node("one"))
    outcomes.append(outcome(core.write_yaml, "missing/t.yaml", root))
    print(json.dumps(outcomes))
    """)
    refused = f"the tree has more than the {COUNT} nodes that a tree file holds in '%s'"
    last = f"root/p{(COUNT - 1) // 4097 - 1}/4095"
    assert written == [
        ["FileNotFoundError", f"[Errno 2] yaml: cannot create the file: {os.strerror(2)}: 'missing/t.yaml'"],
        ["RuntimeError", "cgns: " + refused % "t.cgns"],
        ["RuntimeError", f"yaml: node '{last}': " + refused % "missing/t.yaml"]]
    assert os.listdir(workdir) == []


# The reader refuses the node one past the count, naming the node it would go below: the
# nodes up to the count, all of them below root/p4094 at the end, pass.
@HUGE
@NO_SANITIZER
def test_the_yaml_reader_takes_2_to_the_24_nodes_of_a_file_and_refuses_one_more(workdir):
    leaves = "".join(f"    - name: {k}\n" for k in range(4096))
    parents = (COUNT - 1) // 4097
    assert 1 + 4097 * parents == COUNT
    with open("big.yaml", "w", encoding="utf-8") as f:
        f.write("name: root\nchildren:\n")
        for k in range(parents):
            f.write(f"  - name: p{k}\n    children:\n{leaves}")
        f.write("  - name: one\n")
    assert run_huge("""
    print(json.dumps(outcome(core.read_yaml, "big.yaml")))
    """) == ["RuntimeError", f"yaml: node 'root': the file holds more than the {COUNT} nodes that a tree file holds "
                             "in 'big.yaml'"]


# Unicode texts in YAML

WIDTH = core.TREE_FILE_MAXIMUM_TEXT_WIDTH


# The YAML writer gives a Unicode array's width in characters, whatever their UTF-8 bytes.
@pytest.mark.parametrize("texts, dtype", [
    (["abc"], "U3"), (["é"], "U1"), (["aé\U0001f600"], "U3"), (["ab", "c"], "U2"), (["", "\u20ac\u20ac"], "U2"),
])
def test_the_yaml_writer_gives_a_unicode_width_in_characters(workdir, texts, dtype):
    core.write_yaml("t.yaml", node("root", data=array(texts)))
    assert f"dtype: {dtype}\n" in (workdir / "t.yaml").read_text(encoding="utf-8")
    back = core.read_yaml("t.yaml").data()
    assert back.dtype == dtype and back.to_numpy().tolist() == texts


# A Unicode text of the widest width that a tree file holds is written to YAML and read back, of
# characters of one to four UTF-8 bytes; one character more is refused before the file is touched.
@pytest.mark.parametrize("character", ["a", "é", "\u20ac", "\U0001f600"])
def test_a_yaml_unicode_text_of_the_widest_width_round_trips_and_one_more_is_refused(workdir, character):
    widest = character * (WIDTH - 1) + "z"
    core.write_yaml("t.yaml", node("root", node("u", data=np.array([widest], f"U{WIDTH}"))))
    back = core.read_yaml("t.yaml").get_at_path("root/u").data()
    assert back.dtype == f"U{WIDTH}" and back.extract_string() == widest
    refused_untouched(workdir, "t.yaml", core.write_yaml,
                      node("root", node("u", data=np.array([widest + character], f"U{WIDTH + 1}"))),
                      f"yaml: node 'root/u': the text items of 'U{WIDTH + 1}' are wider than the {WIDTH} characters")


# The declared sizes of YAML data

# Shapes of no items that array creation makes, however large their other extents: the writer
# writes them and the reader takes them, by the one rule of array creation for a shape's
# product; a shape whose product overflows before its zero extent, which no array has, is
# refused by both.
@pytest.mark.parametrize("shape", [[0, 2**40, 2**40], [0, 2**62], [3, 0, 2**63, 2**63]], ids=str)
def test_a_zero_item_array_of_huge_extents_reads_back(workdir, shape):
    root = core.Node("root")
    root.set_data(core.zeros(shape, "int64"))
    core.write_yaml("t.yaml", root)
    back = core.read_yaml("t.yaml").data()
    assert (back.dtype, back.shape, back.size) == ("int64", shape, 0)


def test_a_shape_whose_product_overflows_before_its_zero_is_refused_in_reading(workdir):
    (workdir / "t.yaml").write_text(yaml_data("int8", "[4294967296, 4294967296, 0]", "[]"))
    with pytest.raises(RuntimeError, match="the item count of the declared shape overflows"):
        core.read_yaml("t.yaml")
    with pytest.raises(OverflowError, match="shape product overflow"):
        core.zeros([2**32, 2**32, 0], "int8")


@pytest.mark.parametrize("dtype, shape, items, expected", [
    ("S3", "[1]", "[abc]", [b"abc"]),
    ("U2", "[1]", '["éé"]', ["éé"]),
    ("U2", "[1]", "[[97, 98]]", ["ab"]),
    ("S2", "[1]", "[[255, 0]]", [b"\xff"]),
    ("int32", "[0, 3]", "[]", np.zeros((0, 3)).tolist()),
    ("int32", "[2, 0]", "[]", np.zeros((2, 0)).tolist()),
])
def test_yaml_data_at_its_declared_sizes_is_read(workdir, dtype, shape, items, expected):
    (workdir / "t.yaml").write_text(yaml_data(dtype, shape, items), encoding="utf-8")
    assert core.read_yaml("t.yaml").data().to_numpy().tolist() == expected


@pytest.mark.parametrize("dtype, shape, items, message", [
    ("S2", "[1]", "[abc]", "a text is longer than its type"),
    ("U1", "[1]", '["éé"]', "a text is longer than its type"),
    ("U2", "[1]", "[[97, 98, 99]]", "a text is longer than its type"),
    ("U1", "[1]", "[[97, 98]]", "a text is longer than its type"),
    ("S2", "[1]", "[[256]]", "the character value 256 is out of range"),
    ("S0", "[1]", "['']", "unknown element type 'S0'"),
    ("U0", "[1]", "['']", "unknown element type 'U0'"),
    ("int32", "[2]", "[1, 2, 3]", "3 items for a shape of 2"),
    ("int32", "[2]", "[1]", "1 items for a shape of 2"),
    ("int32", "[0, 3]", "[1, 2, 3]", "3 items for a shape of 0"),
    ("int32", "[1]", "['1']", "an item is not a number"),
    ("int32", "['1']", "[1]", "the extent '1' is not a count"),
])
def test_yaml_data_beyond_its_declared_sizes_is_refused(workdir, dtype, shape, items, message):
    (workdir / "t.yaml").write_text(yaml_data(dtype, shape, items), encoding="utf-8")
    with pytest.raises(RuntimeError, match=f"yaml: node 'a': .*{message}.* in 't.yaml'"):
        core.read_yaml("t.yaml")
