"""The members of the module tests as the registered suite's collector walks them, in their order
of registration: a submodule is a member that is a module whose dotted name is the parent's and
its own; every other callable member (but the dunders) is a registered test. Shared with the
CTest list of the submodules (ctest_tests.py)."""

import types


def members(module):
    """(name, value, whether it is a submodule) for each member of module, in order."""
    prefix = module.__name__
    for name, value in vars(module).items():
        if name.startswith("__"):
            continue
        if isinstance(value, types.ModuleType) and value.__name__ == f"{prefix}.{name}":
            yield name, value, True
        elif callable(value):
            yield name, value, False
