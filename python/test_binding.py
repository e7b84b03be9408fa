"""The binding module core: the node a test receives is the node Python made, arrays print in a
readable form (also from inside a registered test), objects made without their constructor are
refused (also where a shared node is taken, in core and in a registered test), add_child takes
its arguments by place or by name, from nodes of every type, and refuses what it cannot take; and
the errors that a Python user meets through `core`: missing or unreadable tree
files are OSErrors (FileNotFoundError, PermissionError, ...) that carry the path, a
pathlib.Path is taken wherever a file name is, iteration over an array ends with IndexError,
and a value refused for its type is named as the caller wrote it (the writes refused for
read-only memory, set_item_at's among them, are tested in python/test_array_access.py).

Covers core/python/core_module.cpp, core/python/bindings.hpp, core/python/element_types.hpp,
core/python/errors.cpp, core/python/type_guards.cpp, core/python/builtin_methods.hpp,
core/python/node_binding.cpp, core/python/array_binding.cpp, core/python/array_access_binding.cpp,
array_support/node.hpp and array_support/node_caster.hpp."""

import errno
import os
import pathlib
import shutil
import subprocess
import sys

import numpy as np
import pytest

import core
import tests
from harness.build_env import BUILD_DIR
from support.tree_files import workdir  # noqa: F401  (the fixture)


# Nodes and arrays across the binding


def test_node_passed_by_shared_pointer_is_the_python_object():
    parent, child = core.Node("p"), core.Node("c", "Child_t")
    parent.add_child(child)
    assert parent.children()[0] is child
    assert child.parent() is parent
    assert (child.name, child.type) == ("c", "Child_t")


class OwnNode(core.Node):
    pass


# parent has the children a, b, c; the child added is named b.
ADD_CHILD_CALLS = [
    (lambda p, c: p.add_child(c), ["a", "b", "c", "b.0"]),
    (lambda p, c: p.add_child(c, False), ["a", "b", "c", "b.0"]),
    (lambda p, c: p.add_child(c, True), ["a", "b", "c"]),
    (lambda p, c: p.add_child(c, False, 0), ["b.0", "a", "b", "c"]),
    (lambda p, c: p.add_child(c, True, 0), ["b", "a", "c"]),
    (lambda p, c: p.add_child(c, True, 2), ["a", "c", "b"]),
    (lambda p, c: p.add_child(c, override=True, position=0), ["b", "a", "c"]),
    (lambda p, c: p.add_child(c, True, position=0), ["b", "a", "c"]),
    (lambda p, c: p.add_child(position=0, child=c), ["b.0", "a", "b", "c"]),
    (lambda p, c: p.add_child(c, 1, 0), ["b", "a", "c"]),
    (lambda p, c: p.add_child(c, np.bool_(True), np.int64(0)), ["b", "a", "c"]),
    (lambda p, c: core.Node.add_child(p, c, True, 0), ["b", "a", "c"]),
]


@pytest.mark.parametrize("make_child", [core.Node, core.Zone, OwnNode], ids=["Node", "Zone", "subclass"])
@pytest.mark.parametrize("make_parent", [core.Node, OwnNode], ids=["Node", "subclass"])
@pytest.mark.parametrize("call, names", ADD_CHILD_CALLS, ids=[
    "child", "override by place", "override True", "position by place", "both by place", "replacing elsewhere",
    "both by name", "position by name", "child by name", "override as int", "NumPy values", "from the class"])
def test_add_child_takes_its_arguments_by_place_or_by_name(call, names, make_parent, make_child):
    parent, child = make_parent("p"), make_child("b")
    parent.add_children([core.Node(name) for name in "abc"])
    call(parent, child)
    assert parent.children_names() == names
    assert child.parent() is parent and parent.get_at_path("p/" + child.name) is child


