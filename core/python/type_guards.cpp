// The guards that guardBoundTypes puts on every class of the module: a __new__, tp_new and
// tp_alloc of their own, and the registration of a new object that leaves nothing half made.

#include "core/python/type_guards.hpp"

#include <new>
#include <unordered_map>

namespace py = pybind11;

namespace {

// pybind11 finds no C++ value in an object that no constructor has built, and asks the type
// for raw memory of its size to stand for the value, which would then be used as an object
// that was never constructed. This is that request, refused.
void* refuseUnbuilt(size_t /*size*/)
{
    throw py::type_error("the object was made without its constructor (by __new__ alone) and holds no value");
}

// pybind11 uses what tp_alloc returns without a check; a failure is thrown instead, and
// guardedNew turns it into MemoryError where Python itself makes the object.
PyObject* allocateOrThrow(PyTypeObject* type, Py_ssize_t items)
{
    PyObject* made = PyType_GenericAlloc(type, items);
    if (made == nullptr) {
        PyErr_Clear();
        throw std::bad_alloc();
    }
    return made;
}

PyObject* guardedNew(PyTypeObject* type, PyObject* args, PyObject* names) noexcept
{
    try {
        return py::detail::pybind11_object_new(type, args, names);
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
}

// Type.__new__(subtype, ...) of a guarded type, as Python's own __new__ of a type is: that of the
// base class refuses to call a tp_new that differs from the base's.
PyObject* newObject(PyObject* type, PyObject* args, PyObject* names) noexcept
{
    if (PyTuple_GET_SIZE(args) < 1 || !PyType_Check(PyTuple_GET_ITEM(args, 0)) ||
        !PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(args, 0)),
                          reinterpret_cast<PyTypeObject*>(type))) {
        PyErr_Format(PyExc_TypeError, "%s.__new__(X): X must be a subtype of %s",
                     reinterpret_cast<PyTypeObject*>(type)->tp_name, reinterpret_cast<PyTypeObject*>(type)->tp_name);
        return nullptr;
    }
    auto* subtype = reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(args, 0));
    PyObject* rest = PyTuple_GetSlice(args, 1, PyTuple_GET_SIZE(args));
    if (rest == nullptr) return nullptr;
    PyObject* made = guardedNew(subtype, rest, names);
    Py_DECREF(rest);
    return made;
}

PyMethodDef newMethod{"__new__", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(newObject)),
                      METH_VARARGS | METH_KEYWORDS, "Create and return a new object (its constructor is __init__)"};

// The type's own registration of a new object with its value and holder, by type; kept for the
// whole life of the process, since Python may make objects until its very end.
using InitInstance = void (*)(py::detail::instance*, const void*);
auto* const originalInit = new std::unordered_map<const py::detail::type_info*, InitInstance>();

// Registers the object and makes its holder; when that fails the object is left holding
// nothing, so that its deallocation neither deletes a value that another holder owns (or that
// the failed holder already deleted) nor looks it up among the registered objects.
void guardedInitInstance(py::detail::instance* inst, const void* holder)
{
    const py::detail::type_info* info = py::detail::get_type_info(Py_TYPE(inst));
    try {
        originalInit->at(info)(inst, holder);
    } catch (...) {
        for (auto vh : py::detail::values_and_holders(inst)) {
            if (vh.holder_constructed()) continue;
            const bool registered = vh.instance_registered();
            if (registered) {
                py::detail::deregister_instance(inst, vh.value_ptr(), vh.type);
                vh.set_instance_registered(false);
            }
            // A value that the object owns alone, and that no failed holder took, still goes with it.
            if (holder == nullptr && !registered && inst->owned) continue;
            vh.value_ptr() = nullptr;
        }
        throw;
    }
}

}  // namespace

void guardBoundTypes(py::module_& m)
{
    for (const auto item : m.attr("__dict__").cast<py::dict>()) {
        if (!PyType_Check(item.second.ptr())) continue;
        auto* type = reinterpret_cast<PyTypeObject*>(item.second.ptr());
        py::detail::type_info* info = py::detail::get_type_info(type);
        // An alias of a class (a name bound to a class under another name) has the type_info
        // of that class, guarded under the class's own name: never in this module.
        if (info == nullptr || info->type != type) continue;  // GCOVR_EXCL_BR_LINE
        info->operator_new = refuseUnbuilt;
        originalInit->emplace(info, info->init_instance);
        info->init_instance = guardedInitInstance;
        type->tp_alloc = allocateOrThrow;
        PyObject* function = PyCFunction_NewEx(&newMethod, item.second.ptr(), nullptr);
        // Only with no memory at import.
        if (function == nullptr) throw py::error_already_set();  // GCOVR_EXCL_BR_LINE
        item.second.attr("__new__") = py::reinterpret_steal<py::object>(function);
        // Setting __new__ made tp_new call it; the slot itself is the guarded one.
        type->tp_new = guardedNew;
        PyType_Modified(type);
    }
}
