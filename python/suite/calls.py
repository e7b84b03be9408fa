"""How each registered test is called, and what each call must give.

A test without arguments is called once and must return None. A test that takes an
argument is called as the table below says; a call either must return None or must raise
the given exception with the given text. The arguments of a call may be a callable that
makes them afresh for the call; the expected outcome may be a callable: the call must then
return None, and the callable, given the same arguments, returns None when they look as they
should afterwards, or the text of what is wrong.
"""

import pathlib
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


# The trees that the C++ fixtures of tests.io build, as (name, type, data, link, children):
# data is None (no data) or (element type, shape, items as NumPy's tolist() gives them), link
# None or (target file, target path).

def node(name, type_, data=None, link=None, children=()):
    return (name, type_, data, link, tuple(children))


def items(dtype, shape, values):
    return (dtype, tuple(shape), values)


NODE_TREE = node("a", "DataArray_t", items("int32", [10], list(range(10))), children=[
    node("b", "DataArray_t", items("float32", [5], [-1.0, -0.5, 0.0, 0.5, 1.0]), children=[
        node("d", "DataArray_t"),
    ]),
    node("c", "DataArray_t", items("S4", [1], [b"toto"])),
])


def link_tree(root_type, link_type):
    return node("root", root_type, children=[
        node("target", "DataArray_t", items("int32", [4], [0, 1, 2, 3])),
        node("target_link", link_type, link=(".", "/root/target")),
    ])


CGNS_LINK_TREE = link_tree("DataArray_t", "")
YAML_LINK_TREE = link_tree("UserDefinedData_t", "DataArray_t")

YAML_TREE = node("root", "UserDefinedData_t", children=[
    node("integers", "DataArray_t", items("int32", [6], [0, 1, 2, 3, 4, 5])),
    node("matrix", "DataArray_t", items("float64", [2, 3], [[1.0] * 3] * 2)),
    node("message", "Descriptor_t", items("S4", [1], [b"hola"])),
])

CGNS_SHAPED_TREE = node("CGNSTree", "CGNSTree_t", children=[
    node("CGNSLibraryVersion", "CGNSLibraryVersion_t", items("float32", [1], [4.0])),
    node("Base", "CGNSBase_t", items("int32", [2], [1, 2])),
])


def data_difference(found, expected):
    """None when the node holds the expected data (none included), else what differs."""
    array = found.data()
    if expected is None:
        return None if found.no_data() else f"holds {describe(array)} instead of no data"
    if found.no_data() or array is None:
        return f"holds no data instead of {expected[0]} {list(expected[1])}"
    dtype, shape, values = expected
    if (array.dtype, tuple(array.shape)) != (dtype, shape):
        return f"holds {describe(array)} instead of {dtype} {list(shape)}"
    found_values = array.to_numpy().tolist()
    if found_values != values:
        return f"holds the items {found_values} instead of {values}"
    return None


def describe(array):
    return "no array" if array is None else f"{array.dtype} {list(array.shape)}"


def tree_difference(found, expected):
    """None when the tree found equals the expected one whole (names, types, data, links,
    children in order, at every level), else the path of the first difference and what it is."""
    pending = [(found, expected, expected[0])]
    while pending:
        found_node, (name, type_, data, link, children), path = pending.pop()
        if not isinstance(found_node, core.Node):
            return f"{path}: {found_node!r} instead of a node"
        if found_node.name != name:
            return f"{path}: named {found_node.name!r}"
        if found_node.type != type_:
            return f"{path}: of type {found_node.type!r} instead of {type_!r}"
        wrong = data_difference(found_node, data)
        if wrong is not None:
            return f"{path}: {wrong}"
        found_link = (found_node.link_target_file(), found_node.link_target_path()) \
            if found_node.has_link_target() else None
        if found_link != link:
            return f"{path}: link {found_link} instead of {link}"
        found_children = found_node.children()
        names = [child.name for child in found_children]
        if names != [child[0] for child in children]:
            return f"{path}: children {names} instead of {[child[0] for child in children]}"
        pending.extend((child, expected_child, f"{path}/{expected_child[0]}")
                       for child, expected_child in reversed(list(zip(found_children, children))))
    return None


HDF5_SIGNATURE = b"\x89HDF\r\n\x1a\n"


