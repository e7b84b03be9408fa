#pragma once

// Registration of tests as Python functions, once per element type for template families.
// The macros make each Python name from the test's own symbol, so that a name and the
// function bound to it cannot disagree.

#include <pybind11/pybind11.h>

#include <string>

#include "array_support/node_caster.hpp"
#include "core/ArrayType.hpp"
#include "typelist.hpp"

namespace registry {

namespace py = pybind11;

template <typename T>
using Tag = element_types::Tag<T>;

// Defines base + "_" + suffix for every type of the list, in list order, bound to the
// instance that instanceOf(Tag<T>{}) returns.
template <typename... Ts, typename F>
void registerTypedTest(py::module_& m, const std::string& base, utils::TypeList<Ts...>, F instanceOf)
{
    (m.def((base + "_" + ArrayElement<Ts>::name).c_str(), instanceOf(Tag<Ts>{})), ...);
}

}  // namespace registry

// test_NAME, registered as NAME.
#define REGISTER_TEST(MODULE, NAME) (MODULE).def(#NAME, &test_##NAME)

// NAMESPACE::test_NAME, registered as NAME.
#define REGISTER_TEST_IN(MODULE, NAMESPACE, NAME) (MODULE).def(#NAME, &NAMESPACE::test_##NAME)

// FUNCTION, registered under its own name; further arguments (argument names and defaults,
// docstring) go to the binding.
#define REGISTER_FULL_NAME(MODULE, FUNCTION, ...) (MODULE).def(#FUNCTION, &FUNCTION __VA_OPT__(, ) __VA_ARGS__)

// The family of the template test_NAME over the types of LIST, under the base name NAME.
#define REGISTER_TYPED_TEST(MODULE, NAME, LIST)                  \
    registry::registerTypedTest(MODULE, #NAME, LIST{}, [](auto tag) { \
        return &test_##NAME<typename decltype(tag)::type>;       \
    })

void registerArrayTests(pybind11::module_& tests);
void registerNodeTests(pybind11::module_& node);
void registerNodeFactoryTests(pybind11::module_& nodeFactory);
void registerDataTests(pybind11::module_& data);
void registerNodeGroupTests(pybind11::module_& nodeGroup);
void registerNavigationTests(pybind11::module_& navigation);
void registerZoneTests(pybind11::module_& zone);
void registerUtilsTests(pybind11::module_& utils);
void registerLearnPybind11Tests(pybind11::module_& learnPybind11);
void registerIoTests(pybind11::module_& io);
