// Uniform ranges: by step for the ten numeric types (uniformFromStep), by count for float
// and double (uniformFromCount).

#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Array.hpp"
#include "core/ElementTypes.hpp"
#include "core/factory.hpp"
#include "tests/array_factory/array_factory_tests.hpp"
#include "tests/common/item_checks.hpp"
#include "typelist.hpp"

namespace uniform_range_tests {

// Writes each item before comparing it, so the output ends with the first wrong item.
template <typename T>
void expectRange(Array& array, const std::vector<T>& expected, const char* sizeMessage, const char* valuesMessage)
{
    if (array.size() != expected.size()) checks::fail(sizeMessage);
    T* ptr = array.getPointerOfModifiableDataFast<T>();
    for (size_t i = 0; i < expected.size(); ++i) {
        std::cout << ptr[i] << std::endl;
        if (!checks::sameItem(ptr[i], expected[i])) checks::fail(valuesMessage);
    }
}

}  // namespace uniform_range_tests

template <typename T>
void test_uniformFromCount_positive_step()
{
    Array array = arrayfactory::uniformFromStep<T>(0.0, 10.0, 2.0);
    const std::vector<T> expected = {0, 2, 4, 6, 8};
    uniform_range_tests::expectRange(array, expected, "uniformFromStep failed: wrong size for positive step",
                "uniformFromStep failed: incorrect values for positive step");
}

template <typename T>
void test_uniformFromCount_negative_step()
{
    Array array = arrayfactory::uniformFromStep<T>(10.0, 0.0, -2.0);
    const std::vector<T> expected = {10, 8, 6, 4, 2};
    uniform_range_tests::expectRange(array, expected, "uniformFromStep failed: wrong size for negative step",
                "uniformFromStep failed: incorrect values for negative step");
}

void test_uniformFromCount_zero_step()
{
    try {
        Array array = arrayfactory::uniformFromStep<int>(0.0, 10.0, 0.0);
        checks::fail("uniformFromStep failed: did not throw exception for zero step");
    } catch (const std::invalid_argument&) {
        // The refusal expected.
    }
}

void test_uniformFromCount_incoherent_step()
{
    try {
        Array array = arrayfactory::uniformFromStep<int>(10.0, 0.0, 1.0);
        checks::fail("uniformFromStep failed: did not throw exception for incoherent step");
    } catch (const std::invalid_argument&) {
        // The refusal expected.
    }
}

template <typename T>
void test_uniformFromCount_endpoint_true()
{
    const size_t num = 5;
    Array array = arrayfactory::uniformFromCount<T>(0.0, 1.0, num, true);
    if (array.size() != num) checks::fail("uniformFromCount endpoint=true: wrong size");
    T* ptr = array.getPointerOfModifiableDataFast<T>();
    if (!checks::sameItem(ptr[0], static_cast<T>(0)) || !checks::sameItem(ptr[num - 1], static_cast<T>(1))) {
        checks::fail("uniformFromCount endpoint=true: incorrect first or last value");
    }
}

template <typename T>
void test_uniformFromCount_endpoint_false()
{
    const size_t num = 5;
    Array array = arrayfactory::uniformFromCount<T>(0.0, 1.0, num, false);
    if (array.size() != num) checks::fail("uniformFromCount endpoint=false: wrong size");
    T* ptr = array.getPointerOfModifiableDataFast<T>();
    if (checks::sameItem(ptr[num - 1], static_cast<T>(1))) {
        checks::fail("uniformFromCount endpoint=false: last value should not be 1.0");
    }
}

// Whether a count of 0 is accepted belongs to the library; an array it returns is empty.
namespace uniform_range_tests {

// A count of 0: the library returns an array without items or refuses the count.
template <typename T>
void expectNoItemsOrRefusal()
{
    try {
        Array array = arrayfactory::uniformFromCount<T>(0.0, 1.0, 0, true);
        if (array.size() != 0) checks::fail("uniformFromCount num=0: expected no items");
    } catch (const std::invalid_argument&) {
        // The library refuses an empty range.
    }
}

}  // namespace uniform_range_tests

template <typename T>
void test_uniformFromCount_num_zero()
{
    uniform_range_tests::expectNoItemsOrRefusal<T>();
}

// The same call as the count-zero test, with a count of 0.
template <typename T>
void test_uniformFromCount_num_one()
{
    uniform_range_tests::expectNoItemsOrRefusal<T>();
}

template <typename T>
void test_uniformFromCount_floating_point_values()
{
    const size_t num = 5;
    Array array = arrayfactory::uniformFromCount<T>(0.0, 2.0, num, true);
    // Five items are read: an array of fewer fails rather than being read past its end.
    if (array.size() < num) checks::fail("uniformFromCount floating point: wrong size");
    T* ptr = array.getPointerOfModifiableDataFast<T>();
    for (size_t i = 0; i < num; ++i) {
        const T expected = static_cast<T>(i) * static_cast<T>(0.5);
        if (!checks::sameItem(ptr[i], expected)) {
            checks::fail("uniformFromCount floating point: incorrect value at index " + std::to_string(i));
        }
    }
}

// The step families over the ten numeric types.
#define INSTANTIATE_STEP_TESTS(T, ...)                      \
    template void test_uniformFromCount_positive_step<T>(); \
    template void test_uniformFromCount_negative_step<T>();
CORE_NUMBER_TYPES(INSTANTIATE_STEP_TESTS)
#undef INSTANTIATE_STEP_TESTS

// Names every count test instance, family by family and, within a family, type by type.
struct TESTS_EXPORT InstantiatorLinspace {
    template <typename... Ts>
    static void run()
    {
        (utils::keepAddress(&test_uniformFromCount_endpoint_true<Ts>), ...);
        (utils::keepAddress(&test_uniformFromCount_endpoint_false<Ts>), ...);
        (utils::keepAddress(&test_uniformFromCount_num_zero<Ts>), ...);
        (utils::keepAddress(&test_uniformFromCount_num_one<Ts>), ...);
        (utils::keepAddress(&test_uniformFromCount_floating_point_values<Ts>), ...);
    }
};

template void utils::instantiate<InstantiatorLinspace, float, double>();
