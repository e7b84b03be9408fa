"""Zone through the binding module core: its ZoneType child, there from construction and first,
that decides the kind; the shape of points and cells from the coordinates or the first field;
queries that change nothing; fields made, replaced, looked up and removed in their modes, with
the element type and order asked for, and refused before any change; the GridLocation node,
which is no field; size coherency; and boundary faces that slice the coordinates at the right
index or name the axis a zone lacks.

Covers core/include/core/Zone.hpp, core/src/tree/Zone.cpp and core/python/zone_binding.cpp."""

import numpy as np
import pytest

import core


# Zones to test

def coordinates_zone(arrays, name="z"):
    """A zone whose GridCoordinates hold CoordinateX, then Y and Z, over the NumPy arrays given,
    one array each; its shape derived."""
    zone = core.Zone(name)
    grid = core.Node("GridCoordinates", "GridCoordinates_t")
    grid.attach_to(zone)
    for coordinate, values in zip(("CoordinateX", "CoordinateY", "CoordinateZ"), arrays):
        node = core.Node(coordinate, "DataArray_t")
        node.set_data(core.Array.from_numpy(values))
        node.attach_to(grid)
    zone.update_shape()
    return zone


def grid_zone(shape=(4, 3, 2), name="z"):
    """A zone of one coordinate per dimension: item (i, j, k) of X is i, of Y is j, of Z is k."""
    return coordinates_zone([np.indices(shape, dtype=np.float64)[axis].copy() for axis in range(len(shape))], name)


def with_coordinates(shape):
    """A zone of CoordinateX, Y and Z of that shape: the points numbered in C order, plus 1000 for
    Y and 2000 for Z; returns the zone and the numbers."""
    points = np.arange(int(np.prod(shape)), dtype=np.float64).reshape(shape)
    return coordinates_zone([points + 1000 * k for k in range(3)]), points


def with_field(shape, container="FlowSolution"):
    """A zone without coordinates whose container holds the field f of that shape."""
    zone = core.Zone("z")
    fields = core.Node(container, "FlowSolution_t")
    field = core.Node("f", "DataArray_t")
    field.set_data(core.Array.from_numpy(np.zeros(shape)))
    fields.add_child(field)
    zone.add_child(fields)
    zone.update_shape()
    return zone


def with_location_node():
    """A zone whose container Cells holds its GridLocation node and the cell-centre field f."""
    zone = core.Zone("z")
    zone.new_fields([("f", 1.0)], container="Cells", location="CellCenter")
    return zone, zone.get_at_path("z/Cells")


def centre_zone():
    """A zone of 3x3 points with the cell-centre field "f" in the container "Mine", whose
    GridLocation node says so."""
    zone = coordinates_zone([np.zeros((3, 3))])
    zone.new_fields([("f", 1.0)], "Mine", "CellCenter")
    return zone


def values(array):
    return array.to_numpy()


# Structure and shape

def test_a_new_zone_is_a_structured_empty_zone_with_a_zone_type_child():
    zone = core.Zone("z")
    assert zone.type == "Zone_t"
    assert zone.pick().child_by_name("ZoneType").data().extract_string() == "Structured"
    assert zone.children_names() == ["ZoneType"]
    assert (zone.is_structured(), zone.is_unstructured(), zone.is_empty()) == (True, False, True)
    assert (zone.dim(), zone.number_of_points(), zone.number_of_cells()) == (1, 2, 1)
    assert zone.shape_of_coordinates() == []


def test_the_zone_type_child_decides_the_kind():
    zone = core.Zone("z")
    zone_type = zone.pick().child_by_name("ZoneType")
    zone_type.set_text("Unstructured")
    assert zone.is_unstructured() and not zone.is_structured()
    zone_type.set_text("Structured")
    assert zone.is_structured()


def test_the_zone_type_child_comes_first():
    zone = core.Zone("z")
    zone.add_child(core.Node("GridCoordinates", "GridCoordinates_t"))
    zone.is_structured()
    assert zone.children_names() == ["ZoneType", "GridCoordinates"]
    zone_type = zone.pick().child_by_type("ZoneType_t")
    assert zone_type is zone.children()[0] and zone_type.data().extract_string() == "Structured"


