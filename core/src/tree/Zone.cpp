// Zones: their shape from their coordinates, their containers and fields (made, read, removed),
// the location of a container's fields, and their boundaries.

#include "core/Zone.hpp"

#include <limits>
#include <stdexcept>

#include "core/arraylayout.hpp"
#include "core/factory.hpp"
#include "core/utils.hpp"
#include "tree/node_data.hpp"

namespace {

// Walked in this order by xyz, so its three results come as X, Y, Z.
const char* const coordinateNames[] = {"CoordinateX", "CoordinateY", "CoordinateZ"};
// The child of a container that says where its fields live, when its name does not.
const char* const locationNodeName = "GridLocation";

// Any child of that name, whatever its type.
std::shared_ptr<Node> namedChild(const Node& parent, const std::string& name) { return parent.findChild(name); }

// A field of a container: its data-array child of that name, or null.
std::shared_ptr<Node> fieldOf(const Node& container, const std::string& name)
{
    auto child = container.findChild(name);
    return child && child->type() == "DataArray_t" ? child : nullptr;
}

[[noreturn]] void refuseNonField(const std::string& container, const std::string& name, const char* operation)
{
    throw std::invalid_argument(std::string(operation) + ": container '" + container + "' has a child '" + name +
                                "' that is not a field");
}

// Refuses a field name that a child of another kind (GridLocation, say) holds in container.
void requireFieldName(const Node& container, const std::string& name, const char* operation)
{
    // A missing name passes; only a name held by a child that is not a DataArray_t is refused.
    if (namedChild(container, name) && !fieldOf(container, name)) refuseNonField(container.name(), name, operation);
}

// The first child of that type in child order; later ones of the same type are never looked at.
std::shared_ptr<Node> typedChild(const Node& parent, const std::string& type)
{
    for (const auto& child : parent.children()) {
        if (child->type() == type) return child;
    }
    return nullptr;
}

// The text of a one-item string array, empty for any other data.
std::string textOf(const Node& node)
{
    const Data& data = node.data();
    if (!data.hasString() || data.size() != 1) return {};
    return data.extractString();
}

// Where the fields of a container live: its GridLocation child, else its name.
std::string locationFromName(const std::string& name) { return utils::stringEndsWith(name, "#Centers") ? "CellCenter" : "Vertex"; }

// A GridLocation_t child with non-empty text wins. Otherwise the name decides:
// "FlowSolution#Centers" gives CellCenter and "FlowSolution" gives Vertex.
std::string locationOf(const Node& container)
{
    if (auto location = typedChild(container, "GridLocation_t")) {
        const std::string text = textOf(*location);
        if (!text.empty()) return text;
    }
    return locationFromName(container.name());
}

size_t product(const std::vector<size_t>& shape)
{
    size_t n;
    // itemCountOf reports overflow by returning false, which is turned into an exception here
    // rather than a wrapped count.
    if (!arrayfactory::detail::itemCountOf(shape, n)) throw std::overflow_error("zone: shape product overflow");
    return n;
}

// A count of points or cells as the int64 the queries give: one it cannot hold is refused, as
// a product beyond size_t is (a field of one item over 63 axes at cell centres counts 2^63 points).
int64_t countOf(const std::vector<size_t>& shape)
{
    const size_t n = product(shape);
    // A product that fits size_t but not int64_t is refused too, so the signed counts never come
    // out negative.
    if (n > static_cast<size_t>(std::numeric_limits<int64_t>::max())) {
        throw std::overflow_error("zone: shape product overflow");
    }
    return static_cast<int64_t>(n);
}

void requireDtype(const std::string& dtype, const char* operation)
{
    // Only the two float types are accepted; every other string, the empty one included, throws
    // before anything is made.
    if (dtype != "float64" && dtype != "float32") {
        throw std::invalid_argument(std::string(operation) + ": unsupported dtype '" + dtype +
                                    "' (float64 or float32)");
    }
}

}  // namespace