@pytest.mark.parametrize("call, error", [
    (lambda p, c: p.add_child(c, False, 1.5), TypeError),
    (lambda p, c: p.add_child(c, False, 1 << 20), TypeError),
    (lambda p, c: p.add_child(c, "yes"), TypeError),
    (lambda p, c: p.add_child(c, False, 0, 0), TypeError),
    (lambda p, c: p.add_child(c, False, 4), ValueError),
    (lambda p, c: p.add_child(c, True, 3), ValueError),
    (lambda p, c: p.add_child(c, False, -2), ValueError),
    (lambda p, c: p.add_child(None), ValueError),
    (lambda p, c: p.add_child(p), ValueError),
    (lambda p, c: p.add_child("b"), TypeError),
    (lambda p, c: p.add_child(), TypeError),
], ids=["float position", "position beyond short", "str override", "too many", "position past the end",
        "past the end once replaced", "position below -1", "None", "itself", "str child", "no child"])
def test_add_child_refuses_what_it_cannot_take_and_changes_nothing(call, error):
    parent, child = core.Node("p"), core.Node("b")
    parent.add_children([core.Node(name) for name in "abc"])
    with pytest.raises(error):
        call(parent, child)
    assert parent.children_names() == ["a", "b", "c"] and child.parent() is None


def test_node_changed_from_python_is_seen_in_cpp():
    node = core.new_node("a")
    node.name, node.type = "b", "B_t"
    other = core.Node("root")
    other.add_child(node)
    assert [n.name for n in other.children()] == ["b"]
    assert node.no_data()


def test_node_helpers_give_text_and_integer_data():
    node = core.new_node("a")
    node.set_text("hola")
    assert node.data().extract_string() == "hola"
    node.set_int(7)
    data = node.data()
    assert (data.dtype, data.size, data.to_numpy().tolist()) == ("int32", 1, [7])


def test_array_text_form():
    assert str(core.zeros([2, 2], "int32")) == "Array([[0 0]\n [0 0]], dtype=int32)"
    assert repr(core.Array()) == "Array(None)"


def test_registered_test_prints_the_array_on_python_stdout(capsys):
    tests.array.factory.from_stdarray_toArray1D_int32(True)
    assert capsys.readouterr().out == "Array([0 1], dtype=int32)\n"


def unbuilt(cls):
    """An object made by __new__ alone: no constructor has built its C++ value."""
    return cls.__new__(cls)


UNBUILT_USES = {
    "Array property": lambda: unbuilt(core.Array).shape,
    "Array.to_numpy": lambda: unbuilt(core.Array).to_numpy(),
    "Array.to_numpy of a subclass object": lambda: unbuilt(type("Sub", (core.Array,), {})).to_numpy(),
    "Array.to_numpy called on the type": lambda: core.Array.to_numpy(unbuilt(core.Array)),
    "Array.__repr__": lambda: repr(unbuilt(core.Array)),
    "Array method": lambda: unbuilt(core.Array).flat_index([0]),
    "Array argument": lambda: core.Node("n").set_data(unbuilt(core.Array)),
    "Array argument of a function": lambda: core.compare(unbuilt(core.Array), core.Array()),
    "Array copied": lambda: core.Array(unbuilt(core.Array)),
    "Node property": lambda: unbuilt(core.Node).name,
    "Node property set": lambda: setattr(unbuilt(core.Node), "name", "x"),
    "Node method": lambda: unbuilt(core.Node).children(),
    "Node.__repr__": lambda: repr(unbuilt(core.Node)),
    "Node method with arguments": lambda: unbuilt(core.Node).set_parameters("p", {"a": 1}),
    "Zone method": lambda: unbuilt(core.Zone).dim(),
    "Zone as Node": lambda: unbuilt(core.Zone).path(),
    "Navigation method": lambda: unbuilt(core.Navigation).by_name("x"),
    "NodeGroup method": lambda: unbuilt(core.NodeGroup).nodes(),
    "NodeGroup argument": lambda: unbuilt(core.NodeGroup) + core.Node("n"),
    "Node argument taken as a shared node": lambda: core.Node("n").add_child(unbuilt(core.Node)),
    "Node argument of a test taking a shared node": lambda: tests.node.test_binding_addChildrenFromPython(
        unbuilt(core.Node)),
}


@pytest.mark.parametrize("use", UNBUILT_USES.values(), ids=UNBUILT_USES.keys())
def test_an_object_made_without_its_constructor_is_refused(use):
    with pytest.raises(TypeError, match="made without its constructor"):
        use()


