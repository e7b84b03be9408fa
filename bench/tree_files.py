"""Tree files against NumPy's own files of the same bytes: writing and reading one float64
array of 64 MiB (Fortran and C order) and of 256 MiB (C order) with write_cgns/read_cgns beside
np.save/np.load, a YAML tree of numbers beside np.savetxt/np.loadtxt, and reading files of many
small nodes (wide and deep), whose cost per node must not grow with the count; and what syncing
costs a writer (each writer syncs the new file before it replaces the old one and the folder
after): small and 64 MiB files written whole beside the same bytes written, synced and renamed
by Python, and by Python without the syncs; and one node saved alone (save_this_node_only) in a
small tree and beside 64 MiB, beside a whole write of the tree. Medians of interleaved runs, with the range of the
ratio of one run to the run beside it where shown, in a temporary folder (TREE_BENCH_DIR, else
the system's; a folder in memory, such as one in /dev/shm, leaves the disk's own time out of
the writes, whose syncs wait for it). With --big, only the 64 and 256 MiB rows."""

import os
import pathlib
import statistics
import sys
import tempfile

from timing import interleaved_times

import numpy as np

import core

REPEATS = 9


def interleaved(ours, reference, repeats=REPEATS):
    """Median seconds of ours and of the reference, run alternately."""
    a, b = interleaved_times(ours, reference, repeats=repeats, warm_up=False)
    return statistics.median(a), statistics.median(b)


def interleaved_range(ours, reference, repeats=REPEATS):
    """Median seconds of ours and of the reference, run alternately, and the lowest and highest
    ratio of a run of ours to the reference run beside it."""
    a, b = interleaved_times(ours, reference, repeats=repeats, warm_up=False)
    ratios = [x / y for x, y in zip(a, b)]
    return statistics.median(a), statistics.median(b), (min(ratios), max(ratios))


def row(label, ours, reference, reference_name, ratios=None):
    spread = f"  ({ratios[0]:.2f}-{ratios[1]:.2f})" if ratios else ""
    print(f"{label:<40} {ours * 1e3:10.1f} {reference * 1e3:10.1f}  {reference_name:<12} "
          f"{ours / reference:7.2f}{spread}")


def array_tree(values):
    root = core.Node("root")
    node = core.Node("values", "DataArray_t")
    node.set_data(core.Array.from_numpy(values))
    root.add_child(node)
    return root


