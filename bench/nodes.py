"""Node trees at scale through the binding module core, each figure beside a reference measured in
the same run: wide and deep trees, a tree file of many siblings, path lookups, name clashes,
positions, renames and parameters, a search that returns most nodes, and add_child beside a
Python tree's. Medians of interleaved runs; a run that takes more than half a second is measured
once. With --search, only the search."""

import os
import statistics
import subprocess
import sys
import tempfile
import time

import timing

import core

REPEATS = 7


def median_seconds(*functions):
    """Medians of interleaved runs; a first run that takes more than half a second is the only one."""
    return timing.median_seconds(*functions, repeats=REPEATS, warm_up=False, once_above=0.5)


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


class PlainNode:
    """A node of plain Python: the reference of searches."""
    __slots__ = ("name", "type", "children")

    def __init__(self, name, type):
        self.name, self.type, self.children = name, type, []


def plain_all_by_type(top, wanted):
    """The nodes of a type below top in pre-order, as a plain Python walk finds them."""
    found = []
    add = found.append

    def visit(node):
        for child in node.children:
            if child.type == wanted:
                add(child)
            if child.children:
                visit(child)

    visit(top)
    return found


def search_row():
    # 10,000 zones of 9 arrays each below one node: a search that returns 90% of the 1e5 nodes,
    # beside a plain Python walk over a tree of Python objects of the same shape. Each run also
    # drops what it found, as a caller does.
    root, plain = core.Node("r"), PlainNode("r", "")
    for i in range(10_000):
        zone, plain_zone = core.Node(f"z{i}", "Zone_t"), PlainNode(f"z{i}", "Zone_t")
        zone.add_children([core.Node(f"d{j}", "DataArray_t") for j in range(9)])
        plain_zone.children = [PlainNode(f"d{j}", "DataArray_t") for j in range(9)]
        root.add_child(zone)
        plain.children.append(plain_zone)
    nav = root.pick()
    found = nav.all_by_type("DataArray_t")
    assert [n.name for n in found] == [n.name for n in plain_all_by_type(plain, "DataArray_t")]
    del found
    ours, ref = timing.interleaved_times(lambda: len(nav.all_by_type("DataArray_t")),
                                         lambda: len(plain_all_by_type(plain, "DataArray_t")),
                                         repeats=15, warm_up=False)
    ratios = [a / b for a, b in zip(ours, ref)]
    row("all_by_type, 90,000 of 1e5 nodes found, per node", statistics.median(ours) / 90_000,
        statistics.median(ref) / 90_000, "a Python walk", "ns", 1e9)
    print(f"{'':<52} ratio over {len(ratios)} runs {min(ratios):.2f}-{max(ratios):.2f}", flush=True)


search_row()
if "--search" in sys.argv[1:]:
    sys.exit()


class TreeNode:
    """A node of a Python tree as ours keeps one: children in order, a dict of them by name and a
    parent link; add_child refuses a name clash and a position it does not take, and sets the
    parent. The reference of add_child."""
    __slots__ = ("name", "type", "parent", "children", "by_name")

    def __init__(self, name, type=""):
        self.name, self.type, self.parent = name, type, None
        self.children = self.by_name = None

    def add_child(self, child, override=False, position=-1):
        if self.children is None:
            self.children, self.by_name = [], {}
        if child.name in self.by_name or position != -1:
            raise ValueError(f"add_child: {child.name} clashes or goes elsewhere")
        child.parent = self
        self.children.append(child)
        self.by_name[child.name] = child


def add_all(root, nodes):
    add = root.add_child
    for node in nodes:
        add(node)


for n in (1_000, 10_000, 100_000):
    # The nodes are made beforehand, afresh for each run: the calls alone are timed.
    ours, ref = [], []
    for _ in range(5 if n == 100_000 else 15):
        for make, times in ((core.Node, ours), (TreeNode, ref)):
            root, nodes = make("r"), [make(f"c{i}") for i in range(n)]
            t0 = time.perf_counter()
            add_all(root, nodes)
            times.append((time.perf_counter() - t0) / n)
            del root, nodes
    ratios = [a / b for a, b in zip(ours, ref)]
    row(f"add_child of {n:,} fresh nodes to one node, per call", statistics.median(ours),
        statistics.median(ref), "a Python tree's add_child", "ns", 1e9)
    print(f"{'':<52} ratio over {len(ratios)} runs {min(ratios):.2f}-{max(ratios):.2f}", flush=True)

for n in (10_000, 100_000, 1_000_000):
    ours, ref = median_seconds(lambda: wide(n),
                               lambda: add_all(TreeNode("r"), [TreeNode(f"c{i}") for i in range(n)]))
    row(f"a node with {n:,} children by add_child", ours, ref, "the same in a Python tree")

# Memory per node: the growth of the resident set while n leaves without data or link hang
# below one node, each measured in a fresh interpreter so that no freed memory is reused. The
# reference is a Python object of __slots__ with the same fields, held the same way: in the
# parent's list of children and in its dict by name, both made at the first child.
MEMORY_PROBE = """
import gc, os, sys
sys.path.insert(0, sys.argv[2])
def rss():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")
n = int(sys.argv[3])
class PyNode:
    __slots__ = ("name", "type", "data", "parent", "index", "children", "by_name", "link")
    def __init__(self, name, type=""):
        self.name, self.type, self.data, self.parent, self.index = name, type, None, None, 0
        self.children = self.by_name = self.link = None
    def add_child(self, child):
        if self.children is None:
            self.children, self.by_name = [], {}
        child.parent, child.index = self, len(self.children)
        self.children.append(child)
        self.by_name[child.name] = child
if sys.argv[1] == "ours":
    import core
    make, root = core.Node, core.Node("r")
else:
    make, root = PyNode, PyNode("r")
gc.collect()
before = rss()
add = root.add_child
for i in range(n):
    add(make(f"c{i}"))
gc.collect()
print((rss() - before) / n)
"""


def bytes_per_node(kind, n):
    build = sys.path[0]
    out = subprocess.check_output([sys.executable, "-c", MEMORY_PROBE, kind, build, str(n)], text=True)
    return float(out)


n = 1_000_000
samples = [(bytes_per_node("ours", n), bytes_per_node("slots", n)) for _ in range(3)]
row(f"memory per leaf node, {n:,} children of one node", statistics.median(s[0] for s in samples),
    statistics.median(s[1] for s in samples), "a Python __slots__ object", "B")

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
        table[name]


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
        table[name]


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
