"""The tree files at their bounds: names and depths at the limit and one past it, refused by a
writer before the file is touched; what each writer refuses although only its reader was
checked so far (link nodes with children, data saved into a link); texts that YAML must quote
or list; every declared size of a YAML data mapping; and a CGNS file whose dataset runs past
its end."""

import os
import stat
import struct

import numpy as np
import pytest

import core
from test_tree_files import workdir  # noqa: F401  (the fixture)
import tree_files_hdf5 as h5

DEPTH = core.TREE_FILE_MAXIMUM_DEPTH
WRITERS = [("t.cgns", core.write_cgns, core.read_cgns), ("t.yaml", core.write_yaml, core.read_yaml)]
WRITER_IDS = ["cgns", "yaml"]


def array(values, dtype=None):
    return core.Array.from_numpy(np.array(values, dtype=dtype))


def node(name, *children, type="", data=None):
    n = core.Node(name, type)
    if data is not None:
        n.set_data(data if isinstance(data, core.Array) else core.Array.from_numpy(np.asarray(data)))
    for child in children:
        n.add_child(child)
    return n


def chain(levels, leaf_type=""):
    """A tree of that many levels: n1 holding n2 ... holding n<levels>."""
    top = core.Node("n1")
    bottom = top
    for level in range(2, levels + 1):
        child = core.Node(f"n{level}", leaf_type if level == levels else "")
        bottom.add_child(child)
        bottom = child
    return top, bottom


def refused_untouched(workdir, name, write, tree, message):
    """The write of tree is refused with message; the file written before stays as it was."""
    write(name, node("old", data=[1]))
    before = (workdir / name).read_bytes()
    with pytest.raises(RuntimeError, match=message):
        write(name, tree)
    assert (workdir / name).read_bytes() == before
    assert sorted(p.name for p in workdir.iterdir()) == [name]


# ---- names and depths at the limits ------------------------------------------------------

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


@pytest.mark.parametrize("name, write, read", WRITERS, ids=WRITER_IDS)
def test_a_tree_of_the_deepest_levels_is_written_and_one_level_more_refused(workdir, name, write, read):
    top, _ = chain(DEPTH)
    write(name, top)
    assert len(read(name).descendants()) == DEPTH
    deeper, _ = chain(DEPTH + 1)
    refused_untouched(workdir, name, write, deeper, f"the tree is deeper than the {DEPTH} levels")


@pytest.mark.parametrize("levels, accepted", [(DEPTH, True), (DEPTH + 1, False)])
def test_the_yaml_reader_takes_the_deepest_levels_and_refuses_one_more(workdir, levels, accepted):
    lines = []
    for level in range(levels):
        pad = "  " * level
        lines.append(f"{pad}- name: n{level}" if level else "name: n0")
        lines.append(f"{pad}  children:" if level else "children:")
    (workdir / "deep.yaml").write_text("\n".join(lines) + " []\n")
    if accepted:
        assert len(core.read_yaml("deep.yaml").descendants()) == levels
    else:
        with pytest.raises(RuntimeError, match=f"the tree is deeper than the {DEPTH} levels"):
            core.read_yaml("deep.yaml")


# ---- what the writers refuse -------------------------------------------------------------

def test_the_cgns_writer_refuses_a_link_node_with_children(workdir):
    link = node("l", node("inside"))
    link.set_link_target(".", "/root/other")
    refused_untouched(workdir, "t.cgns", core.write_cgns, node("root", link, node("other")),
                      "node 'root/l': the link node has children")


def linked_file():
    link = node("l")
    link.set_link_target(".", "/root/a")
    tree = node("root", node("a", data=np.array([1, 2], np.int32)), link, node("e"))
    core.write_cgns("t.cgns", tree)
    return tree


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


def test_a_unicode_text_is_stored_without_its_nul_padding(workdir):
    core.write_cgns("t.cgns", node("root", node("a", data=np.array(["aé"], "U5"))))
    stored = core.read_cgns("t.cgns").get_at_path("root/a").data()
    assert stored.extract_string() == "aé"
    assert stored.dtype == "S3"


# ---- what the CGNS writer keeps ----------------------------------------------------------

