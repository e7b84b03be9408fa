#pragma once

// The conversions of std::shared_ptr<Node> for every module that binds it. From Python: an
// object made without its constructor (by Node.__new__ alone) holds no value and is refused
// with TypeError; None converts to a null pointer, which the library refuses by its own
// message; the object of a Python subclass of Node or Zone gives a pointer that keeps the
// object alive (node_owners). To Python: a node that has a Python object is given that object,
// else a new one that holds the node. Included by each unit that converts the pointer, before
// its first conversion.

#include <pybind11/pybind11.h>

#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

#include "array_support/python_instance.hpp"
#include "core/Node.hpp"

namespace node_owners {

// Drops the reference that a node's owner held to its Python object. The object's end may let
// its node go, and with it the owners of the node's children, whose objects then end in turn:
// a release that comes while another runs is queued and done by the outer one, so that the end
// of a deep tree of such objects nests no call per level (only where no room is left for the
// queue is it done at once).
inline void release(PyObject* object) noexcept
{
    thread_local std::vector<PyObject*> queued;
    thread_local bool releasing = false;
    if (releasing) {
        try {
            queued.push_back(object);
            return;
        } catch (...) {
        }
        python_instance::dropReference(object);
        return;
    }
    releasing = true;
    python_instance::dropReference(object);
    while (!queued.empty()) {
        PyObject* next = queued.back();
        queued.pop_back();
        python_instance::dropReference(next);
    }
    releasing = false;
}

// Whether object is of a class defined in Python (a subclass of Node or Zone), whose class and
// attributes live in the object alone, rather than of a class that pybind11 registered.
inline bool ofPythonSubclass(PyObject* object)
{
    const pybind11::detail::type_info* registered = pybind11::detail::get_type_info(Py_TYPE(object));
    return registered == nullptr || registered->type != Py_TYPE(object);
}

// An owner of node, the value of object, that holds object: the object holds the node through
// its own holder, so a parent or a group that holds the node by this owner keeps the object,
// with its class and attributes, as long as it holds the node. No cycle: the object's holder
// is another owner, and the object goes when the last owner made here goes.
inline std::shared_ptr<Node> keepingObject(PyObject* object, Node* node)
{
    Py_INCREF(object);
    // Should the owner's block find no memory, the deleter runs and drops the reference again.
    std::shared_ptr<void> owner(object, [](void* held) { release(static_cast<PyObject*>(held)); });
    return std::shared_ptr<Node>(std::move(owner), node);
}

}  // namespace node_owners

namespace pybind11::detail {

template <>
class type_caster<std::shared_ptr<Node>> : public copyable_holder_caster<Node, std::shared_ptr<Node>> {
    using base = copyable_holder_caster<Node, std::shared_ptr<Node>>;

public:
    bool load(handle src, bool convert)
    {
        bool loaded = false;
        try {
            loaded = base::load(src, convert);
        } catch (const cast_error&) {
            // An object of the type whose holder no constructor made.
            throw type_error("the object was made without its constructor (by __new__ alone) and holds no value");
        }
        // Node's own objects, by far the most common, are told apart by their type alone.
        if (loaded && shared_ptr_storage && Py_TYPE(src.ptr()) != typeinfo->type &&
            node_owners::ofPythonSubclass(src.ptr())) {
            shared_ptr_storage = node_owners::keepingObject(src.ptr(), shared_ptr_storage.get());
        }
        return loaded;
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
