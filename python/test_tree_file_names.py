"""The suite's tree-file helpers and the library's own Node.write take the format from the file
name: a YAML tree for a last extension ".yaml" or ".yml" in any letter case, a CGNS tree in HDF5
otherwise."""

import pytest

import core
import tests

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
