"""Tree files among other processes, other users and special files: readers take regular files
only and never block, also one swapped in for a FIFO just as they open it, and HDF5 opens only
the file that they opened (one replaced as HDF5 opens it is read anew by a reader, refused by a
writer); readers beside a writer of whole files or of saves read a whole version, old or new,
and never fail; a symbolic link swapped in as a writer opens the old file for its attributes is refused, neither
followed nor replaced; writers of one file wait for each other, so that no saved update is lost,
name what holds the lock when they wait in vain and stop waiting at Ctrl-C; a killed writer
leaves nothing behind once the next write of its file has finished; a write reserves about what
the file needs; a refused file leaves no leak behind at exit, and HDF5 prints nothing at the
exit of a process that read a damaged file, saved nodes or made a refused write. Another user (an unprivileged user
id, in a shared folder of mode 1777) can neither make a writer change what a swapped name leads
to, nor read a private file's new content while it is written, nor redirect a write through a
planted symbolic link, nor delay or fail a writer with a lock that read access gives. A lock
file opens only to the users who may write the file: root gives it the file's owner and group,
a writer that cannot give it the file's group gives its own group no more than others. A file
that another user replaces opens to no one more than before: the writer owns the new file,
without the set-user-id bit; a group that it cannot keep gets no more than others, nor
set-group-id.

Covers core/src/io/files.cpp, core/python/errors.cpp, core/src/io/hdf5_handles.cpp, core/src/io/cgns_reader.cpp,
core/src/io/cgns_writer.cpp, core/src/io/hdf5_copy.cpp, core/src/io/hdf5_object_headers.cpp and
core/src/io/yaml_writer.cpp."""

import errno
import json
import os
import pathlib
import signal
import socket
import stat
import subprocess
import sys
import textwrap
import time

import numpy as np
import pytest

import core
from support.child_processes import PythonChild, run_child
from support.other_user import OTHER_USER, other_user_command
from support.other_user import shared_folder  # noqa: F401  (the fixture)
from support.tree_files import tree_summary
from support.tree_files import workdir  # noqa: F401  (the fixture)
from support.trees import array_node
from support import tree_files_hdf5 as h5

READERS = [("cgns", core.read_cgns), ("yaml", core.read_yaml)]
MODULES = os.path.dirname(core.__file__)
HERE = os.path.dirname(os.path.abspath(__file__))


def run_python(code, *arguments, timeout=120, check=True, leak_check=True):
    """Runs code in a process of its own (run_child) with sys.argv ["-c", MODULES, HERE,
    *arguments]; returns the finished process. Without leak_check, the child ends without the
    sanitizer's leak check at exit."""
    result = run_child(code, MODULES, HERE, *arguments, timeout=timeout, at_exit=leak_check)
    if check:
        assert result.returncode == 0, result.stderr
    return result


def start_python(code, *arguments):
    """Starts code as run_python does, without waiting for it: a PythonChild."""
    return PythonChild(code, MODULES, HERE, *arguments)


PRELUDE = """
    import json, os, sys
    sys.path[:0] = sys.argv[1:3]
    import numpy as np
    import core
"""


def first_and_second_tree():
    """root holding first (the int32 item 1) and second (the int32 item 2)."""
    root = core.Node("root")
    for name, value in [("first", 1), ("second", 2)]:
        node = core.Node(name)
        node.set_data(core.Array.from_numpy(np.array([value], np.int32)))
        root.add_child(node)
    return root


# Special files

READ_SPECIAL = PRELUDE + """
    read = core.read_cgns if sys.argv[3] == "cgns" else core.read_yaml
    try:
        read(sys.argv[4])
        print("read")
    except (RuntimeError, OSError) as error:
        print(error)
"""


@pytest.mark.parametrize("kind", ["fifo", "dev-zero", "link to dev-zero", "directory", "socket", "block device"])
@pytest.mark.parametrize("format_", ["cgns", "yaml"])
def test_a_reader_refuses_what_is_not_a_regular_file_at_once(workdir, format_, kind):
    # Read in a child: a reader that blocks on the FIFO or reads /dev/zero without end is
    # stopped by the time limit.
    path = {"fifo": "pipe", "dev-zero": "/dev/zero", "link to dev-zero": "zero", "directory": "folder",
            "socket": "socket", "block device": "block"}[kind]
    if kind == "fifo":
        os.mkfifo(path)
    elif kind == "link to dev-zero":
        os.symlink("/dev/zero", path)
    elif kind == "directory":
        os.mkdir(path)
    elif kind == "socket":
        with socket.socket(socket.AF_UNIX) as bound:
            bound.bind(path)  # the socket file stays after the socket closes
    elif kind == "block device":
        try:
            os.mknod(path, stat.S_IFBLK | 0o600, os.makedev(7, 0))  # a loop device
        except PermissionError as error:
            pytest.skip(f"this user may not make a block device: {error}")
    what = {"fifo": "a FIFO", "socket": "a socket", "block device": "a block device"}.get(kind, "a character device")
    start = time.monotonic()
    message = run_python(READ_SPECIAL, format_, path, timeout=30).stdout.strip()
    if kind == "directory":
        # The system's own error, as an IsADirectoryError.
        assert message == f"[Errno 21] {format_}: cannot read the file: Is a directory: '{path}'"
    else:
        assert message == f"{format_}: cannot read the file: it is {what}, not a regular file in '{path}'"
    assert time.monotonic() - start < 20


def test_a_missing_file_is_refused_with_the_reason(workdir):
    for format_, read in READERS:
        with pytest.raises(FileNotFoundError, match=rf"^\[Errno 2\] {format_}: cannot open the file: "
                                                    r"No such file or directory: 'absent'$"):
            read("absent")


# With the replace_at_open shim: reads t.cgns whole, reloads the data of root/first from it, or
# saves root/first (given the item 5) into it in place (argv[3]), while replace.cgns is renamed
# over t.cgns just as HDF5 opens the file; prints what the operation gave (the items of
# root/first, or its error), then the items of root/first in kept.cgns (a second name of the
# file first opened) and in t.cgns.
REPLACED_AT_OPEN = PRELUDE + """
    def first(tree):
        return tree.get_at_path("root/first").data().to_numpy().tolist()
    tree = core.read_cgns("t.cgns")
    node = tree.get_at_path("root/first")
    node.set_data(core.Array.from_numpy(np.array([5], np.int32)))
    os.environ["REPLACE_AT_HDF5_OPEN"] = "replace.cgns:t.cgns"
    try:
        if sys.argv[3] == "read":
            given = first(core.read_cgns("t.cgns"))
        elif sys.argv[3] == "reload":
            node.reload_node_data("t.cgns")
            given = first(tree)
        else:
            node.save_this_node_only("t.cgns", "hdf5")
            given = "saved"
    except RuntimeError as error:
        given = str(error)
    print(json.dumps([given, first(core.read_cgns("kept.cgns")), first(core.read_cgns("t.cgns"))]))
"""


