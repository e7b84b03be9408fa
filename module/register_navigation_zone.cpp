// Registry of tests.navigation and tests.zone.

#include <pybind11/pybind11.h>

#include "registry.hpp"
#include "tests/navigation_zone_io/navigation_tests.hpp"
#include "tests/navigation_zone_io/zone_tests.hpp"

namespace py = pybind11;

// REGISTER_TEST binds test_childByName and the rest, and their Python names drop the test_ prefix.
// No argument names or defaults are given, and the entries follow the order of the calls.
void registerNavigationTests(py::module_& navigation)
{
    REGISTER_TEST(navigation, childByName);
    REGISTER_TEST(navigation, byName);
    REGISTER_TEST(navigation, allByName);
    REGISTER_TEST(navigation, byNameRegex);
    REGISTER_TEST(navigation, allByNameRegex);
    REGISTER_TEST(navigation, byNameGlob);
    REGISTER_TEST(navigation, allByNameGlob);
    REGISTER_TEST(navigation, childByType);
    REGISTER_TEST(navigation, byType);
    REGISTER_TEST(navigation, allByType);
    REGISTER_TEST(navigation, byTypeRegex);
    REGISTER_TEST(navigation, allByTypeRegex);
    REGISTER_TEST(navigation, byTypeGlob);
    REGISTER_TEST(navigation, allByTypeGlob);
    REGISTER_TEST(navigation, childByData);
    REGISTER_TEST(navigation, childByDataUsingChar);
    REGISTER_TEST(navigation, childByDataScalarDirect);
    REGISTER_TEST(navigation, byData);
    REGISTER_TEST(navigation, allByData);
    REGISTER_TEST(navigation, byDataGlob);
    REGISTER_TEST(navigation, allByDataGlob);
    REGISTER_TEST(navigation, byDataScalarDirect);
    REGISTER_TEST(navigation, allByDataScalarDirect);
    // The combined-condition tests follow the single-criterion ones, and depthSemantics comes
    // last.
    REGISTER_TEST(navigation, byAnd);
    REGISTER_TEST(navigation, byAndScalar);
    REGISTER_TEST(navigation, allByAnd);
    REGISTER_TEST(navigation, depthSemantics);
}

void registerZoneTests(py::module_& zone)
{
    // REGISTER_FULL_NAME keeps the full symbol, so these appear as test_zone_init and so on. The
    // macro gets no extra binding arguments, so no names or defaults are declared.
    REGISTER_FULL_NAME(zone, test_zone_init);
    REGISTER_FULL_NAME(zone, test_zone_structure_flags);
    REGISTER_FULL_NAME(zone, test_zone_metrics);
    REGISTER_FULL_NAME(zone, test_zone_new_fields);
    REGISTER_FULL_NAME(zone, test_zone_fields_accessors);
    REGISTER_FULL_NAME(zone, test_zone_all_fields_and_xyz);
    REGISTER_FULL_NAME(zone, test_zone_infer_location_and_coherency);
    REGISTER_FULL_NAME(zone, test_zone_update_shape);
    REGISTER_FULL_NAME(zone, test_zone_is_empty);
    REGISTER_FULL_NAME(zone, test_zone_boundaries);
}
