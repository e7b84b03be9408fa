"""What the registered tests print, and how a run shows it (as text with its control characters
escaped, and no HDF5 error stack, which the harness turns off in the processes that run tests
while the test functions leave it on), and the contract tests against checks that refuse
nothing or refuse with another message (the same test code, built into the fixture module
suite_fixture).

Covers python/support/fixtures/suite_fixture.cpp, python/harness/output.py and the HDF5 part of
python/harness/build_check.py."""

import os
import re
import subprocess
import sys

import numpy as np
import pytest

import core
import suite_fixture
import tests
from harness.build_env import BUILD_DIR
from support.pytest_runs import CHILD_RUN, PYTEST_SIDE, run_pytest
from support.registered import REGISTERED_TOTAL


@pytest.mark.parametrize("suffix, expected", [
    ("bool", b"0\n0\n"), ("float", b"0\n0\n"), ("double", b"0\n0\n"), ("int8", b"\x00\n\x00\n"),
    ("int16", b"0\n0\n"), ("int32", b"0\n0\n"), ("int64", b"0\n0\n"), ("uint8", b"\x00\n\x00\n"),
    ("uint16", b"0\n0\n"), ("uint32", b"0\n0\n"), ("uint64", b"0\n0\n"),
])
def test_read_only_pointer_test_prints_both_items(capfdbinary, suffix, expected):
    assert getattr(tests.array, f"getPointerOfReadOnlyDataFast_{suffix}")() is None
    assert capfdbinary.readouterr().out == expected


@pytest.mark.parametrize("name", ["assertSameSizeAsVector", "assertSameSizeAsArray", "assertSameSizeAsPyArray"])
def test_size_tests_print_one_line(capfd, name):
    assert getattr(tests.array, name)() is None
    assert capfd.readouterr().out == "Test passed: Caught expected error: Array size (4) was not equal to 3\n"


@pytest.mark.parametrize("name, expected", [
    ("print", "test string\n"),
    ("getPrintStringAndInfo", "[ 0 1 2 3 4 ]\n"),
])
def test_printing_tests_output(capfd, name, expected):
    getattr(tests.array, name)()
    assert capfd.readouterr().out == expected


def test_non_contiguous_print_test_prints_both_arrays(capfd):
    tests.array.ArrayPrintWithNonContiguousArray()
    out = capfd.readouterr().out
    assert out == f"{core.Array.from_numpy(np.arange(1, 10, dtype=np.int32).reshape(3, 3))}\n" \
                  f"{core.Array.from_numpy(np.array([[5, 6], [8, 9]], dtype=np.int32))}\n"


def test_silent_tests_print_nothing(capfd):
    for name in ["constructorEmpty", "getFlatIndexOfArrayInStyleC", "getPointerOfDataSafely_int8",
                 "mustHaveDataOfTypeCatchExpectedError", "getAccessorOfModifiableData_uint8"]:
        getattr(tests.array, name)()
    tests.learn_pybind11.slicingReferences()
    tests.learn_pybind11.pointerAccess()
    assert capfd.readouterr().out == ""


def test_list_root_links_refuses_a_missing_file_with_its_message(tmp_path, capfd):
    missing = str(tmp_path / "missing.cgns")
    with pytest.raises(RuntimeError) as error:
        tests.io.list_root_links(missing)
    assert str(error.value) == f"Could not open HDF5 file: {missing}"
    # HDF5 prints nothing in the processes that run the tests: the harness turns its printing off.
    assert capfd.readouterr() == ("", "")


def test_list_root_links_leaves_the_printing_of_hdf5_errors_as_it_finds_it(tmp_path):
    # In a process of its own, without the harness: HDF5's automatic printing stays on.
    code = "import core, tests\ntry:\n    tests.io.list_root_links('missing.cgns')\nexcept RuntimeError as error:\n" \
           "    print(error)"
    result = subprocess.run([sys.executable, "-c", code], cwd=tmp_path, capture_output=True, text=True, timeout=120,
                            env=dict(os.environ, PYTHONPATH=str(BUILD_DIR)))
    assert result.stdout == "Could not open HDF5 file: missing.cgns\n", result.stderr
    assert "HDF5-DIAG: Error detected in HDF5" in result.stderr


@CHILD_RUN
@PYTEST_SIDE
def test_the_output_of_the_registered_suite_is_text_without_hdf5s(tmp_path):
    result = run_pytest(tmp_path, "-q", "-rA", "python/suite")
    output = result.stdout + result.stderr
    assert result.returncode == 0 and f"{REGISTERED_TOTAL} passed" in result.stdout, output
    assert "HDF5" not in output
    # The NULs that the int8 pointer tests print, escaped; no control character but the newline.
    assert "\\x00\n\\x00\n" in result.stdout
    assert not re.search(r"[\x00-\x09\x0b-\x1f\x7f]", output)


def test_string_factory_tests_run_from_the_factory_submodule():
    assert tests.array.factory.arrayFromString() is None
    assert tests.array.factory.arrayFromUnicodeString() is None


# The contract tests against faulty checks


SIZE_LINE = "Test passed: Caught expected error: Array size (4) was not equal to 3\n"


# Each test that provokes a refusal, what it says when nothing is refused, and what it prints
# when the expected refusal comes.
REFUSAL_TESTS = [
    ("mustHaveDataOfTypeCatchExpectedError", "mustHaveDataOfType: no error for an int32 array checked for float", ""),
    ("mustHaveValidDataTypeForSettingScalarCatchExpectedError",
     "mustHaveValidDataTypeForSettingScalar: no error for a string array checked for int32", ""),
    ("mustHaveDataOfDimensionsCatchExpectedError",
     "mustHaveDataOfDimensions: no error for a 1-dimensional array checked for 2 dimensions", ""),
    ("assertSameSizeAsVector", "haveSameSizeAs: no error for an array of 4 items against 3 items", SIZE_LINE),
    ("assertSameSizeAsArray", "haveSameSizeAs: no error for an array of 4 items against 3 items", SIZE_LINE),
    ("assertSameSizeAsPyArray", "haveSameSizeAs: no error for an array of 4 items against 3 items", SIZE_LINE),
]


@pytest.mark.parametrize("name, message, printed", REFUSAL_TESTS)
def test_refusal_test_fails_when_the_check_refuses_nothing(capfd, name, message, printed):
    with pytest.raises(ValueError) as error:
        suite_fixture.run_contract_test(name, "never refuses")
    assert str(error.value) == message
    assert capfd.readouterr().out == ""


@pytest.mark.parametrize("name, message, printed", REFUSAL_TESTS)
def test_refusal_test_passes_on_the_expected_refusal_only(capfd, name, message, printed):
    assert suite_fixture.run_contract_test(name, "library") is None
    assert getattr(tests.array, name)() is None
    assert capfd.readouterr().out == printed * 2
    with pytest.raises(ValueError) as error:
        suite_fixture.run_contract_test(name, "refuses otherwise")
    assert str(error.value) == "refused for another reason"
    assert capfd.readouterr().out == ""
