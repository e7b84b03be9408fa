"""The registered suite judges each tree that a tests.io call reads or writes whole: a tree
with lost or changed data, element types, shapes, items, node types, names, links, children
or grandchildren, as a faulty reader or writer would give it, is told apart from the tree
that the C++ fixture builds."""

import importlib.util
import pathlib

import numpy as np
import pytest

import core
import tests

spec = importlib.util.spec_from_file_location("suite_calls", pathlib.Path(__file__).parent / "suite" / "calls.py")
calls = importlib.util.module_from_spec(spec)
spec.loader.exec_module(calls)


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