def big_arrays(folder):
    for mib, order in ((64, "F"), (64, "C"), (256, "C")):
        items = (mib << 20) // 8
        values = np.asfortranarray(np.random.default_rng(1).random((256, items // 256)))
        if order == "C":
            values = np.ascontiguousarray(values)
        tree = array_tree(values)
        cgns, npy = str(folder / "big.cgns"), str(folder / "big.npy")
        repeats = REPEATS if mib <= 64 else 5
        w = interleaved_range(lambda: core.write_cgns(cgns, tree), lambda: np.save(npy, values), repeats)
        row(f"write {mib} MiB float64 ({order} order)", *w[:2], "np.save", w[2])
        r = interleaved_range(lambda: core.read_cgns(cgns).children()[0].data().to_numpy(), lambda: np.load(npy),
                              repeats)
        row(f"read {mib} MiB float64 ({order} order)", *r[:2], "np.load", r[2])
        back = core.read_cgns(cgns).children()[0].data().to_numpy()
        assert np.array_equal(back, values)
        back = values = tree = None  # drops them before the next round
        os.remove(cgns)
        os.remove(npy)


def yaml_numbers(folder):
    values = np.random.default_rng(2).random(200000)
    tree = array_tree(values)
    yaml, text = str(folder / "numbers.yaml"), str(folder / "numbers.txt")
    w = interleaved(lambda: core.write_yaml(yaml, tree), lambda: np.savetxt(text, values, fmt="%.17g"), 5)
    row("write YAML 2e5 float64", *w, "np.savetxt")
    r = interleaved(lambda: core.read_yaml(yaml), lambda: np.loadtxt(text), 5)
    row("read YAML 2e5 float64", *r, "np.loadtxt")


def wide_tree(count):
    root = core.Node("root")
    root.add_children([core.Node(f"n{i}", "DataArray_t") for i in range(count)])
    return root


def wide_tree_with_data(count):
    root = core.Node("root")
    nodes = [core.Node(f"n{i}", "DataArray_t") for i in range(count)]
    for i, node in enumerate(nodes):
        node.set_data(core.Array.from_numpy(np.arange(i % 7 + 1, dtype=np.int32)))
    root.add_children(nodes)
    return root


def deep_tree(levels):
    root = core.Node("root")
    node = root
    for i in range(levels - 1):
        child = core.Node(f"n{i}")
        node.add_child(child)
        node = child
    return root


def many_nodes(folder):
    # The reference is a .npy file of as many float64 items as the tree has nodes.
    cases = [("siblings", wide_tree, [10000, 40000]), ("siblings with data", wide_tree_with_data, [10000]),
             ("levels", deep_tree, [100, 200])]
    for kind, make, counts in cases:
        for count in counts:
            tree = make(count)
            npy = str(folder / "nodes.npy")
            np.save(npy, np.zeros(count))
            for write, read, name in [(core.write_cgns, core.read_cgns, "nodes.cgns"),
                                      (core.write_yaml, core.read_yaml, "nodes.yaml")]:
                path = str(folder / name)
                write(path, tree)
                ours, reference = interleaved(lambda: read(path), lambda: np.load(npy), 5 if count <= 10000 else 2)
                row(f"read {name[-4:]} {count} {kind}", ours, reference, "np.load")
                print(f"{'':<40} {ours / count * 1e6:10.2f} us per node")


def save_replacing(path, values, sync):
    """np.save to a temporary file beside path, renamed over path; synced as the writers sync."""
    temporary = path + ".partial"
    with open(temporary, "wb") as f:
        np.save(f, values)
        if sync:
            f.flush()
            os.fsync(f.fileno())
    os.rename(temporary, path)
    if sync:
        folder = os.open(os.path.dirname(path), os.O_RDONLY | os.O_DIRECTORY)
        try:
            os.fsync(folder)
        finally:
            os.close(folder)


def synced_writes(folder):
    for label, values in [("a small tree", np.arange(1000, dtype=np.float64)),
                          ("64 MiB float64", np.random.default_rng(3).random(8 << 20))]:
        tree = array_tree(values)
        npy = str(folder / "synced.npy")
        for write, name in [(core.write_cgns, "synced.cgns"), (core.write_yaml, "synced.yaml")]:
            if name.endswith(".yaml") and values.size > 1000:
                continue
            path = str(folder / name)
            ours, synced = interleaved(lambda: write(path, tree), lambda: save_replacing(npy, values, True))
            row(f"write {label} {name[-4:]} (synced)", ours, synced, "np.save+sync")
        synced, unsynced = interleaved(lambda: save_replacing(npy, values, True),
                                       lambda: save_replacing(npy, values, False))
        print(f"{'  the syncs of ' + label:<40} {(synced - unsynced) * 1e3:10.1f} ms "
              f"(np.save and rename {unsynced * 1e3:.1f} ms without them)")


def saves_in_place(folder):
    # One node saved alone beside a whole write of its tree: in a small tree, and beside 64 MiB.
    for label, other in [("in a small tree", np.arange(1000, dtype=np.float64)),
                         ("beside 64 MiB", np.random.default_rng(4).random(8 << 20))]:
        tree = array_tree(other)
        saved = core.Node("saved", "DataArray_t")
        saved.set_data(core.Array.from_numpy(np.arange(100, dtype=np.float64)))
        tree.add_child(saved)
        path = str(folder / "saved.cgns")
        tree.write(path)
        ours, whole = interleaved(lambda: saved.save_this_node_only(path, "hdf5"), lambda: tree.write(path))
        row(f"save one node {label} (cgns)", ours, whole, "whole write")


def main(only_big):
    with tempfile.TemporaryDirectory(dir=os.environ.get("TREE_BENCH_DIR")) as name:
        folder = pathlib.Path(name)
        print(f"median of interleaved runs, milliseconds; folder {folder}")
        print(f"{'work':<40} {'ours':>10} {'reference':>10}  {'':<12} {'ratio':>7}")
        big_arrays(folder)
        if not only_big:
            yaml_numbers(folder)
            many_nodes(folder)
            synced_writes(folder)
            saves_in_place(folder)


if __name__ == "__main__":
    main("--big" in sys.argv[1:])