ZONE_QUERIES = [
    lambda z: z.is_structured(),
    lambda z: z.is_unstructured(),
    lambda z: z.is_empty(),
    lambda z: z.all_fields(),
    lambda z: z.xyz(allow_missing=True),
    lambda z: z.dim(),
    lambda z: z.number_of_points(),
    lambda z: z.shape_of_coordinates(),
    lambda z: z.infer_location("FlowSolution"),
    lambda z: z.assert_fields_size_coherency(),
    lambda z: z.pick().child_by_name("ZoneType"),
]


def test_a_zone_holds_its_zone_type_child_from_construction_and_queries_change_nothing():
    zone = core.Zone("z")
    assert zone.children_names() == ["ZoneType"]
    zone_type = zone.children()[0]
    assert zone_type.parent() is zone and zone_type.data().extract_string() == "Structured"
    first = core.Node("First")
    zone.add_child(first, position=0)
    before = zone.children()
    for query in ZONE_QUERIES:
        query(zone)
    assert zone.children() == before and first.position() == 0


def test_a_zone_written_before_any_query_holds_zone_type(tmp_path):
    filename = str(tmp_path / "zone.yaml")
    core.write_yaml(filename, core.Zone("z"))
    assert core.read_yaml(filename).children_names() == ["ZoneType"]


@pytest.mark.parametrize("shape, points, cells", [
    ((4, 3, 2), 24, 6),
    ((4, 1, 2), 8, 0),  # one point along an axis: no cells
    ((1,), 1, 0),
])
def test_the_shape_follows_the_coordinates(shape, points, cells):
    zone = grid_zone(shape)
    assert zone.shape_of_coordinates() == list(shape)
    assert (zone.dim(), zone.number_of_points(), zone.number_of_cells()) == (len(shape), points, cells)
    assert not zone.is_empty()


@pytest.mark.parametrize("make, points, cells, dim", [
    (lambda: with_coordinates((3, 4)), 12, 6, 2),
    (lambda: with_coordinates((3, 4, 5))[0:1], 60, 24, 3),
    (lambda: (with_field((3, 4)),), 12, 6, 2),
    (lambda: (with_field((2, 3), "FlowSolution#Centers"),), 12, 6, 2),
    (lambda: (with_field((2, 4, 1), "FlowSolution#Centers"),), 3 * 5 * 2, 8, 3),
], ids=["coordinates", "coordinates 3-d", "vertex field", "cell-centre field", "cell-centre field 3-d"])
def test_points_and_cells_follow_the_coordinates_or_the_first_field(make, points, cells, dim):
    zone = make()[0]
    assert (zone.number_of_points(), zone.number_of_cells(), zone.dim()) == (points, cells, dim)


def test_a_zone_without_coordinates_is_empty():
    assert core.Zone("z").is_empty()
    assert with_field((3, 4)).is_empty()
    assert not with_coordinates((3, 4))[0].is_empty()


def test_a_grid_without_arrays_leaves_the_zone_empty():
    zone = core.Zone("z")
    grid = core.Node("GridCoordinates", "GridCoordinates_t")
    grid.attach_to(zone)
    assert zone.is_empty()
    core.Node("CoordinateX", "DataArray_t").attach_to(grid)
    assert zone.is_empty()
    zone.update_shape()
    assert zone.dim() == 1 and zone.number_of_points() == 2


def test_the_shape_comes_from_the_first_coordinate_with_data():
    zone = core.Zone("z")
    grid = core.Node("GridCoordinates", "GridCoordinates_t")
    grid.attach_to(zone)
    core.Node("CoordinateX", "DataArray_t").attach_to(grid)
    y = core.Node("CoordinateY", "DataArray_t")
    y.set_data(core.zeros([5, 2], "double"))
    y.attach_to(grid)
    zone.update_shape()
    assert (zone.dim(), zone.number_of_points(), zone.number_of_cells()) == (2, 10, 4)
    assert not zone.is_empty()


def test_a_located_container_gives_its_first_field_the_cell_centre_rule():
    zone = core.Zone("z")
    container = core.Node("Mine", "FlowSolution_t")
    location = core.Node("GridLocation", "GridLocation_t")
    location.set_text("CellCenter")
    location.attach_to(container)
    field = core.Node("rho", "DataArray_t")
    field.set_data(core.zeros([2, 4, 1], "float32"))
    field.attach_to(container)
    container.attach_to(zone)
    zone.update_shape()
    assert (zone.number_of_points(), zone.number_of_cells()) == (3 * 5 * 2, 8)
    assert zone.infer_location("Mine") == "CellCenter"


