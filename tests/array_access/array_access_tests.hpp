#pragma once

// Tests of Array inspection, access and NumPy conversion (tests.array, the two string tests
// of tests.array.factory, and tests.learn_pybind11).

#include "export.hpp"

// Construction, properties and strings.
TESTS_EXPORT void test_constructorEmpty();
TESTS_EXPORT void test_constructorString();
TESTS_EXPORT void test_constructorAnotherArray();
TESTS_EXPORT void test_constructorPyArray();
TESTS_EXPORT void test_getArrayProperties();
TESTS_EXPORT void test_getFlatIndex();
TESTS_EXPORT void test_extractString();
TESTS_EXPORT void test_getPrintStringAndInfo();
TESTS_EXPORT void test_getPyArray();
TESTS_EXPORT void test_sharingData();
TESTS_EXPORT void test_arrayWithStringHasStringTrue();
TESTS_EXPORT void test_arrayWithUnicodeStringHasStringTrue();
TESTS_EXPORT void test_arrayWithNumbersHasStringFalse();
TESTS_EXPORT void test_arrayEmptyHasStringFalse();
TESTS_EXPORT void test_isNone();
TESTS_EXPORT void test_arrayWithNumbersIsNotNone();
TESTS_EXPORT void test_arrayWithStringIsNotNone();
TESTS_EXPORT void test_arrayWithNumberOfSizeZeroIsNone();
TESTS_EXPORT void test_doNotHaveDataOfType();
TESTS_EXPORT void test_extractStringAscii();
TESTS_EXPORT void test_extractStringUnicode();
TESTS_EXPORT void test_arrayFromString();
TESTS_EXPORT void test_arrayFromUnicodeString();

// The Data interface of an array made by Array::full.
TESTS_EXPORT void test_dataArrayInterface();

// Contiguity, scalars and element types.
template <typename T>
TESTS_EXPORT void test_contiguity();
template <typename T>
TESTS_EXPORT void test_isScalar();
template <typename T>
TESTS_EXPORT void test_hasDataOfType();

// The printed form.
TESTS_EXPORT void test_print();
TESTS_EXPORT void test_ArrayPrintWithNone();
TESTS_EXPORT void test_ArrayPrintWithString();
TESTS_EXPORT void test_ArrayPrintWithUnicodeString();
TESTS_EXPORT void test_ArrayPrintWithContiguousArray();
TESTS_EXPORT void test_ArrayPrintWithNonContiguousArray();
TESTS_EXPORT void test_ArrayPrintWithLongArrayEven();
TESTS_EXPORT void test_ArrayPrintWithLongArrayOdd();

// Views of one item, and flat indices in C and Fortran order.
template <typename T>
TESTS_EXPORT void test_scalarSlicingProducesScalar();
template <typename T>
TESTS_EXPORT void test_scalarSlicingDoesNotMakeCopy();
TESTS_EXPORT void test_getFlatIndexOfArrayInStyleC();
TESTS_EXPORT void test_getFlatIndexOfArrayInStyleFortran();

// Item references and raw pointers.
template <typename T>
TESTS_EXPORT void test_getItemAtIndex();
template <typename T>
TESTS_EXPORT void test_getPointerOfDataSafely();
template <typename T>
TESTS_EXPORT void test_getPointerOfModifiableDataFast();
template <typename T>
TESTS_EXPORT void test_getPointerOfReadOnlyDataFast();

// NumPy accessors over an Array's memory.
template <typename T>
TESTS_EXPORT void test_getAccessorOfReadOnlyData();
template <typename T>
TESTS_EXPORT void test_getAccessorOfModifiableData();

// The ArrayMust checks.
template <typename T>
TESTS_EXPORT void test_mustHaveDataOfType();
template <typename T>
TESTS_EXPORT void test_mustHaveValidDataTypeForSettingScalar();
template <typename T>
TESTS_EXPORT void test_mustHaveDataOfTypeAndDimensions();
TESTS_EXPORT void test_mustHaveDataOfDimensions();
TESTS_EXPORT void test_mustHaveDataOfTypeCatchExpectedError();
TESTS_EXPORT void test_mustHaveValidDataTypeForSettingScalarCatchExpectedError();
TESTS_EXPORT void test_mustHaveDataOfDimensionsCatchExpectedError();
TESTS_EXPORT void test_assertSameSizeAsVector();
TESTS_EXPORT void test_assertSameSizeAsArray();
TESTS_EXPORT void test_assertSameSizeAsPyArray();

// tests.learn_pybind11: pybind11's and NumPy's handling of pointers and item access.
TESTS_EXPORT void test_slicingReferences();
TESTS_EXPORT void test_pointerAccess();
