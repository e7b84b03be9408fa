// The Cartesian zone fixture, and a zone's defaults, kind, metrics, emptiness and shape.

#include <pybind11/numpy.h>

#include "array_support/arraybridge.hpp"
#include "core/Navigation.hpp"
#include "core/factory.hpp"
#include "tests/common/item_checks.hpp"
#include "tests/navigation_zone_io/zone_tests.hpp"

using checks::fail;
namespace py = pybind11;

std::shared_ptr<Zone> makeCartesianZone(const std::string& name)
{
    // The zone is made with make_shared, and selfPtr must then be non-null, since every attachTo
    // below needs the zone as a shared parent.
    auto zone = std::make_shared<Zone>(name);
    auto self = zone->selfPtr();
    if (!self) fail("makeCartesianZone: expected heap-managed zone");
    auto gridCoordinates = std::make_shared<Node>("GridCoordinates", "GridCoordinates_t");
    gridCoordinates->attachTo(self, -1, true);

    // Each coordinate array holds its own index, so point (i,j,k) lies at (i,j,k) on a grid with
    // unit spacing.
    const std::vector<py::ssize_t> shape{3, 3, 3};
    py::array_t<double> x(shape), y(shape), z(shape);
    // mutable_unchecked<3> writes without bounds checks, and every index here stays below 3.
    auto xs = x.mutable_unchecked<3>();
    auto ys = y.mutable_unchecked<3>();
    auto zs = z.mutable_unchecked<3>();
    for (py::ssize_t i = 0; i < 3; ++i) {
        for (py::ssize_t j = 0; j < 3; ++j) {
            for (py::ssize_t k = 0; k < 3; ++k) {
                xs(i, j, k) = static_cast<double>(i);
                ys(i, j, k) = static_cast<double>(j);
                zs(i, j, k) = static_cast<double>(k);
            }
        }
    }
    // Each name is paired with its array, so one loop builds all three DataArray_t nodes under
    // GridCoordinates.
    const std::pair<const char*, py::array_t<double>*> coordinates[] = {
        {"CoordinateX", &x}, {"CoordinateY", &y}, {"CoordinateZ", &z}};
    for (const auto& [coordinateName, values] : coordinates) {
        auto node = std::make_shared<Node>(coordinateName, "DataArray_t");
        const Array array = arraybridge::arrayFromPyArray(*values);
        node->setData(std::make_shared<Array>(array));
        node->attachTo(gridCoordinates, -1, true);
    }
    // The shape is derived only after all three coordinates are attached; the metrics test then
    // reads 27 points and 8 cells from it.
    zone->updateShape();
    return zone;
}

std::shared_ptr<Array> requireArray(const std::shared_ptr<Data>& data, const std::string& label)
{
    // dynamic_pointer_cast gives null both for null data and for Data that is not an Array, and
    // both cases reach the same fail.
    auto array = std::dynamic_pointer_cast<Array>(data);
    if (!array) fail(label + ": data is not an Array");
    return array;
}

void assertSameShape(const std::vector<size_t>& actual, const std::vector<size_t>& expected, const std::string& label)
{
    // The comparison is exact and keeps order, so a shape with its items reordered or of another
    // length is a mismatch.
    if (actual != expected) fail(label + ": shape mismatch");
}

void test_zone_init()
{
    auto zone = std::make_shared<Zone>("MyZone");
    if (zone->name() != "MyZone") fail("expected zone name MyZone");
    if (zone->type() != "Zone_t") fail("expected zone type Zone_t");
    if (!zone->isStructured()) fail("expected zone to be structured by default");
    // A zone built with no coordinates still reports 2 points and 1 cell.
    if (zone->numberOfPoints() != 2) fail("expected default zone points = 2");
    if (zone->numberOfCells() != 1) fail("expected default zone cells = 1");
}

void test_zone_structure_flags()
{
    auto zone = std::make_shared<Zone>("MyZone");
    if (!zone->isStructured()) fail("zone should start structured");
    // The constructor creates a ZoneType child, and the structured flags follow its data, as the
    // checks after setData show.
    auto zoneType = zone->pick().childByName("ZoneType");
    if (!zoneType) fail("ZoneType node was not created");
    zoneType->setData(datafactory::makeDataFrom("Unstructured"));
    if (!zone->isUnstructured()) fail("zone should be unstructured after ZoneType update");
    if (zone->isStructured()) fail("structured flag should be false when unstructured");
}

void test_zone_metrics()
{
    auto zone = makeCartesianZone("Zone");
    if (zone->dim() != 3) fail("expected 3D zone");
    assertSameShape(zone->shapeOfCoordinates(), {3, 3, 3}, "shape");
    if (zone->numberOfPoints() != 27) fail("expected 27 points");
    // 8 cells is (3-1)^3 for 3 points per direction.
    if (zone->numberOfCells() != 8) fail("expected 8 cells");
}

void test_zone_is_empty()
{
    if (!std::make_shared<Zone>("EmptyZone")->isEmpty()) fail("zone without GridCoordinates should be empty");
    if (makeCartesianZone("Zone")->isEmpty()) fail("zone with coordinates should not be empty");
}

void test_zone_update_shape()
{
    auto zone = std::make_shared<Zone>("MyZone");
    auto self = zone->selfPtr();
    auto flowSolution = std::make_shared<Node>("FlowSolution", "FlowSolution_t");
    flowSolution->attachTo(self, -1, true);
    py::array_t<double> values(std::vector<py::ssize_t>{3, 2, 5});
    auto data = std::make_shared<Node>("Data", "DataArray_t");
    data->setData(std::make_shared<Array>(arraybridge::arrayFromPyArray(values)));
    data->attachTo(flowSolution, -1, true);
    // The zone has no GridCoordinates here, and the expected values match its one data array: 30 =
    // 3×2×5 points and 8 = (3-1)(2-1)(5-1) cells.
    zone->updateShape();
    if (zone->numberOfPoints() != 30) fail("expected 30 points after updateShape");
    if (zone->numberOfCells() != 8) fail("expected 8 cells after updateShape");
}
