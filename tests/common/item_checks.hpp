#pragma once

// Item comparison and failure reporting shared by the tests.

#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

#include <pybind11/detail/common.h>

namespace checks {

// Integers and bool compare exactly; float and double are equal when they differ by less
// than the machine epsilon of their type, so a NaN is never equal to anything.
template <typename T>
bool sameItem(T item, T expected)
{
    if constexpr (std::is_floating_point_v<T>) {
        return std::abs(item - expected) < std::numeric_limits<T>::epsilon();
    } else {
        return item == expected;
    }
}

// A failed expectation; Python sees a ValueError carrying the message.
[[noreturn]] inline void fail(const std::string& message) { throw pybind11::value_error(message); }

}  // namespace checks
