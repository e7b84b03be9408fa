#pragma once

#include <pybind11/pybind11.h>

// Adds to m the factories of arrays: of a shape and element type (empty, zeros, full), from
// NumPy buffers and Python sequences, uniform ranges, and views over NumPy memory that own
// nothing. The Array type must already be registered in m.
void bindArrayFactories(pybind11::module_& m);
