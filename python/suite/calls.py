"""How each registered test is called, and what each call must give.

A test without arguments is called once and must return None. A test that takes an
argument is called as the table below says; a call either must return None or must raise
the given exception with the given text. The arguments of a call may be a callable that
makes them afresh for the call; the expected outcome may be a callable: the call must then
return None, and the callable, given the same arguments, returns None when they look as they
should afterwards, or the text of what is wrong.
"""

import re

import core
import tests

PASS = None


class Raises:
    """A call that must raise exc whose text is exactly text."""

    def __init__(self, exc, text):
        self.exc = exc
        self.text = text

    def __repr__(self):
        return f"{self.exc.__name__}({self.text!r})"


REFUSE_BOOL_VECTOR = Raises(ValueError, "Cannot share memory for std::vector<bool>, use int8_t or copy=true.")
REFUSE_ROWS = Raises(
    ValueError, "cannot share memory for std::vector<std::vector> due to non-contiguity, please set copy=true"
)
REFUSE_PLANES = Raises(
    ValueError, "Cannot share memory for non-contiguous std::vector<std::vector<std::vector>>. Set copy=true."
)


def python_node():
    """The argument of a binding test: a node made on the Python side, with one child."""
    node = core.Node("OldName", "OldType")
    node.add_child(core.Node("x"))
    return (node,)


def renamed_and_retyped(node):
    if (node.name, node.type) != ("NewName", "NewType"):
        return f"the node is {node.name!r} of type {node.type!r} instead of 'NewName' of type 'NewType'"
    return None


def has_children_b_d_and_c_under_b(node):
    children = node.children()
    names = [child.name for child in children]
    if names != ["x", "b", "d"]:
        return f"the node has the children {names} instead of ['x', 'b', 'd']"
    if any(child.parent() is not node for child in children):
        return "a child of the node does not have the node as its parent"
    below_b = [child.name for child in children[1].children()]
    if below_b != ["c"]:
        return f"b has the children {below_b} instead of ['c']"
    return None


class Returns:
    """A call that must return a value for which check(value) gives None (else the text of
    what is wrong)."""

    def __init__(self, check):
        self.check = check


def tree_named(name, children):
    def check(tree):
        if not isinstance(tree, core.Node):
            return f"returned {tree!r} instead of a node"
        found = [child.name for child in tree.children()]
        if (tree.name, found) != (name, children):
            return f"returned the tree {tree.name!r} with the children {found} instead of {name!r} with {children}"
        return None
    return Returns(check)


def names_equal(expected):
    return Returns(lambda names: None if names == expected else f"returned {names!r} instead of {expected!r}")


def links_file():
    """A CGNS file with a link, for the root-link listing."""
    tests.io.test_write_link_nodes("links.cgns")
    return ("links.cgns",)


READ_TREES = {
    "test_read": tree_named("a", ["b", "c"]),
    "test_read_links": tree_named("root", ["target", "target_link"]),
    "test_read_yaml": tree_named("root", ["integers", "matrix", "message"]),
    "test_read_yaml_links": tree_named("root", ["target", "target_link"]),
    "test_read_yaml_cgns_tree": tree_named("CGNSTree", ["CGNSLibraryVersion", "Base"]),
}

FILE_CALLS = [
    # Each file test with its default name, then with a name of the other format.
    *[(rf"tests\.io\.{name}", None, [((), expected), ((other,), expected)])
      for name, other, expected in [
          ("test_write_nodes", "other.yaml", PASS),
          ("test_write_link_nodes", "other.yaml", PASS),
          ("test_write_yaml_nodes", "other.cgns", PASS),
          ("test_write_yaml_link_nodes", "other.cgns", PASS),
          ("test_read", "other.yaml", READ_TREES["test_read"]),
          ("test_read_links", "other.yaml", READ_TREES["test_read_links"]),
          ("test_read_yaml", "other.cgns", READ_TREES["test_read_yaml"]),
          ("test_read_yaml_links", "other.cgns", READ_TREES["test_read_yaml_links"]),
          ("test_read_yaml_cgns_tree", "other.cgns", READ_TREES["test_read_yaml_cgns_tree"]),
      ]],
    # One node's data stored and taken back; the save test asks for the HDF5 backend.
    (r"tests\.node\.test_reloadNodeData", None, [((), PASS), (("other.yaml",), PASS)]),
    (r"tests\.node\.test_saveThisNodeOnly", None, [((), PASS), (("other.cgns",), PASS)]),
    (r"tests\.io\.list_root_links", "(filename: str) -> list[str]",
     [(links_file, names_equal([" format", " hdf5version", "CGNSLibraryVersion", "root"])),
      (("missing.cgns",), Raises(RuntimeError, "Could not open HDF5 file: missing.cgns"))]),
]


# (pattern of the dotted name, signature text, [(positional arguments, expected), ...]).
# The first row whose pattern matches the name and whose signature equals the test's (or
# whose signature is None: any) applies.
CALLS = [
    (r"tests\.array\.factory\.from_vector_toArray1D_bool", "(arg0: bool) -> None",
     [((True,), PASS), ((False,), REFUSE_BOOL_VECTOR)]),
    (r"tests\.array\.factory\.from_vector_toArray2D_\w+", "(arg0: bool) -> None",
     [((True,), PASS), ((False,), REFUSE_ROWS)]),
    (r"tests\.array\.factory\.from_vector_toArray3D_\w+", "(arg0: bool) -> None",
     [((True,), PASS), ((False,), REFUSE_PLANES)]),
    (r"tests\.array\.factory\.from_\w+_toArray[123]D_\w+", "(arg0: bool) -> None",
     [((True,), PASS), ((False,), PASS)]),
    (r"tests\.node\.test_binding_setNameAndTypeFromPython", "(arg0: core.Node) -> None",
     [(python_node, renamed_and_retyped)]),
    (r"tests\.node\.test_binding_addChildrenFromPython", "(arg0: core.Node) -> None",
     [(python_node, has_children_b_d_and_c_under_b)]),
    *FILE_CALLS,
    (r".*", "() -> None", [((), PASS)]),
]


def signature(function):
    """The signature text that pybind11 puts first in a function's docstring."""
    first = (function.__doc__ or "").lstrip().splitlines()[0] if function.__doc__ else ""
    name = function.__name__
    return first[len(name):] if first.startswith(name + "(") else first


def calls_for(dotted_name, function):
    """The calls of a registered test, or None when the table has no row for it."""
    sig = signature(function)
    for pattern, expected_sig, calls in CALLS:
        if re.fullmatch(pattern, dotted_name) and expected_sig in (None, sig):
            return calls
    return None