@pytest.mark.parametrize("operation", ["read", "reload", "save"])
def test_a_file_replaced_as_hdf5_opens_it_is_read_anew_by_a_reader_and_refused_by_a_writer(workdir, operation):
    # HDF5 opens the file that the reader or writer opened and checked, through its descriptor,
    # never what the name leads to by then; the descriptor of a file whose name was taken since
    # leads nowhere, and HDF5's open fails. A reader then reads the file that the name leads to,
    # a whole version as well; a writer, which works on the file it opened alone, is refused,
    # and neither file is written.
    first_and_second_tree().write("t.cgns")
    os.link("t.cgns", "kept.cgns")
    replacement = first_and_second_tree()
    replacement.get_at_path("root/first").set_data(core.Array.from_numpy(np.array([7], np.int32)))
    replacement.write("replace.cgns")
    result = run_child(REPLACED_AT_OPEN, MODULES, HERE, operation, shim="replace_at_open")
    assert result.returncode == 0, result.stderr
    given = "cgns: cannot open the file as HDF5: can't retrieve real path for file in 't.cgns'" \
        if operation == "save" else [7]
    assert json.loads(result.stdout) == [given, [1], [7]]
    assert not os.path.exists("replace.cgns")  # the shim replaced the file


# With the swap_at_open shim: reads the file argv[3] (a reader), or saves root/first into it
# in place (a writer, which opens it to change it), while the FIFO "pipe" is renamed over it
# just as the library opens it; prints what the operation gave.
SWAPPED_FOR_FIFO_AT_OPEN = PRELUDE + """
    name, operation = sys.argv[3], sys.argv[4]
    yaml = name.endswith(".yaml")
    read = core.read_yaml if yaml else core.read_cgns
    node = read(name).get_at_path("root/first")
    os.environ.update(SWAP_AT_OPEN_FOR=name, SWAP_AT_OPEN_WITH="pipe")
    try:
        if operation == "read":
            read(name)
        else:
            node.save_this_node_only(name, "yaml" if yaml else "hdf5")
        print("done")
    except (RuntimeError, OSError) as error:
        print(error)
"""


def run_with_swap_at_open(code, name, argument, timeout):
    """What code prints, run with the swap_at_open shim in a child that ends within timeout."""
    result = run_child(code, MODULES, HERE, name, argument, timeout=timeout, shim="swap_at_open")
    assert result.returncode == 0, result.stderr
    return result.stdout.strip()


@pytest.mark.parametrize("operation", ["read", "save"])
@pytest.mark.parametrize("name", ["t.cgns", "t.yaml"])
def test_a_fifo_swapped_in_as_the_file_is_opened_is_refused(workdir, name, operation):
    # The name is checked before the open, and is a regular file then; what the open gives is
    # checked again, and a FIFO (which a non-blocking open gives at once) is refused before it is
    # read. Run in a child with a time limit: a reader of the FIFO may wait for a writer forever.
    first_and_second_tree().write(name)
    os.mkfifo("pipe")
    printed = run_with_swap_at_open(SWAPPED_FOR_FIFO_AT_OPEN, name, operation, timeout=30)
    format_ = name.split(".")[1]
    assert printed == f"{format_}: cannot read the file: it is a FIFO, not a regular file in '{name}'"
    assert not os.path.exists("pipe") and stat.S_ISFIFO(os.stat(name).st_mode)  # the shim swapped the files


# With the swap_at_open shim: writes a tree to the file argv[3] with the writer argv[4] while
# the symbolic link "link" is renamed over the file just as the writer opens the file for its
# attributes (once the lock is held); prints what the write gave.
SWAPPED_FOR_LINK_AT_OPEN = PRELUDE + """
    name, writer = sys.argv[3], sys.argv[4]
    tree = core.Node("root")
    tree.add_child(core.Node("new"))
    os.environ.update(SWAP_AT_OPEN_FOR=name, SWAP_AT_OPEN_WITH="link", SWAP_AT_OPEN_ONLY_PATH="1")
    try:
        if writer == "Node.write":
            tree.write(name)
        else:
            (core.write_yaml if name.endswith(".yaml") else core.write_cgns)(name, tree)
        print("done")
    except (RuntimeError, OSError) as error:
        print(error)
"""


@pytest.mark.parametrize("writer", ["write function", "Node.write"])
@pytest.mark.parametrize("name", ["t.cgns", "t.yaml"])
def test_a_symbolic_link_swapped_in_as_a_writer_opens_the_old_file_is_neither_followed_nor_replaced(
        workdir, name, writer):
    # Another user's link, planted in place of the file after the writer checked the name: its
    # target (set-user-id, another owner, an extended attribute) must give the new file nothing,
    # nor be taken for the old file; the write is refused and leaves the link, its target and
    # no partial file behind.
    first_and_second_tree().write(name)
    with open("elsewhere", "w") as target:
        target.write("another user's file\n")
    os.chmod("elsewhere", 0o4777)
    if os.geteuid() == 0:
        os.chown("elsewhere", 65534, 65534)
        os.chmod("elsewhere", 0o4777)  # chown drops the set-user-id bit
    try:
        os.setxattr("elsewhere", "user.origin", b"elsewhere")
    except OSError:
        pass  # a file system without extended attributes: the mode and the owner show it
    before = os.stat("elsewhere")
    os.symlink("elsewhere", "link")
    printed = run_with_swap_at_open(SWAPPED_FOR_LINK_AT_OPEN, name, writer, timeout=60)
    format_ = name.split(".")[1]
    assert printed == f"{format_}: cannot replace it: it is not a regular file in '{name}'"
    assert os.readlink(name) == "elsewhere"
    after = os.stat("elsewhere")
    assert (after.st_ino, after.st_mode, after.st_uid, after.st_size) == (
        before.st_ino, before.st_mode, before.st_uid, before.st_size)
    with open("elsewhere") as target:
        assert target.read() == "another user's file\n"
    assert sorted(os.listdir()) == ["elsewhere", name]  # no partial file, no lock file


# Two writers of one file

# Saves the node named in argv[4] of the file argv[3] again and again with the values 1 to
# argv[5], each after the other process has started (the file argv[6] exists); prints the
# failures.
SAVE_MANY = PRELUDE + """
    import time
    name, node, count, ready = sys.argv[3], sys.argv[4], int(sys.argv[5]), sys.argv[6]
    backend = "yaml" if name.endswith(".yaml") else "hdf5"
    read = core.read_yaml if backend == "yaml" else core.read_cgns
    tree = read(name)
    mine = tree.get_at_path("root/" + node)
    open(ready + "." + node, "w").close()
    while not all(os.path.exists(ready + "." + n) for n in ("first", "second")):
        time.sleep(0.001)
    failures = []
    for value in range(1, count + 1):
        mine.set_data(core.Array.from_numpy(np.array([value], np.int32)))
        try:
            mine.save_this_node_only(name, backend)
        except RuntimeError as error:
            failures.append(str(error))
    print(json.dumps(failures))
"""


@pytest.mark.parametrize("name", ["t.cgns", "t.yaml"])
def test_two_processes_saving_nodes_of_one_file_lose_no_update(workdir, name):
    first_and_second_tree().write(name)
    count = 40
    children = [start_python(SAVE_MANY, name, node, str(count), "ready") for node in ("first", "second")]
    outcomes = [child.communicate(timeout=120) for child in children]
    for child, (out, err) in zip(children, outcomes):
        assert child.returncode == 0, err
        assert json.loads(out) == []
    stored = (core.read_yaml if name.endswith(".yaml") else core.read_cgns)(name)
    assert [stored.get_at_path(f"root/{n}").data().to_numpy().tolist() for n in ("first", "second")] == \
        [[count], [count]]
    assert sorted(os.listdir(".")) == sorted([name, "ready.first", "ready.second"])


