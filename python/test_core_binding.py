"""The binding module core: the node a test receives is the node Python made, and arrays print
in a readable form, also from inside a registered test."""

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