Zone::Zone(const std::string& name) : Node(name, "Zone_t")
{
    // Each zone starts with a ZoneType child holding "Structured" at index 0, so isUnstructured is
    // false until that text changes.
    auto zoneType = std::make_shared<Node>("ZoneType", "ZoneType_t");
    zoneType->setData(datafactory::makeDataFrom("Structured"));
    linkChild(std::move(zoneType), 0);
}

Zone::~Zone() = default;

// Shape.

// The shape of data of one item or more, or the default {2}: no extent is 0.
void Zone::updateShape()
{
    // The first GridCoordinates_t child gives the shape from its first DataArray_t with data.
    // Without one, the first such field in the FlowSolution_t containers is used, in child order.
    // If neither exists, shape_ is left as it was.
    if (auto grid = typedChild(*this, "GridCoordinates_t")) {
        for (const auto& coordinate : grid->children()) {
            if (coordinate->type() == "DataArray_t" && !coordinate->data().isNone()) {
                shape_ = coordinate->data().shape();
                return;
            }
        }
    }
    for (const auto& container : children()) {
        if (container->type() != "FlowSolution_t") continue;
        const bool atCells = locationOf(*container) == "CellCenter";
        for (const auto& field : container->children()) {
            if (field->type() != "DataArray_t" || field->data().isNone()) continue;
            std::vector<size_t> shape = field->data().shape();
            if (atCells) {
                // Fields at cell centres have one item fewer per axis than the points: a field of
                // shape {4,3} gives a zone shape of {5,4}.
                for (size_t& e : shape) ++e;
            }
            shape_ = std::move(shape);
            return;
        }
    }
}

int64_t Zone::dim() const { return static_cast<int64_t>(shape_.size()); }

// Throws std::overflow_error instead of returning a wrapped count.
int64_t Zone::numberOfPoints() const { return countOf(shape_); }

int64_t Zone::numberOfCells() const { return countOf(shapeAt("CellCenter")); }

// Reads CoordinateX by name only and gives an empty shape when it or the grid is missing; shape_
// is not used.
std::vector<size_t> Zone::shapeOfCoordinates() const
{
    auto grid = typedChild(*this, "GridCoordinates_t");
    if (!grid) return {};
    auto x = namedChild(*grid, "CoordinateX");
    if (!x || x->data().isNone()) return {};
    return x->data().shape();
}

std::vector<size_t> Zone::shapeAt(const std::string& location) const
{
    if (location == "Vertex") return shape_;
    if (location == "CellCenter") {
        std::vector<size_t> cells = shape_;
        // For a zone of shape {5,4} this gives {4,3}; an extent of 0 stays 0 rather than wrapping
        // around.
        for (size_t& e : cells) e = e > 0 ? e - 1 : 0;  // GCOVR_EXCL_BR_LINE: no extent of shape_ is 0
        return cells;
    }
    throw std::invalid_argument("zone '" + name() + "': unsupported grid location '" + location +
                                "' (Vertex or CellCenter)");
}

// Kind.

bool Zone::isUnstructured() const
{
    // A zone without a ZoneType child, or with any text other than exactly "Unstructured", counts
    // as structured.
    auto zoneType = namedChild(*this, "ZoneType");
    return zoneType && textOf(*zoneType) == "Unstructured";
}

bool Zone::isStructured() const { return !isUnstructured(); }

// True when there is no grid or no coordinate array with data; fields are not looked at.
bool Zone::isEmpty() const
{
    auto grid = typedChild(*this, "GridCoordinates_t");
    if (!grid) return true;
    for (const auto& coordinate : grid->children()) {
        if (coordinate->type() == "DataArray_t" && !coordinate->data().isNone()) return false;
    }
    return true;
}

// Fields.

std::shared_ptr<Node> Zone::container(const std::string& name) const
{
    auto node = namedChild(*this, name);
    // A child of that name of another type gives null, as a missing one does.
    return node && node->type() == "FlowSolution_t" ? node : nullptr;
}

