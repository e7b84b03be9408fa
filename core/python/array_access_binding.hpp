#pragma once

#include <pybind11/pybind11.h>

// Adds the inspection and access operations of Array (printed form, description, flat
// index, one-index views, contiguity, the ArrayMust checks) to its Python type, and the
// string-array and scalar factories to m. The Array type must already be registered in m.
void bindArrayAccess(pybind11::module_& m);
