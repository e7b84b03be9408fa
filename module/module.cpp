// Entry of the module `tests`: a multi-phase module whose body creates the submodules and
// registers every test under its Python name.

#include <pybind11/pybind11.h>

#include "core/Node.hpp"
#include "registry.hpp"
#include "tests/common/failure_translation.hpp"

namespace py = pybind11;

namespace module {

// The module's body: its submodules, each with its tests registered.
void initTestsModule(py::module_& m)
{
    ensureFactoryInitialized();
    checks::translateFailures();
    // The submodules in their order of registration: io, then array (and its own), then the rest.
    py::module_ io = m.def_submodule("io");
    registerIoTests(io);
    registerArrayTests(m);
    const std::pair<const char*, void (*)(py::module_&)> submodules[] = {
        {"node", registerNodeTests}, {"node_factory", registerNodeFactoryTests}, {"data", registerDataTests},
        {"navigation", registerNavigationTests}, {"node_group", registerNodeGroupTests}, {"zone", registerZoneTests},
        {"utils", registerUtilsTests}, {"learn_pybind11", registerLearnPybind11Tests}};
    for (const auto& [name, registerTests] : submodules) {
        py::module_ submodule = m.def_submodule(name);
        registerTests(submodule);
    }
}

// pybind11's module facility, written out so that its create slot reports its failures: the
// facility's own create slot lets a binding-library exception (a spec name that cannot be
// hashed or turned into a str, a failing cache lookup) escape into CPython, which aborts.
// Everything else is the facility's: the version gate, the shared state, the definition,
// the slot array, the exec slot and the module cache.
PyObject* createModule(PyObject* spec, PyModuleDef* definition)
{
    try {
        return py::detail::cached_create_module(spec, definition);
    }
    PYBIND11_CATCH_INIT_EXCEPTIONS
    return nullptr;
}

}  // namespace module

static int pybind11_exec_tests(PyObject*);

PYBIND11_PLUGIN_IMPL(tests)
{
    PYBIND11_CHECK_PYTHON_VERSION
    try {
        py::detail::ensure_internals();
        static py::detail::slots_array slots = [] {
            py::detail::slots_array filled = py::detail::init_slots(&pybind11_exec_tests);
            if (filled[0].slot != Py_mod_create) throw std::logic_error("pybind11's first slot is not Py_mod_create");
            filled[0].value = reinterpret_cast<void*>(&module::createModule);
            return filled;
        }();
        static PyModuleDef definition{/* m_base */ PyModuleDef_HEAD_INIT,
                                      /* m_name */ "tests",
                                      /* m_doc */ nullptr,
                                      /* m_size */ 0,
                                      /* m_methods */ nullptr,
                                      /* m_slots */ slots.data(),
                                      /* m_traverse */ nullptr,
                                      /* m_clear */ nullptr,
                                      /* m_free */ nullptr};
        return PyModuleDef_Init(&definition);
    }
    PYBIND11_CATCH_INIT_EXCEPTIONS
    return nullptr;
}

PYBIND11_MODULE_EXEC(tests, m) { module::initTestsModule(m); }
