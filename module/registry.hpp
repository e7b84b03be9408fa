#pragma once

// Registration of tests as Python functions, once per element type for template families.

#include <pybind11/pybind11.h>

#include <string>

#include "core/ArrayType.hpp"
#include "typelist.hpp"

namespace registry {

namespace py = pybind11;

template <typename T>
struct Tag {
    using type = T;
};

// Defines base + "_" + suffix for every type of the list, in list order, bound to the
// instance that instanceOf(Tag<T>{}) returns.
template <typename... Ts, typename F>
void registerTypedTest(py::module_& m, const std::string& base, utils::TypeList<Ts...>, F instanceOf)
{
    (m.def((base + "_" + ArrayElement<Ts>::name).c_str(), instanceOf(Tag<Ts>{})), ...);
}

}  // namespace registry

// The instance of a test template for the type of a registry tag.
#define TEST_INSTANCE(TEMPLATE) [](auto tag) { return &TEMPLATE<typename decltype(tag)::type>; }

// Registers the family of TEMPLATE over LIST under the base name BASE.
#define REGISTER_TYPED_TEST(MODULE, BASE, TEMPLATE, LIST) \
    registry::registerTypedTest(MODULE, BASE, LIST{}, TEST_INSTANCE(TEMPLATE))

void registerArrayTests(pybind11::module_& tests);
void registerNodeTests(pybind11::module_& node);
void registerNodeFactoryTests(pybind11::module_& nodeFactory);
void registerDataTests(pybind11::module_& data);
void registerNodeGroupTests(pybind11::module_& nodeGroup);
void registerNavigationTests(pybind11::module_& navigation);
void registerZoneTests(pybind11::module_& zone);
void registerUtilsTests(pybind11::module_& utils);
void registerIoTests(pybind11::module_& io);
void initTestsModule(pybind11::module_& m);
