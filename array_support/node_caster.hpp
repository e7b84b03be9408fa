#pragma once

// The conversion of a Python node to std::shared_ptr<Node> for every module that binds it: an
// object made without its constructor (by Node.__new__ alone) holds no value, where pybind11's
// own conversion would hand on a null pointer; it is refused with TypeError. None still converts
// to a null pointer, which the library refuses by its own message. Included by each unit that
// converts the pointer, before its first conversion.

#include <pybind11/pybind11.h>

#include <memory>

#include "core/Node.hpp"

namespace pybind11::detail {

template <>
class type_caster<std::shared_ptr<Node>> : public copyable_holder_caster<Node, std::shared_ptr<Node>> {
public:
    bool load(handle src, bool convert)
    {
        if (!copyable_holder_caster<Node, std::shared_ptr<Node>>::load(src, convert)) return false;
        if (value == nullptr && !src.is_none()) {
            throw type_error("the object was made without its constructor (by __new__ alone) and holds no value");
        }
        return true;
    }
};

}  // namespace pybind11::detail
