"""Reading YAML tree files, each figure beside references measured in the same run: one array
of 2e5 float64 read with read_yaml beside np.loadtxt of the same numbers (one a line, "%.17g")
and beside write_yaml of the same tree; files of many small nodes (wide, with small data, deep)
read beside writing them, per node. Medians of interleaved runs, in a temporary folder
(TREE_BENCH_DIR, else the system's). --runs N repeats the whole table N times."""

import argparse
import os
import pathlib
import tempfile

from tree_files import array_tree, deep_tree, interleaved, wide_tree, wide_tree_with_data

import numpy as np

import core


def ratio_row(label, ours, reference, reference_name):
    print(f"{label:<36} {ours * 1e3:9.1f} ms  {reference_name:<16} {reference * 1e3:9.1f} ms  {ours / reference:7.2f}")


def numbers(folder):
    values = np.random.default_rng(2).random(200000)
    tree = array_tree(values)
    yaml, text = str(folder / "numbers.yaml"), str(folder / "numbers.txt")
    core.write_yaml(yaml, tree)
    np.savetxt(text, values, fmt="%.17g")
    assert np.array_equal(core.read_yaml(yaml).children()[0].data().to_numpy(), values)
    times = {"read": [], "loadtxt": [], "write": []}
    # Three references in turn, so that drift of the machine's speed hits all alike.
    for _ in range(3):
        read, loadtxt = interleaved(lambda: core.read_yaml(yaml), lambda: np.loadtxt(text), 3)
        _, write = interleaved(lambda: None, lambda: core.write_yaml(yaml, tree), 3)
        times["read"].append(read), times["loadtxt"].append(loadtxt), times["write"].append(write)
    read, loadtxt, write = (sorted(t)[1] for t in times.values())
    ratio_row("read YAML 2e5 float64", read, loadtxt, "np.loadtxt")
    ratio_row("", read, write, "write_yaml")


def small_nodes(folder):
    cases = [("siblings", wide_tree, 10000), ("siblings", wide_tree, 40000),
             ("siblings with data", wide_tree_with_data, 10000), ("levels", deep_tree, 200)]
    for kind, make, count in cases:
        tree = make(count)
        path = str(folder / "nodes.yaml")
        core.write_yaml(path, tree)
        read, write = interleaved(lambda: core.read_yaml(path), lambda: core.write_yaml(path, tree),
                                  9 if count <= 10000 else 3)
        print(f"read YAML {count} {kind:<20} {read / count * 1e6:9.2f} us  {'write_yaml':<16} "
              f"{write / count * 1e6:9.2f} us  {read / write:7.2f}   (per node)")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--runs", type=int, default=1)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(dir=os.environ.get("TREE_BENCH_DIR")) as name:
        folder = pathlib.Path(name)
        for run in range(args.runs):
            print(f"run {run + 1}: medians of interleaved runs; ours, reference, ratio")
            numbers(folder)
            small_nodes(folder)


if __name__ == "__main__":
    main()
