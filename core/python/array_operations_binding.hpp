#pragma once

#include <pybind11/pybind11.h>

// Adds to m the comparison, assignment and compound operators of Array, as functions that
// work in place on the Array they are given.
void bindArrayOperations(pybind11::module_& m);
