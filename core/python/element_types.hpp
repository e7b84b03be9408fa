#pragma once

// Element types of the library, named as the Python side names them.

#include <pybind11/pybind11.h>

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

// value as an item of element type T, converted as pybind11 converts an argument; a value of
// another kind is a TypeError that names it and the element type as the caller named it.
template <typename T>
T itemValue(const pybind11::handle& value, const std::string& dtype)
{
    pybind11::detail::make_caster<T> caster;
    if (!caster.load(value, true)) {
        const std::string kind = pybind11::str(pybind11::type::handle_of(value).attr("__name__"));
        throw pybind11::type_error(pybind11::repr(value).cast<std::string>() + " (" + kind +
                                   ") is not a value of element type " + dtype);
    }
    return pybind11::detail::cast_op<T>(std::move(caster));
}

}  // namespace binding
