"""The binding module core: the node a test receives is the node Python made, and arrays print
in a readable form, also from inside a registered test."""

import pytest

import core
import tests


def test_node_passed_by_shared_pointer_is_the_python_object():
    parent, child = core.Node("p"), core.Node("c", "Child_t")
    parent.add_child(child)
    assert parent.children()[0] is child
    assert child.parent() is parent
    assert (child.name, child.type) == ("c", "Child_t")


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
