// Entry of the module `tests`: a multi-phase module whose body creates the submodules and
// registers every test under its Python name.

#include <pybind11/pybind11.h>

#include "core/Node.hpp"
#include "registry.hpp"

namespace py = pybind11;

void initTestsModule(py::module_& m)
{
    ensureFactoryInitialized();
    m.def_submodule("io");
    registerArrayTests(m);
    m.def_submodule("node");
    m.def_submodule("node_factory");
    m.def_submodule("data");
    m.def_submodule("navigation");
    m.def_submodule("node_group");
    m.def_submodule("zone");
    py::module_ utils = m.def_submodule("utils");
    registerUtilsTests(utils);
    m.def_submodule("learn_pybind11");
}

PYBIND11_MODULE(tests, m) { initTestsModule(m); }
