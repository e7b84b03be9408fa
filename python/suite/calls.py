"""How each registered test is called, and what each call must give.

A test without arguments is called once and must return None. A test that takes an
argument is called as the table below says; a call either must return None or must raise
the given exception with the given text.
"""

import re

PASS = None


class Raises:
    """A call that must raise exc whose text is exactly text."""

    def __init__(self, exc, text):
        self.exc = exc
        self.text = text

    def __repr__(self):
        return f"{self.exc.__name__}({self.text!r})"


REFUSE_BOOL_VECTOR = Raises(ValueError, "Cannot share memory for std::vector<bool>, use int8_t or copy=true.")
REFUSE_ROWS = Raises(
    ValueError, "cannot share memory for std::vector<std::vector> due to non-contiguity, please set copy=true"
)
REFUSE_PLANES = Raises(
    ValueError, "Cannot share memory for non-contiguous std::vector<std::vector<std::vector>>. Set copy=true."
)

# (pattern of the dotted name, signature text, [(positional arguments, expected), ...]).
# The first row whose pattern matches the name and whose signature equals the test's applies.
CALLS = [
    (r"tests\.array\.factory\.from_vector_toArray1D_bool", "(arg0: bool) -> None",
     [((True,), PASS), ((False,), REFUSE_BOOL_VECTOR)]),
    (r"tests\.array\.factory\.from_vector_toArray2D_\w+", "(arg0: bool) -> None",
     [((True,), PASS), ((False,), REFUSE_ROWS)]),
    (r"tests\.array\.factory\.from_vector_toArray3D_\w+", "(arg0: bool) -> None",
     [((True,), PASS), ((False,), REFUSE_PLANES)]),
    (r"tests\.array\.factory\.from_\w+_toArray[123]D_\w+", "(arg0: bool) -> None",
     [((True,), PASS), ((False,), PASS)]),
    (r".*", "() -> None", [((), PASS)]),
]


def signature(function):
    """The signature text that pybind11 puts first in a function's docstring."""
    first = (function.__doc__ or "").lstrip().splitlines()[0] if function.__doc__ else ""
    name = function.__name__
    return first[len(name):] if first.startswith(name + "(") else first


def calls_for(dotted_name, function):
    """The calls of a registered test, or None when the table has no row for it."""
    sig = signature(function)
    for pattern, expected_sig, calls in CALLS:
        if re.fullmatch(pattern, dotted_name) and sig == expected_sig:
            return calls
    return None
