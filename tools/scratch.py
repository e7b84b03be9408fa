"""The scratch copy of the checkout that the fault runs (mutate-library, mutate-sample) build and
test in, and their commands run under a time limit that kills all that a command started."""

import os
import pathlib
import shutil
import signal
import subprocess

ROOT = pathlib.Path(__file__).resolve().parent.parent


# What a run makes in the scratch copy itself, which a refresh keeps.
MADE_IN_SCRATCH = {"build", ".venv", "__pycache__", ".pytest_cache"}


def refresh(scratch):
    """Makes the files of scratch those of the checkout, tracked and new ones: a file that differs
    is copied with a fresh time, so that the build sees it changed even where a fault left a newer
    object behind, and a file the checkout no longer has is removed, so that no renamed source
    lingers for the build's wildcards."""
    listed = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"], cwd=ROOT,
                            check=True, capture_output=True).stdout.decode().split("\0")
    names = {name for name in listed if name and (ROOT / name).is_file()}
    for name in names:
        source, target = ROOT / name, scratch / name
        if target.is_file() and target.read_bytes() == source.read_bytes():
            continue
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(source, target)
        shutil.copymode(source, target)
    for folder, subfolders, files in os.walk(scratch, topdown=False):
        here = pathlib.Path(folder)
        if MADE_IN_SCRATCH & set(here.relative_to(scratch).parts):
            continue
        for name in files + [d for d in subfolders if (here / d).is_symlink()]:
            relative = (here / name).relative_to(scratch).as_posix()
            if name not in MADE_IN_SCRATCH and relative not in names:
                (here / name).unlink()
        if here != scratch and not any(here.iterdir()):
            here.rmdir()
    venv = scratch / ".venv"
    if not venv.exists():
        venv.symlink_to((ROOT / ".venv").resolve())


def descendants(pid):
    """The pids of the processes below pid, by their parents in /proc."""
    children = {}
    for entry in pathlib.Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                # The parent is the second field after the command's closing parenthesis.
                stat = (entry / "stat").read_text()
            except OSError:
                continue
            children.setdefault(int(stat[stat.rindex(")") + 2:].split()[1]), []).append(int(entry.name))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def kill_tree(pid):
    """Kills pid and everything below it. Each process found is stopped first, so that none starts
    another one unseen; the search repeats until it finds no new one."""
    stopped = {pid}
    os.kill(pid, signal.SIGSTOP)
    while True:
        new = [p for p in descendants(pid) if p not in stopped]
        if not new:
            break
        for p in new:
            stopped.add(p)
            try:
                os.kill(p, signal.SIGSTOP)
            except ProcessLookupError:
                pass
    for p in stopped:
        try:
            os.kill(p, signal.SIGKILL)
        except ProcessLookupError:
            pass


def run_limited(command, cwd, env=None, timeout=None):
    """(exit code, output, whether it ran past the timeout). A command past the timeout is
    killed with everything it started: a mutant that makes a test hang leaves nothing of the
    test run behind (pytest's workers and their children), where killing pytest alone would
    leave them spinning. The command stays in this process's group, so that Ctrl-C reaches it."""
    process = subprocess.Popen(command, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               text=True, errors="replace")
    try:
        out, _ = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        kill_tree(process.pid)
        process.stdout.close()
        process.wait()
        return 1, "", True
    return process.returncode, out, False
