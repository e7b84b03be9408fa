"""Memory that runs out: under an address-space or data-segment limit a little above what the
process already uses, every failed allocation becomes MemoryError (or the reader's error naming
the file and the node), nothing is left half made, a child that its new parent finds no room
for stays where it was, and the process goes on and exits normally. Each sweep runs in a fresh
interpreter, in the plain build only: the sanitizer's runtime reserves address space far beyond
any such limit.

Covers core/src/tree/node_parameters.cpp, core/src/tree/ParameterValue.cpp, core/src/tree/Node.cpp,
core/src/tree/name_index.cpp, core/src/io/yaml_reader.cpp, core/src/io/yaml_document.cpp,
core/src/io/cgns_reader.cpp,
core/python/node_binding.cpp and core/python/type_guards.cpp (the MemoryError),
core/include/core/arraylayout.hpp and core/python/array_factory_binding.cpp (arrays that find no
memory)."""

import os
import re
import subprocess
import sys
import textwrap

import pytest

from harness import build_env
import core

pytestmark = pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                                reason="the sanitizer runtime's address space exceeds the limits")
# Each sweep runs its work in child processes under one memory limit after another: seconds.
MEMORY_SWEEP = pytest.mark.slow("it runs its work in child processes under one memory limit after another")

LIMITS = {"RLIMIT_AS": "VmSize", "RLIMIT_DATA": "VmData"}

# Runs body(attempt) once per extra MiB (or part of one) under the limit; body catches what it
# expects. The limit is lifted again after each attempt, so that each attempt starts from the same process.
SWEEP = """
    import resource, sys
    sys.path.insert(0, {build!r})
    import core

    def used():
        with open("/proc/self/status") as status:
            for line in status:
                if line.startswith("{field}:"):
                    return int(line.split()[1]) * 1024

    def under_limit(extra_mib, attempt):
        kind = resource.{limit}
        resource.setrlimit(kind, (used() + int(extra_mib * 2**20), resource.RLIM_INFINITY))
        try:
            return attempt()
        finally:
            resource.setrlimit(kind, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
"""


def run_sweeps(body, timeout=300, env=None):
    """Runs the sweep under each kind of limit at once, each in its own interpreter (with the
    environment env, else this one's); the words each printed, all together."""
    runs = [subprocess.Popen([sys.executable, "-c", textwrap.dedent(SWEEP.format(
        build=str(build_env.BUILD_DIR), field=field, limit=limit)) + textwrap.dedent(body)],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env) for limit, field in LIMITS.items()]
    words = []
    for run in runs:
        out, err = run.communicate(timeout=timeout)
        assert (run.returncode, err) == (0, ""), out[-2000:] + err[-2000:]
        words += out.split()
    return words


@MEMORY_SWEEP
def test_parameters_under_a_memory_limit():
    outcomes = run_sweeps("""
        items = {str(i): [float(i)] * 10 for i in range(100000)}
        node = core.Node("root")
        # From a refusal at the first allocations to one after most of the work; a store costs
        # time in proportion to how far it gets.
        limits = (10, 35, 90, 160)

        def store_and_read():
            node.set_parameters("p", items)
            return node.get_parameters("p")

        def outcome(attempt, extra):
            try:
                back = under_limit(extra, attempt)
                return "read" if len(back) == len(items) else "short"
            except MemoryError:
                return "MemoryError"

        # Storing: a refused store leaves the node as it was, one that went through is whole.
        # Once two have gone through, higher limits show nothing new.
        stored = 0
        for extra in limits:
            print(outcome(store_and_read, extra))
            assert node.children_names() in ([], ["p"]), node.children_names()
            if node.children_names():
                assert len(node.children()[0].children()) == len(items)
                node.children()[0].detach()
                stored += 1
                if stored == 2:
                    break
        # Reading what is stored: refused at the lowest limit, read at the highest, and the
        # limit between them found by halving, down to 20 MiB, so that the reads nearest to it,
        # which fail at their last allocations, are among those tried.
        node.set_parameters("p", items)
        low, high = 10, 160
        for extra in (low, high):
            print(outcome(lambda: node.get_parameters("p"), extra))
        while high - low > 20:
            middle = (low + high) // 2
            found = outcome(lambda: node.get_parameters("p"), middle)
            print(found)
            low, high = (middle, high) if found == "MemoryError" else (low, middle)
        back = node.get_parameters("p")
        assert [item.to_numpy().tolist() for item in back["99999"]] == [[99999.0]] * 10
    """)
    assert set(outcomes) <= {"MemoryError", "read"} and "MemoryError" in outcomes and "read" in outcomes


def many_small_nodes_file(tmp_path_factory, name, write, fill):
    """A tree file of 20,000 nodes below one top node, fill(node, i) giving node i its data."""
    filename = str(tmp_path_factory.mktemp("memory") / name)
    top = core.Node("top")
    for i in range(20000):
        node = core.Node(f"n{i}", "DataArray_t")
        fill(node, i)
        top.add_child(node)
    write(filename, top)
    return filename


