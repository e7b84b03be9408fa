#pragma once

// Tests of Zone, and the Cartesian zone fixture and checks that they share.

#include <memory>
#include <string>
#include <vector>

#include "core/Data.hpp"
#include "core/Zone.hpp"
#include "export.hpp"

class Array;

// A zone named name with GridCoordinates holding CoordinateX, Y, Z of shape {3,3,3} (items i, j
// and k), over NumPy buffers that the coordinate arrays keep alive; its shape is derived.
TESTS_EXPORT std::shared_ptr<Zone> makeCartesianZone(const std::string& name);
// The Array that data holds, sharing ownership with data; label names the check on failure.
TESTS_EXPORT std::shared_ptr<Array> requireArray(const std::shared_ptr<Data>& data, const std::string& label);
TESTS_EXPORT void assertSameShape(const std::vector<size_t>& actual, const std::vector<size_t>& expected,
                                  const std::string& label);

TESTS_EXPORT void test_zone_init();
TESTS_EXPORT void test_zone_structure_flags();
TESTS_EXPORT void test_zone_metrics();
TESTS_EXPORT void test_zone_is_empty();
TESTS_EXPORT void test_zone_update_shape();

TESTS_EXPORT void test_zone_new_fields();
TESTS_EXPORT void test_zone_fields_accessors();
TESTS_EXPORT void test_zone_all_fields_and_xyz();
TESTS_EXPORT void test_zone_infer_location_and_coherency();
TESTS_EXPORT void test_zone_boundaries();
