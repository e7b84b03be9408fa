#pragma once

// Python objects of a bound type that holds its values by std::shared_ptr in the object itself
// (Node, Array), made as pybind11 makes them but without its searches: the type's record is
// found once, and the object is laid out, given its holder and registered directly.

#include <pybind11/pybind11.h>

#include <memory>
#include <typeinfo>
#include <utility>

namespace python_instance {

namespace pyd = pybind11::detail;

// Drops a reference to a Python object from C++, where the last holder may let go on any path:
// under the interpreter lock, taken only where this thread does not hold it already; while the
// interpreter is shutting down the reference is left to it.
inline void dropReference(PyObject* object) noexcept
{
    if (object == nullptr || Py_IsFinalizing()) return;
    if (PyGILState_Check()) {
        Py_DECREF(object);
        return;
    }
    const PyGILState_STATE state = PyGILState_Ensure();
    Py_DECREF(object);
    PyGILState_Release(state);
}

// pybind11's record of T when its objects hold a std::shared_ptr<T> in the simple layout (one
// C++ type, the holder inside the object); null before T is registered, or for another layout.
template <typename T>
const pyd::type_info* simpleSharedType()
{
    static const pyd::type_info* found = nullptr;
    if (found == nullptr) {
        const pyd::type_info* info = pyd::get_type_info(typeid(T));
        // Node and Array, the types asked for, are registered before the first call, with a
        // holder std::shared_ptr and no base bound: the other sides are those of a type bound
        // otherwise.
        if (info != nullptr && info->holder_enum_v == pyd::holder_enum_t::std_shared_ptr && info->simple_ancestors &&  // GCOVR_EXCL_BR_LINE
            info->holder_size_in_ptrs <= pyd::instance_simple_holder_in_ptrs() &&  // GCOVR_EXCL_BR_LINE
            pyd::all_type_info(info->type).size() == 1) {
            found = info;
        }
    }
    return found;
}

// A new object of the type of info (from simpleSharedType<T>) that holds src, which is not
// null. The caller knows that src's value has no Python object yet. Pointer is a
// const std::shared_ptr<T>& to share or a std::shared_ptr<T> to take over.
template <typename T, typename Pointer>
pybind11::handle newObject(const pyd::type_info* info, Pointer&& src)
{
    T* value = src.get();
    // Memory that tp_alloc cleared, as make_new_instance lays it out for one C++ type.
    auto made = pybind11::reinterpret_steal<pybind11::object>(info->type->tp_alloc(info->type, 0));
    // The guarded tp_alloc of Node and Array throws rather than return null (type_guards.cpp).
    if (!made) throw pybind11::error_already_set();  // GCOVR_EXCL_BR_LINE
    auto* inst = reinterpret_cast<pyd::instance*>(made.ptr());
    inst->simple_layout = true;
    inst->owned = true;
    pyd::value_and_holder v_h(inst, info, 0, 0);
    v_h.value_ptr() = value;
    // The holder first: should the registration fail, the object's deallocation then drops its
    // share of the value and deletes nothing else.
    new (std::addressof(v_h.holder<std::shared_ptr<T>>())) std::shared_ptr<T>(std::forward<Pointer>(src));
    v_h.set_holder_constructed();
    pyd::register_instance(inst, value, info);
    v_h.set_instance_registered();
    return made.release();
}

// Whether object is of the type of info itself (not a subclass), whose value, null for an
// object made by __new__ alone, is then at value.
template <typename T>
bool exactValueOf(const pyd::type_info* info, PyObject* object, T*& value)
{
    if (Py_TYPE(object) != info->type) return false;
    value = static_cast<T*>(reinterpret_cast<pyd::instance*>(object)->simple_value_holder[0]);
    return true;
}

// The holder of an object of the type of info itself (not a subclass); null for another type,
// or for an object made by __new__ alone, which holds none.
template <typename T>
const std::shared_ptr<T>* exactHolderOf(const pyd::type_info* info, PyObject* object)
{
    if (Py_TYPE(object) != info->type) return nullptr;
    pyd::value_and_holder v_h(reinterpret_cast<pyd::instance*>(object), info, 0, 0);
    return v_h.holder_constructed() ? &v_h.holder<std::shared_ptr<T>>() : nullptr;
}

// The object of src: the one it has, else a new one; null when T's objects are not laid out
// for newObject, for the caller to take pybind11's own way.
template <typename T, typename Pointer>
pybind11::handle objectOf(Pointer&& src)
{
    const pyd::type_info* info = simpleSharedType<T>();
    // Node's objects have the simple layout (above).
    if (info == nullptr) return {};  // GCOVR_EXCL_BR_LINE
    if (pybind11::handle existing = pyd::find_registered_python_instance(src.get(), info)) return existing;  // with a new reference
    return newObject<T>(info, std::forward<Pointer>(src));
}

}  // namespace python_instance
