#pragma once

// The Python errors of the binding that pybind11 does not make: a tree file that the system
// refuses is an OSError (FileNotFoundError, PermissionError, ...) with the file's name, and an
// index past an array's extent is core.ArrayIndexError, an IndexError that is a ValueError too.

#include <pybind11/pybind11.h>

#include <string>

namespace binding {

// Makes core.ArrayIndexError, registers the translation of io::FileError for the module, and
// lets Python's signal handlers stop a writer's wait (io::setInterruptCheck).
void bindErrors(pybind11::module_& m);

// Raises core.ArrayIndexError with the message.
[[noreturn]] void raiseIndexError(const std::string& message);

}  // namespace binding
