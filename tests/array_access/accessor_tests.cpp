// A 3x3 matrix carried from a buffer through NumPy, Array and NumPy again, read (and once
// written) through pybind11's unchecked accessors, for the ten numeric element types.

#include <string>
#include <type_traits>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "array_support/arraybridge.hpp"
#include "core/Array.hpp"
#include "tests/array_access/array_access_tests.hpp"
#include "tests/common/item_checks.hpp"
#include "typelist.hpp"

namespace py = pybind11;

namespace accessor_tests {

// An item as the messages write it: floating values with six decimals, one- and two-byte
// integers widened to int, the others as they are.
template <typename T>
std::string itemText(T value)
{
    if constexpr (std::is_integral_v<T> && sizeof(T) < sizeof(int)) {
        return std::to_string(static_cast<int>(value));
    } else {
        return std::to_string(value);
    }
}

// Every position (i, j) of the accessor against the buffer item at a.getFlatIndex({i, j}),
// in row-major order; the first difference ends the test.
template <typename T, typename Accessor>
void expectBufferItems(const Array& a, const Accessor& accessor, const T (&buffer)[9])
{
    for (size_t i = 0; i < a.shape()[0]; ++i) {
        for (size_t j = 0; j < a.shape()[1]; ++j) {
            const size_t flat = a.getFlatIndex({i, j});
            const auto ii = static_cast<py::ssize_t>(i);
            const auto jj = static_cast<py::ssize_t>(j);
            if (flat >= 9) {
                checks::fail("getFlatIndex({" + std::to_string(i) + "," + std::to_string(j) + "}) gave " +
                             std::to_string(flat) + ", past the 9 items of the buffer");
            }
            if (!checks::sameItem(buffer[flat], static_cast<T>(accessor(ii, jj)))) {
                checks::fail("data(" + std::to_string(i) + "," + std::to_string(j) + ")=" +
                             itemText<T>(accessor(ii, jj)) + " != expected[" + std::to_string(flat) +
                             "]=" + itemText(buffer[flat]));
            }
        }
    }
}

// The Array over a NumPy copy of the buffer; the NumPy handle is dropped at once, so that
// the Array alone keeps the NumPy memory alive.
template <typename T>
Array arrayOverNumPyCopy(const T (&buffer)[9])
{
    return arraybridge::arrayFromPyArray(py::array_t<T>(std::vector<py::ssize_t>{3, 3}, buffer));
}

}  // namespace accessor_tests

template <typename T>
void test_getAccessorOfReadOnlyData()
{
    T buffer[9];
    for (int k = 0; k < 9; ++k) buffer[k] = static_cast<T>(k + 1);
    Array a = accessor_tests::arrayOverNumPyCopy(buffer);
    py::array second = a.getPyArray();
    auto accessor = second.unchecked<T, 2>();
    accessor_tests::expectBufferItems(a, accessor, buffer);
}

template <typename T>
void test_getAccessorOfModifiableData()
{
    T buffer[9];
    for (int k = 0; k < 9; ++k) buffer[k] = static_cast<T>(k + 1);
    Array a = accessor_tests::arrayOverNumPyCopy(buffer);
    py::array second = a.getPyArray();
    auto accessor = second.mutable_unchecked<T, 2>();
    accessor(1, 1) = T(0);
    buffer[4] = T(0);
    accessor_tests::expectBufferItems(a, accessor, buffer);
}

// Names the twenty accessor instances, read-only ones first, so that all of them exist.
struct TESTS_EXPORT InstantiatorAccessors {
    template <typename... Ts>
    static void run()
    {
        (utils::keepAddress(&test_getAccessorOfReadOnlyData<Ts>), ...);
        (utils::keepAddress(&test_getAccessorOfModifiableData<Ts>), ...);
    }
};

template void utils::instantiateFromTypeList<InstantiatorAccessors, utils::NumericTypes>();
