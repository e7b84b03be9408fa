#pragma once

// The Python objects of the type Array that the array binding units make.

#include <pybind11/pybind11.h>

#include "core/Array.hpp"

namespace binding {

// A Python object of the type Array, named so in signatures as pybind11 names that type.
class ArrayObject : public pybind11::object {
public:
    using object::object;
};

// A new Python object of the type Array that takes over a new Array (one that no Python object
// holds yet).
ArrayObject newArrayObject(Array&& a);

}  // namespace binding

template <>
struct pybind11::detail::handle_type_name<binding::ArrayObject> {
    static constexpr auto name = const_name<Array>();
};
