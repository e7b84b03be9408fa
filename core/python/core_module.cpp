// The entry of the binding module core: makes the Python type of Node, the tree files and the
// string functions here, and calls the binding units (bindings.hpp) for the rest of Node, for
// Navigation, Zone and Array, and for the size conversions.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "array_support/node.hpp"
#include "array_support/node_caster.hpp"
#include "core/Node.hpp"
#include "core/factory.hpp"
#include "core/io.hpp"
#include "core/limits.hpp"
#include "core/python/bindings.hpp"
#include "core/python/data_objects.hpp"
#include "core/python/errors.hpp"
#include "core/python/type_guards.hpp"
#include "core/utils.hpp"

namespace py = pybind11;

namespace {

// The Python type of Node with its name, type and data; the tree operations come after.
py::class_<Node, std::shared_ptr<Node>> bindNode(py::module_& m)
{
    py::class_<Node, std::shared_ptr<Node>> node(m, "Node");
    // Made by std::make_shared: the node and its shared count in one block, which the holder
    // keeps as it is (a node made by new would get the holder's larger count of its own).
    node.def(py::init([](const std::string& name, const std::string& type) { return std::make_shared<Node>(name, type); }),
             py::arg("name") = "", py::arg("type") = "")
        .def_property("name", &Node::name, &Node::setName)
        .def_property("type", &Node::type, &Node::setType)
        .def("children", &Node::children)
        .def("no_data", &Node::noData)
        .def("data", [](const Node& n) { return binding::dataObject(n.dataPtr()); })
        .def("set_text", [](Node& n, const std::string& text) { n.setData(text.c_str()); }, py::arg("text"))
        .def("set_int", [](Node& n, int value) { n.setData(value); }, py::arg("value"))
        .def("__repr__", [](const Node& n) { return "Node('" + n.name() + "', '" + n.type() + "')"; });
    return node;
}

void bindNodeFactory(py::module_& m)
{
    m.def("new_node", [](const std::string& name, const std::string& type) { return newNode(name, type); },
          py::arg("name") = "", py::arg("type") = "");
}

// Tree files, named by a str or a path; a file that the system refuses is an OSError (bindErrors).
void bindTreeFiles(py::module_& m)
{
    m.def("read_cgns", [](const std::filesystem::path& filename) { return io::hdf5::cgns::read(filename.string()); },
          py::arg("filename"));
    m.def("write_cgns", [](const std::filesystem::path& filename, std::shared_ptr<Node> node, float version) {
        io::hdf5::cgns::write_node(filename.string(), std::move(node), version);
    }, py::arg("filename"), py::arg("node"), py::arg("version") = 3.1f);
    m.def("read_yaml", [](const std::filesystem::path& filename) { return io::yaml::read(filename.string()); },
          py::arg("filename"));
    m.def("write_yaml", [](const std::filesystem::path& filename, std::shared_ptr<Node> node) {
        io::yaml::write_node(filename.string(), std::move(node));
    }, py::arg("filename"), py::arg("node"));
    m.attr("TREE_FILE_MAXIMUM_DEPTH") = io::limits::maximumDepth;
    m.attr("TREE_FILE_MAXIMUM_TEXT_WIDTH") = io::limits::maximumTextWidth;
    m.attr("TREE_FILE_MAXIMUM_NODE_COUNT") = io::limits::maximumNodeCount;
}

void bindStringUtilities(py::module_& m)
{
    m.def("clip_string_if_too_long", &utils::clipStringIfTooLong, py::arg("text"), py::arg("max_length"));
    m.def("string_starts_with", &utils::stringStartsWith, py::arg("text"), py::arg("prefix"));
    m.def("string_ends_with", &utils::stringEndsWith, py::arg("text"), py::arg("suffix"));
}

void bindConversions(py::module_& m)
{
    // Returns its argument: the cost of one trivial binding call, the reference of benchmarks.
    m.def("pass_through", [](py::object value) { return value; }, py::arg("value"));

    bindSizeConversions(m);
}

}  // namespace

// The macro's code for an interpreter of another version and for a failed import alone has the
// sides that no import here takes.
PYBIND11_MODULE(core, m)  // GCOVR_EXCL_BR_LINE
{
    m.doc() = "Python types of the data-model library";
    binding::bindErrors(m);

    auto node = bindNode(m);
    bindNodeTree(m, node);
    bindNavigation(m, node);
    bindZone(m);
    bindNodeFactory(m);

    bindArray(m);
    bindArrayOperations(m);
    bindArrayAccess(m);
    bindArrayFactories(m);

    bindTreeFiles(m);
    bindStringUtilities(m);
    bindConversions(m);

    guardBoundTypes(m);
}