# Only the arrays of a GridCoordinates node give the shape: children of other types, with data
# or not, and arrays without items are passed over, as a node that is named GridCoordinates
# but is of another type is; then the first field with items of a container does.
def test_the_shape_comes_from_the_data_arrays_of_the_grid_coordinates_only():
    zone = core.Zone("z")
    grid = core.Node("GridCoordinates", "GridCoordinates_t")
    for name, type_, shape in [("Notes", "Descriptor_t", (7,)), ("Empty", "DataArray_t", (0, 3)),
                               ("Extra", "UserDefinedData_t", (5, 5)), ("CoordinateX", "DataArray_t", (4, 3))]:
        child = core.Node(name, type_)
        child.set_data(core.Array.from_numpy(np.zeros(shape)))
        child.attach_to(grid)
    grid.attach_to(zone)
    zone.update_shape()
    assert (zone.dim(), zone.number_of_points(), zone.number_of_cells(), zone.is_empty()) == (2, 12, 6, False)
    zone.get_at_path("z/GridCoordinates/CoordinateX").detach()
    assert zone.is_empty()
    grid.type = "UserDefinedData_t"
    core.Node("CoordinateX", "DataArray_t").attach_to(grid)
    zone.get_at_path("z/GridCoordinates/CoordinateX").set_data(core.zeros([9], "double"))
    assert zone.is_empty() and zone.shape_of_coordinates() == []
    fields = core.Node("FlowSolution", "FlowSolution_t")
    for name, type_, shape in [("info", "Descriptor_t", (8,)), ("none", "DataArray_t", (0,)),
                               ("f", "DataArray_t", (2, 5))]:
        child = core.Node(name, type_)
        child.set_data(core.Array.from_numpy(np.zeros(shape)))
        child.attach_to(fields)
    core.Node("Void", "FlowSolution_t").attach_to(zone)
    fields.attach_to(zone)
    zone.update_shape()
    assert (zone.dim(), zone.number_of_points()) == (2, 10)


def test_coordinate_x_without_data_has_no_shape():
    zone, _ = with_coordinates((3, 4))
    zone.get_at_path("z/GridCoordinates/CoordinateX").set_data(core.Array())
    assert zone.shape_of_coordinates() == []
    assert not zone.is_empty()


# The counts are int64: one of 2^63 points or more, or one beyond size_t, is refused.
@pytest.mark.parametrize("axes, points", [(62, 2**62), (63, None), (64, None)])
def test_a_count_of_points_beyond_int64_is_refused(axes, points):
    zone = with_field((1,) * axes, "F#Centers")
    assert zone.dim() == axes and zone.number_of_cells() == 1
    if points is None:
        with pytest.raises(OverflowError, match="^zone: shape product overflow$"):
            zone.number_of_points()
    else:
        assert zone.number_of_points() == points


# Where a container's fields live: its GridLocation_t child when that holds a text (a one-item
# string array), else its name, CellCenter only for a name that ends in "#Centers".
@pytest.mark.parametrize("name, location", [
    ("X#Centers", "CellCenter"), ("#Centers", "CellCenter"), ("a#Centers#Centers", "CellCenter"),
    ("X#CentersY", "Vertex"), ("X#Center", "Vertex"), ("X#centers", "Vertex"), ("#CentersX", "Vertex"),
    ("Centers", "Vertex"), ("X#Centers ", "Vertex"), ("XCenters", "Vertex"), ("", "Vertex"),
])
def test_only_a_name_ending_in_centers_means_cell_centres(name, location):
    zone = grid_zone()
    assert zone.infer_location(name) == location
    made = zone.new_fields([("f", 1.0)], name)
    assert made[0].shape == ([3, 2, 1] if location == "CellCenter" else [4, 3, 2])
    assert zone.infer_location(name) == location
    assert zone.get_at_path(f"z/{name}").children_names() == ["f"]


