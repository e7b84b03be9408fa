#pragma once

// The binding units of core/python: each registers one part of the library in the module core
// through the one function declared here, and core_module.cpp calls them in this order.

#include <pybind11/pybind11.h>

#include <memory>

// Declared only: the array units compile without Node.hpp, and the other units without the
// array headers that they do not include themselves, so that touching one rebuilds one object.
class Node;

// Adds the tree operations to the Python type of Node and registers NodeGroup in m.
void bindNodeTree(pybind11::module_& m, pybind11::class_<Node, std::shared_ptr<Node>>& node);

// Registers Navigation in m and adds Node.pick() to the Python type of Node.
void bindNavigation(pybind11::module_& m, pybind11::class_<Node, std::shared_ptr<Node>>& node);

// Registers Zone in m, a subclass of the Python type of Node, which must already be registered.
void bindZone(pybind11::module_& m);

// Registers the Python type of Array in m: construction, properties, the element type check,
// the printed forms, and from_numpy and to_numpy.
void bindArray(pybind11::module_& m);

// Adds to m the comparison, assignment and compound operators of Array, as functions that
// work in place on the Array they are given.
void bindArrayOperations(pybind11::module_& m);

// Adds the inspection and access operations of Array (printed form, description, flat
// index, one-index views, contiguity, the ArrayMust checks) to its Python type, and the
// string-array and scalar factories to m. The Array type must already be registered in m.
void bindArrayAccess(pybind11::module_& m);

// Adds to m the factories of arrays: of a shape and element type (empty, zeros, full), from
// NumPy buffers and Python sequences, uniform ranges, and views over NumPy memory that own
// nothing. The Array type must already be registered in m.
void bindArrayFactories(pybind11::module_& m);

// Adds to m the conversions of sizes between Python and the library (to_size_vector,
// to_ssize_vector).
void bindSizeConversions(pybind11::module_& m);
