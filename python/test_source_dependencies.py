"""The dependency rule of the sources, read from their #include lines: the library (core/include,
core/src) includes nothing of the NumPy bridge (array_support), the test module (module, tests)
or the binding (core/python); the binding includes only the library's public headers, the
bridge and its own files.

Covers the #include lines of every source file under core/include, core/src and core/python."""

import pathlib
import re

import pytest

ROOT = pathlib.Path(__file__).resolve().parent.parent
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', re.MULTILINE)
# Where an include is looked for after the including file's own folder: every folder that one
# of the build's targets searches, so that an include is found wherever some target finds it.
SEARCHED = ["", "core/include", "core/src", "module"]
SOURCE_SUFFIXES = {".cpp", ".hpp", ".h", ".cc"}

LIBRARY = ["core/include", "core/src"]
NOT_FOR_LIBRARY = ["array_support", "module", "tests", "core/python"]
BINDING = ["core/python"]
FOR_BINDING = ["core/include", "array_support", "core/python"]


def sources(root, folders):
    for folder in folders:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix in SOURCE_SUFFIXES and path.is_file():
                yield path


def included_files(root, path):
    """The files of the tree that the #include lines of path name, as the compiler finds them;
    headers from outside the tree (the standard library, pybind11, HDF5) are left out."""
    for name in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
        for folder in [path.parent] + [root / f for f in SEARCHED]:
            candidate = folder / name
            if candidate.is_file():
                yield candidate.resolve().relative_to(root.resolve()).as_posix()
                break


def inside(relative, folders):
    return any(relative == f or relative.startswith(f + "/") for f in folders)


def library_violations(root):
    return [f"{p.relative_to(root).as_posix()} includes {target}"
            for p in sources(root, LIBRARY) for target in included_files(root, p)
            if inside(target, NOT_FOR_LIBRARY)]


def binding_violations(root):
    return [f"{p.relative_to(root).as_posix()} includes {target}"
            for p in sources(root, BINDING) for target in included_files(root, p)
            if not inside(target, FOR_BINDING)]


def test_library_includes_nothing_of_bridge_test_module_or_binding():
    assert library_violations(ROOT) == []


def test_binding_includes_only_public_headers_bridge_and_its_own_files():
    assert binding_violations(ROOT) == []


def test_scan_finds_the_includes_of_the_real_sources():
    # The rule holds because includes are seen, not because none are found.
    assert "core/include/core/Node.hpp" in set(included_files(ROOT, ROOT / "core/python/core_module.cpp"))
    assert "core/src/array/dispatch.hpp" in set(included_files(ROOT, ROOT / "core/src/array/Array.cpp"))


def write(root, relative, text=""):
    path = root / relative
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text, encoding="utf-8")


@pytest.mark.parametrize("relative, include, expected", [
    ("core/src/array/a.cpp", '"array_support/arraybridge.hpp"', "array_support/arraybridge.hpp"),
    ("core/src/array/a.cpp", "<tests/common/t.hpp>", "tests/common/t.hpp"),
    ("core/include/core/A.hpp", '"registry.hpp"', "module/registry.hpp"),
    ("core/src/io/a.cpp", '"../../python/b.hpp"', "core/python/b.hpp"),
])
def test_library_rule_catches_an_include_of_the_other_parts(tmp_path, relative, include, expected):
    for target in ["array_support/arraybridge.hpp", "tests/common/t.hpp", "module/registry.hpp",
                   "core/python/b.hpp", "core/include/core/Array.hpp"]:
        write(tmp_path, target)
    write(tmp_path, relative, f'#include "core/Array.hpp"\n  #  include {include}\n#include <vector>\n')
    assert library_violations(tmp_path) == [f"{relative} includes {expected}"]


@pytest.mark.parametrize("include, expected", [
    ('"core/src/array/item_order.hpp"', "core/src/array/item_order.hpp"),
    ('"array/item_order.hpp"', "core/src/array/item_order.hpp"),
    ('"tests/common/t.hpp"', "tests/common/t.hpp"),
])
def test_binding_rule_catches_a_private_or_test_header(tmp_path, include, expected):
    for target in ["core/src/array/item_order.hpp", "tests/common/t.hpp", "core/include/core/Array.hpp",
                   "array_support/node.hpp", "core/python/own.hpp"]:
        write(tmp_path, target)
    write(tmp_path, "core/python/b.cpp",
          '#include "core/Array.hpp"\n#include "array_support/node.hpp"\n#include "core/python/own.hpp"\n'
          f'#include "own.hpp"\n#include {include}\n')
    assert binding_violations(tmp_path) == [f"core/python/b.cpp includes {expected}"]
