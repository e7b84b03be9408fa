// Arrays from C arrays, std::array and std::vector, as copies or as views on the source.
// Each test sets item 0 of its source to 1 after the conversion and tells a copy from a
// view by item 0 of the array.

#include <array>
#include <iostream>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>

#include "array_support/arrayfactory.hpp"
#include "tests/array_factory/array_factory_tests.hpp"
#include "tests/common/item_checks.hpp"
#include "typelist.hpp"

namespace conversion_tests {

// Reported when a copy shows the change made to the source after conversion.
constexpr const char* copyMessage = "did not expected modification of array";
// Reported when a view does not show that change.
constexpr const char* shareMessage = "expected shared data, hence modification of both carray and array";

// One-dimensional conversions report the count they found.
void expectTwoItems(const Array& array)
{
    // Unlike expectItems, this failure message gives both the expected and the found counts.
    const size_t expected = 2;
    if (array.size() != expected) {
        checks::fail("expected " + std::to_string(expected) + " items, but got " + std::to_string(array.size()));
    }
}

void expectItems(const Array& array, size_t expected)
{
    if (array.size() != expected) checks::fail("wrong array size");
}

// A copy keeps the old item 0, a view shows the new one.
template <typename T>
void expectCopyOrView(bool copy, T arrayItem, T sourceItem)
{
    // Item 0 of the source goes from 0 to 1 after conversion: a copy still reads 0, so the items
    // differ; a view reads 1, so they match. Any other outcome fails.
    const bool same = checks::sameItem(arrayItem, sourceItem);
    if (copy) {
        if (same) checks::fail(copyMessage);
    } else if (!same) {
        checks::fail(shareMessage);
    }
}

}  // namespace conversion_tests

template <typename T>
void test_from_carray_toArray1D(bool copy)
{
    T carray[2] = {0, 1};
    // The source is passed as a pointer plus a count, with the copy flag passed on unchanged.
    Array array = arrayfactory::toArray1D<T>(&carray[0], 2, copy);
    // This change after conversion is what tells a copy from a view.
    carray[0] = static_cast<T>(1);
    conversion_tests::expectTwoItems(array);
    // Reads item 0 from the array's own data pointer, the memory a view shares with the source.
    T* ptr = array.getPointerOfModifiableDataFast<T>();
    conversion_tests::expectCopyOrView<T>(copy, ptr[0], carray[0]);
}

template <typename T>
void test_from_stdarray_toArray1D(bool copy)
{
    std::array<T, 2> stdarray = {0, 1};
    Array array = arrayfactory::toArray1D<T>(&stdarray[0], 2, copy);
    stdarray[0] = static_cast<T>(1);
    // Prints through Python for inspection only.
    pybind11::print(array);
    conversion_tests::expectTwoItems(array);
    T* ptr = array.getPointerOfModifiableDataFast<T>();
    conversion_tests::expectCopyOrView<T>(copy, ptr[0], stdarray[0]);
}

template <typename T>
void test_from_vector_toArray1D(bool copy)
{
    std::vector<T> vector = {0, 1};
    // The std::vector overload deduces T and needs no count.
    Array array = arrayfactory::toArray1D(vector, copy);
    vector[0] = static_cast<T>(1);
    pybind11::print(array);
    conversion_tests::expectTwoItems(array);
    // A std::vector<bool> becomes uint8 items of 0 and 1, read here as bool.
    T* ptr = array.getPointerOfModifiableDataFast<T>();
    conversion_tests::expectCopyOrView<T>(copy, ptr[0], vector[0]);
}

template <typename T>
void test_from_carray_toArray2D(bool copy)
{
    T carray[2][3] = {{0, 1, 0}, {1, 0, 1}};
    // The 2 by 3 source is passed as a pointer to its first item and the two extents, 6 items in
    // all.
    Array array = arrayfactory::toArray2D<T>(&carray[0][0], 2, 3, copy);
    carray[0][0] = static_cast<T>(1);
    pybind11::print(array);
    conversion_tests::expectItems(array, 6);
    T* ptr = array.getPointerOfModifiableDataFast<T>();
    conversion_tests::expectCopyOrView<T>(copy, ptr[0], carray[0][0]);
}

template <typename T>
void test_from_stdarray_toArray2D(bool copy)
{
    std::array<std::array<T, 3>, 2> stdarray = {{{0, 1, 0}, {1, 0, 1}}};
    Array array = arrayfactory::toArray2D<T>(&stdarray[0][0], 2, 3, copy);
    stdarray[0][0] = static_cast<T>(1);
    pybind11::print(array);
    conversion_tests::expectItems(array, 6);
    T* ptr = array.getPointerOfModifiableDataFast<T>();
    conversion_tests::expectCopyOrView<T>(copy, ptr[0], stdarray[0][0]);
}

