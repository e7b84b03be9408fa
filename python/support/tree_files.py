"""Tree-file cases of the own tests: the two formats, a test's own folder, trees and their summary,
a refused write, YAML texts and the CGNS tools."""

import os
import subprocess

import numpy as np
import pytest

import core
from support.arrays import array
from support.trees import node


# Each format as a file name, its writer and its reader, with the ids of their test cases.
TREE_FILE_FORMATS = [("t.cgns", core.write_cgns, core.read_cgns), ("t.yaml", core.write_yaml, core.read_yaml)]
FORMAT_IDS = ["cgns", "yaml"]


@pytest.fixture
def workdir(tmp_path, monkeypatch):
    """A test's own folder, made the current one (import the fixture to use it)."""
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


def two_values_tree():
    """root holding mutable (the int32 item 1) and stable (the int32 item 2)."""
    root = core.Node("root")
    mutable, stable = core.Node("mutable"), core.Node("stable")
    mutable.set_data(array([1], np.int32))
    stable.set_data(array([2], np.int32))
    root.add_children([mutable, stable])
    return root


def refused_untouched(workdir, name, write, tree, message):
    """The write of tree is refused with message; the file written before stays as it was."""
    write(name, node("old", data=[1]))
    before = (workdir / name).read_bytes()
    with pytest.raises(RuntimeError, match=message):
        write(name, tree)
    assert (workdir / name).read_bytes() == before
    assert sorted(p.name for p in workdir.iterdir()) == [name]


def yaml_data(dtype, shape, items):
    """A YAML tree file of one node a whose data mapping is written in block style."""
    return f"name: a\ndata:\n  dtype: {dtype}\n  shape: {shape}\n  items: {items}\n"


def run_tool(*command, check=True):
    """Runs a CGNS tool; the sanitizer runtime preloaded for our modules is not the tool's."""
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    return subprocess.run(command, capture_output=True, text=True, check=check, env=env, timeout=60)
