// A zone's fields: creation, access, removal, listing, location and size coherency; and its
// boundary zones.

#include <pybind11/numpy.h>

#include <exception>

#include "array_support/arraybridge.hpp"
#include "array_support/node.hpp"
#include "tests/common/item_checks.hpp"
#include "tests/navigation_zone_io/zone_tests.hpp"

using checks::fail;
namespace py = pybind11;

// With the auto argument, the location follows the container name: under FlowSolution a field
// takes the vertex shape {3,3,3} of the fixture.
void test_zone_new_fields()
{
    auto zone = makeCartesianZone("MyZone");
    auto vertex = zone->newFields({{"field", 0.0}}, "FlowSolution", "auto", "float64", false);
    if (vertex.size() != 1) fail("expected one created vertex field");
    assertSameShape(requireArray(vertex[0], "newFields vertex")->shape(), {3, 3, 3}, "newFields vertex");
    // Under FlowSolution#Centers the shape is the cell shape {2,2,2}, one less per direction than
    // the vertex shape.
    auto center = zone->newFields({{"center", 2.0}}, "FlowSolution#Centers", "auto", "float64", false);
    if (center.size() != 1) fail("expected one created center field");
    auto centerArray = requireArray(center[0], "newFields center");
    assertSameShape(centerArray->shape(), {2, 2, 2}, "newFields center");
    // Only the first item is read, as a check that the given value 2.0 fills the new array.
    if (centerArray->getItemAtIndex<double>(0) != 2.0) fail("expected center field value 2.0");
}

void test_zone_fields_accessors()
{
    auto zone = makeCartesianZone("MyZone");
    // The third argument is the mode for a missing field: create makes it, pass yields nullptr in
    // its slot, and raise throws.
    auto q = zone->field("q", "FlowSolution", "create", "float64", false);
    assertSameShape(requireArray(q, "field q")->shape(), {3, 3, 3}, "field q");
    auto qw = zone->fields({"q", "w"}, "FlowSolution", "create", "float64", false);
    if (qw.size() != 2) fail("expected two fields");
    assertSameShape(requireArray(qw[1], "field w")->shape(), {3, 3, 3}, "field w");
    zone->removeFields({"w"}, "FlowSolution");
    // After removal, w is looked up again in pass mode, so its absence shows as a null entry
    // rather than an exception.
    auto missing = zone->fields({"w"}, "FlowSolution", "pass", "float64", false);
    if (missing.size() != 1 || missing[0]) fail("expected missing field to return nullptr in pass mode");
    // The test ends well only through the catch; reaching the fail below means nothing was thrown
    // for a container that does not exist.
    try {
        zone->fields({"not_here"}, "MissingContainer", "raise", "float64", false);
    } catch (const std::exception&) {
        return;
    }
    fail("expected raise behavior for missing container");
}

void test_zone_all_fields_and_xyz()
{
    auto zone = makeCartesianZone("MyZone");
    zone->newFields({{"f", 1.0}}, "FlowSolution", "auto", "float64", false);
    // The argument false is passed through to xyz, and the three coordinate arrays come back with
    // X first.
    auto coordinates = zone->xyz(false);
    if (coordinates.size() != 3) fail("xyz should return 3 arrays");
    assertSameShape(requireArray(coordinates[0], "xyz")->shape(), {3, 3, 3}, "xyz x");
    // With coordinates included, the count is the 3 coordinates plus the one field f, and the
    // coordinates come before the fields.
    auto withCoordinates = zone->allFields(true, false, false);
    if (withCoordinates.size() != 4) fail("allFields should include coordinates + one field");
    if (withCoordinates[0].first != "CoordinateX") fail("first field should be CoordinateX");
    auto fieldsOnly = zone->allFields(false, false, false);
    if (fieldsOnly.size() != 1 || fieldsOnly[0].first != "f") {
        fail("allFields without coordinates should include only field nodes");
    }
}

void test_zone_infer_location_and_coherency()
{
    auto zone = makeCartesianZone("MyZone");
    zone->newFields({{"vertex_field", 1.0}}, "FlowSolution", "auto", "float64", false);
    zone->newFields({{"center_field", 2.0}}, "FlowSolution#Centers", "auto", "float64", false);
    if (zone->inferLocation("FlowSolution") != "Vertex") fail("expected FlowSolution at Vertex");
    if (zone->inferLocation("FlowSolution#Centers") != "CellCenter") fail("expected FlowSolution#Centers at CellCenter");
    // Both containers agree with the fixture's 27 points and 8 cells, so this call must not throw.
    zone->assertFieldsSizeCoherency();

    // A third container declares Vertex through a GridLocation child but holds a 2-item array,
    // which matches neither 27 nor 8.
    auto badContainer = std::make_shared<Node>("BadContainer", "FlowSolution_t");
    badContainer->attachTo(zone->selfPtr(), -1, true);
    auto gridLocation = std::make_shared<Node>("GridLocation", "GridLocation_t");
    gridLocation->setData("Vertex");
    gridLocation->attachTo(badContainer, -1, true);
    // This NumPy array is never filled; it only supplies the shape {2}.
    py::array_t<double> values(std::vector<py::ssize_t>{2});
    auto bad = std::make_shared<Node>("bad", "DataArray_t");
    bad->setData(std::make_shared<Array>(arraybridge::arrayFromPyArray(values)));
    bad->attachTo(badContainer, -1, true);
    try {
        zone->assertFieldsSizeCoherency();
    } catch (const std::exception&) {
        return;
    }
    fail("coherency check should fail for mismatched field size");
}

void test_zone_boundaries()
{
    auto zone = makeCartesianZone("MyZone");
    zone->newFields({{"f", 1.0}}, "FlowSolution", "auto", "float64", false);
    auto faces = zone->boundaries();
    // A 3D zone has a min and a max face in each of 3 directions, so 2 × 3 = 6 faces; a face of
    // the 3×3×3 grid has 3 × 3 = 9 points.
    if (faces.size() != 6) fail("3D zone should produce 6 boundaries");
    // A missing boundary fails as a wrong one does.
    if (!faces[0] || faces[0]->dim() != 2) fail("boundary dimension should be 2 for 3D source");
    if (faces[0]->numberOfPoints() != 9) fail("boundary should have 9 points");
    // Here boundary takes the direction and the side by name.
    auto jmax = zone->boundary("j", "max");
    if (!jmax || jmax->dim() != 2) fail("jmax boundary should be 2D");
}
