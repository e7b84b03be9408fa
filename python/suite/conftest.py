"""Collects one pytest item per function registered in the module `tests`, named by its
dotted Python name, and runs each in a fresh temporary directory."""

import os
import pathlib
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


class RegisteredTest(pytest.Item):
    def __init__(self, *, registered, **kwargs):
        super().__init__(**kwargs)
        self.registered = registered

    def runtest(self):
        calls = call_table.calls_for(self.name, self.registered)
        if calls is None:
            raise RegisteredTestFailure(
                f"no call in the table for {self.name} with signature {call_table.signature(self.registered)}")
        previous = os.getcwd()
        with tempfile.TemporaryDirectory(prefix="registered-") as workdir:
            os.chdir(workdir)
            try:
                for args, expected in calls:
                    self.check_call(args, expected)
            finally:
                os.chdir(previous)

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
