// Equality of two arrays: equal values in equal number make equal arrays, whatever the shape,
// the memory order or the element type; != always answers the opposite of ==.

#include "core/ElementTypes.hpp"
#include "core/arraycreation.hpp"
#include "tests/array_operations/array_operations_tests.hpp"
#include "tests/array_operations/fixtures.hpp"
#include "tests/common/item_checks.hpp"

// Each operator gets its own failure message, so a report names the operator that disagreed; the
// == result is judged first.
void assertEqualArraysAndNotDifferent(const Array& a, const Array& b)
{
    const bool equal = a == b;
    const bool different = a != b;
    if (!equal) checks::fail("expected equal arrays: failed operator==");
    if (different) checks::fail("expected equal arrays: failed operator!=");
}

// This is the mirror of the helper above, for arrays that must compare unequal. Here a true == is
// the first failure and a false != the second.
void assertDifferentArraysAndNotEqual(const Array& a, const Array& b)
{
    const bool equal = a == b;
    const bool different = a != b;
    if (equal) checks::fail("expected different arrays: failed operator==");
    if (!different) checks::fail("expected different arrays: failed operator!=");
}

// Two separately built 3x3x3 arrays of 27 zeros with the same type and order. This is the base
// case; each family below changes one property of it.
template <typename T>
void test_twoIdenticalArraysAreEqual()
{
    Array a = arrayfactory::zeros<T>({3, 3, 3}, 'C');
    Array b = arrayfactory::zeros<T>({3, 3, 3}, 'C');
    assertEqualArraysAndNotDifferent(a, b);
}

// Every item is zero, so swapping C and F order leaves the values at each index the same. This
// checks only that differing strides do not make the arrays unequal, not how items are matched.
template <typename T>
void test_twoIdenticalArraysButWithDifferentMemoryLayoutAreEqual()
{
    Array a = arrayfactory::zeros<T>({3, 3, 3}, 'C');
    Array b = arrayfactory::zeros<T>({3, 3, 3}, 'F');
    assertEqualArraysAndNotDifferent(a, b);
}

// All 27 positions differ (0 against 1), which is enough to make the arrays unequal.
template <typename T>
void test_twoArraysWithDifferentItemsAreNotEqual()
{
    Array a = arrayfactory::zeros<T>({3, 3, 3}, 'C');
    Array b = fixtures::allOnes<T>({3, 3, 3});
    assertDifferentArraysAndNotEqual(a, b);
}

// int zeros against float zeros of the same shape are expected to be equal, so the comparison goes
// by value, not by element type. This test pairs two fixed types, so it is not a template.
void test_twoIdenticalArraysButWithDifferentDataTypesAreEqual()
{
    Array a = arrayfactory::zeros<int>({3, 3, 3}, 'C');
    Array b = arrayfactory::zeros<float>({3, 3, 3}, 'C');
    assertEqualArraysAndNotDifferent(a, b);
}

// Three zeros against four: every shared item is equal, so only the item count can make these
// unequal.
template <typename T>
void test_twoArraysWithDifferentSizesAreNotEqual()
{
    Array a = arrayfactory::zeros<T>({3}, 'C');
    Array b = arrayfactory::zeros<T>({4}, 'C');
    assertDifferentArraysAndNotEqual(a, b);
}

// Nine items in one dimension against a 3x3 array: the test expects equality, so shape is not part
// of the comparison once the counts match.
template <typename T>
void test_twoArraysWithDifferentShapesButSameSizeAreEqual()
{
    Array a = arrayfactory::zeros<T>({9}, 'C');
    Array b = arrayfactory::zeros<T>({3, 3}, 'C');
    assertEqualArraysAndNotDifferent(a, b);
}

// Two arrays built separately from the same text must compare equal.
void test_twoIdenticalArraysContainingStringsAreEqual()
{
    Array a("test string");
    Array b("test string");
    assertEqualArraysAndNotDifferent(a, b);
}

void test_twoIdenticalArraysContainingUnicodeStringsAreEqual()
{
    // The UTF-8 bytes of rho and omega, as they are.
    Array a("\xCF\x81\xCF\x89");
    Array b("\xCF\x81\xCF\x89");
    assertEqualArraysAndNotDifferent(a, b);
}

// The five families over the eleven element types.
#define INSTANTIATE_ARRAY_EQUALITY_TESTS(T, ...)                                     \
    template void test_twoIdenticalArraysAreEqual<T>();                              \
    template void test_twoIdenticalArraysButWithDifferentMemoryLayoutAreEqual<T>(); \
    template void test_twoArraysWithDifferentItemsAreNotEqual<T>();                  \
    template void test_twoArraysWithDifferentSizesAreNotEqual<T>();                  \
    template void test_twoArraysWithDifferentShapesButSameSizeAreEqual<T>();
// The header only declares these templates, so this explicit instantiation is what emits their
// definitions for other translation units. The two non-template tests need none.
CORE_ELEMENT_TYPES(INSTANTIATE_ARRAY_EQUALITY_TESTS)
#undef INSTANTIATE_ARRAY_EQUALITY_TESTS
