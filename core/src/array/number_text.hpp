#pragma once

// The decimal text of one item, as the library's messages and printed arrays show it.

#include <charconv>
#include <string>
#include <system_error>
#include <type_traits>

namespace core_detail {

// Integers exactly (one-byte ones as numbers, bool as 0 or 1), floating-point values in the
// shortest form that reads back to the same value.
template <typename T>
std::string numberText(T value)
{
    if constexpr (std::is_same_v<T, bool>) {
        return value ? "1" : "0";
    } else {
        char buffer[64];
        std::to_chars_result result;
        if constexpr (std::is_floating_point_v<T>) {
            result = std::to_chars(buffer, buffer + sizeof buffer, value);
        } else {
            result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::conditional_t<
                                       std::is_signed_v<T>, long long, unsigned long long>>(value));
        }
        if (result.ec != std::errc()) return "?";
        return std::string(buffer, result.ptr);
    }
}

}  // namespace core_detail
