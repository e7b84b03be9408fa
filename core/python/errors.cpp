// The Python errors of the binding: core.ArrayIndexError, and the translation of io::FileError
// into the OSError subclass of its error number.

#include "core/python/errors.hpp"

#include <cerrno>
#include <exception>

#include "core/io.hpp"

namespace py = pybind11;

namespace binding {

namespace {

// core.ArrayIndexError, made once with the module, which holds it.
PyObject* arrayIndexError = nullptr;

// OSError(errno, reason, filename) gives the subclass of the error number, whose text is
// "[Errno N] <reason>: '<filename>'".
void translateFileError(std::exception_ptr raised)
{
    try {
        // pybind11 hands over the exception it translates, never a null one.
        if (raised) std::rethrow_exception(raised);  // GCOVR_EXCL_BR_LINE
    } catch (const io::FileError& error) {
        // A wait that Python's signal handler stopped: its exception (KeyboardInterrupt) is set.
        if (error.errorNumber() == EINTR && PyErr_Occurred() != nullptr) return;
        const py::object filename = py::reinterpret_steal<py::object>(PyUnicode_DecodeFSDefault(error.filename().c_str()));
        // This and the next return: Python found no memory for the text or the error, whose
        // MemoryError stands.
        if (!filename) return;  // GCOVR_EXCL_BR_LINE
        const py::object oserror = py::reinterpret_steal<py::object>(
            PyObject_CallFunction(PyExc_OSError, "isO", error.errorNumber(), error.reason().c_str(), filename.ptr()));
        if (!oserror) return;  // GCOVR_EXCL_BR_LINE
        PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(oserror.ptr())), oserror.ptr());
    }
}

// The library's writers stop a wait that a signal interrupted when Python's handlers raise.
bool pythonHandlersRaise()
{
    // The writers run on the Python thread that called them, holding the GIL (no binding lets it
    // go): the check is for a thread of C++ alone.
    return PyGILState_Check() != 0 && PyErr_CheckSignals() != 0;  // GCOVR_EXCL_BR_LINE
}

}  // namespace

void bindErrors(py::module_& m)
{
    const py::tuple bases = py::make_tuple(py::handle(PyExc_IndexError), py::handle(PyExc_ValueError));
    arrayIndexError = PyErr_NewExceptionWithDoc("core.ArrayIndexError",
                                                "An index past an array's extent: an IndexError, and a ValueError.",
                                                bases.ptr(), nullptr);
    // Only with no memory at import.
    if (arrayIndexError == nullptr) throw py::error_already_set();  // GCOVR_EXCL_BR_LINE
    m.add_object("ArrayIndexError", py::reinterpret_steal<py::object>(arrayIndexError));
    py::register_local_exception_translator(translateFileError);
    io::setInterruptCheck(pythonHandlersRaise);
}

void raiseIndexError(const std::string& message)
{
    PyErr_SetString(arrayIndexError, message.c_str());
    throw py::error_already_set();
}

}  // namespace binding
