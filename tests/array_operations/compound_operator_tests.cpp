// The compound operators +=, -=, *= and /= in place, with a scalar of the element type and
// with an array of the same element type and shape.

#include <pybind11/pybind11.h>

#include "core/arraycreation.hpp"
#include "core/factory.hpp"
#include "tests/array_operations/array_operations_tests.hpp"
#include "tests/array_operations/fixtures.hpp"
#include "tests/common/item_checks.hpp"
#include "typelist.hpp"

namespace compound_operator_tests {

// This is the one failure message shared by every check in this file.
constexpr const char* unexpectedResult = "did not get the expected result";

// The check goes only through operator!=, so it depends on the comparison itself being correct.
void expectSame(const Array& obtained, const Array& expected)
{
    if (obtained != expected) checks::fail(unexpectedResult);
}

// Shows both arrays on Python's standard output, the expected one first, before failing.
void expectSameOrShow(const Array& obtained, const Array& expected)
{
    // pybind11::print forwards to Python's print, so this path needs a running interpreter.
    // Nothing is printed when the arrays match.
    if (obtained != expected) {
        pybind11::print(expected);
        pybind11::print(obtained);
        checks::fail(unexpectedResult);
    }
}

// This compares the whole array with one scalar instead of reading items.
template <typename T>
void expectAllItems(const Array& obtained, const T& value)
{
    if (obtained != value) checks::fail(unexpectedResult);
}

}  // namespace compound_operator_tests

// Adding one to each of the eight zeros must leave every item equal to one.
template <typename T>
void test_addScalarConsideringAllTypes()
{
    Array array = arrayfactory::zeros<T>({2, 2, 2}, 'C');
    const T one = static_cast<T>(1);
    array += one;
    compound_operator_tests::expectAllItems(array, one);
}

// A stop is excluded by uniformFromStep, so the array is 0..9. Adding 1 gives 1..10, which is what
// uniformFromStep(1, 11, 1) builds.
void test_addScalarToRange()
{
    Array array = arrayfactory::uniformFromStep<int>(0, 10, 1);
    array += 1;
    compound_operator_tests::expectSame(array, arrayfactory::uniformFromStep<int>(1, 11, 1));
}

// This is the inverse of the test above: 1..10 minus 1 gives 0..9.
void test_substractScalarToRange()
{
    Array array = arrayfactory::uniformFromStep<int>(1, 11, 1);
    array -= 1;
    compound_operator_tests::expectSame(array, arrayfactory::uniformFromStep<int>(0, 10, 1));
}

// Eight ones times zero must give eight zeros for each numeric type.
template <typename T>
void test_multiplyScalarConsideringAllTypes()
{
    Array array = fixtures::allOnes<T>({2, 2, 2});
    const T zero = static_cast<T>(0);
    array *= zero;
    compound_operator_tests::expectAllItems(array, zero);
}

// The range 0,1,2,3 times 2 gives 0,2,4,6, written out as a literal array of four ints.
void test_multiplyScalarToRange()
{
    Array array = arrayfactory::uniformFromStep<int>(0, 4, 1);
    array *= 2;
    const int expected[] = {0, 2, 4, 6};
    compound_operator_tests::expectSame(array, arrayfactory::toArray1D<int>(expected, 4, true));
}

// The values 2,4,6 divide exactly by 2 into 1,2,3, so integer truncation plays no part. On a
// mismatch, both arrays are shown.
void test_divideScalarToRangeOfIntegers()
{
    const int items[] = {2, 4, 6};
    Array array = arrayfactory::toArray1D<int>(items, 3, true);
    array /= 2;
    const int expected[] = {1, 2, 3};
    compound_operator_tests::expectSameOrShow(array, arrayfactory::toArray1D<int>(expected, 3, true));
}

// The values 2,4,6 divided by 2.0 give 1,2,3, all exact in binary, so an exact comparison can
// hold.
void test_divideScalarToRangeOfFloats()
{
    Array array = fixtures::threeDoubles(2.0, 4.0, 6.0);
    array /= 2.0;
    compound_operator_tests::expectSameOrShow(array, fixtures::threeDoubles(1.0, 2.0, 3.0));
}

