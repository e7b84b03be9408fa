#pragma once

// Element types of the library, named as the Python side names them.

#include <stdexcept>
#include <string>
#include <utility>

#include "core/ArrayType.hpp"

namespace binding {

// Calls f(Tag<T>{}) for an element type given by its name ("float32" and "float64" stand for
// float and double as well).
template <typename F>
decltype(auto) withElementType(const std::string& name, F&& f)
{
    const ArrayTypeId id = elementTypeNamed(name);
    if (id == ArrayTypeId::None) throw std::invalid_argument("unknown element type '" + name + "'");
    return withElementTypeOf(id, std::forward<F>(f));
}

}  // namespace binding
