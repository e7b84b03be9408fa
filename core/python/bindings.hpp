#pragma once

#include <pybind11/pybind11.h>

// Registers the Python type of Array in m: construction, properties, the element type check,
// the printed forms, and from_numpy and to_numpy.
void bindArray(pybind11::module_& m);
