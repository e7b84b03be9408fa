#pragma once

// The translation of a failed expectation (checks::Failure) into the Python exception of its
// kind, for the modules whose functions run tests.

#include <pybind11/pybind11.h>

#include <exception>

#include "tests/common/item_checks.hpp"

namespace checks {

// Raises the failure as its kind of exception carrying the message alone, with the check's C++
// file, line and function in its attribute check_location.
inline void raiseFailure(const Failure& failure)
{
    PyErr_SetString(failure.kind() == Failure::Kind::ValueError ? PyExc_ValueError : PyExc_RuntimeError,
                    failure.what());
    PyObject* raised = PyErr_GetRaisedException();
    const std::source_location& where = failure.where();
    PyObject* location = Py_BuildValue("(sIs)", where.file_name(), where.line(), where.function_name());
    // Without its location the failure still stands as it is.
    if (location == nullptr || PyObject_SetAttrString(raised, "check_location", location) != 0) PyErr_Clear();
    Py_XDECREF(location);
    PyErr_SetRaisedException(raised);
}

// Translates the failures that the functions of the module being made throw.
inline void translateFailures()
{
    pybind11::register_local_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) std::rethrow_exception(thrown);
        } catch (const Failure& failure) {
            raiseFailure(failure);
        }
    });
}

}  // namespace checks
