"""The library's string functions: clipping never longer than asked with short texts unchanged,
prefix and suffix tests.

Covers core/include/core/utils.hpp, core/src/utils.cpp and core/python/core_module.cpp."""

import pytest

import core


@pytest.mark.parametrize("text, max_length, expected", [
    ("0123456789", 6, "012..."),
    ("0123456789", 3, "..."),
    ("0123456789", 2, ".."),
    ("0123456789", 0, ""),
    ("0123456789", 10, "0123456789"),
    ("0123456789", 9, "012345..."),
    ("0123456789", 4, "0..."),
    ("abc", 6, "abc"),
    ("", 0, ""),
    # cut before a character that would be split, so that the text stays valid
    ("ééééé", 6, "é..."),
    ("ééééé", 7, "éé..."),
    ("aé€😀b", 9, "aé€..."),
    ("aé€😀b", 8, "aé..."),
])
def test_clip_string_if_too_long(text, max_length, expected):
    assert core.clip_string_if_too_long(text, max_length) == expected


@pytest.mark.parametrize("text, affix, starts, ends", [
    ("abc", "ab", True, False),
    ("abc", "bc", False, True),
    ("abc", "abc", True, True),
    ("abc", "abcd", False, False),
    ("abc", "xabc", False, False),
    ("abc", "", True, True),
    ("", "", True, True),
    ("", "a", False, False),
    ("aXa", "a", True, True),
    ("abc", "ABC", False, False),
])
def test_string_starts_and_ends_with(text, affix, starts, ends):
    assert core.string_starts_with(text, affix) is starts
    assert core.string_ends_with(text, affix) is ends