std::shared_ptr<Node> Zone::makeContainer(const std::string& name, const std::string& location)
{
    shapeAt(location);  // refuses an unsupported location before anything changes
    // Adding a child to the zone needs a shared_ptr to it, so a zone not held by one is refused
    // here, still before any change.
    std::shared_ptr<Node> self = selfPtr();
    if (!self) throw std::invalid_argument("zone '" + this->name() + "' must be owned by a std::shared_ptr");
    // Any child with that name is refused, a container too, so callers look the name up with
    // container() first.
    if (namedChild(*this, name)) {
        throw std::invalid_argument("zone '" + this->name() + "' has a child '" + name + "' that is not a container");
    }
    auto node = std::make_shared<Node>(name, "FlowSolution_t");
    // A GridLocation child is written only when the name would imply another location:
    // "Sol#Centers" at Vertex gets one, while "Sol" at Vertex does not.
    if (location != locationFromName(name)) {
        auto gridLocation = std::make_shared<Node>(locationNodeName, "GridLocation_t");
        gridLocation->setData(datafactory::makeDataFrom(location.c_str()));
        node->addChild(gridLocation, false, -1);
    }
    self->addChild(node, false, -1);
    return node;
}

std::shared_ptr<Data> Zone::makeField(const std::string& name, const std::shared_ptr<Node>& container, double value,
                                      const std::string& dtype, bool fortranOrder)
{
    // The array takes the container's location: in a zone of shape {5,4}, a CellCenter container
    // gets {4,3} items filled with value.
    const std::vector<size_t> shape = shapeAt(locationOf(*container));
    const char order = fortranOrder ? 'F' : 'C';
    // Any dtype other than "float32" makes float64 arrays; callers check dtype with requireDtype
    // beforehand.
    const std::shared_ptr<Data> data = tree_detail::filledArray(shape, value, dtype == "float32", order);
    auto field = std::make_shared<Node>(name, "DataArray_t");
    field->setData(data);
    container->addChild(field, true, -1);
    return data;
}

std::vector<std::shared_ptr<Data>> Zone::newFields(const std::vector<std::pair<std::string, double>>& fields,
                                                   const std::string& containerName, const std::string& location,
                                                   const std::string& dtype, bool fortranOrder)
{
    requireDtype(dtype, "newFields");
    // "auto" takes the location of an existing container, else the one its name implies.
    const std::string where = location == "auto" ? inferLocation(containerName) : location;
    shapeAt(where);
    auto node = container(containerName);
    // An existing container keeps its location; new fields must match it.
    if (node && locationOf(*node) != where) {
        throw std::invalid_argument("newFields: container '" + containerName + "' holds " + locationOf(*node) +
                                    " fields, not " + where);
    }
    // A new container whose location differs from its name's holds a GridLocation node.
    const bool locationNode = !node && where != locationFromName(containerName);
    // Names are checked against the existing container's non-field children, or against the
    // GridLocation child a new container will get. Every check comes before the container or any
    // field is made.
    for (const auto& entry : fields) {
        if (node) requireFieldName(*node, entry.first, "newFields");
        if (locationNode && entry.first == locationNodeName) refuseNonField(containerName, entry.first, "newFields");
    }
    if (!node) node = makeContainer(containerName, where);
    std::vector<std::shared_ptr<Data>> made;
    for (const auto& [name, value] : fields) made.push_back(makeField(name, node, value, dtype, fortranOrder));
    return made;
}

