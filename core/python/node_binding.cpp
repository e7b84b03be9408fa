// The tree operations of Node, node groups with the operators + and /, and parameters as
// plain Python values.

#include "core/python/node_binding.hpp"

#include <pybind11/stl.h>

#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "array_support/node.hpp"
#include "core/Array.hpp"
#include "core/Node.hpp"
#include "core/NodeGroup.hpp"
#include "core/ParameterValue.hpp"
#include "core/factory.hpp"

namespace py = pybind11;

namespace {

// None, an Array, a bool, an int, a float, a str, a dict or a list (of such values).
ParameterValue parameterFromPython(const py::handle& value)
{
    if (value.is_none()) return ParameterValue::makeNull();
    if (py::isinstance<Array>(value)) return ParameterValue::makeData(std::make_shared<Array>(value.cast<const Array&>()));
    if (py::isinstance<py::bool_>(value)) return ParameterValue::makeData(datafactory::makeDataFrom<bool>(value.cast<bool>()));
    if (py::isinstance<py::int_>(value)) {
        const long v = value.cast<long>();
        if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max()) {
            return ParameterValue::makeData(datafactory::makeDataFrom<int>(static_cast<int>(v)));
        }
        return ParameterValue::makeData(datafactory::makeDataFrom<long>(v));
    }
    if (py::isinstance<py::float_>(value)) return ParameterValue::makeData(datafactory::makeDataFrom<double>(value.cast<double>()));
    if (py::isinstance<py::str>(value)) return ParameterValue::makeData(datafactory::makeDataFrom<std::string>(value.cast<std::string>()));
    if (py::isinstance<py::dict>(value)) {
        std::vector<std::pair<std::string, ParameterValue>> entries;
        for (auto [key, item] : value.cast<py::dict>()) entries.emplace_back(key.cast<std::string>(), parameterFromPython(item));
        return ParameterValue::makeDict(std::move(entries));
    }
    if (py::isinstance<py::list>(value) || py::isinstance<py::tuple>(value)) {
        std::vector<ParameterValue> items;
        for (auto item : value) items.push_back(parameterFromPython(item));
        return ParameterValue::makeList(std::move(items));
    }
    throw py::type_error("unsupported parameter value of type " + py::str(py::type::of(value)).cast<std::string>());
}

// Null as None, Data as its Array, Dict as a dict, List as a list.
py::object parameterToPython(const ParameterValue& value)
{
    switch (value.kind) {
    case ParameterValue::Kind::Null: return py::none();
    case ParameterValue::Kind::Data: return py::cast(std::dynamic_pointer_cast<Array>(value.data));
    case ParameterValue::Kind::Dict: {
        py::dict entries;
        for (const auto& [name, item] : value.dict) entries[py::str(name)] = parameterToPython(item);
        return entries;
    }
    case ParameterValue::Kind::List: {
        py::list items;
        for (const auto& item : value.list) items.append(parameterToPython(item));
        return items;
    }
    }
    return py::none();
}

}  // namespace

void bindNodeTree(py::module_& m, py::class_<Node, py::smart_holder>& node)
{
    node.def("parent", [](const Node& n) { return n.parent().lock(); })
        .def("add_child", &Node::addChild, py::arg("child"), py::arg("override") = false, py::arg("position") = -1)
        .def("add_children", &Node::addChildren, py::arg("nodes"), py::arg("override") = false)
        .def("attach_to", &Node::attachTo, py::arg("parent"), py::arg("position") = -1, py::arg("override") = false)
        .def("detach", &Node::detach)
        .def("root", &Node::root)
        .def("level", &Node::level)
        .def("position", &Node::position)
        .def("path", &Node::path)
        .def("has_children", &Node::hasChildren)
        .def("children_names", &Node::getChildrenNames)
        .def("has_siblings", &Node::hasSiblings)
        .def("siblings", &Node::siblings, py::arg("include_myself") = true)
        .def("descendants", &Node::descendants)
        .def("swap", &Node::swap, py::arg("other"))
        .def("copy", &Node::copy, py::arg("deep") = false)
        .def("get_at_path", &Node::getAtPath, py::arg("path"), py::arg("relative") = false)
        .def("merge", &Node::merge, py::arg("other"))
        // Tree files.
        .def("write", &Node::write, py::arg("filename"))
        .def("reload_node_data", &Node::reloadNodeData, py::arg("filename"))
        .def("save_this_node_only", &Node::saveThisNodeOnly, py::arg("filename"), py::arg("backend"))
        .def("set_data", [](Node& n, const Array& a) { n.setData(a); }, py::arg("array"))
        .def("set_link_target", &Node::setLinkTarget, py::arg("target_file"), py::arg("target_path"))
        .def("has_link_target", &Node::hasLinkTarget)
        .def("link_target_file", &Node::linkTargetFile)
        .def("link_target_path", &Node::linkTargetPath)
        .def("clear_link_target", &Node::clearLinkTarget)
        .def("get_links", &Node::getLinks)
        .def("set_parameters",
             [](Node& n, const std::string& name, const py::dict& items, const std::string& containerType,
                const std::string& leafType) {
                 return n.setParameters(name, parameterFromPython(items).dict, containerType, leafType);
             },
             py::arg("name"), py::arg("items"), py::arg("container_type") = "UserDefinedData_t",
             py::arg("leaf_type") = "DataArray_t")
        // The entries as (name, value) pairs, in order, which may repeat a name.
        .def("set_parameters",
             [](Node& n, const std::string& name, const std::vector<std::pair<std::string, py::object>>& items,
                const std::string& containerType, const std::string& leafType) {
                 std::vector<std::pair<std::string, ParameterValue>> entries;
                 for (const auto& [key, value] : items) entries.emplace_back(key, parameterFromPython(value));
                 return n.setParameters(name, entries, containerType, leafType);
             },
             py::arg("name"), py::arg("items"), py::arg("container_type") = "UserDefinedData_t",
             py::arg("leaf_type") = "DataArray_t")
        .def("get_parameters", [](const Node& n, const std::string& name) { return parameterToPython(n.getParameters(name)); },
             py::arg("name"))
        .def("print_tree", &Node::printTree, py::arg("max_depth") = 9999, py::arg("highlighted_path") = "",
             py::arg("depth") = 0, py::arg("last") = false, py::arg("prefix") = "")
        .def("__truediv__", [](const std::shared_ptr<Node>& p, const std::shared_ptr<Node>& c) { return p / c; })
        .def("__truediv__", [](const std::shared_ptr<Node>& p, const NodeGroup& g) { return p / g; })
        .def("__add__", [](const std::shared_ptr<Node>& a, const std::shared_ptr<Node>& b) { return a + b; });

    py::class_<NodeGroup>(m, "NodeGroup")
        .def(py::init<std::vector<std::shared_ptr<Node>>>(), py::arg("nodes") = std::vector<std::shared_ptr<Node>>{})
        .def("empty", &NodeGroup::empty)
        .def("nodes", &NodeGroup::nodes)
        .def("__add__", [](const NodeGroup& g, const std::shared_ptr<Node>& n) { return g + n; });
}
