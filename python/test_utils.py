"""The library's string clipping: never longer than asked, short texts unchanged."""

import pytest

import core


@pytest.mark.parametrize("text, max_length, expected", [
    ("0123456789", 6, "012..."),
    ("0123456789", 3, "..."),
    ("0123456789", 2, "01"),
    ("0123456789", 0, ""),
    ("0123456789", 10, "0123456789"),
    ("abc", 6, "abc"),
    ("", 0, ""),
])
def test_clip_string_if_too_long(text, max_length, expected):
    assert core.clip_string_if_too_long(text, max_length) == expected
