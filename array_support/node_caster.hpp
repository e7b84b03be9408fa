#pragma once

// The conversions of std::shared_ptr<Node> for every module that binds it. From Python: an
// object made without its constructor (by Node.__new__ alone) holds no value and is refused
// with TypeError; None converts to a null pointer, which the library refuses by its own
// message. To Python: a node that has a Python object is given that object, else a new one
// that holds the node. Included by each unit that converts the pointer, before its first
// conversion.

#include <pybind11/pybind11.h>

#include <memory>
#include <typeinfo>
#include <utility>

#include "array_support/python_instance.hpp"
#include "core/Node.hpp"

namespace pybind11::detail {

template <>
class type_caster<std::shared_ptr<Node>> : public copyable_holder_caster<Node, std::shared_ptr<Node>> {
    using base = copyable_holder_caster<Node, std::shared_ptr<Node>>;

public:
    bool load(handle src, bool convert)
    {
        try {
            return base::load(src, convert);
        } catch (const cast_error&) {
            // An object of the type whose holder no constructor made.
            throw type_error("the object was made without its constructor (by __new__ alone) and holds no value");
        }
    }

    // A node of the type Node itself, the most common by far, is made into a Python object
    // here without pybind11's search for its most derived type, its registration steps done
    // directly: searches hand out many nodes at a time. Others (a Zone, or before the type is
    // registered) go pybind11's own way.
    static handle cast(const std::shared_ptr<Node>& src, return_value_policy policy, handle parent)
    {
        return toPython(src, policy, parent);
    }

    // A pointer given up (the items of a list of results): a new object takes it over.
    static handle cast(std::shared_ptr<Node>&& src, return_value_policy policy, handle parent)
    {
        return toPython(std::move(src), policy, parent);
    }

private:
    // Pointer is a const std::shared_ptr<Node>& to share, or a std::shared_ptr<Node> to take.
    template <typename Pointer>
    static handle toPython(Pointer&& src, return_value_policy policy, handle parent)
    {
        if (src != nullptr && typeid(*src) == typeid(Node)) {
            // Null only before src is used, when Node's objects have another layout.
            if (handle made = python_instance::objectOf<Node>(std::forward<Pointer>(src))) return made;
        }
        return base::cast(src, policy, parent);
    }
};

}  // namespace pybind11::detail
