"""Another user of the machine: code run as an unprivileged user, and a shared folder of mode
1777 that such a user may reach."""

import functools
import os
import shutil
import subprocess
import tempfile
import textwrap

import pytest


# The unprivileged user id that plays another user, and the interpreter it runs: the system's,
# which any user may run (the tests' own may sit in a folder that only its owner may enter).
OTHER_USER = 65534
OTHER_USER_PYTHON = "/usr/bin/python3"


def other_user_command(code, *arguments):
    """The command that runs Python code (the standard library only) as OTHER_USER, with no
    supplementary groups, and without the sanitizer runtime that a sanitizer run preloads: it
    runs none of the build's code, and that user may not read the runtime's settings files."""
    return ["env", "-u", "LD_PRELOAD", "-u", "PYTHONMALLOC", "setpriv", f"--reuid={OTHER_USER}",
            f"--regid={OTHER_USER}", "--clear-groups", OTHER_USER_PYTHON, "-c", textwrap.dedent(code), *arguments]


@functools.cache
def other_user_unavailable():
    """Why this machine cannot run code as another user, else None; found once per process."""
    if os.geteuid() != 0:
        return "switching to another user needs root"
    if shutil.which("setpriv") is None:
        return "setpriv (util-linux) is not installed"
    if not os.access(OTHER_USER_PYTHON, os.X_OK):
        return f"{OTHER_USER_PYTHON} is not installed"
    ran = subprocess.run(other_user_command("import os; print(os.getuid())"), capture_output=True, text=True)
    if ran.returncode != 0 or ran.stdout.strip() != str(OTHER_USER):
        return f"cannot run {OTHER_USER_PYTHON} as user {OTHER_USER}: {ran.stderr.strip()}"
    return None


@pytest.fixture
def shared_folder(monkeypatch):
    """A folder of mode 1777 (as /tmp is) that another user may reach, made the current one;
    the test is skipped where the machine cannot switch users."""
    reason = other_user_unavailable()
    if reason is not None:
        pytest.skip(reason)
    folder = tempfile.mkdtemp(prefix="shared-")
    parent = os.path.dirname(folder)
    while parent != os.path.dirname(parent):
        if not os.stat(parent).st_mode & 0o001:
            shutil.rmtree(folder)
            pytest.skip(f"the temporary folder's parent {parent} is closed to other users")
        parent = os.path.dirname(parent)
    os.chmod(folder, 0o1777)
    monkeypatch.chdir(folder)
    try:
        yield folder
    finally:
        monkeypatch.undo()
        shutil.rmtree(folder)
