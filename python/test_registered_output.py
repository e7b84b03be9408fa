"""What the registered tests print, and the contract tests against checks that refuse nothing
or refuse with another message (the same test code, built into the fixture module
suite_fixture).

Covers python/support/fixtures/suite_fixture.cpp."""

import numpy as np
import pytest

import core
import suite_fixture
import tests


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


def test_list_root_links_refuses_a_missing_file_with_its_message(tmp_path):
    # HDF5's own error report, which the test leaves on, goes to standard error, which pytest
    # captures: a passing run shows nothing of it.
    missing = str(tmp_path / "missing.cgns")
    with pytest.raises(RuntimeError) as error:
        tests.io.list_root_links(missing)
    assert str(error.value) == f"Could not open HDF5 file: {missing}"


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
