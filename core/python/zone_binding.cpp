// Zone for Python: its shape, kind, fields and boundaries; field data comes back as Array.

#include "core/python/bindings.hpp"

#include <pybind11/stl.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "array_support/node_caster.hpp"
#include "core/Zone.hpp"
#include "core/python/data_objects.hpp"

namespace py = pybind11;

using binding::dataObject;
using binding::dataObjects;

// Registers Zone as a Python subclass of Node. pybind11 finds the base class by its C++ type, so
// Node must already be registered in the process when this runs, or the registration raises at
// import.
void bindZone(py::module_& m)
{
    // Methods bound here are added to the Zone type, and the Node methods are reached through
    // inheritance. A name bound here hides a Node method of the same name for Zone objects.
    py::class_<Zone, Node, std::shared_ptr<Zone>>(m, "Zone")
        .def(py::init<const std::string&>(), py::arg("name"))
        .def("update_shape", &Zone::updateShape)
        .def("dim", &Zone::dim)
        .def("number_of_points", &Zone::numberOfPoints)
        .def("number_of_cells", &Zone::numberOfCells)
        .def("shape_of_coordinates", &Zone::shapeOfCoordinates)
        .def("is_structured", &Zone::isStructured)
        .def("is_unstructured", &Zone::isUnstructured)
        .def("is_empty", &Zone::isEmpty)
        .def("new_fields",
             [](Zone& z, const std::vector<std::pair<std::string, double>>& fields, const std::string& container,
                const std::string& location, const std::string& dtype, bool fortranOrder) {
                 // newFields returns several Data values; dataObjects wraps each one as the Python
                 // Array object, so Python never receives raw Data.
                 return dataObjects(z.newFields(fields, container, location, dtype, fortranOrder));
             },
             py::arg("fields"), py::arg("container") = "FlowSolution", py::arg("location") = "auto",
             py::arg("dtype") = "float64", py::arg("fortran_order") = false)
        .def("field",
             [](Zone& z, const std::string& name, const std::string& container, const std::string& mode,
                const std::string& dtype, bool fortranOrder) {
                 // The one Data that field returns for name, wrapped by dataObject as an Array.
                 return dataObject(z.field(name, container, mode, dtype, fortranOrder));
             },
             py::arg("name"), py::arg("container") = "FlowSolution", py::arg("mode") = "create",
             py::arg("dtype") = "float64", py::arg("fortran_order") = false)
        .def("fields",
             [](Zone& z, const std::vector<std::string>& names, const std::string& container, const std::string& mode,
                const std::string& dtype, bool fortranOrder) {
                 // Same wrapping as new_fields, for the collection that fields returns for names.
                 return dataObjects(z.fields(names, container, mode, dtype, fortranOrder));
             },
             py::arg("names"), py::arg("container") = "FlowSolution", py::arg("mode") = "create",
             py::arg("dtype") = "float64", py::arg("fortran_order") = false)
        .def("remove_fields", &Zone::removeFields, py::arg("names"), py::arg("container") = "FlowSolution")
        .def("all_fields",
             [](const Zone& z, bool includeCoordinates, bool skipVertex, bool skipCellCenter) {
                 // pybind11's stl casters turn this vector of pairs into a Python list of (name,
                 // Array) tuples, in the order allFields yields them.
                 std::vector<std::pair<std::string, binding::DataObject>> entries;
                 for (const auto& [name, data] : z.allFields(includeCoordinates, skipVertex, skipCellCenter)) {
                     // Each entry's Data is wrapped as it is read, so the name and its Array stay
                     // paired.
                     entries.emplace_back(name, dataObject(data));
                 }
                 return entries;
             },
             py::arg("include_coordinates") = true, py::arg("skip_vertex") = false,
             py::arg("skip_cell_center") = false)
        .def("xyz", [](const Zone& z, bool allowMissing) { return dataObjects(z.xyz(allowMissing)); },
             py::arg("allow_missing") = false)
        .def("infer_location", &Zone::inferLocation, py::arg("container"))
        .def("assert_fields_size_coherency", &Zone::assertFieldsSizeCoherency)
        .def("boundaries", &Zone::boundaries)
        .def("boundary", &Zone::boundary, py::arg("index"), py::arg("side"));
}
