"""The memory that read_yaml takes, each file read in a child process of its own: the growth of the
peak resident size (VmHWM) and of the peak address space (VmPeak) over the process's before the
read, and the resident size that the tree read keeps (VmRSS, "tree"), as multiples of the file's
size, and the bytes that the read took from the file (rchar). Files: one float64 array of 2e6
random numbers, one int8 array of 4e6 small numbers (items of 3 bytes), 2e5 small nodes, and a
sparse file of 1 GiB apparent size whose byte 16 is the first that YAML refuses. TESTS_BUILD_DIR
names the build to measure (else build/); the files go to a temporary folder (TREE_BENCH_DIR,
else the system's)."""

import json
import os
import pathlib
import subprocess
import sys
import tempfile

from timing import BUILD_DIR

BUILD = str(BUILD_DIR)

CHILD = r"""
import json, sys
sys.path.insert(0, sys.argv[1])
import core

def status():
    fields = {}
    with open("/proc/self/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("VmHWM", "VmPeak", "VmRSS"):
                fields[key] = int(value.split()[0]) * 1024
    with open("/proc/self/io") as f:
        for line in f:
            key, _, value = line.partition(":")
            if key == "rchar":
                fields[key] = int(value)
    return fields

before = status()
try:
    tree = core.read_yaml(sys.argv[2])
    outcome = "read"
except RuntimeError as error:
    outcome = "refused: " + str(error)[:60]
# The tree read is still held: VmRSS is what it keeps.
after = status()
print(json.dumps({k: after[k] - before[k] for k in before} | {"outcome": outcome}))
"""


def measure(path):
    result = subprocess.run([sys.executable, "-c", CHILD, BUILD, str(path)], capture_output=True, text=True,
                            check=True, timeout=600)
    return json.loads(result.stdout)


def make_files(folder):
    sys.path.insert(0, BUILD)
    import numpy as np

    import core

    def write(name, tree):
        path = folder / name
        core.write_yaml(str(path), tree)
        return path

    files = []
    root = core.Node("root")
    child = core.Node("numbers", "DataArray_t")
    child.set_data(core.Array.from_numpy(np.random.default_rng(2).random(2_000_000)))
    root.add_child(child)
    files.append(("2e6 float64", write("floats.yaml", root)))
    root = core.Node("root")
    child = core.Node("small", "DataArray_t")
    child.set_data(core.Array.from_numpy((np.arange(4_000_000) % 10).astype(np.int8)))
    root.add_child(child)
    files.append(("4e6 int8 of one digit", write("bytes.yaml", root)))
    root = core.Node("root")
    root.add_children([core.Node(f"n{k}", "UserDefinedData_t") for k in range(200_000)])
    files.append(("2e5 small nodes", write("nodes.yaml", root)))
    sparse = folder / "sparse.yaml"
    with open(sparse, "wb") as f:
        f.write(b"name: a\ntype: b\n")
        f.truncate(1 << 30)
    files.append(("sparse 1 GiB, refused at byte 16", sparse))
    return files


def main():
    with tempfile.TemporaryDirectory(dir=os.environ.get("TREE_BENCH_DIR")) as name:
        folder = pathlib.Path(name)
        print(f"{'file':<34} {'size':>12} {'peak RSS':>9} {'peak VM':>9} {'tree':>9} {'read':>9}  outcome")
        for label, path in make_files(folder):
            size = path.stat().st_size
            m = measure(path)
            print(f"{label:<34} {size:12d} {m['VmHWM'] / size:8.2f}x {m['VmPeak'] / size:8.2f}x "
                  f"{m['VmRSS'] / size:8.2f}x {m['rchar'] / size:8.4f}x  {m['outcome']}")
        print(json.dumps({"build": BUILD}))


if __name__ == "__main__":
    main()
