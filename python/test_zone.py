"""Zone through the binding module core: its ZoneType child, shape, fields and their modes and
refusals, size coherency and boundary zones."""

import numpy as np
import pytest

import core


def grid_zone(shape=(4, 3, 2), name="z"):
    """A zone whose GridCoordinates hold one coordinate per dimension over NumPy arrays: item
    (i, j, k) of X is i, of Y is j, of Z is k; its shape derived."""
    zone = core.Zone(name)
    grid = core.Node("GridCoordinates", "GridCoordinates_t")
    grid.attach_to(zone)
    for axis, coordinate in enumerate(("CoordinateX", "CoordinateY", "CoordinateZ")[:len(shape)]):
        node = core.Node(coordinate, "DataArray_t")
        node.set_data(core.Array.from_numpy(np.indices(shape, dtype=np.float64)[axis].copy()))
        node.attach_to(grid)
    zone.update_shape()
    return zone


def values(array):
    return array.to_numpy()


# --- structure --------------------------------------------------------------------------------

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


def test_a_cell_centre_field_gives_one_more_point_per_direction():
    zone = core.Zone("z")
    container = core.Node("FlowSolution#Centers", "FlowSolution_t")
    container.attach_to(zone)
    field = core.Node("rho", "DataArray_t")
    field.set_data(core.Array.from_numpy(np.zeros((2, 4, 1))))
    field.attach_to(container)
    zone.update_shape()
    assert (zone.number_of_points(), zone.number_of_cells()) == (3 * 5 * 2, 8)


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


def test_the_zone_type_child_comes_first():
    zone = core.Zone("z")
    zone.add_child(core.Node("GridCoordinates", "GridCoordinates_t"))
    zone.is_structured()
    assert zone.children_names() == ["ZoneType", "GridCoordinates"]
    zone_type = zone.pick().child_by_type("ZoneType_t")
    assert zone_type is zone.children()[0] and zone_type.data().extract_string() == "Structured"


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


# --- fields -----------------------------------------------------------------------------------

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


def test_a_field_is_the_node_data_itself():
    zone = grid_zone()
    made = zone.new_fields([("a", 0.0)])[0]
    values(made)[0, 0, 0] = 9.0
    assert values(zone.field("a"))[0, 0, 0] == 9.0


def test_float32_and_fortran_order():
    zone = grid_zone()
    a = zone.new_fields([("a", 1.0)], dtype="float32", fortran_order=True)[0]
    assert a.dtype == "float32" and a.strides == [4, 16, 48]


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


def test_new_fields_refuse_a_location_other_than_the_containers():
    zone = grid_zone()
    zone.new_fields([("a", 1.0)], "FlowSolution")
    with pytest.raises(ValueError, match="holds Vertex fields, not CellCenter"):
        zone.new_fields([("b", 1.0)], "FlowSolution", "CellCenter")


def test_all_fields_and_xyz():
    zone = grid_zone()
    zone.new_fields([("v", 1.0)], "FlowSolution")
    zone.new_fields([("c", 1.0)], "FlowSolution#Centers")
    assert [n for n, _ in zone.all_fields()] == ["CoordinateX", "CoordinateY", "CoordinateZ", "v", "c"]
    assert [n for n, _ in zone.all_fields(False)] == ["v", "c"]
    assert [n for n, _ in zone.all_fields(False, skip_vertex=True)] == ["c"]
    assert [n for n, _ in zone.all_fields(False, skip_cell_center=True)] == ["v"]
    # A container of another location is neither a vertex nor a cell-centre one.
    faces = core.Node("Faces", "FlowSolution_t")
    location = core.Node("GridLocation", "GridLocation_t")
    location.set_text("FaceCenter")
    location.attach_to(faces)
    core.Node("f", "DataArray_t").attach_to(faces)
    faces.attach_to(zone)
    assert [n for n, _ in zone.all_fields(False, skip_vertex=True, skip_cell_center=True)] == ["f"]
    x, y, z = zone.xyz()
    assert values(x)[3, 0, 0] == 3.0 and values(y)[0, 2, 0] == 2.0 and values(z)[0, 0, 1] == 1.0
    with pytest.raises(ValueError, match="has no CoordinateX"):
        core.Zone("bare").xyz()
    assert core.Zone("bare").xyz(allow_missing=True) == [None, None, None]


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


# --- boundaries -------------------------------------------------------------------------------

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


@pytest.mark.parametrize("index, side, message", [
    ("l", "min", "unknown index 'l'"),
    ("k", "min", "beyond the 2 dimensions"),
    ("i", "middle", "unknown side 'middle'"),
])
def test_bad_boundaries_are_refused(index, side, message):
    with pytest.raises(ValueError, match=message):
        grid_zone((3, 3)).boundary(index, side)


def test_an_unstructured_zone_has_no_boundaries():
    zone = grid_zone()
    zone.pick().child_by_name("ZoneType").set_text("Unstructured")
    with pytest.raises(ValueError, match="unstructured"):
        zone.boundaries()