@pytest.fixture(scope="module")
def many_small_nodes(tmp_path_factory):
    """A CGNS file of 20,000 one-item nodes below one top node."""
    return many_small_nodes_file(tmp_path_factory, "many.cgns", core.write_cgns, lambda node, i: node.set_int(i))


@MEMORY_SWEEP
def test_reading_a_tree_file_under_a_memory_limit(many_small_nodes):
    outcomes = run_sweeps(f"""
        # Up from a limit that the opening of the file meets; once two reads in a row have gone
        # through, higher limits show nothing new (each read takes HDF5 most of a second).
        in_a_row = 0
        for extra in range(5, 15):
            try:
                tree = under_limit(extra, lambda: core.read_cgns({many_small_nodes!r}))
                print("read" if len(tree.children()) == 20000 else "short")
                in_a_row += 1
            except MemoryError:
                print("MemoryError")
                in_a_row = 0
            except RuntimeError as error:
                assert "{os.path.basename(many_small_nodes)}" in str(error) and "node '" in str(error), error
                print("refused")
                in_a_row = 0
            if in_a_row == 2:
                break
        assert len(core.read_cgns({many_small_nodes!r}).children()) == 20000
    """)
    assert set(outcomes) <= {"MemoryError", "refused", "read"}


@pytest.fixture(scope="module")
def many_small_yaml_nodes(tmp_path_factory):
    """A YAML file of 20,000 nodes of four items below one top node."""
    return many_small_nodes_file(tmp_path_factory, "many.yaml", core.write_yaml,
                                lambda node, i: node.set_data(core.full([4], i, "int64")))


@MEMORY_SWEEP
def test_reading_a_yaml_file_under_a_memory_limit_names_the_file(many_small_yaml_nodes):
    name = os.path.basename(many_small_yaml_nodes)
    bad = many_small_yaml_nodes + ".bad.yaml"
    with open(bad, "w") as f:
        f.write("name: [unclosed\n")
    outcomes = run_sweeps(f"""
        # Once before the limits, and one refusal: whatever the first read and the first error
        # load (the thread's exception data among them) is loaded.
        core.read_yaml({many_small_yaml_nodes!r})
        try:
            core.read_yaml({bad!r})
        except RuntimeError:
            pass
        for extra in range(5, 20):
            try:
                tree = under_limit(extra, lambda: core.read_yaml({many_small_yaml_nodes!r}))
                print("read" if len(tree.children()) == 20000 else "short")
            except MemoryError as error:
                assert "{name}" in str(error), error
                print("MemoryError")
            except RuntimeError as error:
                assert "{name}" in str(error) and "node '" in str(error), error
                print("refused")
        assert len(core.read_yaml({many_small_yaml_nodes!r}).children()) == 20000
    """)
    assert set(outcomes) <= {"MemoryError", "refused", "read"} and "read" in outcomes
    assert "MemoryError" in outcomes or "refused" in outcomes


def test_a_yaml_text_that_the_parser_finds_no_memory_for_is_memory_error_naming_the_file(tmp_path):
    # The parser's own buffer for a text of 16 MiB grows past a limit of 4 MiB more than the
    # process uses: the file is not malformed, memory ran out.
    path = tmp_path / "long.yaml"
    path.write_text("name: " + "x" * (16 << 20) + "\n")
    expected = f"yaml: cannot allocate memory in '{path}'"
    outcomes = run_sweeps(f"""
        try:
            under_limit(4, lambda: core.read_yaml({str(path)!r}))
            print("read")
        except MemoryError as error:
            assert str(error) == {expected!r}, error
            print("MemoryError")
    """)
    assert outcomes == ["MemoryError", "MemoryError"]


@MEMORY_SWEEP
@pytest.mark.parametrize("operation, name", [("add_child", "c"), ("attach_to", "c"), ("add_child", "n5"),
                                             ("merge", "c")], ids=["add_child", "attach_to", "renamed", "merge"])
