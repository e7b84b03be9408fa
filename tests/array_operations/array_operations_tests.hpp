#pragma once

// Tests of tests.array: equality with arrays, scalars and texts, assignment, and the
// compound operators with scalars and arrays.

#include "export.hpp"

class Array;

// Both operators are evaluated, == then !=, before either result is judged.
TESTS_EXPORT void assertEqualArraysAndNotDifferent(const Array& a, const Array& b);
TESTS_EXPORT void assertDifferentArraysAndNotEqual(const Array& a, const Array& b);

// Equality of two arrays.
template <typename T>
TESTS_EXPORT void test_twoIdenticalArraysAreEqual();
template <typename T>
TESTS_EXPORT void test_twoIdenticalArraysButWithDifferentMemoryLayoutAreEqual();
template <typename T>
TESTS_EXPORT void test_twoArraysWithDifferentItemsAreNotEqual();
TESTS_EXPORT void test_twoIdenticalArraysButWithDifferentDataTypesAreEqual();
template <typename T>
TESTS_EXPORT void test_twoArraysWithDifferentSizesAreNotEqual();
template <typename T>
TESTS_EXPORT void test_twoArraysWithDifferentShapesButSameSizeAreEqual();
TESTS_EXPORT void test_twoIdenticalArraysContainingStringsAreEqual();
TESTS_EXPORT void test_twoIdenticalArraysContainingUnicodeStringsAreEqual();

// Equality with a scalar and with a text.
template <typename T>
TESTS_EXPORT void test_arrayOfZerosIsEqualToScalarZero();
template <typename T>
TESTS_EXPORT void test_arrayOfZerosIsDifferentToScalarOne();
TESTS_EXPORT void test_rangeIsNeverEqualToScalar();
TESTS_EXPORT void test_arrayEqualToString();
TESTS_EXPORT void test_arrayEqualToUnicodeString();
TESTS_EXPORT void test_arrayDifferentToString();
TESTS_EXPORT void test_numericalArrayDifferentToString();

// Assignment of a scalar and of an array, and the refused assignments.
template <typename T>
TESTS_EXPORT void test_setArrayToScalar();
template <typename T>
TESTS_EXPORT void test_setFromArrayConsideringAllTypes();
TESTS_EXPORT void test_setFromArrayToRange();
TESTS_EXPORT void test_catchErrorWhenAssigningWrongScalarType();
TESTS_EXPORT void test_catchErrorWhenAssigningScalarToStringArray();

// Compound operators with a scalar.
template <typename T>
TESTS_EXPORT void test_addScalarConsideringAllTypes();
TESTS_EXPORT void test_addScalarToRange();
TESTS_EXPORT void test_substractScalarToRange();
template <typename T>
TESTS_EXPORT void test_multiplyScalarConsideringAllTypes();
TESTS_EXPORT void test_multiplyScalarToRange();
TESTS_EXPORT void test_divideScalarToRangeOfIntegers();
TESTS_EXPORT void test_divideScalarToRangeOfFloats();

// Compound operators with an array.
template <typename T>
TESTS_EXPORT void test_addFromArrayConsideringAllTypes();
TESTS_EXPORT void test_addFromArrayToRange();
template <typename T>
TESTS_EXPORT void test_substractFromArrayConsideringAllTypes();
TESTS_EXPORT void test_substractFromArrayToRange();
template <typename T>
TESTS_EXPORT void test_multiplyFromArrayConsideringAllTypes();
TESTS_EXPORT void test_multiplyFromArrayToRange();
template <typename T>
TESTS_EXPORT void test_divideFromArrayConsideringAllTypes();
TESTS_EXPORT void test_divideFromArrayToRange();
