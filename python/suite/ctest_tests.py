"""Writes the registered suite's CTest tests by submodule, which each build of CMake's target
suite_submodules writes anew from the built module tests: for each module that holds tests of
its own, in registration order, its pytest node id and those of its own submodules, which its
test leaves to theirs (--deselect), as CMake list variables that cmake/suite_tests.cmake.in
reads.

Usage: python python/suite/ctest_tests.py BUILD_DIR OUTPUT"""

import pathlib
import sys

import module_tree


def node_id(module):
    return "python/suite/calls.py::" + module.__name__.replace(".", "::")


def main():
    build, output = sys.argv[1:]
    sys.path.insert(0, build)
    import core  # noqa: F401  (before tests: the types that its tests take)
    import tests

    lines = []
    names = []
    pending = [tests]
    while pending:
        module = pending.pop(0)
        entries = list(module_tree.members(module))
        below = [value for _, value, submodule in entries if submodule]
        # Depth first, in registration order.
        pending[:0] = below
        if not any(not submodule for _, _, submodule in entries):
            continue
        name = module.__name__.removeprefix("tests.") if module is not tests else "tests"
        names.append(name)
        selection = [node_id(module)] + [part for sub in below for part in ("--deselect", node_id(sub))]
        lines.append(f"set(SUITE_SELECTION_{name} {' '.join(selection)})")
    text = f"set(SUITE_SUBMODULES {' '.join(names)})\n" + "\n".join(lines) + "\n"
    target = pathlib.Path(output)
    # Replaced whole: ctest never reads half a list.
    partial = target.with_name(target.name + ".part")
    partial.write_text(text, encoding="utf-8")
    partial.replace(target)


if __name__ == "__main__":
    main()
