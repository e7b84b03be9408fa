"""Collects one pytest item per function registered in the module `tests`, named by its
dotted Python name. The tests that write files run each in a fresh directory of its own; the
others share one directory, which must stay empty."""

import os
import pathlib
import shutil
import tempfile
import types

import pytest

import calls as call_table
import tests


def registered_functions(module=tests, prefix="tests"):
    """(dotted name, function) of every registered function, submodule by submodule, in
    registration order."""
    for name, value in vars(module).items():
        if name.startswith("__"):
            continue
        if isinstance(value, types.ModuleType) and value.__name__ == f"{prefix}.{name}":
            yield from registered_functions(value, value.__name__)
        elif callable(value):
            yield f"{prefix}.{name}", value


class RegisteredTestFailure(Exception):
    pass


class WorkingDirectories:
    """One temporary folder for the session: the shared directory of the tests that write no
    file, and a fresh subfolder for each test that does."""

    def __init__(self):
        self.base = None
        self.count = 0

    def root(self):
        if self.base is None:
            self.base = pathlib.Path(tempfile.mkdtemp(prefix="registered-"))
            (self.base / "shared").mkdir()
        return self.base

    def shared(self):
        return self.root() / "shared"

    def fresh(self):
        self.count += 1
        path = self.root() / f"files-{self.count}"
        path.mkdir()
        return path

    def remove(self):
        if self.base is not None:
            shutil.rmtree(self.base, ignore_errors=True)
            self.base = None


WORKDIRS = WorkingDirectories()


def pytest_sessionfinish(session):
    WORKDIRS.remove()


class RegisteredTest(pytest.Item):
    def __init__(self, *, registered, **kwargs):
        super().__init__(**kwargs)
        self.registered = registered

    def runtest(self):
        calls = call_table.calls_for(self.name, self.registered)
        if calls is None:
            raise RegisteredTestFailure(
                f"no call in the table for {self.name} with signature {call_table.signature(self.registered)}")
        writes_files = call_table.WRITES_FILES.fullmatch(self.name) is not None
        workdir = WORKDIRS.fresh() if writes_files else WORKDIRS.shared()
        previous = os.getcwd()
        os.chdir(workdir)
        try:
            for args, expected in calls:
                self.check_call(args, expected)
        finally:
            os.chdir(previous)
        if writes_files:
            shutil.rmtree(workdir)
        else:
            left = sorted(os.listdir(workdir))
            if left:
                for entry in left:
                    path = workdir / entry
                    shutil.rmtree(path) if path.is_dir() and not path.is_symlink() else path.unlink()
                raise RegisteredTestFailure(
                    f"{self.name} wrote {left} into its working directory, which only the tests that write "
                    "files have of their own")

    def check_call(self, args, expected):
        if callable(args):
            args = args()
        shown = f"{self.name}({', '.join(map(repr, args))})"
        if isinstance(expected, call_table.Returns):
            try:
                result = self.registered(*args)
            except Exception as error:
                raise RegisteredTestFailure(f"{shown}: {type(error).__name__}: {error}") from error
            wrong = expected.check(result)
            if wrong is not None:
                raise RegisteredTestFailure(f"{shown}: {wrong}")
            return
        if expected is call_table.PASS or callable(expected):
            try:
                result = self.registered(*args)
            except Exception as error:
                raise RegisteredTestFailure(f"{shown}: {type(error).__name__}: {error}") from error
            if result is not None:
                raise RegisteredTestFailure(f"{shown} returned {result!r} instead of None")
            wrong = expected(*args) if callable(expected) else None
            if wrong is not None:
                raise RegisteredTestFailure(f"{shown}: {wrong}")
            return
        try:
            self.registered(*args)
        except expected.exc as error:
            if str(error) != expected.text:
                raise RegisteredTestFailure(
                    f"{shown}: expected {expected!r}, got {type(error).__name__}({str(error)!r})") from error
            return
        except Exception as error:
            raise RegisteredTestFailure(
                f"{shown}: expected {expected!r}, got {type(error).__name__}({str(error)!r})") from error
        raise RegisteredTestFailure(f"{shown}: expected {expected!r}, but it returned")

    def repr_failure(self, excinfo):
        if isinstance(excinfo.value, RegisteredTestFailure):
            return str(excinfo.value)
        return super().repr_failure(excinfo)

    def reportinfo(self):
        return self.path, None, self.name


class RegisteredSuite(pytest.File):
    def collect(self):
        for name, function in registered_functions():
            yield RegisteredTest.from_parent(self, name=name, registered=function)


def pytest_collect_file(file_path, parent):
    if file_path == pathlib.Path(__file__).with_name("calls.py"):
        return RegisteredSuite.from_parent(parent, path=file_path)
    return None