def file_difference(filename):
    """None when the file is in the format its name gives (YAML for a last extension .yaml or
    .yml in any case, else a CGNS tree in HDF5), else what is wrong; with the reader for it."""
    path = pathlib.Path(filename)
    if not path.is_file():
        return f"no file {filename} was written", None
    is_hdf5 = path.read_bytes()[:len(HDF5_SIGNATURE)] == HDF5_SIGNATURE
    wants_yaml = path.suffix.lower() in (".yaml", ".yml")
    if is_hdf5 == wants_yaml:
        return f"{filename} is {'an HDF5' if is_hdf5 else 'not an HDF5'} file", None
    return None, core.read_yaml if wants_yaml else core.read_cgns


def as_stored_in(filename, tree):
    """The fixture tree as a file of that name keeps it: a CGNS file keeps a link node as a
    link in HDF5, without a type of its own."""
    if pathlib.Path(filename).suffix.lower() in (".yaml", ".yml"):
        return tree
    name, type_, data, link, children = tree
    return node(name, "" if link else type_, data, link, [as_stored_in(filename, child) for child in children])


def reads_tree(filename, expected):
    """A read test: it returns the expected tree, read from filename, which has its format."""
    expected = as_stored_in(filename, expected)

    def check(tree):
        wrong, _ = file_difference(filename)
        return wrong or tree_difference(tree, expected)
    return Returns(check)


def writes_tree(filename, expected):
    """A write test: filename, in its format, holds the expected tree when read back."""
    expected = as_stored_in(filename, expected)

    def check(*_):
        wrong, read = file_difference(filename)
        return wrong or tree_difference(read(filename), expected)
    return check


def names_equal(expected):
    return Returns(lambda names: None if names == expected else f"returned {names!r} instead of {expected!r}")


def links_file():
    """A CGNS file with a link, for the root-link listing."""
    tests.io.test_write_link_nodes("links.cgns")
    return ("links.cgns",)


# Each file test of tests.io: its default file name, a name of the other format, what it
# writes or reads, and how it is checked.
IO_TESTS = [
    ("test_write_nodes", "test.cgns", "other.yaml", NODE_TREE, writes_tree),
    ("test_write_link_nodes", "test_links.cgns", "other.yaml", CGNS_LINK_TREE, writes_tree),
    ("test_write_yaml_nodes", "test.yaml", "other.cgns", YAML_TREE, writes_tree),
    ("test_write_yaml_link_nodes", "test_links.yaml", "other.cgns", YAML_LINK_TREE, writes_tree),
    ("test_read", "test_read.cgns", "other.yaml", NODE_TREE, reads_tree),
    ("test_read_links", "test_read_links.cgns", "other.yaml", CGNS_LINK_TREE, reads_tree),
    ("test_read_yaml", "test_read.yaml", "other.cgns", YAML_TREE, reads_tree),
    ("test_read_yaml_links", "test_read_links.yaml", "other.cgns", YAML_LINK_TREE, reads_tree),
    ("test_read_yaml_cgns_tree", "test_tree.yaml", "other.cgns", CGNS_SHAPED_TREE, reads_tree),
]

FILE_CALLS = [
    # Each file test with its default name, then with a name of the other format.
    *[(rf"tests\.io\.{name}", None, [((), check(default, tree)), ((other,), check(other, tree))])
      for name, default, other, tree, check in IO_TESTS],
    # One node's data stored and taken back; the save test asks for the HDF5 backend.
    (r"tests\.node\.test_reloadNodeData", None, [((), PASS), (("other.yaml",), PASS)]),
    (r"tests\.node\.test_saveThisNodeOnly", None, [((), PASS), (("other.cgns",), PASS)]),
    (r"tests\.io\.list_root_links", "(filename: str) -> list[str]",
     [(links_file, names_equal([" format", " hdf5version", "CGNSLibraryVersion", "root"])),
      (("missing.cgns",), Raises(RuntimeError, "Could not open HDF5 file: missing.cgns"))]),
]

# The tests that write files: each runs in a fresh directory of its own.
WRITES_FILES = re.compile(r"tests\.io\..*|tests\.node\.(test_reloadNodeData|test_saveThisNodeOnly"
                          r"|test_node_method_examples)")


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