@pytest.mark.parametrize("data", [
    None, np.array([b""]), np.array([b"CellCenter", b"CellCenter"]), np.array([7], np.int32),
], ids=["no data", "an empty text", "two texts", "a number"])
@pytest.mark.parametrize("name", ["Mine", "Mine#Centers"])
def test_a_location_child_without_text_leaves_the_location_to_the_name(name, data):
    zone = grid_zone()
    container = core.Node(name, "FlowSolution_t")
    location = core.Node("Where", "GridLocation_t")
    if data is not None:
        location.set_data(core.Array.from_numpy(data))
    location.attach_to(container)
    container.attach_to(zone)
    expected = "CellCenter" if name.endswith("#Centers") else "Vertex"
    assert zone.infer_location(name) == expected
    assert zone.new_fields([("f", 1.0)], name)[0].shape == ([3, 2, 1] if expected == "CellCenter" else [4, 3, 2])
    # A text decides, whatever the name says; a child of another type named GridLocation does not.
    location.set_text("Vertex" if expected == "CellCenter" else "CellCenter")
    assert zone.infer_location(name) != expected
    location.type = "UserDefinedData_t"
    location.name = "GridLocation"
    assert zone.infer_location(name) == expected


# Fields

@pytest.mark.parametrize("container, location, shape", [
    ("FlowSolution", "auto", [4, 3, 2]),
    ("FlowSolution#Centers", "auto", [3, 2, 1]),
    ("Mine", "CellCenter", [3, 2, 1]),
    ("Mine", "Vertex", [4, 3, 2]),
    ("Odd#Centers", "Vertex", [4, 3, 2]),
    ("#Centers", "auto", [3, 2, 1]),
])
def test_new_fields_take_the_shape_of_their_location_and_the_value(container, location, shape):
    zone = grid_zone()
    made = zone.new_fields([("a", 1.5), ("b", -2.0)], container, location)
    assert [a.shape for a in made] == [shape, shape]
    assert np.all(values(made[0]) == 1.5) and np.all(values(made[1]) == -2.0)
    expected = "Vertex" if shape == [4, 3, 2] else "CellCenter"
    assert zone.infer_location(container) == expected
    zone.assert_fields_size_coherency()


def test_a_field_made_again_replaces_the_first():
    zone = grid_zone()
    first = zone.new_fields([("a", 1.0), ("b", 2.0)])
    again = zone.new_fields([("a", 3.0)], dtype="float32")
    container = zone.pick().child_by_name("FlowSolution")
    assert container.children_names() == ["a", "b"]
    assert values(zone.field("a")).dtype == np.float32 and np.all(values(zone.field("a")) == 3.0)
    assert np.all(values(first[0]) == 1.0) and zone.field("a").data_address == again[0].data_address
    assert zone.field("b").data_address == first[1].data_address


def test_a_new_field_replaces_the_field_of_its_name_in_its_place():
    zone = core.Zone("z")
    zone.new_fields([("a", 1.0), ("b", 2.0), ("c", 3.0)])
    zone.new_fields([("b", 5.0)])
    container = zone.get_at_path("z/FlowSolution")
    assert container.children_names() == ["a", "b", "c"]
    assert (container.get_at_path("b", True).data().to_numpy() == 5.0).all()


def test_a_field_is_the_node_data_itself():
    zone = grid_zone()
    made = zone.new_fields([("a", 0.0)])[0]
    values(made)[0, 0, 0] = 9.0
    assert values(zone.field("a"))[0, 0, 0] == 9.0


@pytest.mark.parametrize("dtype, fortran, shape", [
    ("float32", False, (3, 4)), ("float64", False, (3, 4)), ("float32", True, (3, 4)), ("float64", True, (2, 3, 4)),
    ("float32", True, (4, 3, 2)),
])
def test_fields_take_the_element_type_and_order_asked_for(dtype, fortran, shape):
    zone, _ = with_coordinates(shape)
    made = zone.new_fields([("f", 2.5)], dtype=dtype, fortran_order=fortran)[0]
    assert made.dtype == dtype and made.shape == list(shape)
    assert made.is_f_contiguous() == fortran and made.is_c_contiguous() == (not fortran)
    found = zone.field("g", dtype=dtype, fortran_order=fortran)
    assert found.dtype == dtype and found.is_f_contiguous() == fortran and (found.to_numpy() == 0).all()


def test_field_modes_on_missing_fields_and_containers():
    zone = grid_zone()
    assert zone.field("q", "FlowSolution", "pass") is None
    assert "FlowSolution" not in zone.children_names()
    with pytest.raises(ValueError, match="no container 'FlowSolution'"):
        zone.field("q", "FlowSolution", "raise")
    q = zone.field("q", "FlowSolution", "create")
    assert q.shape == [4, 3, 2] and np.all(values(q) == 0.0)
    with pytest.raises(ValueError, match="no field 'w'"):
        zone.field("w", "FlowSolution", "raise")
    assert [f is None for f in zone.fields(["q", "w"], "FlowSolution", "pass")] == [False, True]
    zone.new_fields([("r", 1.0), ("s", 2.0)], "FlowSolution")
    zone.remove_fields(["q", "never_there", "s"], "FlowSolution")
    zone.remove_fields(["r"], "NoSuchContainer")
    assert [f is None for f in zone.fields(["q", "r", "s"], "FlowSolution", "pass")] == [True, False, True]


