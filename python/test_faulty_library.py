"""Registered tests against a faulty library: the contract tests against checks that refuse
nothing or refuse with another message (the same test code, built into the fixture module
suite_fixture), and the zone boundary test with a Zone function replaced by a preloaded one
that gives missing boundaries."""

import os
import subprocess
import sys
import textwrap

import pytest

import suite_fixture
import tests
from build_env import BUILD_DIR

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


def run_with_preloaded(shim, code):
    env = dict(os.environ)
    env["LD_PRELOAD"] = " ".join(filter(None, [env.get("LD_PRELOAD"), str(BUILD_DIR / f"lib{shim}_shim.so")]))
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True, env=env,
                          timeout=120)


@pytest.mark.parametrize("shim, message", [
    ("missing_boundaries", "boundary dimension should be 2 for 3D source"),
    ("missing_jmax_boundary", "jmax boundary should be 2D"),
])
def test_zone_boundary_test_fails_on_a_missing_boundary(shim, message):
    result = run_with_preloaded(shim, f"""
        import sys
        sys.path.insert(0, {str(BUILD_DIR)!r})
        import core, tests
        try:
            tests.zone.test_zone_boundaries()
        except ValueError as error:
            print(error)
    """)
    assert (result.returncode, result.stdout) == (0, message + "\n"), result.stderr
