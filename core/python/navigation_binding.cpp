// The searches of Navigation, reached from Python through Node.pick(). Data is given as a
// str (text data) or as a bool, int or float scalar (bool, int32 or int64, and double data).

#include "core/python/bindings.hpp"

#include <pybind11/stl.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "array_support/node_caster.hpp"
#include "core/Navigation.hpp"
#include "core/Node.hpp"

namespace py = pybind11;

namespace {

// Calls search(text) for a str, search(scalar) for a bool, int or float.
template <typename Search>
auto withValue(const py::handle& value, Search search)
{
    // A str is checked before the scalar kinds, so text data is searched as a std::string.
    if (py::isinstance<py::str>(value)) return search(value.cast<std::string>());
    // Python's bool is a subclass of int, so it is checked before int; otherwise True would be
    // searched as the int 1.
    if (py::isinstance<py::bool_>(value)) return search(value.cast<bool>());
    // An int within int's range is searched as int; a wider one is searched as long. For example,
    // 5 goes to search(int), and 3000000000, which is above 2147483647, goes to search(long).
    if (py::isinstance<py::int_>(value)) {
        const long v = value.cast<long>();
        if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max()) {
            return search(static_cast<int>(v));
        }
        return search(v);
    }
    // A float is searched as a double.
    if (py::isinstance<py::float_>(value)) return search(value.cast<double>());
    // Any other kind, such as None or a list, is a TypeError that names the type given.
    throw py::type_error("search data must be a str, bool, int or float, not " +
                         py::str(py::type::of(value)).cast<std::string>());
}

}  // namespace

// Registers Navigation before adding pick, so that pybind11 knows the Navigation type that pick
// returns.
void bindNavigation(py::module_& m, py::class_<Node, std::shared_ptr<Node>>& node)
{
    // The depth of a search that names none.
    constexpr unsigned long deep = 100;
    // Every depth argument defaults to deep (100), so a search called without a depth goes down
    // 100 levels.
    py::class_<Navigation>(m, "Navigation")
        .def("child_by_name", &Navigation::childByName, py::arg("name"))
        .def("child_by_type", &Navigation::childByType, py::arg("type"))
        .def("child_by_data",
             [](const Navigation& n, const py::object& data) {
                 // The generic lambda instantiates childByData for std::string, bool, int, long
                 // and double. withValue's auto return type needs every branch to return the same
                 // type, so all these overloads must agree on their result.
                 return withValue(data, [&](const auto& v) { return n.childByData(v); });
             },
             py::arg("data"))
        .def("by_name", &Navigation::byName, py::arg("name"), py::arg("depth") = deep)
        .def("by_name_regex", &Navigation::byNameRegex, py::arg("pattern"), py::arg("depth") = deep)
        .def("by_name_glob", &Navigation::byNameGlob, py::arg("pattern"), py::arg("depth") = deep)
        .def("by_type", &Navigation::byType, py::arg("type"), py::arg("depth") = deep)
        .def("by_type_regex", &Navigation::byTypeRegex, py::arg("pattern"), py::arg("depth") = deep)
        .def("by_type_glob", &Navigation::byTypeGlob, py::arg("pattern"), py::arg("depth") = deep)
        .def("by_data",
             [](const Navigation& n, const py::object& data, unsigned long depth) {
                 // The value is dispatched as in child_by_data, and the depth is passed on
                 // unchanged.
                 return withValue(data, [&](const auto& v) { return n.byData(v, depth); });
             },
             py::arg("data"), py::arg("depth") = deep)
        .def("by_data_glob", &Navigation::byDataGlob, py::arg("pattern"), py::arg("depth") = deep)
        .def("by_and",
             [](const Navigation& n, const std::string& name, const std::string& type, const py::object& data,
                unsigned long depth) {
                 // The name and type are passed as given, and only the data goes through
                 // withValue. Every byAnd overload it reaches must therefore return the same type.
                 return withValue(data, [&](const auto& v) { return n.byAnd(name, type, v, depth); });
             },
             py::arg("name"), py::arg("type"), py::arg("data"), py::arg("depth") = deep)
        .def("all_by_name", &Navigation::allByName, py::arg("name"), py::arg("depth") = deep)
        .def("all_by_name_regex", &Navigation::allByNameRegex, py::arg("pattern"), py::arg("depth") = deep)
        .def("all_by_name_glob", &Navigation::allByNameGlob, py::arg("pattern"), py::arg("depth") = deep)
        .def("all_by_type", &Navigation::allByType, py::arg("type"), py::arg("depth") = deep)
        .def("all_by_type_regex", &Navigation::allByTypeRegex, py::arg("pattern"), py::arg("depth") = deep)
        .def("all_by_type_glob", &Navigation::allByTypeGlob, py::arg("pattern"), py::arg("depth") = deep)
        .def("all_by_data",
             [](const Navigation& n, const py::object& data, unsigned long depth) {
                 // This is the same dispatch as by_data, through the allByData overloads, which
                 // must also agree on one result type.
                 return withValue(data, [&](const auto& v) { return n.allByData(v, depth); });
             },
             py::arg("data"), py::arg("depth") = deep)
        .def("all_by_data_glob", &Navigation::allByDataGlob, py::arg("pattern"), py::arg("depth") = deep)
        .def("all_by_and",
             [](const Navigation& n, const std::string& name, const std::string& type, const py::object& data,
                unsigned long depth) {
                 // This is the same dispatch as by_and, through the allByAnd overloads, with name,
                 // type and depth passed as given.
                 return withValue(data, [&](const auto& v) { return n.allByAnd(name, type, v, depth); });
             },
             py::arg("name"), py::arg("type"), py::arg("data"), py::arg("depth") = deep);

    // The node keeps its Navigation, so the Python object keeps the node alive.
    node.def("pick", &Node::pick, py::return_value_policy::reference_internal);
}