// Three modes for a missing container or field: "create" makes it, "pass" gives null and "raise"
// throws.
std::shared_ptr<Data> Zone::field(const std::string& name, const std::string& containerName, const std::string& mode,
                                  const std::string& dtype, bool fortranOrder)
{
    if (mode != "create" && mode != "pass" && mode != "raise") {
        throw std::invalid_argument("field: unknown mode '" + mode + "' (create, pass or raise)");
    }
    requireDtype(dtype, "field");
    auto node = container(containerName);
    if (!node) {
        if (mode == "pass") return nullptr;
        if (mode == "raise") {
            throw std::invalid_argument("field: zone '" + this->name() + "' has no container '" + containerName + "'");
        }
        // With no container present, inferLocation falls back to the location the name implies.
        node = makeContainer(containerName, inferLocation(containerName));
    }
    // An existing field is returned in every mode, and its dtype is not compared with dtype.
    if (auto existing = fieldOf(*node, name)) return existing->dataPtr();
    if (mode == "pass") return nullptr;
    if (mode == "raise") {
        throw std::invalid_argument("field: container '" + containerName + "' has no field '" + name + "'");
    }
    // Only "create" gets here, so only that mode refuses a name held by a non-field child.
    requireFieldName(*node, name, "field");
    // A new field is filled with 0.0.
    return makeField(name, node, 0.0, dtype, fortranOrder);
}

std::vector<std::shared_ptr<Data>> Zone::fields(const std::vector<std::string>& names,
                                                const std::string& containerName, const std::string& mode,
                                                const std::string& dtype, bool fortranOrder)
{
    std::vector<std::shared_ptr<Data>> found;
    // Names are handled in turn; in "create" mode a throw part way through keeps the containers
    // and fields already made.
    for (const auto& name : names) found.push_back(field(name, containerName, mode, dtype, fortranOrder));
    return found;
}

void Zone::removeFields(const std::vector<std::string>& names, const std::string& containerName)
{
    auto node = container(containerName);
    // A missing container, like a missing or non-field name below, is passed over without error.
    if (!node) return;
    for (const auto& name : names) {
        if (auto existing = fieldOf(*node, name)) existing->detach();
    }
}

std::vector<std::pair<std::string, std::shared_ptr<Data>>> Zone::allFields(bool includeCoordinates, bool skipVertex,
                                                                           bool skipCellCenter) const
{
    std::vector<std::pair<std::string, std::shared_ptr<Data>>> found;
    // Only DataArray_t children are collected, named without their container, so two containers
    // can give the same name twice.
    auto addArrays = [&](const Node& parent) {
        for (const auto& child : parent.children()) {
            if (child->type() == "DataArray_t") found.emplace_back(child->name(), child->dataPtr());
        }
    };
    // Coordinates, when asked for, come first, then the fields of each container in child order.
    if (includeCoordinates) {
        if (auto grid = typedChild(*this, "GridCoordinates_t")) addArrays(*grid);
    }
    for (const auto& node : children()) {
        if (node->type() != "FlowSolution_t") continue;
        const std::string location = locationOf(*node);
        if ((skipVertex && location == "Vertex") || (skipCellCenter && location == "CellCenter")) continue;
        addArrays(*node);
    }
    return found;
}

std::vector<std::shared_ptr<Data>> Zone::xyz(bool allowMissing) const
{
    auto grid = typedChild(*this, "GridCoordinates_t");
    std::vector<std::shared_ptr<Data>> coordinates;
    for (const char* name : coordinateNames) {
        // With no grid, every name counts as missing.
        auto node = grid ? namedChild(*grid, name) : nullptr;
        if (!node && !allowMissing) {
            throw std::invalid_argument("xyz: zone '" + this->name() + "' has no " + name);
        }
        // Each of the three slots is kept; with allowMissing a missing coordinate leaves null
        // there.
        coordinates.push_back(node ? node->dataPtr() : nullptr);
    }
    return coordinates;
}

std::string Zone::inferLocation(const std::string& containerName) const
{
    auto node = container(containerName);
    return node ? locationOf(*node) : locationFromName(containerName);
}