@pytest.mark.parametrize("call, message", [
    (lambda z: z.field("q", "FlowSolution", "maybe"), "unknown mode 'maybe'"),
    (lambda z: z.field("q", "FlowSolution", "create", "int32"), "unsupported dtype 'int32'"),
    (lambda z: z.new_fields([("a", 1.0)], "FlowSolution", "FaceCenter"), "unsupported grid location 'FaceCenter'"),
    (lambda z: z.new_fields([("a", 1.0)], "FlowSolution#Centers", "auto", "float16"), "unsupported dtype"),
])
def test_bad_field_arguments_are_refused_before_anything_changes(call, message):
    zone = grid_zone()
    before = zone.children_names()
    with pytest.raises(ValueError, match=message):
        call(zone)
    assert zone.children_names() == before


# A container is made only where the zone has no child of its name: a child of another type
# keeps the name, and the request is refused.
@pytest.mark.parametrize("call", [
    lambda z: z.field("f", "Other"), lambda z: z.fields(["f", "g"], "Other"),
    lambda z: z.new_fields([("f", 1.0)], "Other"),
    lambda z: z.new_fields([("f", 1.0)], "Other", "CellCenter"),
], ids=["field", "fields", "new_fields", "new_fields at cell centres"])
def test_a_field_is_not_made_in_a_child_that_is_no_container(call):
    zone = grid_zone()
    other = core.Node("Other", "UserDefinedData_t")
    zone.add_child(other)
    before = zone.children_names()
    with pytest.raises(ValueError, match="^zone 'z' has a child 'Other' that is not a container$"):
        call(zone)
    assert zone.children_names() == before and other.children_names() == [] and other.type == "UserDefinedData_t"
    assert zone.field("f", "Other", "pass") is None


@pytest.mark.parametrize("call, message", [
    (lambda z: z.field("f", container="none", mode="raise"), "field: zone 'z' has no container 'none'"),
    (lambda z: z.field("g", mode="raise"), "field: container 'FlowSolution' has no field 'g'"),
    (lambda z: z.field("g", mode="sometimes"), "field: unknown mode 'sometimes'"),
    (lambda z: z.field("g", dtype="int32"), "field: unsupported dtype 'int32'"),
    (lambda z: z.boundary("l", "min"), "boundary: unknown index 'l'"),
    (lambda z: z.boundary("i", "middle"), "boundary: unknown side 'middle'"),
])
def test_zone_requests_outside_their_choices_are_refused(call, message):
    zone = core.Zone("z")
    zone.new_fields([("f", 1.0)])
    before = zone.print_tree()
    with pytest.raises(ValueError, match=message):
        call(zone)
    assert zone.print_tree() == before
    assert zone.field("g", mode="pass") is None and zone.field("f", container="none", mode="pass") is None


def test_new_fields_refuse_a_location_other_than_the_containers():
    zone = grid_zone()
    zone.new_fields([("a", 1.0)], "FlowSolution")
    with pytest.raises(ValueError, match="holds Vertex fields, not CellCenter"):
        zone.new_fields([("b", 1.0)], "FlowSolution", "CellCenter")


def test_the_location_of_a_container_comes_from_its_location_node_or_its_name():
    zone = core.Zone("z")
    zone.new_fields([("f", 1.0)], container="C", location="CellCenter")
    zone.new_fields([("f", 1.0)], container="V#Centers", location="Vertex")
    assert [zone.infer_location(name) for name in ["C", "V#Centers", "X", "X#Centers"]] == [
        "CellCenter", "Vertex", "Vertex", "CellCenter"]
    with pytest.raises(ValueError, match="newFields: container 'C' holds CellCenter fields, not Vertex"):
        zone.new_fields([("g", 1.0)], container="C", location="Vertex")
    assert zone.get_at_path("z/C").children_names() == ["GridLocation", "f"]


