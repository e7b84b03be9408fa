// Registry of tests.array and tests.array.factory.

#include <pybind11/pybind11.h>

#include "registry.hpp"
#include "tests/array_factory/array_factory_tests.hpp"

namespace py = pybind11;

namespace {

void registerUniformFromCountTests(py::module_& factory)
{
    (void)factory;
}

}  // namespace

void registerArrayTests(py::module_& tests)
{
    py::module_ array = tests.def_submodule("array");
    py::module_ factory = array.def_submodule("factory", "Array factory tests submodule");
    registerUniformFromCountTests(factory);
}
