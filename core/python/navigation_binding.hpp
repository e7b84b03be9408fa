#pragma once

#include <pybind11/pybind11.h>

#include "core/Node.hpp"

// Registers Navigation in m and adds Node.pick() to the Python type of Node.
void bindNavigation(pybind11::module_& m, pybind11::class_<Node, pybind11::smart_holder>& node);
