#pragma once

// Zone, the node of a CGNS zone: its grid shape, its fields and its boundaries.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Data.hpp"
#include "core/Node.hpp"
#include "core/export.hpp"

// A CGNS zone: a node of type "Zone_t" with a "ZoneType" child ("Structured" or
// "Unstructured"), grid coordinates in a "GridCoordinates" child (CoordinateX, Y, Z, of type
// "DataArray_t"), and fields in containers of type "FlowSolution_t" whose "GridLocation_t"
// child says where they live ("Vertex" when it has none, "CellCenter" also for a container
// named "...#Centers").
//
// The zone keeps the shape of its grid points; cells have one less in every direction. A new
// zone has 2 points and 1 cell until updateShape() derives the shape from its arrays.
//
// Fields are the data-array ("DataArray_t") children of a container; its other children (the
// GridLocation node) are not fields. No query changes the tree.
class CORE_API Zone : public Node {
public:
    // A structured zone whose ZoneType child is made here, before the zone has an owner.
    explicit Zone(const std::string& name);
    ~Zone() override;

    // The shape of the coordinates when there are any, else of the first field found below a
    // container (a cell-centre field counts one more point in every direction).
    void updateShape();
    int64_t dim() const;
    int64_t numberOfPoints() const;
    int64_t numberOfCells() const;
    // The shape of CoordinateX, empty without coordinates.
    std::vector<size_t> shapeOfCoordinates() const;

    bool isStructured() const;
    bool isUnstructured() const;
    // True without a GridCoordinates child holding at least one array with items.
    bool isEmpty() const;

    // Creates one field per (name, value) in container (made when missing), every item set to
    // the value, with the shape of the location: "Vertex", "CellCenter" or "auto" (the
    // container's location). A field of the same name is replaced; a name that a child other
    // than a field holds is refused before anything changes. dtype is "float64" or
    // "float32"; fortranOrder lays the items out in Fortran order. Returns the fields' data.
    std::vector<std::shared_ptr<Data>> newFields(const std::vector<std::pair<std::string, double>>& fields,
                                                 const std::string& container, const std::string& location,
                                                 const std::string& dtype, bool fortranOrder);
    // The data of a field. A missing field or container is created (filled with 0) in the mode
    // "create", gives null in "pass" and is refused in "raise"; "create" refuses a name that
    // a child other than a field holds.
    std::shared_ptr<Data> field(const std::string& name, const std::string& container, const std::string& mode,
                                const std::string& dtype, bool fortranOrder);
    std::vector<std::shared_ptr<Data>> fields(const std::vector<std::string>& names, const std::string& container,
                                              const std::string& mode, const std::string& dtype, bool fortranOrder);
    // Removes the named fields of container; names it holds no field of are passed over.
    void removeFields(const std::vector<std::string>& names, const std::string& container);
    // (name, data) of the coordinates (when included) and then of the fields of every container
    // in child order; vertex or cell-centre fields are left out on request.
    std::vector<std::pair<std::string, std::shared_ptr<Data>>> allFields(bool includeCoordinates, bool skipVertex,
                                                                         bool skipCellCenter) const;
    // CoordinateX, CoordinateY, CoordinateZ. A missing one is refused, or null when allowMissing.
    std::vector<std::shared_ptr<Data>> xyz(bool allowMissing) const;
    // "Vertex" or "CellCenter" (or the text of the container's GridLocation child).
    std::string inferLocation(const std::string& container) const;
    // Refuses a field whose item count differs from that of its container's location.
    void assertFieldsSizeCoherency() const;

    // The zones of the grid faces of a structured zone: for each index "i", "j", "k" of its
    // dimensions the sides "min" and "max", named index + side, with the coordinates of that
    // face (sharing the zone's memory).
    std::vector<std::shared_ptr<Zone>> boundaries();
    std::shared_ptr<Zone> boundary(const std::string& index, const std::string& side);

private:
    std::shared_ptr<Node> container(const std::string& name) const;
    std::shared_ptr<Node> makeContainer(const std::string& name, const std::string& location);
    std::vector<size_t> shapeAt(const std::string& location) const;
    std::shared_ptr<Data> makeField(const std::string& name, const std::shared_ptr<Node>& container, double value,
                                    const std::string& dtype, bool fortranOrder);

    std::vector<size_t> shape_{2};
};