// Zeros plus ones, item by item, give ones.
template <typename T>
void test_addFromArrayConsideringAllTypes()
{
    Array array = arrayfactory::zeros<T>({2, 2, 2}, 'C');
    Array operand = fixtures::allOnes<T>({2, 2, 2});
    array += operand;
    compound_operator_tests::expectAllItems(array, static_cast<T>(1));
}

// Item by item: 2+1, 4+2, 6+3 gives 3,6,9.
void test_addFromArrayToRange()
{
    Array array = fixtures::threeDoubles(2.0, 4.0, 6.0);
    Array operand = fixtures::threeDoubles(1.0, 2.0, 3.0);
    Array expected = fixtures::threeDoubles(3.0, 6.0, 9.0);
    array += operand;
    compound_operator_tests::expectSame(array, expected);
}

// One minus one gives zero, which stays in range for unsigned types too.
template <typename T>
void test_substractFromArrayConsideringAllTypes()
{
    Array array = fixtures::allOnes<T>({2, 2, 2});
    Array operand = fixtures::allOnes<T>({2, 2, 2});
    array -= operand;
    compound_operator_tests::expectAllItems(array, static_cast<T>(0));
}

// The results 1,6,4 (2-1, 8-2, 7-3) are not in order, so pairing items at other positions would
// not match.
void test_substractFromArrayToRange()
{
    Array array = fixtures::threeDoubles(2.0, 8.0, 7.0);
    Array operand = fixtures::threeDoubles(1.0, 2.0, 3.0);
    Array expected = fixtures::threeDoubles(1.0, 6.0, 4.0);
    array -= operand;
    compound_operator_tests::expectSame(array, expected);
}

// Ones times zeros, item by item, give zeros.
template <typename T>
void test_multiplyFromArrayConsideringAllTypes()
{
    Array array = fixtures::allOnes<T>({2, 2, 2});
    Array operand = arrayfactory::zeros<T>({2, 2, 2}, 'C');
    array *= operand;
    compound_operator_tests::expectAllItems(array, static_cast<T>(0));
}

// Item by item: 2*1, 3*2, 3*3 gives 2,6,9.
void test_multiplyFromArrayToRange()
{
    Array array = fixtures::threeDoubles(2.0, 3.0, 3.0);
    Array operand = fixtures::threeDoubles(1.0, 2.0, 3.0);
    Array expected = fixtures::threeDoubles(2.0, 6.0, 9.0);
    array *= operand;
    compound_operator_tests::expectSame(array, expected);
}

// The operand is all ones, so integer types never divide by zero here; 1/1 gives 1.
template <typename T>
void test_divideFromArrayConsideringAllTypes()
{
    Array array = fixtures::allOnes<T>({2, 2, 2});
    Array operand = fixtures::allOnes<T>({2, 2, 2});
    array /= operand;
    compound_operator_tests::expectAllItems(array, static_cast<T>(1));
}

// Item by item: 2/1, 4/2, 6/2 gives 2,2,3.
void test_divideFromArrayToRange()
{
    Array array = fixtures::threeDoubles(2.0, 4.0, 6.0);
    Array operand = fixtures::threeDoubles(1.0, 2.0, 2.0);
    Array expected = fixtures::threeDoubles(2.0, 2.0, 3.0);
    array /= operand;
    compound_operator_tests::expectSame(array, expected);
}

// Names every compound operator test instance, family by family and, within a family, type by type.
struct TESTS_EXPORT InstantiatorFloatingAndIntegrals {
    template <typename... Ts>
    static void run()
    {
        (utils::keepAddress(&test_addScalarConsideringAllTypes<Ts>), ...);
        (utils::keepAddress(&test_multiplyScalarConsideringAllTypes<Ts>), ...);
        (utils::keepAddress(&test_addFromArrayConsideringAllTypes<Ts>), ...);
        (utils::keepAddress(&test_substractFromArrayConsideringAllTypes<Ts>), ...);
        (utils::keepAddress(&test_multiplyFromArrayConsideringAllTypes<Ts>), ...);
        (utils::keepAddress(&test_divideFromArrayConsideringAllTypes<Ts>), ...);
    }
};

// Only the templated families are instantiated over NumericTypes. The range tests are plain
// functions with fixed types.
template void utils::instantiateFromTypeList<InstantiatorFloatingAndIntegrals, utils::NumericTypes>();