def test_a_child_that_finds_no_memory_in_its_new_parent_stays_where_it_was(operation, name):
    # The child c of old (between x and y) moves to new, or takes the name n5.0 there, or old's
    # children all move over (merge): under a limit that the index by name of new cannot grow
    # in, the move fails and both trees stay as they were, until the limit lets the move through.
    outcomes = run_sweeps(f"""
        # 196,608 children fill new's index by name to three quarters of its 2^18 slots: one
        # more makes it anew with 2^19 slots (2.5 MiB), the one large allocation of the move.
        # malloc's threshold for blocks of their own is fixed (by default it rises as large
        # blocks are freed): the list of children that grew before cannot leave the room for
        # that table in the heap, below any limit.
        count = 3 << 16
        new = core.Node("new")
        new.add_children([core.Node(f"n{{i}}") for i in range(count)])
        old = core.Node("old")
        old.add_children([core.Node("x"), core.Node("{name}"), core.Node("y")])
        child = old.get_at_path("old/{name}")
        move = {{"add_child": lambda: new.add_child(child), "attach_to": lambda: child.attach_to(new),
                 "merge": lambda: new.merge(old)}}["{operation}"]

        def state():
            found = [new.get_at_path(f"new/n{{i}}") for i in (0, 5, count - 1)]
            return [old.children_names(), child.parent() is old, child.position(), child.name,
                    len(new.children()), [n.name for n in found if n is not None]]

        before = state()
        for extra in range(16):
            try:
                under_limit(extra, move)
            except MemoryError:
                assert state() == before, (extra, state())
                print("MemoryError")
                continue
            print("moved")
            break
        assert child.parent() is new and new.get_at_path("new/" + child.name) is child
        assert child.name == ("n5.0" if "{name}" == "n5" else "{name}")
        assert len(new.children()) == count + (3 if "{operation}" == "merge" else 1)
        assert old.children_names() == ([] if "{operation}" == "merge" else ["x", "y"])
    """, env={**os.environ, "MALLOC_MMAP_THRESHOLD_": str(128 << 10)})
    # At the lowest limits the move finds no room for the index; above them it goes through.
    assert re.fullmatch(r"(MemoryError )+moved (MemoryError )+moved", " ".join(outcomes)), outcomes


@MEMORY_SWEEP
def test_an_array_that_finds_no_memory_is_memory_error_and_one_that_does_is_whole():
    # 64 MiB of items under a limit of 16 MiB more than the process uses, then of 256 MiB: a
    # block that large comes from the system (calloc's for zeros) or not at all.
    outcomes = run_sweeps("""
        n = 64 << 20
        makers = {"empty": lambda: core.empty([n], "uint8"), "zeros": lambda: core.zeros([n], "uint8"),
                  "full": lambda: core.full([n], 7, "uint8")}
        for name, make in makers.items():
            for extra in (16, 256):
                try:
                    a = under_limit(extra, make)
                except MemoryError:
                    print(name, "MemoryError")
                    continue
                items = a.to_numpy()
                assert items.shape == (n,)
                if name != "empty":
                    assert (items == (7 if name == "full" else 0)).all(), name
                del items, a
                print(name, "made")
    """)
    assert outcomes == ["empty", "MemoryError", "empty", "made", "zeros", "MemoryError", "zeros", "made",
                        "full", "MemoryError", "full", "made"] * 2


@MEMORY_SWEEP
def test_nodes_made_until_memory_runs_out_are_whole_and_the_rest_is_memory_error():
    # Nodes are made one after another under each limit until one of the allocations of the
    # Python object, of its node or of the shared owner between them fails, each limit meeting
    # the failure at another of them: the nodes made before are whole, the one that was being
    # made is gone, and the process goes on.
    outcomes = run_sweeps("""
        made = []

        def make():
            made.clear()
            for i in range(1 << 22):
                made.append(core.Node(f"n{i}", "T"))

        for extra in range(1, 13):
            try:
                under_limit(extra, make)
                print("made")
            except MemoryError:
                print("MemoryError")
            assert len(made) > 0, extra
            assert [n.name for n in made] == [f"n{i}" for i in range(len(made))], extra
            assert all(n.parent() is None and n.children() == [] and n.type == "T" for n in made), extra
        made.clear()
        assert core.Node("after", "T").name == "after"
    """)
    assert outcomes == ["MemoryError"] * 24


@MEMORY_SWEEP
def test_reading_parameters_of_many_small_containers_under_a_memory_limit():
    # Each empty dict and list of None read back is a Python object of its own and an item of
    # the list that holds them. The limit that the read needs is found by halving, then limits
    # around it are tried an eighth of a MiB apart (less than each MiB that Python's allocator of
    # small objects takes at a time), so that among the allocations that fail are Python's: the
    # read is MemoryError or whole, and the parameters stay as they were.
    outcomes = run_sweeps("""
        count = 200000
        node = core.Node("root")
        node.set_parameters("p", {"items": [[None] if i % 2 else {} for i in range(count)]})

        def outcome(extra):
            try:
                items = under_limit(extra, lambda: node.get_parameters("p"))["items"]
            except MemoryError:
                return "MemoryError"
            assert len(items) == count and items[::2] == [{}] * (count // 2), len(items)
            assert items[1::2] == [[None]] * (count // 2)
            return "read"

        low, high = 0, 64
        assert (outcome(low), outcome(high)) == ("MemoryError", "read")
        while high - low > 1:
            middle = (low + high) // 2
            low, high = (middle, high) if outcome(middle) == "MemoryError" else (low, middle)
        extra, in_a_row = max(0, low - 2), 0
        while in_a_row < 2 and extra < 64:
            found = outcome(extra)
            print(found)
            in_a_row = in_a_row + 1 if found == "read" else 0
            extra += 0.125
        assert outcome(64) == "read"
    """)
    assert set(outcomes) == {"MemoryError", "read"}
