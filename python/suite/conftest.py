"""Collects one pytest item per function registered in the module `tests`, below one collector
per submodule, so that the item of tests.array.factory.zeros_c_order_float has the id
python/suite/calls.py::tests::array::factory::zeros_c_order_float. The tests that write files
run each in a fresh directory of its own under pytest's base temporary directory, kept when the
test fails; the others share one directory, which must stay empty."""

import os
import pathlib
import shutil
import sys

import pytest
from _pytest._code.code import ReprFileLocation

# This folder on sys.path whatever --import-mode: its helpers are imported by name.
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

import cpp_sources
import module_tree


class RegisteredTestFailure(Exception):  # noqa: N818 (a registered test's failure)
    """Why a registered test failed, and the call that failed (shown on the next line: the
    reason comes first, where the short summary cuts the text)."""

    def __init__(self, reason, call=None):
        super().__init__(reason)
        self.call = call


def checked(what, call, check, *args):
    """check(*args), a part of the call table's check of a call: whatever it raises (the
    library's reader refusing the file that a write test wrote, say) is the test's failure,
    which names what raised and why."""
    try:
        return check(*args)
    except Exception as error:
        raise RegisteredTestFailure(f"{what} raised {type(error).__name__}: {error}", call) from error


class WorkingDirectories:
    """The folder "registered" under pytest's base temporary directory: the shared directory
    of the tests that write no file, and a folder per test that does, named by the test."""

    def __init__(self):
        self.base = None

    def root(self, config):
        if self.base is None:
            self.base = config._tmp_path_factory.getbasetemp() / "registered"
            (self.base / "shared").mkdir(parents=True, exist_ok=True)
        return self.base

    def shared(self, config):
        return self.root(config) / "shared"

    def fresh(self, config, name):
        path = self.root(config) / name
        shutil.rmtree(path, ignore_errors=True)
        path.mkdir()
        return path

    def remove_empty(self, config):
        """Removes the shared directory, and the whole folder when no failed test left files;
        also where a forked child of this process ran the tests in the same base directory."""
        made = getattr(config._tmp_path_factory, "_basetemp", None)  # made by this process, not to be made now
        base = self.base or (made / "registered" if made is not None else None)
        if base is not None and base.is_dir():
            shutil.rmtree(base / "shared", ignore_errors=True)
            if not any(base.iterdir()):
                base.rmdir()
        self.base = None


WORKDIRS = WorkingDirectories()


def pytest_sessionfinish(session):
    WORKDIRS.remove_empty(session.config)


def relative(path):
    """A source path relative to the checkout when it lies in it, as editors and pytest show it."""
    path = pathlib.Path(path)
    try:
        return path.resolve().relative_to(cpp_sources.ROOT).as_posix()
    except ValueError:
        return str(path)


class FailureReport:
    """What pytest shows of a failed registered test: the failure's text (not with --tb=line),
    and as its crash location (which --tb=line, -rA and JUnit XML show with the first line) the
    failed check's C++ file and line, else the test function's."""

    def __init__(self, text, path, line, shown=True):
        self.text = text
        self.shown = shown
        self.reprcrash = ReprFileLocation(path, line, text.splitlines()[0]) if path else None

    def toterminal(self, tw):
        if self.shown or self.reprcrash is None:
            for line in self.text.splitlines():
                tw.line(line)

    def __str__(self):
        return self.text


