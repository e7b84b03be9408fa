#pragma once

#include <pybind11/pybind11.h>

// Guards every class of the module against what pybind11 leaves unchecked: an object made
// without its constructor (by Type.__new__ alone) is refused with TypeError wherever a method
// or an argument conversion needs its C++ value, and a failed allocation while a Python object
// is made for a C++ value becomes MemoryError and leaves no half-made object behind. Called
// once, after all classes of the module are registered.
void guardBoundTypes(pybind11::module_& m);