def test_all_fields_and_xyz():
    zone = grid_zone()
    zone.new_fields([("v", 1.0)], "FlowSolution")
    zone.new_fields([("c", 1.0)], "FlowSolution#Centers")
    assert [n for n, _ in zone.all_fields()] == ["CoordinateX", "CoordinateY", "CoordinateZ", "v", "c"]
    assert [n for n, _ in zone.all_fields(False)] == ["v", "c"]
    assert [n for n, _ in zone.all_fields(False, skip_vertex=True)] == ["c"]
    assert [n for n, _ in zone.all_fields(False, skip_cell_center=True)] == ["v"]
    # A container of another location is neither a vertex nor a cell-centre one, nor is one
    # whose location differs from those in case alone.
    for k, text in enumerate(["FaceCenter", "vertex", "CELLCENTER"]):
        other = core.Node(f"Other{k}", "FlowSolution_t")
        location = core.Node("GridLocation", "GridLocation_t")
        location.set_text(text)
        location.attach_to(other)
        core.Node(f"f{k}", "DataArray_t").attach_to(other)
        other.attach_to(zone)
    assert [n for n, _ in zone.all_fields(False, skip_vertex=True, skip_cell_center=True)] == ["f0", "f1", "f2"]
    x, y, z = zone.xyz()
    assert values(x)[3, 0, 0] == 3.0 and values(y)[0, 2, 0] == 2.0 and values(z)[0, 0, 1] == 1.0
    with pytest.raises(ValueError, match="has no CoordinateX"):
        core.Zone("bare").xyz()
    assert core.Zone("bare").xyz(allow_missing=True) == [None, None, None]


@pytest.mark.parametrize("coordinates, skip_vertex, skip_cells, expected", [
    (True, False, False, ["CoordinateX", "CoordinateY", "CoordinateZ", "v", "c"]),
    (False, False, False, ["v", "c"]),
    (False, True, False, ["c"]),
    (False, False, True, ["v"]),
    (True, True, True, ["CoordinateX", "CoordinateY", "CoordinateZ"]),
])
def test_all_fields_leave_out_what_is_asked(coordinates, skip_vertex, skip_cells, expected):
    zone, _ = with_coordinates((3, 4))
    zone.new_fields([("v", 1.0)], container="FlowSolution")
    zone.new_fields([("c", 1.0)], container="FlowSolution#Centers")
    assert [name for name, _ in zone.all_fields(coordinates, skip_vertex, skip_cells)] == expected


def test_a_missing_coordinate_is_named():
    zone, _ = with_coordinates((3, 4))
    zone.get_at_path("z/GridCoordinates/CoordinateY").detach()
    with pytest.raises(ValueError, match="xyz: zone 'z' has no CoordinateY"):
        zone.xyz()
    assert [c is None for c in zone.xyz(allow_missing=True)] == [False, True, False]


# The location node

@pytest.mark.parametrize("call, outcome", [
    (lambda z: z.field("GridLocation", "Mine", "pass"), None),
    (lambda z: z.fields(["GridLocation", "f"], "Mine", "pass")[0], None),
    (lambda z: z.field("GridLocation", "Mine", "raise"), "no field 'GridLocation'"),
    (lambda z: z.field("GridLocation", "Mine", "create"), "child 'GridLocation' that is not a field"),
    (lambda z: z.new_fields([("g", 1.0), ("GridLocation", 2.0)], "Mine"), "child 'GridLocation' that is not a field"),
    (lambda z: z.new_fields([("GridLocation", 2.0)], "New", "CellCenter"), "child 'GridLocation' that is not a field"),
    (lambda z: z.remove_fields(["GridLocation"], "Mine"), None),
])
def test_the_location_node_is_no_field(call, outcome):
    zone = centre_zone()
    if isinstance(outcome, str):
        with pytest.raises(ValueError, match=outcome):
            call(zone)
    else:
        assert call(zone) is outcome
    assert zone.children_names() == ["ZoneType", "GridCoordinates", "Mine"]
    assert zone.get_at_path("z/Mine").children_names() == ["GridLocation", "f"]
    assert zone.infer_location("Mine") == "CellCenter"
    assert [name for name, _ in zone.all_fields(False)] == ["f"]
    zone.assert_fields_size_coherency()