class RegisteredTest(pytest.Item):
    def __init__(self, *, registered, dotted_name, **kwargs):
        super().__init__(**kwargs)
        self.registered = registered
        self.dotted_name = dotted_name
        # -k matches the dotted name too (-k tests.array.factory).
        self.extra_keyword_matches.add(dotted_name)
        self.definition = cpp_sources.definition_of(dotted_name)

    def runtest(self):
        import calls as call_table  # imported where the tests run, after the build's check

        calls = call_table.calls_for(self.dotted_name, self.registered)
        if calls is None:
            signature = call_table.signature(self.registered)
            raise RegisteredTestFailure(f"no row in CALLS of python/suite/calls.py for the signature {signature}")
        writes_files = call_table.WRITES_FILES.fullmatch(self.dotted_name) is not None
        workdir = WORKDIRS.fresh(self.config, self.dotted_name) if writes_files else WORKDIRS.shared(self.config)
        previous = os.getcwd()
        os.chdir(workdir)
        try:
            for args, expected in calls:
                self.check_call(args, expected)
        except Exception as failure:
            if writes_files:
                failure.add_note(f"its files are kept in {workdir}")
            raise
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
                    f"wrote {left} into its working directory, which only the tests that write files have of their "
                    "own")

    def check_call(self, args, expected):
        import calls as call_table

        if callable(args):
            args = checked("making the arguments of the call", f"{self.dotted_name}(...)", args)
        shown = f"{self.dotted_name}({', '.join(map(repr, args))})"
        if isinstance(expected, call_table.Returns):
            try:
                result = self.registered(*args)
            except Exception as error:
                raise RegisteredTestFailure(f"{type(error).__name__}: {error}", shown) from error
            wrong = checked("checking what it returned", shown, expected.check, result)
            if wrong is not None:
                raise RegisteredTestFailure(wrong, shown)
            return
        if expected is call_table.PASS or callable(expected):
            try:
                result = self.registered(*args)
            except Exception as error:
                raise RegisteredTestFailure(f"{type(error).__name__}: {error}", shown) from error
            if result is not None:
                raise RegisteredTestFailure(f"returned {result!r} instead of None", shown)
            wrong = checked("checking what it did", shown, expected, *args) if callable(expected) else None
            if wrong is not None:
                raise RegisteredTestFailure(wrong, shown)
            return
        try:
            self.registered(*args)
        except expected.exc as error:
            if str(error) != expected.text:
                raise RegisteredTestFailure(
                    f"expected {expected!r}, got {type(error).__name__}({str(error)!r})", shown) from error
            return
        except Exception as error:
            raise RegisteredTestFailure(
                f"expected {expected!r}, got {type(error).__name__}({str(error)!r})", shown) from error
        raise RegisteredTestFailure(f"expected {expected!r}, but it returned", shown)

    def repr_failure(self, excinfo):
        if not isinstance(excinfo.value, RegisteredTestFailure):
            return super().repr_failure(excinfo)
        failure = excinfo.value
        lines = [str(failure)]
        if failure.call is not None:
            lines.append(f"  in the call {failure.call}")
        check = getattr(failure.__cause__, "check_location", None)
        if check is not None:
            file, line, function = check
            lines.append(f"  check failed at {relative(file)}:{line}, in {function}")
        if self.definition is not None:
            function, file, line = self.definition
            lines.append(f"  test function {function} at {relative(file)}:{line}")
        lines.extend(f"  {note}" for note in getattr(failure, "__notes__", ()))
        shown = self.config.getoption("tbstyle", "auto") != "line"
        if check is not None:
            return FailureReport("\n".join(lines), relative(check[0]), check[1], shown)
        if self.definition is not None:
            return FailureReport("\n".join(lines), relative(self.definition[1]), self.definition[2], shown)
        return FailureReport("\n".join(lines), None, None)

    def reportinfo(self):
        # The test function's C++ file and line: pytest -vv shows the file beside the id.
        if self.definition is not None:
            _, file, line = self.definition
            return file, line - 1, self.dotted_name
        return self.path, None, self.dotted_name


class RegisteredModule(pytest.Collector):
    """A submodule of `tests`: its tests and its own submodules, in registration order."""

    def __init__(self, *, module, **kwargs):
        super().__init__(**kwargs)
        self.module = module

    def collect(self):
        prefix = self.module.__name__
        for name, value, submodule in module_tree.members(self.module):
            if submodule:
                yield RegisteredModule.from_parent(self, name=name, module=value)
            else:
                yield RegisteredTest.from_parent(self, name=name, registered=value, dotted_name=f"{prefix}.{name}")

    def reportinfo(self):
        return self.path, None, self.module.__name__


class RegisteredSuite(pytest.File):
    def collect(self):
        import tests

        yield RegisteredModule.from_parent(self, name="tests", module=tests)


def pytest_collect_file(file_path, parent):
    if file_path == pathlib.Path(__file__).with_name("calls.py"):
        return RegisteredSuite.from_parent(parent, path=file_path)
    return None
