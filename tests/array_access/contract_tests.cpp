// The ArrayMust checks: element type, dimensions, scalar assignment and size, with the
// errors they raise.

#include "array_support/arraybridge.hpp"
#include "core/Array.hpp"
#include "core/ElementTypes.hpp"
#include "core/arraycreation.hpp"
#include "tests/array_access/array_access_tests.hpp"
#include "tests/array_access/contract_expectations.hpp"

// Passes only when the check accepts a zero-filled array of the same element type without raising.
template <typename T>
void test_mustHaveDataOfType()
{
    Array a = arrayfactory::zeros<T>({3}, 'C');
    a.must().haveDataOfType<T>();
}

template <typename T>
void test_mustHaveValidDataTypeForSettingScalar()
{
    Array a = arrayfactory::zeros<T>({3}, 'C');
    a.must().haveValidDataTypeForSettingScalar<T>();
}

// Each block has its own scope, and each shape is checked against its own dimension count, 1, 2
// and 3.
template <typename T>
void test_mustHaveDataOfTypeAndDimensions()
{
    {
        Array a = arrayfactory::zeros<T>({3}, 'C');
        a.must().haveDataOfTypeAndDimensions<T, 1>();
    }
    {
        Array a = arrayfactory::zeros<T>({3, 3}, 'C');
        a.must().haveDataOfTypeAndDimensions<T, 2>();
    }
    {
        Array a = arrayfactory::zeros<T>({3, 3, 3}, 'C');
        a.must().haveDataOfTypeAndDimensions<T, 3>();
    }
}

// Explicit instantiation for every element type, so callers of the header declarations link to
// these definitions.
#define CONTRACT_TESTS(T, ...)                                     \
    template void test_mustHaveDataOfType<T>();                    \
    template void test_mustHaveValidDataTypeForSettingScalar<T>(); \
    template void test_mustHaveDataOfTypeAndDimensions<T>();
CORE_ELEMENT_TYPES(CONTRACT_TESTS)
#undef CONTRACT_TESTS

void test_mustHaveDataOfDimensions()
{
    {
        Array a = arrayfactory::zeros<bool>({2}, 'C');
        a.must().haveDataOfDimensions<1>();
    }
    {
        Array a = arrayfactory::zeros<bool>({2, 2}, 'C');
        a.must().haveDataOfDimensions<2>();
    }
    {
        Array a = arrayfactory::zeros<bool>({2, 2, 2}, 'C');
        a.must().haveDataOfDimensions<3>();
    }
}

// The library's checker goes into the shared expectation, which passes only on a refusal with the
// expected message.
void test_mustHaveDataOfTypeCatchExpectedError()
{
    contract_tests::expectTypeRefusal(contract_tests::LibraryChecker{});
}

void test_mustHaveValidDataTypeForSettingScalarCatchExpectedError()
{
    contract_tests::expectScalarRefusal(contract_tests::LibraryChecker{});
}

void test_mustHaveDataOfDimensionsCatchExpectedError()
{
    contract_tests::expectDimensionRefusal(contract_tests::LibraryChecker{});
}

// First 4 items against 4, which must be accepted, then 4 against 3, which must be refused with
// the exact size message.
void test_assertSameSizeAsVector()
{
    contract_tests::expectSizeRefusalAgainstVector(contract_tests::LibraryChecker{});
}

void test_assertSameSizeAsArray()
{
    contract_tests::expectSizeRefusalAgainstArray(contract_tests::LibraryChecker{});
}

void test_assertSameSizeAsPyArray()
{
    contract_tests::expectSizeRefusalAgainstPyArray(contract_tests::LibraryChecker{});
}
