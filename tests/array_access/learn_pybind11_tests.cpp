// tests.learn_pybind11: what pybind11 and NumPy do with raw data pointers and item access.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "tests/array_access/array_access_tests.hpp"
#include "tests/common/item_checks.hpp"

namespace py = pybind11;

void test_slicingReferences()
{
    int buffer[3] = {1, 2, 3};
    py::array_t<int> arr(3, buffer);
    auto items = arr.mutable_unchecked<1>();
    int* first = &items(0);

    // A full integer index gives a NumPy scalar; as an array it is a new zero-dimensional one.
    py::array sub = arr[py::make_tuple(0)];
    auto subItem = sub.mutable_unchecked<int, 0>();
    subItem() = 5;
    if (*first == 5) checks::fail("unexpectedly did not make copy using py::array");

    // Assigning to an accessor held in a variable replaces its cached value only.
    auto item = arr[py::make_tuple(0)];
    item = 7;
    if (*first == 7) checks::fail("unexpectedly did not make copy using accessor");
}

void test_pointerAccess()
{
    int buffer[3] = {0, 1, 2};
    py::array_t<int> arr(3, buffer);
    py::buffer_info info = arr.request();
    int* data = static_cast<int*>(info.ptr);
    data[1] = 7;
    data[2] = 5;
}