@pytest.mark.parametrize("dtype, shape", [
    ("float64", (100, 400)), ("int32", (3, 200, 150)), ("uint8", (600, 700)), ("int16", (500, 300)),
])
def test_a_large_array_in_c_order_comes_back_slab_by_slab(workdir, dtype, shape):
    values = (np.arange(int(np.prod(shape))) % 251).astype(dtype).reshape(shape)
    core.write_cgns("t.cgns", node("root", node("a", data=values)))
    back = core.read_cgns("t.cgns").get_at_path("root/a").data().to_numpy()
    assert back.shape == shape and (back == values).all()


@pytest.mark.parametrize("dtype", ["int8", "int16", "int32", "int64", "uint8", "uint16", "uint32", "uint64",
                                   "float32", "float64"])
def test_the_extremes_of_every_number_type_come_back_from_cgns(workdir, dtype):
    info = np.iinfo(dtype) if dtype[0] in "iu" else np.finfo(dtype)
    values = np.array([info.min, info.max, 0, 1], dtype)
    core.write_cgns("t.cgns", node("root", node("a", data=values)))
    back = core.read_cgns("t.cgns").get_at_path("root/a").data()
    assert back.dtype == dtype
    assert back.to_numpy().tolist() == values.tolist()


def test_children_come_back_in_their_order(workdir):
    core.write_cgns("t.cgns", node("root", node("z"), node("a"), node("m", node("y"), node("b"))))
    back = core.read_cgns("t.cgns")
    assert back.children_names() == ["z", "a", "m"]
    assert back.get_at_path("root/m").children_names() == ["y", "b"]


@pytest.mark.parametrize("top_type, comes_back_as", [("CGNSBase_t", "CGNSTree"), ("Zone_t", "root")])
def test_a_lone_base_comes_back_below_the_tree_node(workdir, top_type, comes_back_as):
    core.write_cgns("t.cgns", node("root", type=top_type))
    back = core.read_cgns("t.cgns")
    assert back.name == comes_back_as
    if comes_back_as == "CGNSTree":
        assert back.children_names() == ["CGNSLibraryVersion", "root"]


def test_a_tree_node_may_hold_its_version_node_first(workdir):
    version = node("CGNSLibraryVersion", type="CGNSLibraryVersion_t", data=np.array([4.0], np.float32))
    tree = node("CGNSTree", version, node("Base", type="CGNSBase_t"), type="CGNSTree_t")
    core.write_cgns("t.cgns", tree)
    back = core.read_cgns("t.cgns")
    assert back.children_names() == ["CGNSLibraryVersion", "Base"]
    assert back.get_at_path("CGNSTree/CGNSLibraryVersion").data().to_numpy().tolist() == [4.0]


def test_a_node_below_a_tree_node_reloads_its_data(workdir):
    tree = node("CGNSTree", node("Base", node("a", data=np.array([1, 2], np.int32)), type="CGNSBase_t"),
                type="CGNSTree_t")
    core.write_cgns("t.cgns", tree)
    a = tree.get_at_path("CGNSTree/Base/a")
    a.set_data(array([9], np.int32))
    a.reload_node_data("t.cgns")
    assert a.data().to_numpy().tolist() == [1, 2]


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
    with pytest.raises(RuntimeError, match=f"node 'root': the file does not hold the {8 * items} bytes that the "
                                           "dataset ' data' declares in 'short.cgns'"):
        core.read_cgns("short.cgns")


# ---- YAML texts ----------------------------------------------------------------------------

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


@pytest.mark.parametrize("values, dtype", [
    ([float("-inf"), float("inf"), 0.0], "float64"), ([float("-inf"), -0.0], "float32"),
])
def test_infinities_of_both_signs_come_back_from_yaml(workdir, values, dtype):
    core.write_yaml("t.yaml", node("root", data=np.array(values, dtype)))
    assert core.read_yaml("t.yaml").data().to_numpy().tolist() == values


@pytest.mark.parametrize("values, dtype", [
    ([b"\xff\x00a"], "S3"), ([b"\xc3"], "S1"), ([b"a\xe9"], "S2"), ([""], "U1"), ([b""], "S1"), ([""], "U3"),
])
def test_texts_that_are_no_utf8_or_empty_come_back_from_yaml_of_their_kind(workdir, values, dtype):
    source = array(values, dtype)
    core.write_yaml("t.yaml", node("root", data=source))
    back = core.read_yaml("t.yaml").data()
    assert back.dtype[0] == dtype[0]
    assert back.to_numpy().tolist() == np.array(values, dtype).tolist()


