#pragma once

#include <pybind11/pybind11.h>

#include "core/Node.hpp"

// Registers Zone, a subclass of the Python type of Node, in m.
void bindZone(pybind11::module_& m, pybind11::class_<Node, pybind11::smart_holder>& node);