void Zone::assertFieldsSizeCoherency() const
{
    for (const auto& node : children()) {
        if (node->type() != "FlowSolution_t") continue;
        const std::string location = locationOf(*node);
        // For a zone of shape {5,4}, Vertex fields must hold 20 items and CellCenter fields 12.
        const size_t expected = product(shapeAt(location));
        for (const auto& child : node->children()) {
            if (child->type() != "DataArray_t") continue;
            const size_t items = child->data().size();
            // The first mismatch found throws; fields after it are not checked.
            if (items != expected) {
                throw std::invalid_argument("assertFieldsSizeCoherency: field '" + node->name() + "/" + child->name() +
                                            "' has " + std::to_string(items) + " items, but " + location +
                                            " of zone '" + name() + "' has " + std::to_string(expected));
            }
        }
    }
}

// Boundaries.

std::vector<std::shared_ptr<Zone>> Zone::boundaries()
{
    if (isUnstructured()) throw std::invalid_argument("boundaries: zone '" + name() + "' is unstructured");
    // Zones of at most three axes give two faces per axis, in the order imin, imax, jmin, jmax,
    // kmin, kmax: six for a 3-D zone.
    if (shape_.size() > 3) throw std::invalid_argument("boundaries: zone '" + name() + "' has more than 3 dimensions");
    static const char* const indices[] = {"i", "j", "k"};
    std::vector<std::shared_ptr<Zone>> faces;
    for (size_t axis = 0; axis < shape_.size(); ++axis) {
        faces.push_back(boundary(indices[axis], "min"));
        faces.push_back(boundary(indices[axis], "max"));
    }
    return faces;
}

std::shared_ptr<Zone> Zone::boundary(const std::string& index, const std::string& side)
{
    if (isUnstructured()) throw std::invalid_argument("boundary: zone '" + name() + "' is unstructured");
    size_t axis;
    // The letters i, j and k map to axes 0, 1 and 2; any other index throws.
    if (index == "i") {
        axis = 0;
    } else if (index == "j") {
        axis = 1;
    } else if (index == "k") {
        axis = 2;
    } else {
        throw std::invalid_argument("boundary: unknown index '" + index + "' (i, j or k)");
    }
    // A 2-D zone has no axis 2, so "k" is refused for it.
    if (axis >= shape_.size()) {
        throw std::invalid_argument("boundary: index '" + index + "' is beyond the " + std::to_string(shape_.size()) +
                                    " dimensions of zone '" + name() + "'");
    }
    if (side != "min" && side != "max") throw std::invalid_argument("boundary: unknown side '" + side + "' (min or max)");
    // GCOVR_EXCL_BR_START: an extent of shape_ is never 0 (see updateShape)
    if (shape_[axis] == 0) throw std::invalid_argument("boundary: zone '" + name() + "' has no points");
    // GCOVR_EXCL_BR_STOP
    const size_t position = side == "min" ? 0 : shape_[axis] - 1;

    // The face is a new zone named by index and side, such as "imax", holding its own ZoneType
    // child; it is not added under this zone.
    auto face = std::make_shared<Zone>(index + side);
    face->shape_ = shape_;
    // The face's shape drops the chosen axis: {5,4,3} loses axis 0 and becomes {4,3}.
    face->shape_.erase(face->shape_.begin() + static_cast<std::ptrdiff_t>(axis));
    if (auto grid = typedChild(*this, "GridCoordinates_t")) {
        auto faceGrid = std::make_shared<Node>(grid->name(), grid->type());
        face->addChild(faceGrid, false, -1);
        for (const auto& coordinate : grid->children()) {
            // Only coordinates shaped like the whole zone are sliced; others, and all fields, are
            // left off the face.
            if (coordinate->type() != "DataArray_t" || coordinate->data().shape() != shape_) continue;
            auto slice = std::make_shared<Node>(coordinate->name(), coordinate->type());
            slice->setData(coordinate->data().take(position, axis));
            faceGrid->addChild(slice, false, -1);
        }
        // The shape is worked out again from the sliced coordinates; with none sliced, the shape
        // set above stays.
        face->updateShape();
    }
    return face;
}
