// Zero-filled, constant and uninitialised two-dimensional arrays in C and Fortran order:
// item count, items in memory order, then the two byte strides.

#include <source_location>
#include <string>
#include <vector>

#include "core/arraycreation.hpp"
#include "tests/array_factory/array_factory_tests.hpp"
#include "tests/common/item_checks.hpp"
#include "typelist.hpp"

namespace creation_tests {

// The helpers report a failure at the line of the test that called them.
void expectSize(const Array& array, size_t expected, const char* message,
                std::source_location where = std::source_location::current())
{
    if (array.size() != expected) checks::fail(message, where);
}

// Every item, in memory order from the first, equals value; the lowest failing position is reported.
template <typename T>
void expectAllItems(Array& array, T value, const char* messagePrefix,
                    std::source_location where = std::source_location::current())
{
    T* ptr = array.getPointerOfModifiableDataFast<T>();
    for (size_t i = 0; i < array.size(); ++i) {
        if (!checks::sameItem(ptr[i], value)) checks::fail(messagePrefix + std::to_string(i), where);
    }
}

// Each stride is read from the list the array reports, the second only when the first is
// right; a list of fewer than two strides fails as a wrong one.
void expectStrides(const Array& array, size_t first, size_t second, const char* message,
                   std::source_location where = std::source_location::current())
{
    const std::vector<size_t> strides = array.strides();
    if (strides.size() < 2 || strides[0] != first) checks::fail(message, where);
    if (array.strides()[1] != second) checks::fail(message, where);
}

}  // namespace creation_tests

template <typename T>
void test_zeros_c_order()
{
    constexpr size_t s = sizeof(T);
    std::vector<size_t> shape = {3, 2};
    Array array = arrayfactory::zeros<T>(shape, 'C');
    creation_tests::expectSize(array, 6, "zeros C-order: wrong size");
    creation_tests::expectAllItems(array, static_cast<T>(0), "zeros C-order: non-zero value found at index ");
    creation_tests::expectStrides(array, 2 * s, s, "zeros C-order: incorrect strides");
}

template <typename T>
void test_zeros_f_order()
{
    constexpr size_t s = sizeof(T);
    std::vector<size_t> shape = {3, 2};
    Array array = arrayfactory::zeros<T>(shape, 'F');
    creation_tests::expectSize(array, 6, "zeros F-order: wrong size");
    creation_tests::expectAllItems(array, static_cast<T>(0), "zeros F-order: non-zero value found at index ");
    creation_tests::expectStrides(array, s, 3 * s, "zeros F-order: incorrect strides");
}

template <typename T>
void test_ones_c_order()
{
    constexpr size_t s = sizeof(T);
    std::vector<size_t> shape = {2, 3};
    Array array = arrayfactory::full<T>(shape, static_cast<T>(1), 'C');
    creation_tests::expectSize(array, 6, "ones C-order: wrong size");
    creation_tests::expectAllItems(array, static_cast<T>(1), "ones C-order: non-one value found at index ");
    creation_tests::expectStrides(array, 3 * s, s, "ones C-order: incorrect strides");
}

template <typename T>
void test_ones_f_order()
{
    constexpr size_t s = sizeof(T);
    std::vector<size_t> shape = {2, 3};
    Array array = arrayfactory::full<T>(shape, static_cast<T>(1), 'F');
    creation_tests::expectSize(array, 6, "ones F-order: wrong size");
    creation_tests::expectAllItems(array, static_cast<T>(1), "ones F-order: non-one value found at index ");
    creation_tests::expectStrides(array, s, 2 * s, "ones F-order: incorrect strides");
}

template <typename T>
void test_full_c_order()
{
    constexpr size_t s = sizeof(T);
    std::vector<size_t> shape = {2, 2};
    Array array = arrayfactory::full<T>(shape, static_cast<T>(42), 'C');
    creation_tests::expectSize(array, 4, "full C-order: wrong size");
    creation_tests::expectAllItems(array, static_cast<T>(42), "full C-order: incorrect value at index ");
    creation_tests::expectStrides(array, 2 * s, s, "full C-order: incorrect strides");
}

template <typename T>
void test_full_f_order()
{
    constexpr size_t s = sizeof(T);
    std::vector<size_t> shape = {2, 2};
    // -1 as T: the largest value of an unsigned type.
    Array array = arrayfactory::full<T>(shape, static_cast<T>(-1), 'F');
    creation_tests::expectSize(array, 4, "full F-order: wrong size");
    creation_tests::expectAllItems(array, static_cast<T>(-1), "full F-order: incorrect value at index ");
    creation_tests::expectStrides(array, s, 2 * s, "full F-order: incorrect strides");
}

// The items of an uninitialised array are indeterminate and never read.
template <typename T>
void test_empty_c_order()
{
    constexpr size_t s = sizeof(T);
    std::vector<size_t> shape = {2, 3};
    Array array = arrayfactory::empty<T>(shape, 'C');
    creation_tests::expectSize(array, 6, "empty C-order: wrong size");
    creation_tests::expectStrides(array, 3 * s, s, "empty C-order: incorrect strides");
}

template <typename T>
void test_empty_f_order()
{
    constexpr size_t s = sizeof(T);
    std::vector<size_t> shape = {2, 3};
    Array array = arrayfactory::empty<T>(shape, 'F');
    creation_tests::expectSize(array, 6, "empty F-order: wrong size");
    creation_tests::expectStrides(array, s, 2 * s, "empty F-order: incorrect strides");
}

namespace creation_tests {

// Names every creation test instance, family by family and, within a family, type by type.
struct TESTS_EXPORT Instantiator {
    template <typename... Ts>
    static void run()
    {
        (utils::keepAddress(&test_zeros_c_order<Ts>), ...);
        (utils::keepAddress(&test_zeros_f_order<Ts>), ...);
        (utils::keepAddress(&test_ones_c_order<Ts>), ...);
        (utils::keepAddress(&test_ones_f_order<Ts>), ...);
        (utils::keepAddress(&test_full_c_order<Ts>), ...);
        (utils::keepAddress(&test_full_f_order<Ts>), ...);
        (utils::keepAddress(&test_empty_c_order<Ts>), ...);
        (utils::keepAddress(&test_empty_f_order<Ts>), ...);
    }
};

}  // namespace creation_tests

template void utils::instantiateFromTypeList<creation_tests::Instantiator, utils::NumericTypes>();