# Holds the writers' lock of the file argv[1] (a record lock of its lock file, which meets the
# writers' own) for argv[2] seconds, after making the file argv[3].
HOLD_LOCK = """
import fcntl, os, struct, sys, time
folder, name = os.path.split(sys.argv[1])
with open(os.path.join(folder, "." + name + ".lock"), "a") as f:
    if sys.argv[4:5] == ["open file description"]:
        # As this library's writers hold it: a lock of the open file, which the system reports
        # without a process, and the holder's process id written into the file (unless argv[5]
        # says "without its id": as a writer holds it that has not written it yet, or could not).
        fcntl.fcntl(f, fcntl.F_OFD_SETLK, struct.pack("hh4xqqi4x", fcntl.F_WRLCK, os.SEEK_SET, 0, 0, 0))
        if sys.argv[5:] != ["without its id"]:
            f.write(f"{os.getpid()}\\n")
            f.flush()
    else:
        fcntl.lockf(f, fcntl.LOCK_EX)
    open(sys.argv[3], "w").close()
    time.sleep(float(sys.argv[2]))
"""


def hold_the_writers_lock(name, seconds, kind="process"):
    """A process that holds the writers' lock of name, once it holds it: a lock of the process,
    or one of the open file with the process id in the file, or without it."""
    holder = PythonChild(HOLD_LOCK, name, str(seconds), "locked", *kind.split(", "))
    while not os.path.exists("locked"):
        assert holder.poll() is None
        time.sleep(0.01)
    return holder


def seconds_to_write_7_while_held(name, operation, seconds):
    """The seconds that a write of name (first_and_second_tree, root/first given the item 7), or
    a save of root/first alone into it (operation), takes while another process holds its lock
    for seconds; the item is read back from the file after."""
    tree = first_and_second_tree()
    tree.write(name)
    holder = hold_the_writers_lock(name, seconds)
    try:
        start = time.monotonic()
        first = tree.get_at_path("root/first")
        first.set_data(core.Array.from_numpy(np.array([7], np.int32)))
        if operation == "write":
            tree.write(name)
        else:
            first.save_this_node_only(name, "yaml" if name.endswith(".yaml") else "hdf5")
        waited = time.monotonic() - start
    finally:
        holder.kill()
        holder.wait()
    read = core.read_yaml if name.endswith(".yaml") else core.read_cgns
    assert read(name).get_at_path("root/first").data().to_numpy().tolist() == [7]
    return waited


@pytest.mark.parametrize("name", ["t.cgns", "t.yaml"])
@pytest.mark.parametrize("operation", ["write", "save"])
def test_a_writer_waits_while_another_process_writes(workdir, name, operation):
    assert seconds_to_write_7_while_held(name, operation, 0.6) > 0.3


# The wait is a fixed 10 s, which nothing but Ctrl-C (the interrupt check) shortens: a writer
# that the other one keeps waiting for 9 s of it still writes.
@pytest.mark.slow("the writer waits 9 of its 10 s for the lock")
@pytest.mark.parametrize("name, operation", [("t.cgns", "write"), ("t.yaml", "write"), ("t.yaml", "save")])
def test_a_writer_waits_for_another_process_for_nearly_its_whole_wait_and_then_writes(workdir, name, operation):
    assert 8 < seconds_to_write_7_while_held(name, operation, 9) < 10


@pytest.mark.slow("the writer waits its full 10 s for the lock before it gives up")
@pytest.mark.parametrize("kind", ["process", "open file description", "open file description, without its id"])
def test_a_writer_that_waits_in_vain_names_what_holds_the_lock(workdir, kind):
    tree = first_and_second_tree()
    tree.write("t.cgns")
    holder = hold_the_writers_lock("t.cgns", 60, kind)
    try:
        start = time.monotonic()
        with pytest.raises(RuntimeError) as error:
            tree.write("t.cgns")
        assert 10 <= time.monotonic() - start < 15
    finally:
        holder.kill()
        holder.wait()
    holds = "" if kind.endswith("without its id") else f"process {holder.pid} holds its lock; "
    assert str(error.value) == (f"cgns: the file is being written by another process ({holds}waited 10 s for it to "
                                "finish) in 't.cgns'")


# Writes argv[3] as a tree file or saves a node of it (argv[4]) while another process holds its
# lock; prints what stopped the wait and how long after "started" appeared.
WRITE_AND_REPORT = PRELUDE + """
    import signal, time
    # Python's own handler, whatever this process inherited (an ignored SIGINT stays ignored).
    signal.signal(signal.SIGINT, signal.default_int_handler)
    tree = core.Node("root")
    tree.add_child(core.Node("first"))
    open("started", "w").close()
    start = time.monotonic()
    try:
        if sys.argv[4] == "write":
            tree.write(sys.argv[3])
        else:
            tree.get_at_path("root/first").save_this_node_only(sys.argv[3], sys.argv[4])
        print(json.dumps(["finished", time.monotonic() - start]))
    except BaseException as error:
        print(json.dumps([type(error).__name__, time.monotonic() - start, str(error)]))
"""


@pytest.mark.parametrize("name, operation", [("t.cgns", "write"), ("t.yaml", "write"), ("t.cgns", "hdf5"),
                                             ("t.yaml", "yaml")])
def test_ctrl_c_stops_a_writers_wait_at_once(workdir, name, operation):
    first_and_second_tree().write(name)
    holder = hold_the_writers_lock(name, 60)
    try:
        writer = start_python(WRITE_AND_REPORT, name, operation)
        while not os.path.exists("started"):
            assert writer.poll() is None, writer.stderr()
            time.sleep(0.01)
        time.sleep(0.5)
        writer.send_signal(signal.SIGINT)
        out, err = writer.communicate(timeout=30)
    finally:
        holder.kill()
        holder.wait()
    assert writer.returncode == 0, err
    stopped_by, seconds, *message = json.loads(out)
    assert stopped_by == "KeyboardInterrupt", (message, err)
    assert seconds < 2


HOLD_OPEN = PRELUDE + """
    import time
    sys.path.insert(0, sys.argv[2])
    from support import tree_files_hdf5 as h5
    with h5.File(sys.argv[3]):
        open("holding", "w").close()
        time.sleep(float(sys.argv[4]))
"""


def test_a_cgns_file_that_another_process_writes_is_refused_with_that_reason(workdir):
    first_and_second_tree().write("t.cgns")
    holder = start_python(HOLD_OPEN, "t.cgns", "30")
    try:
        while not os.path.exists("holding"):
            assert holder.poll() is None, holder.stderr()
            time.sleep(0.01)
        with pytest.raises(RuntimeError) as error:
            core.read_cgns("t.cgns")
        message = str(error.value)
        assert "another process holds the file" in message and "Resource temporarily unavailable" not in message
        assert message.endswith(" in 't.cgns'")
    finally:
        holder.kill()
        holder.wait()


