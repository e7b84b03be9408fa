// Entry of the module `tests`: a multi-phase module whose body creates the submodules and
// registers every test under its Python name.

#include <pybind11/pybind11.h>

#include "core/Node.hpp"
#include "registry.hpp"
#include "tests/array_access/array_access_tests.hpp"

namespace py = pybind11;

void initTestsModule(py::module_& m)
{
    ensureFactoryInitialized();
    py::module_ io = m.def_submodule("io");
    registerIoTests(io);
    registerArrayTests(m);
    py::module_ node = m.def_submodule("node");
    registerNodeTests(node);
    py::module_ nodeFactory = m.def_submodule("node_factory");
    registerNodeFactoryTests(nodeFactory);
    py::module_ data = m.def_submodule("data");
    registerDataTests(data);
    py::module_ navigation = m.def_submodule("navigation");
    registerNavigationTests(navigation);
    py::module_ nodeGroup = m.def_submodule("node_group");
    registerNodeGroupTests(nodeGroup);
    py::module_ zone = m.def_submodule("zone");
    registerZoneTests(zone);
    py::module_ utils = m.def_submodule("utils");
    registerUtilsTests(utils);
    py::module_ learnPybind11 = m.def_submodule("learn_pybind11");
    learnPybind11.def("slicingReferences", &test_slicingReferences);
    learnPybind11.def("pointerAccess", &test_pointerAccess);
}

PYBIND11_MODULE(tests, m) { initTestsModule(m); }
