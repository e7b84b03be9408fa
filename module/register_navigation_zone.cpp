// Registry of tests.navigation and tests.zone.

#include <pybind11/pybind11.h>

#include "registry.hpp"
#include "tests/navigation_zone_io/navigation_tests.hpp"
#include "tests/navigation_zone_io/zone_tests.hpp"

namespace py = pybind11;

void registerNavigationTests(py::module_& navigation)
{
    navigation.def("childByName", &test_childByName);
    navigation.def("byName", &test_byName);
    navigation.def("allByName", &test_allByName);
    navigation.def("byNameRegex", &test_byNameRegex);
    navigation.def("allByNameRegex", &test_allByNameRegex);
    navigation.def("byNameGlob", &test_byNameGlob);
    navigation.def("allByNameGlob", &test_allByNameGlob);
    navigation.def("childByType", &test_childByType);
    navigation.def("byType", &test_byType);
    navigation.def("allByType", &test_allByType);
    navigation.def("byTypeRegex", &test_byTypeRegex);
    navigation.def("allByTypeRegex", &test_allByTypeRegex);
    navigation.def("byTypeGlob", &test_byTypeGlob);
    navigation.def("allByTypeGlob", &test_allByTypeGlob);
    navigation.def("childByData", &test_childByData);
    navigation.def("childByDataUsingChar", &test_childByDataUsingChar);
    navigation.def("childByDataScalarDirect", &test_childByDataScalarDirect);
    navigation.def("byData", &test_byData);
    navigation.def("allByData", &test_allByData);
    navigation.def("byDataGlob", &test_byDataGlob);
    navigation.def("allByDataGlob", &test_allByDataGlob);
    navigation.def("byDataScalarDirect", &test_byDataScalarDirect);
    navigation.def("allByDataScalarDirect", &test_allByDataScalarDirect);
    navigation.def("byAnd", &test_byAnd);
    navigation.def("byAndScalar", &test_byAndScalar);
    navigation.def("allByAnd", &test_allByAnd);
    navigation.def("depthSemantics", &test_depthSemantics);
}

void registerZoneTests(py::module_& zone)
{
    zone.def("test_zone_init", &test_zone_init);
    zone.def("test_zone_structure_flags", &test_zone_structure_flags);
    zone.def("test_zone_metrics", &test_zone_metrics);
    zone.def("test_zone_new_fields", &test_zone_new_fields);
    zone.def("test_zone_fields_accessors", &test_zone_fields_accessors);
    zone.def("test_zone_all_fields_and_xyz", &test_zone_all_fields_and_xyz);
    zone.def("test_zone_infer_location_and_coherency", &test_zone_infer_location_and_coherency);
    zone.def("test_zone_update_shape", &test_zone_update_shape);
    zone.def("test_zone_is_empty", &test_zone_is_empty);
    zone.def("test_zone_boundaries", &test_zone_boundaries);
}
