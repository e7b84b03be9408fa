#pragma once

// Arrays that the comparison, assignment and arithmetic tests build.

#include <array>
#include <vector>

#include "array_support/arrayfactory.hpp"

namespace fixtures {

// An array of the shape in C order whose every item is T(1) (true for bool), written
// through the pointer to its first item.
template <typename T>
Array allOnes(const std::vector<size_t>& shape)
{
    Array array = arrayfactory::empty<T>(shape, 'C');
    T* items = array.getPointerOfModifiableDataFast<T>();
    for (size_t i = 0; i < array.size(); ++i) items[i] = static_cast<T>(1);
    return array;
}

// A one-dimensional float64 array owning a copy of three values; the buffer it was made
// from is gone when it returns.
inline Array threeDoubles(double a, double b, double c)
{
    const std::array<double, 3> buffer = {a, b, c};
    return arrayfactory::toArray1D<double>(buffer.data(), 3, true);
}

}  // namespace fixtures
