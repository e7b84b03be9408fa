#pragma once

// Tests of the library's string functions.

#include "export.hpp"

TESTS_EXPORT void test_stringStartsWith();
TESTS_EXPORT void test_stringEndsWith();
TESTS_EXPORT void test_clipStringIfTooLong();
TESTS_EXPORT void test_approxEqual();