@pytest.mark.parametrize("kind", ["BC_t", "AdditionalUnits_t", "GridLocation_t", "UserDefinedData_t", ""])
def test_a_child_of_another_type_is_no_field(kind):
    # Types that sort before DataArray_t as well as after it.
    zone = centre_zone()
    zone.get_at_path("z/Mine").add_child(core.Node("x", kind))
    assert zone.field("x", "Mine", "pass") is None
    with pytest.raises(ValueError, match="no field 'x'"):
        zone.field("x", "Mine", "raise")
    with pytest.raises(ValueError, match="container 'Mine' has a child 'x' that is not a field"):
        zone.field("x", "Mine", "create")
    assert zone.fields(["x", "f"], "Mine", "pass")[0] is None
    assert [name for name, _ in zone.all_fields(False)] == ["f"]
    zone.remove_fields(["x"], "Mine")
    assert zone.get_at_path("z/Mine").children_names() == ["GridLocation", "f", "x"]


@pytest.mark.parametrize("name", ["GridLocation"])
def test_new_fields_refuse_the_name_of_the_location_node_before_changing_anything(name):
    zone, cells = with_location_node()
    before = zone.print_tree()
    with pytest.raises(ValueError, match=f"newFields: container 'Cells' has a child '{name}' that is not a field"):
        zone.new_fields([("g", 2.0), (name, 3.0)], container="Cells")
    assert zone.print_tree() == before


def test_removing_fields_passes_over_other_children():
    zone, cells = with_location_node()
    zone.remove_fields(["GridLocation", "f", "missing"], container="Cells")
    assert cells.children_names() == ["GridLocation"]


# Size coherency

@pytest.mark.parametrize("shape", [[2, 2, 1], [3, 2, 2], [6, 2]], ids=["fewer", "more", "other rank"])
def test_coherency_refuses_a_field_of_another_size(shape):
    zone = grid_zone()
    zone.new_fields([("ok", 0.0)], "FlowSolution#Centers")
    odd = core.Node("odd", "DataArray_t")
    odd.set_data(core.zeros(shape, "double"))
    odd.attach_to(zone.pick().child_by_name("FlowSolution#Centers"))
    items = int(np.prod(shape))
    with pytest.raises(ValueError, match=f"'FlowSolution#Centers/odd' has {items} items, but CellCenter .* has 6"):
        zone.assert_fields_size_coherency()


def test_coherency_refuses_a_cell_centre_field_of_the_vertex_size():
    zone = grid_zone()
    container = core.Node("Odd", "FlowSolution_t")
    location = core.Node("GridLocation", "GridLocation_t")
    location.set_text("CellCenter")
    location.attach_to(container)
    field = core.Node("f", "DataArray_t")
    field.set_data(core.Array.from_numpy(np.zeros((4, 3, 2))))
    field.attach_to(container)
    container.attach_to(zone)
    assert zone.infer_location("Odd") == "CellCenter"
    with pytest.raises(ValueError, match="'Odd/f' has 24 items, but CellCenter .* has 6"):
        zone.assert_fields_size_coherency()


# Boundaries

def test_boundaries_are_the_faces_of_the_grid():
    zone = grid_zone((4, 3, 2))
    faces = zone.boundaries()
    assert [f.name for f in faces] == ["imin", "imax", "jmin", "jmax", "kmin", "kmax"]
    assert [f.shape_of_coordinates() for f in faces] == [[3, 2]] * 2 + [[4, 2]] * 2 + [[4, 3]] * 2
    assert [f.number_of_points() for f in faces] == [6, 6, 8, 8, 12, 12]
    imax = zone.boundary("i", "max")
    x, _, _ = imax.xyz()
    assert np.all(values(x) == 3.0)
    # Each face holds the zone's coordinates at its index: the fixed one on the face's side,
    # the others running over the remaining directions in order.
    i, j, k = np.indices((4, 3, 2), dtype=np.float64)
    expected = {"imin": (0, 0), "imax": (0, 3), "jmin": (1, 0), "jmax": (1, 2), "kmin": (2, 0), "kmax": (2, 1)}
    for face in faces:
        axis, at = expected[face.name]
        got = [values(c).tolist() for c in face.xyz()]
        assert got == [np.take(c, at, axis=axis).tolist() for c in (i, j, k)], face.name
    # The face shares the zone's coordinates.
    values(zone.xyz()[0])[3, 0, 0] = 7.0
    assert values(x)[0, 0] == 7.0


