#pragma once

// What the methods written as plain Python built-ins share (Array.from_numpy, Array.to_numpy,
// Node.add_child): Python calls them without making a bound method and without pybind11's
// overload dispatch. C++ exceptions are translated as pybind11 translates them.

#include <pybind11/pybind11.h>

namespace binding {

// body's result, or null with the Python error of the C++ exception that body threw.
template <typename F>
PyObject* translated(F&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        pybind11::detail::try_translate_exceptions();
        return nullptr;
    }
}

// Sets the type's attribute from what a CPython descriptor maker returns.
inline void setTypeAttribute(pybind11::handle type, const char* name, PyObject* made)
{
    // Only with no memory at import.
    if (made == nullptr) throw pybind11::error_already_set();  // GCOVR_EXCL_BR_LINE
    type.attr(name) = pybind11::reinterpret_steal<pybind11::object>(made);
}

}  // namespace binding
