#pragma once

// The element types of the array code picked once per call: a number or a bool (one or two
// codes), and the exact comparison of two numbers of any element types.

#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "core/ArrayType.hpp"
#include "elementwise.hpp"

namespace core_detail {

template <typename T>
using Tag = element_types::Tag<T>;

// Calls f(Tag<T>{}) for the element type of a code that holds a number or a bool, picked once
// per call; string and None codes are refused.
template <typename F>
decltype(auto) dispatchNumberOrBool(ArrayTypeId id, F&& f)
{
    if (itemSizeOfType(id) == 0) {
        throw std::invalid_argument("operation needs an array of numbers, got element type code " +
                                    std::to_string(static_cast<int>(id)));
    }
    return withElementTypeOf(id, std::forward<F>(f));
}

// Calls f(Tag<A>{}, Tag<B>{}) for the element types of two codes that each hold a number or a
// bool, both picked once per call.
template <typename F>
decltype(auto) dispatchNumberOrBoolPair(ArrayTypeId a, ArrayTypeId b, F&& f)
{
    return dispatchNumberOrBool(a, [&](auto ta) -> decltype(auto) {
        return dispatchNumberOrBool(b, [&](auto tb) -> decltype(auto) { return f(ta, tb); });
    });
}

// Exact comparison of two numbers of any element types, without lossy conversions (long
// double holds every 64-bit integer exactly).
template <typename A, typename B>
bool sameValue(A a, B b)
{
    if constexpr (std::is_same_v<A, B>) {
        return a == b;
    } else if constexpr (std::is_floating_point_v<A> && std::is_floating_point_v<B>) {
        // float widens to double exactly.
        return static_cast<double>(a) == static_cast<double>(b);
    } else if constexpr ((std::is_floating_point_v<A> && sizeof(B) <= 4) ||
                         (std::is_floating_point_v<B> && sizeof(A) <= 4)) {
        // double holds every integer of up to 32 bits exactly.
        return static_cast<double>(a) == static_cast<double>(b);
    } else if constexpr (std::is_floating_point_v<A> || std::is_floating_point_v<B>) {
        return static_cast<long double>(a) == static_cast<long double>(b);
    } else if constexpr (std::is_same_v<A, bool> || std::is_same_v<B, bool>) {
        return static_cast<long>(a) == static_cast<long>(b);
    } else {
        return std::cmp_equal(a, b);
    }
}

}  // namespace core_detail
