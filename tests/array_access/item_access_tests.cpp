// Item references and raw pointers of Array, for the eleven element types.

#include <iostream>

#include "array_support/arrayfactory.hpp"
#include "core/Array.hpp"
#include "core/ElementTypes.hpp"
#include "core/arraycreation.hpp"
#include "tests/array_access/array_access_tests.hpp"
#include "tests/common/item_checks.hpp"

// The returned reference is taken before the buffer changes; seeing the new value proves that
// getItemAtIndex returns no copy.
template <typename T>
void test_getItemAtIndex()
{
    T buffer[3] = {T(0), T(1), T(0)};
    // copy is false, so the array is a view on buffer.
    Array view = arrayfactory::toArray1D<T>(buffer, 3, false);
    size_t index = 0;
    T& item = view.getItemAtIndex<T>(index);
    buffer[0] = T(1);
    if (!checks::sameItem(item, T(1))) checks::fail("should not have made copy");
}

template <typename T>
void test_getPointerOfDataSafely()
{
    Array a = arrayfactory::zeros<T>({2}, 'C');
    // Both writes stay within the 2 items; the test only requires that getting the pointer and
    // writing raise nothing.
    T* p = a.getPointerOfDataSafely<T>();
    p[0] = T(1);
    p[1] = T(1);
}

template <typename T>
void test_getPointerOfModifiableDataFast()
{
    Array a = arrayfactory::zeros<T>({2}, 'C');
    T* p = a.getPointerOfModifiableDataFast<T>();
    p[0] = T(1);
    p[1] = T(1);
}

template <typename T>
void test_getPointerOfReadOnlyDataFast()
{
    Array a = arrayfactory::zeros<T>({2}, 'C');
    // Reads through the const pointer and prints both zeros; nothing is compared.
    const T* p = a.getPointerOfReadOnlyDataFast<T>();
    std::cout << p[0] << std::endl;
    std::cout << p[1] << std::endl;
}

// Instantiates the four item-access tests for each element type in CORE_ELEMENT_TYPES.
#define ITEM_ACCESS_TESTS(T, ...)                          \
    template void test_getItemAtIndex<T>();                \
    template void test_getPointerOfDataSafely<T>();        \
    template void test_getPointerOfModifiableDataFast<T>(); \
    template void test_getPointerOfReadOnlyDataFast<T>();
CORE_ELEMENT_TYPES(ITEM_ACCESS_TESTS)
#undef ITEM_ACCESS_TESTS