def test_texts_that_are_no_utf8_never_reach_a_writer():
    # Refused where they enter, so that no tree holding them can be built and written.
    with pytest.raises(ValueError, match="is not valid UTF-8"):
        core.Node(b"\xff")
    link = core.Node("l")
    with pytest.raises(ValueError, match="is not valid UTF-8"):
        link.set_link_target(".", b"/\xfe")
    assert not link.has_link_target()


def yaml_data(dtype, shape, items):
    return f"name: a\ndata:\n  dtype: {dtype}\n  shape: {shape}\n  items: {items}\n"


@pytest.mark.parametrize("dtype, shape, items, expected", [
    ("S3", "[1]", "[abc]", [b"abc"]),
    ("U2", "[1]", '["éé"]', ["éé"]),
    ("U2", "[1]", "[[97, 98]]", ["ab"]),
    ("S2", "[1]", "[[255, 0]]", [b"\xff"]),
    ("int32", "[0, 3]", "[]", np.zeros((0, 3)).tolist()),
    ("int32", "[2, 0]", "[]", np.zeros((2, 0)).tolist()),
])
def test_yaml_data_at_its_declared_sizes_is_read(workdir, dtype, shape, items, expected):
    (workdir / "t.yaml").write_text(yaml_data(dtype, shape, items))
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
    (workdir / "t.yaml").write_text(yaml_data(dtype, shape, items))
    with pytest.raises(RuntimeError, match=f"yaml: node 'a': .*{message}.* in 't.yaml'"):
        core.read_yaml("t.yaml")


@pytest.mark.parametrize("lead", range(0xF8, 0x100))
def test_utf8_lead_bytes_f8_to_ff_are_refused_whatever_follows(workdir, lead):
    for tail in [b"\x80\x80\x80", b"\x90\x80\x80", b"\x88\x80\x80\x80", b"\x80\x80\x80\x80\x80"]:
        text = bytes([lead]) + tail
        with pytest.raises(ValueError, match="arrayFromUnicodeString: invalid UTF-8 at byte 0"):
            core.array_from_unicode_string(text)
        # The YAML parser refuses such a byte anywhere in the file, where it stands.
        (workdir / "t.yaml").write_bytes(b"name: a\ndata: {dtype: U8, shape: [1], items: [\"" + text + b"\"]}\n")
        with pytest.raises(RuntimeError, match=r"yaml: malformed YAML \(invalid leading UTF-8 octet at byte 47\) in 't.yaml'"):
            core.read_yaml("t.yaml")
        (workdir / "t.yaml").write_bytes(b"name: r\nchildren:\n  - name: \"" + text + b"\"\n")
        with pytest.raises(RuntimeError, match=r"yaml: malformed YAML \(invalid leading UTF-8 octet at byte 29\) in 't.yaml'"):
            core.read_yaml("t.yaml")


@pytest.mark.parametrize("key", ["name", "type", "data", "link", "children"])
def test_a_key_given_twice_is_refused(workdir, key):
    values = {"name": "a", "type": "t", "data": "~", "link": "{file: ., path: /a}", "children": "[]"}
    text = "".join(f"{k}: {v}\n" for k, v in values.items()) + f"{key}: {values[key]}\n"
    (workdir / "t.yaml").write_text(text)
    with pytest.raises(RuntimeError, match=f"the key '{key}' appears twice in a mapping"):
        core.read_yaml("t.yaml")


def test_a_quoted_text_tag_is_read_as_a_text(workdir):
    (workdir / "t.yaml").write_text("name: ! a\ntype: '1'\n")
    back = core.read_yaml("t.yaml")
    assert (back.name, back.type) == ("a", "1")


# ---- file names and replacement ----------------------------------------------------------

@pytest.mark.parametrize("name", ["t.yml", "t.YAML", "t.Yml", "t.yaml"])
def test_every_letter_case_of_yaml_and_yml_writes_yaml(workdir, name):
    node("root", data=[1]).write(name)
    assert core.read_yaml(name).data().to_numpy().tolist() == [1]
    with pytest.raises(RuntimeError, match=f"cgns: cannot open the file as HDF5: .* in '{name}'"):
        core.read_cgns(name)


