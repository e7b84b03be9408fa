// Parameter values stored as nodes below a node and read back.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "array_support/node.hpp"
#include "core/Array.hpp"
#include "core/ParameterValue.hpp"
#include "tests/common/item_checks.hpp"
#include "tests/node/node_tests.hpp"

using checks::fail;

namespace parameter_tests {

using Entries = std::vector<std::pair<std::string, ParameterValue>>;

// The value of the first entry of that name, or null.
const ParameterValue* entry(const ParameterValue& dict, const std::string& name)
{
    // A linear search: the first entry with a matching name wins when names repeat, and null is
    // returned when no entry has that name.
    for (const auto& [key, value] : dict.dict) {
        if (key == name) return &value;
    }
    return nullptr;
}

// True when the entry exists and holds data equal to the scalar.
template <typename T>
bool holdsScalar(const ParameterValue& dict, const std::string& name, const T& expected)
{
    const ParameterValue* value = entry(dict, name);
    // Short-circuits in order, so the kind and the null data are checked before data is
    // dereferenced.
    return value && value->kind == ParameterValue::Kind::Data && value->data && *value->data == expected;
}

// Returns false for null, so the result of entry can be passed in directly.
bool hasKind(const ParameterValue* value, ParameterValue::Kind kind) { return value && value->kind == kind; }

// A data value holding the scalar array of value.
template <typename T>
ParameterValue scalar(const T& value)
{
    // Wraps the value in a fresh scalar Array, so each call creates a separate data object.
    return ParameterValue::makeData(std::make_shared<Array>(value));
}

}  // namespace parameter_tests

void test_setParametersAndGetParameters()
{
    auto root = newNode("root", "", nullptr);
    const ParameterValue nested = ParameterValue::makeDict({{"x", parameter_tests::scalar<int>(1)}});
    const ParameterValue first = ParameterValue::makeDict({{"a", parameter_tests::scalar<int>(7)}});
    const ParameterValue second = ParameterValue::makeDict({{"b", parameter_tests::scalar<int>(9)}});
    const ParameterValue items = ParameterValue::makeList({first, second});
    // The entries cover the four kinds of value checked below: a scalar, a null, a nested dict and
    // a list of two dicts.
    const parameter_tests::Entries parameters{
        {"scalar", parameter_tests::scalar<double>(3.5)},
        {"none_like", ParameterValue::makeNull()},
        {"nested", nested},
        {"items", items},
    };

    // setParameters is expected to return the container node it creates, named after the first
    // argument.
    auto container = root->setParameters("Params", parameters, "UserDefinedData_t", "DataArray_t");
    if (!container) fail("setParameters should return the created container");
    if (container->name() != "Params") fail("setParameters returned unexpected container name");
    if (container->type() != "UserDefinedData_t") fail("setParameters did not set default container type");

    const ParameterValue p = root->getParameters("Params");
    if (p.kind != ParameterValue::Kind::Dict) fail("getParameters should return dict for regular parameter container");
    if (!parameter_tests::holdsScalar(p, "scalar", 3.5)) fail("scalar parameter mismatch");
    if (!parameter_tests::hasKind(parameter_tests::entry(p, "none_like"), ParameterValue::Kind::Null)) {
        // A null entry is expected to come back with the Null kind.
        fail("none-like parameter should round-trip as null");
    }
    const ParameterValue* readNested = parameter_tests::entry(p, "nested");
    if (!parameter_tests::hasKind(readNested, ParameterValue::Kind::Dict)) {
        fail("nested parameter should round-trip as dict");
    }
    // Nested dicts are expected to keep their own scalar leaves, here x = 1.
    if (!parameter_tests::holdsScalar(*readNested, "x", 1)) fail("nested leaf parameter mismatch");
    const ParameterValue* readItems = parameter_tests::entry(p, "items");
    // Only the kind and the length of the list are checked, not the dicts inside it.
    if (!parameter_tests::hasKind(readItems, ParameterValue::Kind::List) || readItems->list.size() != 2) {
        fail("list[dict] parameter mismatch");
    }
}

void test_getParametersMixedListAndDictFallback()
{
    auto root = newNode("root", "", nullptr);
    auto container = root->setParameters("Params", {{"scalar", parameter_tests::scalar<int>(2)}}, "UserDefinedData_t",
                                         "DataArray_t");
    // Adds a container named "_list_.0" inside the same parameter container, so regular entries
    // and a list entry are mixed.
    container->setParameters("_list_.0", {{"entry", parameter_tests::scalar<int>(4)}}, "UserDefinedData_t",
                             "DataArray_t");

    const ParameterValue p = root->getParameters("Params");
    if (p.kind != ParameterValue::Kind::List) fail("mixed list+dict fallback should return a list");
    // The expected shape is the list items first, here one dict from "_list_.0", followed by one
    // dict of the regular entries, for a length of 2.
    if (p.list.size() != 2) fail("mixed list+dict fallback should return [list..., dict]");
    if (p.list.front().kind != ParameterValue::Kind::Dict) fail("first mixed fallback item should be dict from _list_ entry");
    if (p.list.back().kind != ParameterValue::Kind::Dict) fail("last mixed fallback item should be dict of regular entries");
    // The regular entry scalar = 2 must survive inside that last dict.
    if (!parameter_tests::holdsScalar(p.list.back(), "scalar", 2)) {
        fail("mixed fallback dict did not preserve scalar entry");
    }
}