# Readers beside a writer

def version_values(k):
    """The items of root/a in version k of a file: k, 1,000 times for an odd k, else 30,000
    times, so that the file's layout changes from each version to the next."""
    return np.full(1000 if k % 2 else 30000, k, np.float64)


# Makes version after version of t.cgns for argv[3] seconds: whole writes of the tree
# (argv[4] "write"), whose root/a holds version_values(k) and root/b the item k, or saves of
# root/a alone ("save"); prints how many versions it made.
WRITE_VERSIONS = PRELUDE + """
    import time
    seconds, how = float(sys.argv[3]), sys.argv[4]
    tree = core.read_cgns("t.cgns")
    a, b = tree.get_at_path("root/a"), tree.get_at_path("root/b")
    deadline = time.monotonic() + seconds
    k = 0
    while time.monotonic() < deadline:
        k += 1
        a.set_data(core.Array.from_numpy(np.full(1000 if k % 2 else 30000, k, np.float64)))
        if how == "write":
            b.set_data(core.Array.from_numpy(np.array([k], np.float64)))
            tree.write("t.cgns")
        else:
            a.save_this_node_only("t.cgns", "hdf5")
    print(k)
"""

# Reads t.cgns again and again for argv[3] seconds, the whole tree and the data of root/a
# alone in turn; prints the reads, the errors and the trees that are no whole version (argv[4]
# "write": root/a and root/b of one version; "save": root/a of one version).
READ_VERSIONS = PRELUDE + """
    import time
    seconds, how = float(sys.argv[3]), sys.argv[4]
    kept = core.read_cgns("t.cgns")
    node = kept.get_at_path("root/a")
    reads, errors, mixed = 0, [], 0
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        reads += 1
        try:
            if reads % 2:
                tree = core.read_cgns("t.cgns")
                a = tree.get_at_path("root/a").data().to_numpy()
                b = tree.get_at_path("root/b").data().to_numpy()
            else:
                node.reload_node_data("t.cgns")
                a, b = node.data().to_numpy(), None
        except RuntimeError as error:
            errors.append(str(error))
            continue
        k = int(a[0])
        whole = a.size == (1000 if k % 2 else 30000) and bool((a == k).all())
        if how == "write" and b is not None:
            whole = whole and b.tolist() == [k]
        mixed += not whole
    print(json.dumps([reads, len(errors), sorted(set(errors))[:5], mixed]))
"""


@pytest.mark.parametrize("seconds", [
    1.5, pytest.param(10, marks=pytest.mark.slow("readers beside a writer for 10 s, so that rare races show"))],
    ids=["short", "10s"])
@pytest.mark.parametrize("how", ["write", "save"], ids=["whole-writes", "saves-in-place"])
def test_readers_beside_a_writer_read_a_whole_version_and_never_fail(workdir, how, seconds):
    # Two readers of the file while a writer makes version after version of it: each read
    # gives a whole version, old or new, never an error caused by the writer's work (a rename
    # that lands as HDF5 opens the file, or a file changed while it is read).
    tree = core.Node("root")
    tree.add_child(array_node("a", version_values(0)))
    tree.add_child(array_node("b", np.array([0], np.float64)))
    tree.write("t.cgns")
    readers = [start_python(READ_VERSIONS, str(seconds), how) for _ in range(2)]
    writer = start_python(WRITE_VERSIONS, str(seconds), how)
    out, err = writer.communicate(timeout=seconds + 120)
    assert writer.returncode == 0, err
    assert int(out) > 10 * seconds  # versions made
    for reader in readers:
        out, err = reader.communicate(timeout=seconds + 120)
        assert reader.returncode == 0, err
        reads, failed, errors, mixed = json.loads(out)
        assert reads > 50 * seconds
        assert (failed, mixed) == (0, 0), f"{failed} of {reads} reads failed: {errors}"


# Killed writes

# Writes a tree of argv[4] MiB to the file argv[3] again and again, until it is killed.
WRITE_FOREVER = PRELUDE + """
    root = core.Node("root")
    for k in range(int(sys.argv[4])):
        node = core.Node(f"n{k}")
        node.set_data(core.Array.from_numpy(np.full(1 << 17, float(k))))
        root.add_child(node)
    open("started", "w").close()
    while True:
        root.write(sys.argv[3])
"""


def partial_files(name):
    return [f for f in os.listdir(".") if f.startswith(f".{name}.partial-")]


@pytest.mark.parametrize("name", ["t.cgns", "t.yaml"])
def test_the_next_write_removes_what_killed_writes_left(workdir, name):
    small = first_and_second_tree()
    small.write(name)
    read = core.read_yaml if name.endswith(".yaml") else core.read_cgns
    original = tree_summary(read(name))
    mebibytes = 64 if name.endswith(".cgns") else 4
    for _ in range(3):
        writer = start_python(WRITE_FOREVER, name, str(mebibytes))
        deadline = time.monotonic() + 60
        while not partial_files(name):
            assert writer.poll() is None, writer.stderr()
            assert time.monotonic() < deadline
            time.sleep(0.001)
        writer.send_signal(signal.SIGKILL)
        writer.wait()
        os.remove("started")
        left = partial_files(name)
        assert left and all(f".partial-{writer.pid}-" in f for f in left)
        # The old file stays whole.
        assert tree_summary(read(name)) == original
        small.write(name)
        assert partial_files(name) == []


def test_a_live_writers_temporary_file_is_kept(workdir):
    first_and_second_tree().write("t.cgns")
    finished = run_python("import os; print(os.getpid())")
    live = start_python("import time; time.sleep(60)")
    try:
        # Many of a writer that is gone, so that the folder lists some of them before the live
        # one: the check of each writer is its own.
        gone_files = [f".t.cgns.partial-{finished.stdout.strip()}-{k}" for k in range(10, 30)]
        live_file = f".t.cgns.partial-{live.pid}-2"
        other_file = f".u.cgns.partial-{finished.stdout.strip()}-3"
        # Names that begin as a partial file's but are not of its form: no writer's, so kept.
        unlike = [f".t.cgns.partial-{finished.stdout.strip()}{tail}" for tail in ("", "x", "x-4", "_5")] + \
            [".t.cgns.partial-0-6", ".t.cgns.partial--7", ".t.cgns.partial-x-8"]
        for f in (*gone_files, live_file, other_file, *unlike):
            open(f, "w").close()
        first_and_second_tree().write("t.cgns")
        assert sorted(partial_files("t.cgns")) == sorted([live_file, *unlike])
        assert os.path.exists(other_file)
    finally:
        live.kill()
        live.wait()


# Reservation

