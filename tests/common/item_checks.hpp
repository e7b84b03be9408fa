#pragma once

// Item comparison and failure reporting shared by the tests.

#include <cmath>
#include <limits>
#include <source_location>
#include <string>
#include <type_traits>

#include <pybind11/detail/common.h>

namespace checks {

// Integers and bool compare exactly; float and double are equal when they differ by less
// than the machine epsilon of their type, so a NaN is never equal to anything.
template <typename T>
bool sameItem(T item, T expected)
{
    if constexpr (std::is_floating_point_v<T>) {
        return std::abs(item - expected) < std::numeric_limits<T>::epsilon();
    } else {
        return item == expected;
    }
}

// A failed expectation. Python sees an exception of the given kind carrying the message alone,
// with the check's C++ file, line and function in its attribute check_location, so that a
// failure report can point at the check.
class Failure : public pybind11::builtin_exception {
public:
    Failure(PyObject* kind, const std::string& message, const std::source_location& where)
        : builtin_exception(message), kind_(kind), where_(where)
    {
    }

    void set_error() const override
    {
        PyErr_SetString(kind_, what());
        PyObject* raised = PyErr_GetRaisedException();
        PyObject* location = Py_BuildValue("(sIs)", where_.file_name(), where_.line(), where_.function_name());
        // Without its location the failure still stands as it is.
        if (location == nullptr || PyObject_SetAttrString(raised, "check_location", location) != 0) PyErr_Clear();
        Py_XDECREF(location);
        PyErr_SetRaisedException(raised);
    }

private:
    PyObject* kind_;
    std::source_location where_;
};

// A failed expectation; Python sees a ValueError carrying the message.
[[noreturn]] inline void fail(const std::string& message, std::source_location where = std::source_location::current())
{
    throw Failure(PyExc_ValueError, message, where);
}

// A failed expectation of the tests that report a RuntimeError.
[[noreturn]] inline void failRuntime(const std::string& message,
                                     std::source_location where = std::source_location::current())
{
    throw Failure(PyExc_RuntimeError, message, where);
}

}  // namespace checks