def test_an_unbuilt_object_can_still_be_built_and_used():
    class Subclass(core.Node):
        def __new__(cls, *args):
            return super().__new__(cls)

    assert Subclass("s", "T").name == "s"
    node = unbuilt(core.Node)
    node.__init__("late", "T")
    array = unbuilt(core.Array)
    array.__init__("text")
    node.set_data(array)
    assert (node.name, node.data().extract_string()) == ("late", "text")


# As object.__new__ does, a bound type's __new__ makes objects of its own subtypes alone.
@pytest.mark.parametrize("args", [(), (5,), (core.Array,), (object,), (core.Node,)],
                         ids=["no-type", "no-type-but-a-number", "another-bound-type", "a-base", "a-base-of-it"])
def test_the_new_of_a_bound_type_refuses_what_is_no_subtype_of_it(args):
    expected = "core.Zone.__new__(X): X must be a subtype of core.Zone"
    with pytest.raises(TypeError) as error:
        core.Zone.__new__(*args)
    assert str(error.value) == expected


# Errors


READERS = {"yaml": (core.read_yaml, "t.yaml"), "cgns": (core.read_cgns, "t.cgns")}


@pytest.mark.parametrize("reader", READERS)
def test_a_missing_tree_file_is_a_file_not_found_error_with_its_path(workdir, reader):
    read, name = READERS[reader]
    with pytest.raises(FileNotFoundError) as error:
        read(f"missing/{name}")
    assert (error.value.errno, error.value.filename) == (errno.ENOENT, f"missing/{name}")
    assert f"'missing/{name}'" in str(error.value)


@pytest.mark.parametrize("reader", READERS)
def test_a_folder_is_an_is_a_directory_error(workdir, reader):
    read, name = READERS[reader]
    (workdir / name).mkdir()
    with pytest.raises(IsADirectoryError) as error:
        read(name)
    assert error.value.filename == name


@pytest.mark.parametrize("write, name", [(core.write_yaml, "t.yaml"), (core.write_cgns, "t.cgns")])
def test_writing_into_a_missing_folder_is_a_file_not_found_error(workdir, write, name):
    with pytest.raises(FileNotFoundError) as error:
        write(f"missing/{name}", core.Node("root"))
    assert error.value.filename == f"missing/{name}"
    assert not (workdir / "missing").exists()


UNREADABLE = """
import sys
sys.path.insert(0, sys.argv[1])
import core
for read, name in [(core.read_yaml, "t.yaml"), (core.read_cgns, "t.cgns")]:
    try:
        read(name)
    except PermissionError as error:
        print(type(error).__name__, error.errno, error.filename)
"""


def test_an_unreadable_tree_file_is_a_permission_error_with_its_path(workdir):
    tests.io.test_write_nodes("t.cgns")
    tests.io.test_write_yaml_nodes("t.yaml")
    for name in ("t.yaml", "t.cgns"):
        (workdir / name).chmod(0)
    command = [sys.executable, "-c", UNREADABLE, str(BUILD_DIR)]
    if os.geteuid() == 0:
        # Root reads any file: without the capabilities that let it, it meets the file's mode.
        setpriv = shutil.which("setpriv")
        if setpriv is None:
            pytest.skip("root without setpriv cannot be refused a file")
        caps = "-dac_override,-dac_read_search"
        command = [setpriv, f"--inh-caps={caps}", f"--bounding-set={caps}", *command]
    result = subprocess.run(command, capture_output=True, text=True, timeout=120)
    assert result.stdout.splitlines() == [f"PermissionError {errno.EACCES} t.yaml",
                                          f"PermissionError {errno.EACCES} t.cgns"], result.stderr


def test_a_malformed_file_is_still_a_runtime_error(workdir):
    (workdir / "bad.yaml").write_text("name: [unclosed")
    with pytest.raises(RuntimeError, match="malformed YAML"):
        core.read_yaml("bad.yaml")


def test_every_file_name_may_be_a_path(workdir):
    tree = core.Node("root")
    child = core.Node("value")
    child.set_data(core.Array.from_numpy(np.array([42], dtype=np.int32)))
    tree.add_child(child)
    for name in ("t.yaml", "t.cgns"):
        path = workdir / name
        (core.write_yaml if name.endswith(".yaml") else core.write_cgns)(path, tree)
        back = (core.read_yaml if name.endswith(".yaml") else core.read_cgns)(path)
        assert [c.name for c in back.children()] == ["value"]
    tree.write(pathlib.Path("w.cgns"))
    child.set_data(core.Array.from_numpy(np.array([-7], dtype=np.int32)))
    child.save_this_node_only(pathlib.Path("w.cgns"), "hdf5")
    child.set_data(core.Array.from_numpy(np.array([0], dtype=np.int32)))
    child.reload_node_data(pathlib.Path("w.cgns"))
    assert child.data().to_numpy().tolist() == [-7]


