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
        const type_info* info = src != nullptr && typeid(*src) == typeid(Node) ? nodeType() : nullptr;
        if (info == nullptr) return base::cast(src, policy, parent);
        Node* node = src.get();
        if (handle existing = find_registered_python_instance(node, info)) return existing;
        // The object as make_new_instance makes it for a type of one C++ type whose holder fits
        // in the object (nodeType checks it), without looking the type up again: memory that
        // tp_alloc cleared, in the simple layout.
        auto made = reinterpret_steal<object>(info->type->tp_alloc(info->type, 0));
        if (!made) throw error_already_set();
        auto* inst = reinterpret_cast<instance*>(made.ptr());
        inst->simple_layout = true;
        inst->owned = true;
        value_and_holder v_h(inst, info, 0, 0);
        v_h.value_ptr() = node;
        // The holder first: should the registration fail, the object's deallocation then
        // drops its share of the node and deletes nothing.
        new (std::addressof(v_h.holder<std::shared_ptr<Node>>())) std::shared_ptr<Node>(std::forward<Pointer>(src));
        v_h.set_holder_constructed();
        register_instance(inst, node, info);
        v_h.set_instance_registered();
        return made.release();
    }

    // The Python type of Node when it holds its nodes by std::shared_ptr in the object itself,
    // as the binding module core registers it; null before.
    static const type_info* nodeType()
    {
        static const type_info* found = nullptr;
        if (found == nullptr) {
            const type_info* info = get_type_info(typeid(Node));
            if (info != nullptr && info->holder_enum_v == holder_enum_t::std_shared_ptr && info->simple_ancestors &&
                info->holder_size_in_ptrs <= instance_simple_holder_in_ptrs() && all_type_info(info->type).size() == 1) {
                found = info;
            }
        }
        return found;
    }
};

}  // namespace pybind11::detail
