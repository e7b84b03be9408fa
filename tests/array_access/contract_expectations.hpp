#pragma once

// The contract tests that provoke a failing check, written over the checker they call: the
// registered tests pass the library's, the project's own tests one that does not refuse.
// Each passes when the check refuses with the expected message, lets a refusal with another
// message through, and fails when the check refuses nothing.

#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <pybind11/numpy.h>

#include "array_support/arraybridge.hpp"
#include "core/Array.hpp"
#include "core/arraycreation.hpp"
#include "core/factory.hpp"
#include "core/utils.hpp"
#include "tests/common/item_checks.hpp"

namespace contract_tests {

// The checker that Array::must() hands out.
struct LibraryChecker {
    const ArrayMust& operator()(const Array& array) const { return array.must(); }
};

template <typename Checker>
void expectTypeRefusal(Checker must)
{
    try {
        Array a = arrayfactory::zeros<int>({3}, 'C');
        must(a).template haveDataOfType<float>();
    } catch (const std::invalid_argument& error) {
        if (utils::stringStartsWith(error.what(), "Wrong requested type")) return;
        throw;
    }
    checks::fail("mustHaveDataOfType: no error for an int32 array checked for float");
}

template <typename Checker>
void expectScalarRefusal(Checker must)
{
    Array a("a string");
    try {
        must(a).template haveValidDataTypeForSettingScalar<int>();
    } catch (const std::invalid_argument& error) {
        if (std::string(error.what()) == "cannot assign a scalar to an array containing a string") return;
        throw;
    }
    checks::fail("mustHaveValidDataTypeForSettingScalar: no error for a string array checked for int32");
}

template <typename Checker>
void expectDimensionRefusal(Checker must)
{
    Array a = arrayfactory::zeros<bool>({2}, 'C');
    try {
        must(a).template haveDataOfDimensions<2>();
    } catch (const std::invalid_argument& error) {
        if (utils::stringStartsWith(error.what(), "Expected dimensions")) return;
        throw;
    }
    checks::fail("mustHaveDataOfDimensions: no error for a 1-dimensional array checked for 2 dimensions");
}

// The size check of a 4-item array against an operand of the same size, unguarded, then
// against one of 3 items, whose refusal must carry the expected message.
template <typename Checker, typename MakeEqual, typename MakeSmaller>
void expectSizeRefusal(Checker must, MakeEqual makeEqual, MakeSmaller makeSmaller)
{
    Array a = arrayfactory::uniformFromStep<int>(1.0, 5.0, 1.0);
    must(a).haveSameSizeAs(makeEqual());
    try {
        must(a).haveSameSizeAs(makeSmaller());
    } catch (const std::invalid_argument& error) {
        if (std::string(error.what()) != "Array size (4) was not equal to 3") throw;
        std::cout << "Test passed: Caught expected error: " << error.what() << std::endl;
        return;
    }
    checks::fail("haveSameSizeAs: no error for an array of 4 items against 3 items");
}

template <typename Checker>
void expectSizeRefusalAgainstVector(Checker must)
{
    expectSizeRefusal(must, [] { return std::vector<float>{1, 2, 3, 4}; }, [] { return std::vector<float>{1, 2, 3}; });
}

template <typename Checker>
void expectSizeRefusalAgainstArray(Checker must)
{
    expectSizeRefusal(must, [] { return arrayfactory::uniformFromStep<signed char>(1.0, 5.0, 1.0); },
                      [] { return arrayfactory::uniformFromStep<signed char>(1.0, 4.0, 1.0); });
}

template <typename Checker>
void expectSizeRefusalAgainstPyArray(Checker must)
{
    expectSizeRefusal(
        must,
        [] {
            const int items[4] = {1, 2, 3, 4};
            return pybind11::array_t<int>(4, items);
        },
        [] {
            const int items[3] = {1, 2, 3};
            return pybind11::array_t<int>(3, items);
        });
}

}  // namespace contract_tests
