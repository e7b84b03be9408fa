// The ArrayMust checks: element type, dimensions, scalar assignment and size, with the
// errors they raise.

#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "array_support/arraybridge.hpp"
#include "core/Array.hpp"
#include "core/arraycreation.hpp"
#include "core/factory.hpp"
#include "core/utils.hpp"
#include "tests/array_access/array_access_tests.hpp"

namespace py = pybind11;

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

#define CONTRACT_TESTS(T)                                          \
    template void test_mustHaveDataOfType<T>();                    \
    template void test_mustHaveValidDataTypeForSettingScalar<T>(); \
    template void test_mustHaveDataOfTypeAndDimensions<T>();
CONTRACT_TESTS(bool)
CONTRACT_TESTS(float)
CONTRACT_TESTS(double)
CONTRACT_TESTS(signed char)
CONTRACT_TESTS(short)
CONTRACT_TESTS(int)
CONTRACT_TESTS(long)
CONTRACT_TESTS(unsigned char)
CONTRACT_TESTS(unsigned short)
CONTRACT_TESTS(unsigned int)
CONTRACT_TESTS(unsigned long)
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

void test_mustHaveDataOfTypeCatchExpectedError()
{
    try {
        Array a = arrayfactory::zeros<int>({3}, 'C');
        a.must().haveDataOfType<float>();
    } catch (const std::invalid_argument& error) {
        if (utils::stringStartsWith(error.what(), "Wrong requested type")) return;
        throw;
    }
}

void test_mustHaveValidDataTypeForSettingScalarCatchExpectedError()
{
    Array a("a string");
    try {
        a.must().haveValidDataTypeForSettingScalar<int>();
    } catch (const std::invalid_argument& error) {
        if (std::string(error.what()) == "cannot assign a scalar to an array containing a string") return;
        throw;
    }
}

void test_mustHaveDataOfDimensionsCatchExpectedError()
{
    Array a = arrayfactory::zeros<bool>({2}, 'C');
    try {
        a.must().haveDataOfDimensions<2>();
    } catch (const std::invalid_argument& error) {
        if (utils::stringStartsWith(error.what(), "Expected dimensions")) return;
        throw;
    }
}

namespace contract_tests {

// The size check against an operand of the same size, unguarded, then against a smaller
// one, whose error must be the expected one.
template <typename MakeEqual, typename MakeSmaller>
void expectSizeChecks(MakeEqual makeEqual, MakeSmaller makeSmaller)
{
    Array a = arrayfactory::uniformFromStep<int>(1.0, 5.0, 1.0);
    a.must().haveSameSizeAs(makeEqual());
    try {
        a.must().haveSameSizeAs(makeSmaller());
    } catch (const std::invalid_argument& error) {
        if (std::string(error.what()) != "Array size (4) was not equal to 3") throw;
        std::cout << "Test passed: Caught expected error: " << error.what() << std::endl;
    }
}

}  // namespace contract_tests

void test_assertSameSizeAsVector()
{
    contract_tests::expectSizeChecks([] { return std::vector<float>{1, 2, 3, 4}; },
                                     [] { return std::vector<float>{1, 2, 3}; });
}

void test_assertSameSizeAsArray()
{
    contract_tests::expectSizeChecks([] { return arrayfactory::uniformFromStep<signed char>(1.0, 5.0, 1.0); },
                                     [] { return arrayfactory::uniformFromStep<signed char>(1.0, 4.0, 1.0); });
}

void test_assertSameSizeAsPyArray()
{
    contract_tests::expectSizeChecks(
        [] {
            const int items[4] = {1, 2, 3, 4};
            return py::array_t<int>(4, items);
        },
        [] {
            const int items[3] = {1, 2, 3};
            return py::array_t<int>(3, items);
        });
}