def test_the_boundaries_are_every_face_of_every_axis():
    zone, _ = with_coordinates((3, 4))
    assert [face.name for face in zone.boundaries()] == ["imin", "imax", "jmin", "jmax"]


@pytest.mark.parametrize("index, side, expected", [
    ("i", "min", lambda p: p[0, :]), ("i", "max", lambda p: p[2, :]),
    ("j", "min", lambda p: p[:, 0]), ("j", "max", lambda p: p[:, 3]),
])
def test_a_boundary_holds_the_coordinates_of_its_face(index, side, expected):
    zone, points = with_coordinates((3, 4))
    face = zone.boundary(index, side)
    assert face.name == index + side
    x = face.get_at_path(index + side + "/GridCoordinates/CoordinateX").data().to_numpy()
    assert x.tolist() == expected(points).tolist()
    assert face.number_of_points() == expected(points).size


def test_a_boundary_slices_only_the_coordinate_arrays_of_the_zone_shape():
    zone, _ = with_coordinates((3, 4))
    grid = zone.get_at_path("z/GridCoordinates")
    # Other types before and after DataArray_t in their order, and an array of another shape.
    for name, type, shape in [("Notes", "Descriptor_t", (3, 4)), ("Extra", "UserDefinedData_t", (3, 4)),
                              ("Early", "AdditionalInfo_t", (3, 4)), ("Short", "DataArray_t", (4,))]:
        other = core.Node(name, type)
        other.set_data(core.Array.from_numpy(np.zeros(shape)))
        grid.add_child(other)
    face = zone.boundary("j", "max")
    assert face.get_at_path("jmax/GridCoordinates").children_names() == ["CoordinateX", "CoordinateY", "CoordinateZ"]


@pytest.mark.parametrize("index, side, points", [("i", "max", 20), ("j", "min", 15), ("k", "max", 12)])
def test_a_boundary_of_a_zone_without_coordinates_keeps_the_other_extents(index, side, points):
    face = with_field((3, 4, 5)).boundary(index, side)
    assert (face.dim(), face.number_of_points()) == (2, points)


def test_a_zone_of_more_than_three_dimensions_has_no_boundaries():
    zone = with_field((2, 2, 2, 2))
    with pytest.raises(ValueError, match="^boundaries: zone 'z' has more than 3 dimensions$"):
        zone.boundaries()
    assert [f.number_of_points() for f in with_field((2, 3, 4)).boundaries()] == [12, 12, 8, 8, 6, 6]


def test_a_zone_without_its_zone_type_child_is_structured():
    zone = core.Zone("z")
    zone.get_at_path("z/ZoneType").detach()
    assert zone.is_structured() and not zone.is_unstructured()
    assert [f.name for f in zone.boundaries()] == ["imin", "imax"]


@pytest.mark.parametrize("shape, index, dimensions", [((2,), "j", 1), ((2,), "k", 1), ((3, 4), "k", 2)])
def test_a_boundary_names_the_axis_the_zone_lacks(shape, index, dimensions):
    zone = core.Zone("z") if shape == (2,) else with_coordinates(shape)[0]
    message = f"boundary: index '{index}' is beyond the {dimensions} dimensions of zone 'z'"
    with pytest.raises(ValueError, match=message):
        zone.boundary(index, "min")


def test_a_zone_whose_zone_type_says_unstructured_has_no_boundaries():
    zone = core.Zone("z")
    assert zone.is_structured() and not zone.is_unstructured()
    zone.get_at_path("z/ZoneType").set_text("Unstructured")
    assert zone.is_unstructured() and not zone.is_structured()
    with pytest.raises(ValueError, match="boundaries: zone 'z' is unstructured"):
        zone.boundaries()
    with pytest.raises(ValueError, match="boundary: zone 'z' is unstructured"):
        zone.boundary("i", "min")


# Only a text of one item names the zone's type: a string array of several items is no text,
# whatever its first item holds.
@pytest.mark.parametrize("items, unstructured", [
    ([b"Unstructured"], True),
    ([b"Unstructured", b""], False),
    ([b"Unstructured", b"Unstructured"], False),
    ([b"Structured"], False),
])
def test_only_a_one_item_text_of_zone_type_makes_a_zone_unstructured(items, unstructured):
    zone = core.Zone("z")
    zone.get_at_path("z/ZoneType").set_data(core.Array.from_numpy(np.array(items)))
    assert zone.is_unstructured() == unstructured
    assert zone.is_structured() != unstructured