@pytest.mark.parametrize("values", [[1, 2, 3], [[1, 2], [3, 4]], [[[1.5]]]])
def test_an_array_iterates_over_its_first_index(values):
    a = core.Array.from_numpy(np.array(values))
    assert [item.to_numpy().tolist() for item in a] == [np.array(v).reshape(-1).tolist() if np.ndim(v) == 0
                                                        else v for v in values]
    with pytest.raises(IndexError, match=f"operator\\[\\]: index {len(values)} out of range") as error:
        a[len(values)]
    assert isinstance(error.value, ValueError)  # as before, for callers that caught that


@pytest.mark.parametrize("make, dtype, shown", [
    (lambda: core.full([2], "x", "double"), "double", "'x' (str)"),
    (lambda: core.full([2], None, "int32"), "int32", "None (NoneType)"),
    (lambda: core.full([2], [1], "float"), "float", "[1] (list)"),
    (lambda: core.scalar("1", "int64"), "int64", "'1' (str)"),
    (lambda: core.zeros([2], "double").set_item_at(0, "x", "double"), "double", "'x' (str)"),
    (lambda: core.zeros([2], "int8").set_first_item_safely(b"1", "int8"), "int8", "b'1' (bytes)"),
], ids=["full text", "full None", "full list", "scalar text", "set_item_at text", "set_first_item_safely bytes"])
def test_a_value_of_the_wrong_type_is_a_clear_type_error(make, dtype, shown):
    with pytest.raises(TypeError) as error:
        make()
    assert str(error.value) == f"{shown} is not a value of element type {dtype}"


# Every function of the binding that takes an element type by its name refuses one it does not
# know, naming it as the caller wrote it.
BY_TYPE_NAME = {
    "empty": lambda t: core.empty([2], t),
    "zeros": lambda t: core.zeros([2], t),
    "full": lambda t: core.full([2], 1, t),
    "scalar": lambda t: core.scalar(1, t),
    "array_from_vector": lambda t: core.array_from_vector([1], t, True),
    "array_from_rows": lambda t: core.array_from_rows([[1]], t, True),
    "array_from_planes": lambda t: core.array_from_planes([[[1]]], t, True),
    "uniform_from_step": lambda t: core.uniform_from_step(0, 1, 1, t),
    "compare_scalar": lambda t: core.compare_scalar(core.zeros([2], "int32"), 1, t),
    "assign_scalar": lambda t: core.assign_scalar(core.zeros([2], "int32"), 1, t),
    "apply_scalar": lambda t: core.apply_scalar(core.zeros([2], "int32"), "+=", 1, t),
    "item_at": lambda t: core.zeros([2], "int32").item_at(0, t),
    "set_item_at": lambda t: core.zeros([2], "int32").set_item_at(0, 1, t),
    "set_first_item_safely": lambda t: core.zeros([2], "int32").set_first_item_safely(1, t),
    "must_have_data_of_type": lambda t: core.zeros([2], "int32").must_have_data_of_type(t),
    "must_have_valid_type_for_scalar": lambda t: core.zeros([2], "int32").must_have_valid_type_for_scalar(t),
    "must_have_type_and_dimensions": lambda t: core.zeros([2], "int32").must_have_type_and_dimensions(t, 1),
    "array_from_buffer": lambda t: core.array_from_buffer(np.zeros(2, t), True),
    "copy_from_buffer": lambda t: core.copy_from_buffer(np.zeros(2, t), [2], [16]),
}


@pytest.mark.parametrize("make", BY_TYPE_NAME.values(), ids=BY_TYPE_NAME.keys())
def test_an_unknown_element_type_is_refused_by_its_name(make):
    name = "complex128"
    with pytest.raises(ValueError) as error:
        make(name)
    assert str(error.value) == f"unknown element type '{name}'"
