"""Where the C++ test function behind a registered Python name is defined.

The module's naming rule gives the function: in `io`, `node`, `node_factory`, `node_group`,
`zone` and `utils` the Python name is the function's own name, elsewhere the name without
`test_`; the data tests live in the namespace `testdata`, the file tests in `test_io`; a template
test adds an underscore and the element-type suffix. The definitions are found in the sources
under tests/ by their first line.
"""

import functools
import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent
SOURCES = ROOT / "tests"

FULL_NAMES = {"io", "node", "node_factory", "node_group", "zone", "utils"}
NAMESPACES = {"io": "test_io", "data": "testdata"}
SUFFIX = re.compile(r"_(bool|float|double|u?int(8|16|32|64))$")

# The start of a function's definition: its result type, then its (maybe qualified) name and
# "(", at the line's start (a declaration ends with ";" before any "{" and is no definition).
DEFINITION = re.compile(r"^(?:template\s*<.*>\s*)?(?:[\w:<>,*&]+\s+)+([A-Za-z_][\w:]*)\s*\(")
NAMESPACE_OPEN = re.compile(r"^namespace\s*(\w*)\s*\{")
NAMESPACE_CLOSE = re.compile(r"^\}\s*//\s*namespace")


@functools.cache
def definitions():
    """{qualified name: (file, line)} of every function defined in the sources, first come."""
    found = {}
    for path in sorted(SOURCES.rglob("*.cpp")):
        lines = path.read_text(encoding="utf-8").splitlines()
        namespaces = []
        for number, line in enumerate(lines, start=1):
            if opened := NAMESPACE_OPEN.match(line):
                namespaces.append(opened.group(1))
            elif NAMESPACE_CLOSE.match(line) and namespaces:
                namespaces.pop()
            elif (match := DEFINITION.match(line)) and is_definition(lines, number - 1):
                found.setdefault("::".join([*namespaces, match.group(1)]), (path, number))
    return found


def is_definition(lines, index):
    """Whether the statement starting at lines[index] opens a body before it ends."""
    for line in lines[index:index + 20]:
        code = line.split("//")[0]
        brace, semicolon = code.find("{"), code.find(";")
        if brace >= 0 and (semicolon < 0 or brace < semicolon):
            return True
        if semicolon >= 0:
            return False
    return False


def cpp_function(dotted_name):
    """The qualified C++ name of the test registered under the dotted Python name."""
    *modules, name = dotted_name.split(".")
    submodule = modules[1] if len(modules) > 1 else ""
    function = name if submodule in FULL_NAMES else f"test_{name}"
    namespace = NAMESPACES.get(submodule)
    qualified = f"{namespace}::{function}" if namespace else function
    known = definitions()
    if qualified not in known and SUFFIX.search(qualified):
        qualified = SUFFIX.sub("", qualified)
    return qualified if qualified in known else None


def definition_of(dotted_name):
    """(qualified C++ name, file, line) of the test function of a registered test, or None."""
    function = cpp_function(dotted_name)
    if function is None:
        return None
    return (function, *definitions()[function])