# Under a file size limit of argv[3] bytes, writes a tree of ten small nodes to t.cgns and saves
# one node in place; prints what each gave.
WRITE_UNDER_LIMIT = PRELUDE + """
    import resource, signal
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    root = core.Node("root")
    for k in range(10):
        node = core.Node(f"n{k}", "DataArray_t")
        node.set_data(core.Array.from_numpy(np.arange(50, dtype=np.float64)))
        root.add_child(node)
    resource.setrlimit(resource.RLIMIT_FSIZE, (int(sys.argv[3]), resource.RLIM_INFINITY))
    results = []
    for step in ("write", "save"):
        try:
            if step == "write":
                root.write("t.cgns")
            else:
                root.get_at_path("root/n3").save_this_node_only("t.cgns", "hdf5")
            results.append("OK")
        except RuntimeError as error:
            results.append(str(error))
    print(json.dumps([results, os.path.getsize("t.cgns")]))
    # Lifted before the exit, where a coverage build writes its counts into files of its own.
    resource.setrlimit(resource.RLIMIT_FSIZE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
"""


def test_a_small_tree_is_written_where_little_space_is_left(workdir):
    results, size = json.loads(run_python(WRITE_UNDER_LIMIT, str(300 << 10)).stdout)
    assert results == ["OK", "OK"]
    assert size < 20 << 10


def under_size_limit(setup, limit, operation):
    """A child's code: setup, then operation under a file size limit of limit (an expression);
    prints what the operation gave, then how many files HDF5 still holds open once the limit is
    lifted."""
    return PRELUDE + textwrap.indent(textwrap.dedent(setup), "    ") + f"""
    import resource, signal
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, ({limit}, resource.RLIM_INFINITY))
    try:
        {operation}
        print("OK", flush=True)
    except RuntimeError as error:
        print(error, flush=True)
    resource.setrlimit(resource.RLIMIT_FSIZE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
    from support import tree_files_hdf5
    print(tree_files_hdf5.open_files(), flush=True)
"""


# Under a file size limit of argv[3] bytes, only writes a tree of ten nodes of 1 MiB each to t.cgns.
WRITE_ONLY_UNDER_LIMIT = under_size_limit("""
    root = core.Node("root")
    for k in range(10):
        node = core.Node(f"n{k}", "DataArray_t")
        node.set_data(core.Array.from_numpy(np.arange(1 << 17, dtype=np.float64)))
        root.add_child(node)
""", "int(sys.argv[3])", 'root.write("t.cgns")')


# Limits below HDF5's first bytes, below the metadata, and above the metadata but below the items.
@pytest.mark.parametrize("limit", [100, 1024, 3000, 1 << 20, 9 << 20])
def test_a_tree_larger_than_the_space_left_is_refused_at_its_reservation(workdir, limit):
    # The space for the data is reserved first: a write that cannot have it is refused with the
    # system's reason, before HDF5 writes anything, and leaves HDF5 holding no file (a limit that
    # even HDF5's first bytes met once left it holding a file it had failed to close, on which
    # the process crashed at its exit).
    result = run_python(WRITE_ONLY_UNDER_LIMIT, str(limit), check=False)
    assert result.stdout.splitlines() == ["cgns: cannot write the file: File too large in 't.cgns'", "0"], result.stderr
    assert result.returncode == 0, result.stderr
    assert os.listdir(".") == []


# Writes t.cgns with a node of one item, then, under a file size limit of the file's size and
# argv[3] bytes more, saves 2^17 items of 8 bytes (1 MiB) into that node in place; prints then
# the node's data as read back.
SAVE_UNDER_LIMIT = under_size_limit("""
    root = core.Node("root")
    node = core.Node("n", "DataArray_t")
    node.set_data(core.Array.from_numpy(np.zeros(1)))
    root.add_child(node)
    root.write("t.cgns")
    node.set_data(core.Array.from_numpy(np.arange(1 << 17, dtype=np.float64)))
""", 'os.path.getsize("t.cgns") + int(sys.argv[3])', 'node.save_this_node_only("t.cgns", "hdf5")') + """
    print(core.read_cgns("t.cgns").get_at_path("root/n").data().to_numpy().tolist(), flush=True)
"""


# Room for the new data's items counted as bytes, not for their bytes.
@pytest.mark.parametrize("room", [0, 512 << 10])
def test_an_in_place_save_larger_than_the_space_left_is_refused_at_its_reservation(workdir, room):
    result = run_python(SAVE_UNDER_LIMIT, str(room), check=False)
    assert result.stdout.splitlines() == ["cgns: cannot write the file: File too large in 't.cgns'", "0", "[0.0]"], \
        result.stderr
    assert result.returncode == 0, result.stderr
    assert os.listdir(".") == ["t.cgns"]


# Leaks after a refused file

READ_REFUSED = PRELUDE + """
    for _ in range(3):
        try:
            core.read_cgns(sys.argv[3])
        except RuntimeError as error:
            print(error)
"""


def corrupt_a_checksummed_header(name):
    """Flips a byte in the first object header of the file whose checksum the reader then finds
    wrong; returns the reader's message."""
    original = pathlib.Path(name).read_bytes()
    at = original.find(b"OHDR")
    while at >= 0:
        data = bytearray(original)
        data[at + 12] ^= 0xFF
        pathlib.Path(name).write_bytes(bytes(data))
        try:
            core.read_cgns(name)
        except RuntimeError as error:
            if "checksum" in str(error):
                return str(error)
        at = original.find(b"OHDR", at + 4)
    raise AssertionError("no object header of the file is checked")


def test_a_file_with_a_wrong_metadata_checksum_is_refused_without_a_leak(workdir):
    # Under the sanitizer build the child's leak check at exit makes it fail.
    first_and_second_tree().write("t.cgns")
    message = corrupt_a_checksummed_header("t.cgns")
    assert h5.open_objects() == 0
    result = run_python(READ_REFUSED, "t.cgns", check=False)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip().split("\n") == [message] * 3


