// Assignment of a scalar of the element type and of an array of the same element type and
// shape, and the two refused scalar assignments.

#include <stdexcept>
#include <string>

#include "core/arraycreation.hpp"
#include "core/utils.hpp"
#include "tests/array_operations/array_operations_tests.hpp"
#include "tests/array_operations/fixtures.hpp"
#include "tests/common/item_checks.hpp"
#include "typelist.hpp"

// Assigning a scalar of the element type overwrites the eight zeros. The result is judged with the
// array-to-scalar comparison rather than item by item.
template <typename T>
void test_setArrayToScalar()
{
    Array array = arrayfactory::zeros<T>({2, 2, 2}, 'C');
    const T one = static_cast<T>(1);
    array = one;
    if (array != one) checks::fail("expected modification of array");
}

// Target and source have the same type and shape (eight zeros, eight ones). After the assignment,
// target is compared with the scalar one.
template <typename T>
void test_setFromArrayConsideringAllTypes()
{
    Array target = arrayfactory::zeros<T>({2, 2, 2}, 'C');
    Array source = fixtures::allOnes<T>({2, 2, 2});
    target = source;
    if (target != static_cast<T>(1)) checks::fail("did not get the expected result");
}

// The expected values are held in a third array, so the check does not compare target with the
// array it was assigned from.
void test_setFromArrayToRange()
{
    Array target = fixtures::threeDoubles(2.0, 4.0, 6.0);
    Array source = fixtures::threeDoubles(1.0, 2.0, 3.0);
    Array expected = fixtures::threeDoubles(1.0, 2.0, 3.0);
    target = source;
    if (target != expected) checks::fail("did not get the expected result");
}

// A double assigned to an int array must raise invalid_argument with a message starting "Wrong
// requested". Any other invalid_argument is rethrown, and no exception at all ends in failRuntime.
void test_catchErrorWhenAssigningWrongScalarType()
{
    Array array = arrayfactory::zeros<int>({2, 2, 2}, 'C');
    try {
        array = 1.0;
    } catch (const std::invalid_argument& error) {
        if (utils::stringStartsWith(error.what(), "Wrong requested")) return;
        throw error;
    }
    checks::failRuntime("should have raised an error");
}

// A text array must refuse a numeric scalar with exactly this message; a different wording is
// rethrown.
void test_catchErrorWhenAssigningScalarToStringArray()
{
    Array array("a string");
    try {
        array = 1;
    } catch (const std::invalid_argument& error) {
        if (std::string(error.what()) == "cannot assign a scalar to an array containing a string") return;
        throw error;
    }
    checks::failRuntime("should have raised an error");
}

// Names every assignment test instance, family by family and, within a family, type by type.
struct TESTS_EXPORT InstantiatorScalars {
    template <typename... Ts>
    static void run()
    {
        (utils::keepAddress(&test_setArrayToScalar<Ts>), ...);
        (utils::keepAddress(&test_setFromArrayConsideringAllTypes<Ts>), ...);
    }
};

// Assignment covers utils::AllTypes, unlike the NumericTypes used by the compound operator tests.
template void utils::instantiateFromTypeList<InstantiatorScalars, utils::AllTypes>();
