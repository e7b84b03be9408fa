"""TMPDIR as the processes of a run need it. Python's tempfile passes over a TMPDIR that names no
usable folder and takes the next candidate (/tmp, ...); the programs that the tests start (the
C++ checks program, the compiler of a build, the shell's mktemp) would fail on it instead. Such
a TMPDIR is replaced, for this run and every process it starts, by the folder tempfile chose,
and the run says so once."""

import os
import tempfile


def unusable(folder):
    """Why folder cannot hold temporary files, or None when it can."""
    try:
        if not os.path.isdir(folder):
            os.stat(folder)  # the error of a name that is missing or cannot be reached
            return "is not a folder"
    except OSError as error:
        return error.strerror
    if not os.access(folder, os.W_OK | os.X_OK):
        return "is not writable"
    return None


def settle(config):
    """Replaces an unusable TMPDIR by tempfile's choice and says so once, in the process that
    starts the run's others (a pytest-xdist worker has it from the controller)."""
    named = os.environ.get("TMPDIR")
    if not named:
        return
    why = unusable(named)
    if why is None:
        return
    chosen = tempfile.gettempdir()
    os.environ["TMPDIR"] = chosen
    message = f"TMPDIR={named}: {why}; the temporary files of this run and of the processes it starts go to {chosen}"
    reporter = config.pluginmanager.get_plugin("terminalreporter")
    if reporter is not None:
        reporter.write_line(message)
