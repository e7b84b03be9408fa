#pragma once

// Whether a floating value converts into an integer element type.

#include <cmath>
#include <limits>

namespace core_detail {

// Whether a floating value, truncated toward zero, lands inside the integer type T: false for
// NaN and the infinities. The lowest value of T is a power of two, exact in a double, while
// lowest - 1 is not for 64-bit integers; max + 1 is a power of two too.
template <typename T>
bool truncatesInto(double value)
{
    return std::isfinite(value) && std::trunc(value) >= static_cast<double>(std::numeric_limits<T>::lowest()) &&
           value < static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
}

}  // namespace core_detail