def run_fresh(code, *arguments):
    """Runs code in a new interpreter (as run_python, with the same sys.argv): one whose HDF5
    has done nothing of this process's, and prints its errors as it does by default."""
    result = subprocess.run([sys.executable, "-c", textwrap.dedent(code), MODULES, HERE, *arguments],
                            capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr
    return result


# Does argv[3] in a process of its own:
# reads the file argv[4] three times ("read"), saves root/first of t.cgns a hundred times
# ("saves"), or writes a tree that the writer refuses ("refused write"); prints what each gave.
AT_EXIT = PRELUDE + """
    what = sys.argv[3]
    if what == "read":
        for _ in range(3):
            try:
                core.read_cgns(sys.argv[4])
                print("read")
            except RuntimeError as error:
                print(error)
    elif what == "saves":
        tree = core.read_cgns("t.cgns")
        first = tree.get_at_path("root/first")
        for k in range(100):
            first.set_data(core.Array.from_numpy(np.arange(k % 7 + 1, dtype=np.int32)))
            first.save_this_node_only("t.cgns", "hdf5")
        print(tree.get_at_path("root/first").data().to_numpy().tolist())
    else:
        try:
            core.write_cgns("t.cgns", core.Node("a name longer than the 32 bytes that a file holds"))
        except RuntimeError as error:
            print(error)
"""


def damaged(kind):
    """Makes t.cgns (first_and_second_tree) damaged so: its first checksummed object header
    changed, cut to half its length, or root/first given an attribute that the reader refuses."""
    first_and_second_tree().write("t.cgns")
    if kind == "checksum":
        corrupt_a_checksummed_header("t.cgns")
    elif kind == "truncated":
        os.truncate("t.cgns", os.path.getsize("t.cgns") // 2)
    else:
        with h5.File("t.cgns") as f:
            if kind == "name of integers":
                f.set_attribute("root/first", "name", bytes(4), h5.I32, h5.space(kind=h5.SCALAR))
            elif kind == "type too long":
                f.set_attribute("root/first", "type", b"I4I4")
            else:  # two labels
                f.set_attribute("root/first", "label", b"ab", h5.string_type(1), h5.space([2]))


@pytest.mark.parametrize("kind", ["checksum", "truncated", "name of integers", "type too long", "two labels"])
def test_hdf5_prints_nothing_at_exit_after_a_refused_file(workdir, kind):
    # HDF5 closes at a process's exit whatever is left of it, and prints what it cannot close
    # ("infinite loop closing library"): a refusal leaves nothing of HDF5 behind.
    damaged(kind)
    result = run_fresh(AT_EXIT, "read", "t.cgns")
    refusals = result.stdout.splitlines()
    assert len(refusals) == 3 and len(set(refusals)) == 1 and refusals[0].startswith("cgns: ")
    assert result.stderr == ""


@pytest.mark.parametrize("what, printed", [
    ("saves", "[0, 1]"),
    ("refused write", "cgns: node 'a name longer than the 32 bytes that a file holds': the node name 'a name longer "
                      "than the 32 bytes that a file holds' cannot be stored (1 to 32 characters, no '/', not '.', "
                      "not beginning with a blank) in 't.cgns'"),
])
def test_hdf5_prints_nothing_at_exit_after_saves_or_a_refused_write(workdir, what, printed):
    first_and_second_tree().write("t.cgns")
    result = run_fresh(AT_EXIT, what)
    assert result.stdout.strip() == printed
    assert result.stderr == ""


# Other users

# As another user, in the current folder: makes argv[1] a symbolic link to argv[2] and back to
# the regular file argv[3] (a hard link of it) again and again, until the file "stop" appears;
# makes the file "leaked" when the regular file at argv[1] holds the text "secret".
SWAP_LINK = """
import os, sys
name, link_target, regular = sys.argv[1:4]
open("swapping", "w").close()
while not os.path.exists("stop"):
    for make in (lambda: os.symlink(link_target, "next"), lambda: os.link(regular, "next")):
        try:
            make()
            os.replace("next", name)
            if not os.path.islink(name):
                with open(name, "rb") as f:
                    if b"secret" in f.read():
                        open("leaked", "w").close()
        except OSError:
            pass
"""


@pytest.mark.slow("it saves for 4 s while the name is swapped, so that the race has its chances")
@pytest.mark.parametrize("name, backend", [("theirs.cgns", "hdf5"), ("theirs.yaml", "yaml")])
def test_an_in_place_save_never_changes_or_reads_what_a_swapped_name_leads_to(shared_folder, name, backend):
    # A file of the other user in the shared folder, into which the writer saves a node, and a
    # file of the writer in a folder that the other user cannot list: a large one, or a tree
    # that holds a secret.
    os.mkdir("private", 0o700)
    precious = os.path.join("private", "precious" + name[-5:])
    if backend == "hdf5":
        with open(precious, "wb") as f:
            f.truncate(50 << 20)
    else:
        secret = first_and_second_tree()
        secret.add_child(core.Node("secret"))
        secret.write(precious)
    before = os.stat(precious)
    tree = first_and_second_tree()
    tree.write(name)
    os.link(name, "theirs.original")
    for owned in (name, "theirs.original"):
        os.chown(owned, OTHER_USER, OTHER_USER)
    swapper = subprocess.Popen(other_user_command(SWAP_LINK, name, os.path.abspath(precious), "theirs.original"),
                               stderr=subprocess.PIPE, text=True)
    try:
        while not os.path.exists("swapping"):
            assert swapper.poll() is None, swapper.stderr.read()
            time.sleep(0.01)
        first = tree.get_at_path("root/first")
        deadline = time.monotonic() + 4
        while time.monotonic() < deadline and os.stat(precious).st_size == before.st_size:
            try:
                first.save_this_node_only(name, backend)
            except (RuntimeError, OSError):
                pass
    finally:
        open("stop", "w").close()
        swapper.wait(timeout=30)
    after = os.stat(precious)
    assert (after.st_ino, after.st_size, after.st_mtime_ns) == (before.st_ino, before.st_size, before.st_mtime_ns)
    assert not os.path.exists("leaked")


# As another user: opens every temporary file and lock file of argv[1] that appears in the
# current folder, until the file "stop" appears; prints how many it could open.
OPEN_PARTIALS = """
import os, sys
prefix = "." + sys.argv[1] + "."
opened = 0
open("watching", "w").close()
while not os.path.exists("stop"):
    for name in os.listdir("."):
        if name.startswith(prefix):
            try:
                os.close(os.open(name, os.O_RDONLY))
                opened += 1
            except OSError:
                pass
print(opened)
"""


@pytest.mark.parametrize("name", ["t.cgns", "t.yaml"])
def test_a_private_files_new_content_and_lock_are_never_open_to_others(shared_folder, name):
    tree = core.Node("root")
    for k in range(8):
        tree.add_child(array_node(f"n{k}", np.arange(1 << 15, dtype=np.float64)))
    tree.write(name)
    os.chmod(name, 0o600)
    watcher = subprocess.Popen(other_user_command(OPEN_PARTIALS, name), stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    try:
        while not os.path.exists("watching"):
            assert watcher.poll() is None, watcher.stderr.read()
            time.sleep(0.01)
        for _ in range(30):
            tree.write(name)
    finally:
        open("stop", "w").close()
        out, err = watcher.communicate(timeout=30)
    assert watcher.returncode == 0, err
    assert int(out) == 0
    assert stat.S_IMODE(os.stat(name).st_mode) == 0o600


def planted_link(target):
    """A symbolic link t.<format> to target that the other user makes in the current folder."""
    def plant(name):
        subprocess.run(other_user_command("import os, sys; os.symlink(sys.argv[2], sys.argv[1])", name, target),
                       check=True)
    return plant


WRITES = [("t.cgns", lambda name, tree: tree.write(name)), ("t.yaml", lambda name, tree: tree.write(name)),
          ("t.cgns", lambda name, tree: tree.get_at_path("root/first").save_this_node_only(name, "hdf5")),
          ("t.yaml", lambda name, tree: tree.get_at_path("root/first").save_this_node_only(name, "yaml"))]
WRITE_IDS = ["write-cgns", "write-yaml", "save-hdf5", "save-yaml"]


@pytest.mark.parametrize("name, write", WRITES, ids=WRITE_IDS)
@pytest.mark.parametrize("existing", [True, False], ids=["to-a-file", "dangling"])
def test_a_link_that_another_user_planted_in_a_shared_folder_is_not_followed(shared_folder, name, write, existing):
    os.mkdir("private", 0o700)
    target = os.path.abspath(os.path.join("private", name))
    if existing:
        first_and_second_tree().write(target)
    before = pathlib.Path(target).read_bytes() if existing else None
    planted_link(target)(name)
    tree = first_and_second_tree()
    tree.get_at_path("root/first").set_data(core.Array.from_numpy(np.array([9], np.int32)))
    with pytest.raises(RuntimeError) as error:
        write(name, tree)
    message = str(error.value)
    assert f"cannot follow the symbolic link '{name}'" in message
    assert f"user {OTHER_USER}" in message and "sticky" in message
    assert os.listdir("private") == ([name] if existing else [])
    if existing:
        assert pathlib.Path(target).read_bytes() == before
    assert os.path.islink(name)


@pytest.mark.parametrize("owner", ["writer", "folder owner"])
@pytest.mark.parametrize("name, write", WRITES[:2], ids=WRITE_IDS[:2])
def test_a_link_of_the_writer_or_of_the_folders_owner_is_followed_in_a_shared_folder(shared_folder, name, write,
                                                                                    owner):
    os.mkdir("data")
    target = os.path.abspath(os.path.join("data", name))
    first_and_second_tree().write(target)
    os.mkdir("sticky", 0o1777)
    link = os.path.join("sticky", name)
    if owner == "writer":
        os.symlink(target, link)
    else:
        os.chown("sticky", OTHER_USER, OTHER_USER)
        planted_link(target)(link)
    tree = first_and_second_tree()
    tree.get_at_path("root/first").set_data(core.Array.from_numpy(np.array([9], np.int32)))
    write(link, tree)
    read = core.read_yaml if name.endswith(".yaml") else core.read_cgns
    assert read(target).get_at_path("root/first").data().to_numpy().tolist() == [9]
    assert os.path.islink(link)


def test_a_lock_file_that_another_user_planted_is_refused_and_a_stale_one_of_the_writer_taken(shared_folder):
    first_and_second_tree().write("t.cgns")
    with open(".t.cgns.lock", "w") as f:
        f.write("999999999\n")
    first_and_second_tree().write("t.cgns")
    assert sorted(os.listdir(".")) == ["t.cgns"]
    subprocess.run(other_user_command("open('.t.cgns.lock', 'w').close()"), check=True)
    with pytest.raises(RuntimeError, match=f"cgns: cannot lock the file: its lock file '.t.cgns.lock' belongs to "
                                           f"user {OTHER_USER}, neither the writer"):
        first_and_second_tree().write("t.cgns")
    assert sorted(os.listdir(".")) == [".t.cgns.lock", "t.cgns"]


# A lock file that is no regular file of one name is not taken: the writer stops, names it and
# leaves it and the file as they were.
@pytest.mark.parametrize("plant, reason", [
    (lambda lock: os.symlink("elsewhere", lock), "is a symbolic link"),
    (lambda lock: os.mkfifo(lock), "is not a regular file of one name"),
    (lambda lock: (open("other", "w").close(), os.link("other", lock)), "is not a regular file of one name"),
    (lambda lock: os.mkdir(lock), f"cannot open its lock file '%s': {os.strerror(errno.EISDIR)}"),
], ids=["symbolic link", "fifo", "second name", "directory"])
@pytest.mark.parametrize("name, operation", [("t.yaml", "write"), ("t.cgns", "write"), ("t.yaml", "save")])
def test_a_lock_file_that_is_no_regular_file_of_one_name_stops_the_writer(workdir, name, operation, plant, reason):
    tree = first_and_second_tree()
    tree.write(name)
    before = (workdir / name).read_bytes()
    lock = f".{name}.lock"
    plant(lock)
    names = sorted(os.listdir("."))
    tree.get_at_path("root/first").set_data(core.Array.from_numpy(np.array([7], np.int32)))
    with pytest.raises(RuntimeError) as refused:
        if operation == "write":
            tree.write(name)
        else:
            tree.get_at_path("root/first").save_this_node_only(name, "yaml")
    detail = reason % lock if "%s" in reason else f"its lock file '{lock}' {reason}"
    assert str(refused.value) == f"{name.split('.')[1]}: cannot lock the file: {detail} in '{name}'"
    assert (workdir / name).read_bytes() == before and sorted(os.listdir(".")) == names


# Switches to the user argv[3] and the group argv[4], with the supplementary groups argv[6:],
# once the modules are loaded: the user may be root (0) or another (no capability left).
AS_ANOTHER_USER = PRELUDE + """
    import resource, signal
    os.setgroups([int(group) for group in sys.argv[6:]])
    os.setgid(int(sys.argv[4]))
    os.setuid(int(sys.argv[3]))
"""
# Writes t.yaml under a file size limit of 0 bytes (argv[5] unused): the writer is killed
# (SIGXFSZ) as it writes its process id into the lock file that it has just made and shaped,
# and the lock file stays behind as it was made.
KILLED_AFTER_ITS_LOCK = AS_ANOTHER_USER + """
    signal.signal(signal.SIGXFSZ, signal.SIG_DFL)  # Python ignores it
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    resource.setrlimit(resource.RLIMIT_FSIZE, (0, 0))
    core.Node("root").write("t.yaml")
"""
FILE_GROUP = 4242  # a group that the other user is not a member of, unless given it


def as_user(code, writer, argument=""):
    """Runs code with the argument argv[5] as root (writer "root"), or as the other user in its
    own group and, a "member", in the supplementary group FILE_GROUP as well."""
    user = 0 if writer == "root" else OTHER_USER
    groups = [str(FILE_GROUP)] if writer == "member" else []
    # The other user may not read the checkout's suppressions file, which the leak check reads.
    return run_python(code, str(user), str(user), argument, *groups, check=False, leak_check=False)


@pytest.mark.parametrize("mode, writer, lock_mode", [
    # a member of the file's group gives the lock file that group: who may write the file may open it
    (0o664, "member", 0o660), (0o646, "member", 0o606), (0o644, "member", 0o600),
    # an outsider cannot: the lock file keeps the writer's group, which gets no more than others
    (0o664, "outsider", 0o600), (0o666, "outsider", 0o666), (0o646, "outsider", 0o606), (0o676, "outsider", 0o666),
    # root gives it the file's owner as well as its group
    (0o664, "root", 0o660), (0o644, "root", 0o600), (0o466, "root", 0o666),
], ids=lambda value: oct(value) if isinstance(value, int) else value)
def test_a_lock_file_opens_to_those_who_may_write_the_file_and_to_no_other_group(shared_folder, mode, writer,
                                                                                  lock_mode):
    first_and_second_tree().write("t.yaml")
    os.chown("t.yaml", OTHER_USER, FILE_GROUP)
    os.chmod("t.yaml", mode)
    result = as_user(KILLED_AFTER_ITS_LOCK, writer)
    assert result.returncode == -signal.SIGXFSZ, result.stderr
    lock = os.stat(".t.yaml.lock")
    owner = {"member": (OTHER_USER, FILE_GROUP), "outsider": (OTHER_USER, OTHER_USER),
             "root": (OTHER_USER, FILE_GROUP)}[writer]
    assert (lock.st_uid, lock.st_gid) == owner
    assert stat.S_IMODE(lock.st_mode) == lock_mode, oct(stat.S_IMODE(lock.st_mode))


# Replaces data/t.cgns or data/t.yaml (argv[5]) with the tree of first_and_second_tree whose
# root/first holds 9.
REPLACE_AS_ANOTHER_USER = AS_ANOTHER_USER + """
    tree = core.Node("root")
    for name, value in [("first", 9), ("second", 2)]:
        node = core.Node(name)
        node.set_data(core.Array.from_numpy(np.array([value], np.int32)))
        tree.add_child(node)
    tree.write(os.path.join("data", sys.argv[5]))
"""


@pytest.mark.parametrize("mode, writer, new_mode", [
    # a member of the file's group keeps it, and all bits but set-user-id (the owner changes)
    (0o664, "member", 0o664), (0o2775, "member", 0o2775), (0o674, "member", 0o674), (0o6774, "member", 0o2774),
    # an outsider cannot: its own group gets no more than others, and no set-group-id
    (0o664, "outsider", 0o644), (0o2775, "outsider", 0o755), (0o674, "outsider", 0o644),
    (0o6774, "outsider", 0o744), (0o640, "outsider", 0o600),
], ids=lambda value: oct(value) if isinstance(value, int) else value)
@pytest.mark.parametrize("name", ["t.cgns", "t.yaml"])
def test_a_file_that_another_user_replaces_opens_to_no_one_more_than_before(shared_folder, name, mode, writer,
                                                                             new_mode):
    # The file of root and FILE_GROUP, in a folder that all may write: the writer that replaces
    # it owns the new file, which keeps the file's group where the writer is a member of it.
    os.mkdir("data")
    os.chmod("data", 0o777)
    first_and_second_tree().write(os.path.join("data", name))
    os.chown(os.path.join("data", name), 0, FILE_GROUP)
    os.chmod(os.path.join("data", name), mode)
    result = as_user(REPLACE_AS_ANOTHER_USER, writer, name)
    assert result.returncode == 0, result.stderr
    assert os.listdir("data") == [name]
    status = os.stat(os.path.join("data", name))
    assert (status.st_uid, status.st_gid) == (OTHER_USER, FILE_GROUP if writer == "member" else OTHER_USER)
    assert oct(stat.S_IMODE(status.st_mode)) == oct(new_mode)
    assert stat.S_IMODE(status.st_mode) & ~mode == 0  # no bit that the old file lacked
    read = core.read_yaml if name.endswith(".yaml") else core.read_cgns
    expected = first_and_second_tree()
    expected.get_at_path("root/first").set_data(core.Array.from_numpy(np.array([9], np.int32)))
    assert tree_summary(read(os.path.join("data", name))) == tree_summary(expected)


# Saves root/first, given the item 9, into the file argv[5].
SAVE_AS_ANOTHER_USER = AS_ANOTHER_USER + """
    tree, first = core.Node("root"), core.Node("first")
    tree.add_child(first)
    first.set_data(core.Array.from_numpy(np.array([9], np.int32)))
    first.save_this_node_only(sys.argv[5], "hdf5")
"""


def test_a_node_saved_into_another_users_file_in_a_sticky_folder_is_saved_into_the_file_itself(shared_folder):
    # The sticky bit keeps the writer from replacing a file of root's that it may write: the
    # save writes the new data into the file, which stays root's.
    first_and_second_tree().write("theirs.cgns")
    os.chmod("theirs.cgns", 0o666)
    before = os.stat("theirs.cgns")
    result = as_user(SAVE_AS_ANOTHER_USER, "outsider", "theirs.cgns")
    assert result.returncode == 0, result.stderr
    after = os.stat("theirs.cgns")
    assert (after.st_ino, after.st_uid, stat.S_IMODE(after.st_mode)) == (before.st_ino, 0, 0o666)
    stored = core.read_cgns("theirs.cgns")
    assert [stored.get_at_path(f"root/{n}").data().to_numpy().tolist() for n in ("first", "second")] == [[9], [2]]
    assert os.listdir(".") == ["theirs.cgns"]


@pytest.mark.parametrize("name", ["t.cgns", "t.yaml"])
def test_a_lock_file_that_the_writer_may_not_open_stops_it(shared_folder, name):
    # The file may be written by all; its lock file is another user's, closed to the writer.
    os.mkdir("data")
    os.chmod("data", 0o777)
    first_and_second_tree().write(os.path.join("data", name))
    os.chmod(os.path.join("data", name), 0o666)
    lock = os.path.join("data", f".{name}.lock")
    open(lock, "w").close()
    os.chmod(lock, 0o600)
    before = pathlib.Path("data", name).read_bytes()
    result = as_user(REPLACE_AS_ANOTHER_USER, "outsider", name)
    assert result.returncode != 0
    kind = "cgns" if name.endswith(".cgns") else "yaml"
    assert (f"RuntimeError: {kind}: cannot lock the file: cannot open its lock file '.{name}.lock': "
            f"Permission denied in 'data/{name}'") in result.stderr
    assert pathlib.Path("data", name).read_bytes() == before
    assert sorted(os.listdir("data")) == [f".{name}.lock", name]


@pytest.mark.parametrize("existing", [False, True], ids=["new file", "replaced file"])
@pytest.mark.parametrize("name", ["t.cgns", "t.yaml"])
def test_a_writer_writes_into_a_folder_that_it_may_enter_and_write_but_not_list(shared_folder, name, existing):
    os.mkdir("data")
    if existing:
        first_and_second_tree().write(os.path.join("data", name))
        os.chmod(os.path.join("data", name), 0o666)
    os.chmod("data", 0o733)
    result = as_user(REPLACE_AS_ANOTHER_USER, "outsider", name)
    assert result.returncode == 0, result.stderr
    assert os.listdir("data") == [name]
    read = core.read_yaml if name.endswith(".yaml") else core.read_cgns
    assert read(os.path.join("data", name)).get_at_path("root/first").data().to_numpy().tolist() == [9]


# As another user that may only read the file argv[1]: holds a shared lock of it through a
# read-only descriptor (a record lock argv[2] == "lockf", else flock) until "stop" appears.
HOLD_READ_LOCK = """
import fcntl, os, sys, time
with open(sys.argv[1], "rb") as f:
    (fcntl.lockf if sys.argv[2] == "lockf" else fcntl.flock)(f, fcntl.LOCK_SH)
    open("reading", "w").close()
    while not os.path.exists("stop"):
        time.sleep(0.01)
"""


@pytest.mark.parametrize("lock", ["lockf", "flock"])
@pytest.mark.parametrize("name, write", WRITES, ids=WRITE_IDS)
def test_a_reader_cannot_delay_or_fail_a_writer(shared_folder, name, write, lock):
    tree = first_and_second_tree()
    tree.write(name)
    os.chmod(name, 0o644)
    reader = subprocess.Popen(other_user_command(HOLD_READ_LOCK, name, lock), stderr=subprocess.PIPE, text=True)
    try:
        while not os.path.exists("reading"):
            assert reader.poll() is None, reader.stderr.read()
            time.sleep(0.01)
        tree.get_at_path("root/first").set_data(core.Array.from_numpy(np.array([9], np.int32)))
        start = time.monotonic()
        write(name, tree)
        assert time.monotonic() - start < 2
    finally:
        open("stop", "w").close()
        reader.wait(timeout=30)
    read = core.read_yaml if name.endswith(".yaml") else core.read_cgns
    assert read(name).get_at_path("root/first").data().to_numpy().tolist() == [9]
