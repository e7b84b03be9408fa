"""Node trees at scale through the binding module core, each figure beside a reference measured in
the same run: wide and deep trees, a tree file of many siblings, path lookups, name clashes,
positions, renames and parameters. Medians of interleaved runs; a run that takes more than half a
second is measured once."""

import os
import pathlib
import statistics
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(pathlib.Path(os.environ.get("TESTS_BUILD_DIR", ROOT / "build")).resolve()))

import core  # noqa: E402

REPEATS = 7


def median_seconds(*functions):
    """Median time of each function, interleaved so that drift hits all alike."""
    times = [[] for _ in functions]
    for f, t in zip(functions, times):
        t0 = time.perf_counter()
        f()
        t.append(time.perf_counter() - t0)
    if max(t[0] for t in times) < 0.5:
        for _ in range(REPEATS - 1):
            for f, t in zip(functions, times):
                t0 = time.perf_counter()
                f()
                t.append(time.perf_counter() - t0)
    return [statistics.median(t) for t in times]


def make_nodes(n, prefix="c"):
    return [core.Node(f"{prefix}{i}") for i in range(n)]


def wide(n):
    root = core.Node("r")
    add = root.add_child
    for node in make_nodes(n):
        add(node)
    return root


def chain(n):
    top = last = core.Node("0")
    for node in make_nodes(n):
        node.attach_to(last)
        last = node
    return top


rows = []


def row(work, ours, reference, reference_name, unit="s", scale=1.0):
    rows.append((work, ours * scale, reference * scale, reference_name, unit))
    print(f"{work:<52} {ours * scale:>10.4g} {unit:<3} {reference * scale:>10.4g} {unit:<3} "
          f"{ours / reference:>7.2f}x  ({reference_name})", flush=True)


print(f"{'work':<52} {'ours':>14} {'reference':>14} {'ratio':>8}")

for n in (10_000, 100_000):
    ours, ref = median_seconds(lambda: wide(n), lambda: make_nodes(n))
    row(f"a node with {n:,} children by add_child", ours, ref, "making the nodes alone")

for n in (20_000, 40_000):
    ours, ref = median_seconds(lambda: chain(n), lambda: make_nodes(n))
    row(f"a chain of {n:,} levels by attach_to", ours, ref, "making the nodes alone")

with tempfile.TemporaryDirectory() as folder:
    n = 40_000
    filename = os.path.join(folder, "siblings.cgns")
    core.write_cgns(filename, wide(n))
    ours, ref = median_seconds(lambda: core.read_cgns(filename), lambda: make_nodes(n))
    row(f"reading a file of {n:,} siblings", ours, ref, "making the nodes alone")

n = 100_000
root = wide(n)
names = [f"c{i}" for i in range(0, n, 7)]
paths = [f"r/{name}" for name in names]
table = {name: node for name, node in zip((f"c{i}" for i in range(n)), root.children())}


def lookups():
    get = root.get_at_path
    for path in paths:
        get(path)


def dict_lookups():
    for name in names:
        table[name]  # noqa: B018


ours, ref = median_seconds(lookups, dict_lookups)
row(f"get_at_path below {n:,} children, per call", ours / len(paths), ref / len(names), "a dict lookup",
    "ns", 1e9)

deep = chain(2_000)
deep_path = "/".join(n.name for n in deep.descendants()[:1001])
deep_names = [f"c{i}" for i in range(1000)]


def deep_lookup():
    deep.get_at_path(deep_path)


def dict_chain():
    for name in deep_names:
        table[name]  # noqa: B018


ours, ref = median_seconds(deep_lookup, dict_chain)
row("get_at_path 1,000 levels down, per level", ours / 1000, ref / 1000, "a dict lookup", "ns", 1e9)

n = 3_000
ours, ref = median_seconds(lambda: core.Node("r").add_children([core.Node("n") for _ in range(n)]),
                           lambda: [core.Node("n") for _ in range(n)])
row(f"{n:,} children of one name, renamed n.0, n.1, ...", ours, ref, "making the nodes alone")

children = root.children()
n = len(children)
ours, ref = median_seconds(lambda: [c.position() for c in children], lambda: [c.name for c in children])
row(f"position() of each of {n:,} children", ours, ref, "reading each name")

n = 20_000
renamed = wide(n)
children = renamed.children()
loose = make_nodes(n, "x")
ours, ref = median_seconds(
    lambda: [setattr(c, "name", "y" + c.name[1:]) for c in children] and
    [setattr(c, "name", "c" + c.name[1:]) for c in children],
    lambda: [setattr(c, "name", "y" + c.name[1:]) for c in loose] and
    [setattr(c, "name", "x" + c.name[1:]) for c in loose])
row(f"renaming each of {n:,} children twice", ours, ref, "renaming nodes without a parent")

n = 20_000
items = {f"p{i}": i for i in range(n)}
ours, ref = median_seconds(lambda: core.Node("r").set_parameters("P", items), lambda: make_nodes(n))
row(f"set_parameters of {n:,} entries", ours, ref, "making the nodes alone")
