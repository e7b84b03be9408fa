#pragma once

// Element types of the library, named as the Python side names them.

#include <stdexcept>
#include <string>
#include <utility>

#include "core/ArrayType.hpp"
#include "core/ElementTypes.hpp"

namespace binding {

template <typename T>
struct Tag {
    using type = T;
};

namespace detail {

template <typename F, typename T, typename... Rest>
decltype(auto) withElementTypeIn(const std::string& name, F&& f, element_types::Pack<T, Rest...>)
{
    if (name == ArrayElement<T>::name) return f(Tag<T>{});
    if constexpr (sizeof...(Rest) == 0) {
        throw std::invalid_argument("unknown element type '" + name + "'");
    } else {
        return withElementTypeIn(name, std::forward<F>(f), element_types::Pack<Rest...>{});
    }
}

}  // namespace detail

// Calls f(Tag<T>{}) for an element type given by its name ("float32" and "float64" stand for
// float and double as well).
template <typename F>
decltype(auto) withElementType(const std::string& name, F&& f)
{
    const std::string& canonical = name == "float32" ? "float" : name == "float64" ? "double" : name;
    return detail::withElementTypeIn(canonical, std::forward<F>(f), element_types::All{});
}

}  // namespace binding
