#pragma once

#include <pybind11/pybind11.h>

#include "core/Node.hpp"

// Adds the tree operations to the Python type of Node and registers NodeGroup in m.
void bindNodeTree(pybind11::module_& m, pybind11::class_<Node, pybind11::smart_holder>& node);