@pytest.mark.parametrize("name, write", [("t.cgns", core.write_cgns), ("t.yaml", core.write_yaml)], ids=WRITER_IDS)
def test_a_replaced_file_keeps_its_permission_bits(workdir, name, write):
    write(name, node("root"))
    os.chmod(name, 0o604)
    write(name, node("root", node("a")))
    assert stat.S_IMODE(os.stat(name).st_mode) == 0o604


@pytest.mark.parametrize("name, write, read", WRITERS, ids=WRITER_IDS)
def test_a_file_behind_a_symbolic_link_is_replaced_and_the_link_kept(workdir, name, write, read):
    (workdir / "sub").mkdir()
    write("sub/" + name, node("old"))
    os.symlink("sub/" + name, "link-" + name)
    write("link-" + name, node("new"))
    assert os.path.islink("link-" + name)
    assert read("sub/" + name).name == "new"


@pytest.mark.parametrize("dtype, items, expected", [
    ("float64", "[.nan, -.inf, +.inf, .Inf, -.INF]", [None, -np.inf, np.inf, np.inf, -np.inf]),
    ("bool", "[True, FALSE, true, False]", [True, False, True, False]),
    ("int32", "[+5, -5, 0]", [5, -5, 0]),
    ("int8", "[-128, 127]", [-128, 127]),
    ("uint64", "[18446744073709551615]", [18446744073709551615]),
])
def test_yaml_numbers_in_their_written_forms_are_read(workdir, dtype, items, expected):
    count = items.count(",") + 1
    (workdir / "t.yaml").write_text(yaml_data(dtype, f"[{count}]", items))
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
    (workdir / "t.yaml").write_text(yaml_data(dtype, "[1]", f"[{item}]"))
    with pytest.raises(RuntimeError, match=f"yaml: node 'a': line 5: {message} in 't.yaml'"):
        core.read_yaml("t.yaml")


@pytest.mark.parametrize("name, write, read", WRITERS, ids=WRITER_IDS)
@pytest.mark.parametrize("target_file", [".", "other.cgns"])
def test_link_targets_come_back(workdir, name, write, read, target_file):
    link = node("l")
    link.set_link_target(target_file, "/root/a")
    write(name, node("root", node("a", data=[1]), link))
    back = read(name).get_at_path("root/l")
    assert (back.has_link_target(), back.link_target_file(), back.link_target_path()) == (True, target_file, "/root/a")
    assert back.no_data() and back.children_names() == []


def test_children_of_a_group_without_creation_order_come_back_by_name(workdir):
    with h5.File("plain.cgns", create=True) as f:
        f.create_node("/root")
        for name in ["z", "a", "m"]:
            f.create_node("/root/" + name)
    assert core.read_cgns("plain.cgns").children_names() == ["a", "m", "z"]


def test_several_top_nodes_come_back_below_the_tree_node_with_the_version(workdir):
    tree = node("CGNSTree", node("B1", type="CGNSBase_t"), node("other"), type="CGNSTree_t")
    core.write_cgns("t.cgns", tree)
    back = core.read_cgns("t.cgns")
    assert (back.name, back.type) == ("CGNSTree", "CGNSTree_t")
    assert back.children_names() == ["CGNSLibraryVersion", "B1", "other"]


@pytest.mark.parametrize("name, write, read", WRITERS, ids=WRITER_IDS)
def test_a_large_array_comes_back_whole(workdir, name, write, read):
    values = np.arange(80_000, dtype=np.float64) / 7  # more than one buffer of YAML text
    write(name, node("root", node("a", data=values), node("b", data=values[::-1].astype(np.int32))))
    back = read(name)
    assert (back.get_at_path("root/a").data().to_numpy() == values).all()
    assert (back.get_at_path("root/b").data().to_numpy() == values[::-1].astype(np.int32)).all()


@pytest.mark.parametrize("name, write, read", WRITERS, ids=WRITER_IDS)
@pytest.mark.parametrize("make, kind", [(lambda: core.array_from_unicode_string(b""), "U"), (lambda: core.Array(""), "S")])
def test_a_text_of_no_characters_comes_back_empty_of_its_kind(workdir, name, write, read, make, kind):
    empty = make()
    assert empty.item_size == 0 and empty.dtype == kind + "0"
    write(name, node("root", data=empty))
    back = read(name).data()
    assert back.extract_string() == ""
    if name.endswith(".yaml"):
        assert back.dtype == kind + "1"