template <typename T>
void test_from_vector_toArray2D(bool copy)
{
    std::vector<std::vector<T>> vector = {{0, 1, 0}, {1, 0, 1}};
    Array array = arrayfactory::toArray2D(vector, copy);
    vector[0][0] = static_cast<T>(1);
    pybind11::print(array);
    conversion_tests::expectItems(array, 6);
    T* ptr = array.getPointerOfModifiableDataFast<T>();
    conversion_tests::expectCopyOrView<T>(copy, ptr[0], vector[0][0]);
}

template <typename T>
void test_from_carray_toArray3D(bool copy)
{
    T carray[2][3][4] = {{{0, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}}, {{1, 0, 0, 1}, {0, 1, 0, 1}, {1, 0, 1, 0}}};
    // No extents are passed here; the test expects 2 * 3 * 4 = 24 items.
    Array array = arrayfactory::toArray3D<T>(&carray[0][0][0], copy);
    carray[0][0][0] = static_cast<T>(1);
    pybind11::print(array);
    conversion_tests::expectItems(array, 24);
    T* ptr = array.getPointerOfModifiableDataFast<T>();
    conversion_tests::expectCopyOrView<T>(copy, ptr[0], carray[0][0][0]);
}

template <typename T>
void test_from_stdarray_toArray3D(bool copy)
{
    std::array<std::array<std::array<T, 4>, 3>, 2> stdarray = {
        {{{{0, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}}}, {{{1, 0, 0, 1}, {0, 1, 0, 1}, {1, 0, 1, 0}}}}};
    Array array = arrayfactory::toArray3D<T>(&stdarray[0][0][0], copy);
    stdarray[0][0][0] = static_cast<T>(1);
    pybind11::print(array);
    conversion_tests::expectItems(array, 24);
    T* ptr = array.getPointerOfModifiableDataFast<T>();
    // As an int, so that the 8-bit types show as numbers.
    std::cout << "ptr[0]: " << static_cast<int>(ptr[0]) << std::endl;
    // The same rule as expectCopyOrView, written inline to print item 0 again before failing on
    // the view case.
    const bool same = checks::sameItem<T>(ptr[0], stdarray[0][0][0]);
    if (copy) {
        if (same) checks::fail("did not expect modification of array");
    } else if (!same) {
        std::cout << "ptr[0]: " << static_cast<int>(ptr[0]) << std::endl;
        checks::fail(conversion_tests::shareMessage);
    }
}

template <typename T>
void test_from_vector_toArray3D(bool copy)
{
    std::vector<std::vector<std::vector<T>>> vector = {{{0, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}},
                                                       {{1, 0, 0, 1}, {0, 1, 0, 1}, {1, 0, 1, 0}}};
    Array array = arrayfactory::toArray3D(vector, copy);
    vector[0][0][0] = static_cast<T>(1);
    pybind11::print(array);
    conversion_tests::expectItems(array, 24);
    T* ptr = array.getPointerOfModifiableDataFast<T>();
    conversion_tests::expectCopyOrView<T>(copy, ptr[0], vector[0][0][0]);
}

namespace conversion_tests {

// Names every conversion test instance, family by family and, within a family, type by type.
struct TESTS_EXPORT Instantiator {
    // Taking the address of each specialization odr-uses it, which makes the compiler instantiate
    // all nine conversion families for every type in Ts.
    template <typename... Ts>
    static void run()
    {
        (utils::keepAddress(&test_from_carray_toArray1D<Ts>), ...);
        (utils::keepAddress(&test_from_stdarray_toArray1D<Ts>), ...);
        (utils::keepAddress(&test_from_vector_toArray1D<Ts>), ...);
        (utils::keepAddress(&test_from_carray_toArray2D<Ts>), ...);
        (utils::keepAddress(&test_from_stdarray_toArray2D<Ts>), ...);
        (utils::keepAddress(&test_from_vector_toArray2D<Ts>), ...);
        (utils::keepAddress(&test_from_carray_toArray3D<Ts>), ...);
        (utils::keepAddress(&test_from_stdarray_toArray3D<Ts>), ...);
        (utils::keepAddress(&test_from_vector_toArray3D<Ts>), ...);
    }
};

}  // namespace conversion_tests

// Explicitly instantiates instantiateFromTypeList for Instantiator over utils::AllTypes in this
// file, where the test templates are defined.
template void utils::instantiateFromTypeList<conversion_tests::Instantiator, utils::AllTypes>();
