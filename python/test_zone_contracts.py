"""What the Zone header promises: the shape of points and cells from coordinates or fields,
fields made, replaced, looked up and removed without touching the container's other children,
and boundary faces that slice the coordinates at the right index or name the axis a zone lacks."""

import numpy as np
import pytest

import core


def with_coordinates(shape):
    zone = core.Zone("z")
    grid = core.Node("GridCoordinates", "GridCoordinates_t")
    points = np.arange(int(np.prod(shape)), dtype=np.float64).reshape(shape)
    for k, name in enumerate(["CoordinateX", "CoordinateY", "CoordinateZ"]):
        coordinate = core.Node(name, "DataArray_t")
        coordinate.set_data(core.Array.from_numpy(points + 1000 * k))
        grid.add_child(coordinate)
    zone.add_child(grid)
    zone.update_shape()
    return zone, points


def with_field(shape, container="FlowSolution"):
    zone = core.Zone("z")
    fields = core.Node(container, "FlowSolution_t")
    field = core.Node("f", "DataArray_t")
    field.set_data(core.Array.from_numpy(np.zeros(shape)))
    fields.add_child(field)
    zone.add_child(fields)
    zone.update_shape()
    return zone


def with_location_node():
    zone = core.Zone("z")
    zone.new_fields([("f", 1.0)], container="Cells", location="CellCenter")
    return zone, zone.get_at_path("z/Cells")


@pytest.mark.parametrize("make, points, cells, dim", [
    (lambda: with_coordinates((3, 4)), 12, 6, 2),
    (lambda: with_coordinates((3, 4, 5))[0:1], 60, 24, 3),
    (lambda: (with_field((3, 4)),), 12, 6, 2),
    (lambda: (with_field((2, 3), "FlowSolution#Centers"),), 12, 6, 2),
    (lambda: (core.Zone("z"),), 2, 1, 1),
], ids=["coordinates", "coordinates 3-d", "vertex field", "cell-centre field", "new zone"])
def test_points_and_cells_follow_the_coordinates_or_the_first_field(make, points, cells, dim):
    zone = make()[0]
    assert (zone.number_of_points(), zone.number_of_cells(), zone.dim()) == (points, cells, dim)


def test_a_zone_without_coordinates_is_empty():
    assert core.Zone("z").is_empty()
    assert with_field((3, 4)).is_empty()
    assert not with_coordinates((3, 4))[0].is_empty()


# ---- fields ------------------------------------------------------------------------------

@pytest.mark.parametrize("name", ["GridLocation"])
def test_new_fields_refuse_the_name_of_the_location_node_before_changing_anything(name):
    zone, cells = with_location_node()
    before = zone.print_tree()
    with pytest.raises(ValueError, match=f"newFields: container 'Cells' has a child '{name}' that is not a field"):
        zone.new_fields([("g", 2.0), (name, 3.0)], container="Cells")
    assert zone.print_tree() == before


def test_a_new_field_replaces_the_field_of_its_name_in_its_place():
    zone = core.Zone("z")
    zone.new_fields([("a", 1.0), ("b", 2.0), ("c", 3.0)])
    zone.new_fields([("b", 5.0)])
    container = zone.get_at_path("z/FlowSolution")
    assert container.children_names() == ["a", "b", "c"]
    assert (container.get_at_path("b", True).data().to_numpy() == 5.0).all()


@pytest.mark.parametrize("dtype, fortran, shape", [
    ("float32", False, (3, 4)), ("float64", False, (3, 4)), ("float32", True, (3, 4)), ("float64", True, (2, 3, 4)),
])
def test_fields_take_the_element_type_and_order_asked_for(dtype, fortran, shape):
    zone, _ = with_coordinates(shape)
    made = zone.new_fields([("f", 2.5)], dtype=dtype, fortran_order=fortran)[0]
    assert made.dtype == dtype and made.shape == list(shape)
    assert made.is_f_contiguous() == fortran and made.is_c_contiguous() == (not fortran)
    found = zone.field("g", dtype=dtype, fortran_order=fortran)
    assert found.dtype == dtype and found.is_f_contiguous() == fortran and (found.to_numpy() == 0).all()


@pytest.mark.parametrize("mode", ["create", "pass", "raise"])
def test_the_location_node_is_no_field(mode):
    zone, cells = with_location_node()
    if mode == "pass":
        assert zone.field("GridLocation", container="Cells", mode=mode) is None
    else:
        message = "is not a field" if mode == "create" else "has no field 'GridLocation'"
        with pytest.raises(ValueError, match=message):
            zone.field("GridLocation", container="Cells", mode=mode)
    assert cells.children_names() == ["GridLocation", "f"]


def test_removing_fields_passes_over_other_children():
    zone, cells = with_location_node()
    zone.remove_fields(["GridLocation", "f", "missing"], container="Cells")
    assert cells.children_names() == ["GridLocation"]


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


def test_the_location_node_does_not_count_as_a_field_of_the_wrong_size():
    zone, _ = with_coordinates((3, 4))
    zone.new_fields([("f", 1.0)], container="Cells", location="CellCenter")
    zone.assert_fields_size_coherency()


# ---- boundaries --------------------------------------------------------------------------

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


@pytest.mark.parametrize("index, side, points", [("i", "max", 20), ("j", "min", 15), ("k", "max", 12)])
def test_a_boundary_of_a_zone_without_coordinates_keeps_the_other_extents(index, side, points):
    face = with_field((3, 4, 5)).boundary(index, side)
    assert (face.dim(), face.number_of_points()) == (2, points)


@pytest.mark.parametrize("shape, index, dimensions", [((2,), "j", 1), ((2,), "k", 1), ((3, 4), "k", 2)])
def test_a_boundary_names_the_axis_the_zone_lacks(shape, index, dimensions):
    zone = core.Zone("z") if shape == (2,) else with_coordinates(shape)[0]
    with pytest.raises(ValueError, match=f"boundary: index '{index}' is beyond the {dimensions} dimensions of zone 'z'"):
        zone.boundary(index, "min")


def test_the_boundaries_are_every_face_of_every_axis():
    zone, _ = with_coordinates((3, 4))
    assert [face.name for face in zone.boundaries()] == ["imin", "imax", "jmin", "jmax"]


def test_a_zone_whose_zone_type_says_unstructured_has_no_boundaries():
    zone = core.Zone("z")
    assert zone.is_structured() and not zone.is_unstructured()
    zone.get_at_path("z/ZoneType").set_text("Unstructured")
    assert zone.is_unstructured() and not zone.is_structured()
    with pytest.raises(ValueError, match="boundaries: zone 'z' is unstructured"):
        zone.boundaries()
    with pytest.raises(ValueError, match="boundary: zone 'z' is unstructured"):
        zone.boundary("i", "min")


def test_the_location_of_a_container_comes_from_its_location_node_or_its_name():
    zone = core.Zone("z")
    zone.new_fields([("f", 1.0)], container="C", location="CellCenter")
    zone.new_fields([("f", 1.0)], container="V#Centers", location="Vertex")
    assert [zone.infer_location(name) for name in ["C", "V#Centers", "X", "X#Centers"]] == [
        "CellCenter", "Vertex", "Vertex", "CellCenter"]
    with pytest.raises(ValueError, match="newFields: container 'C' holds CellCenter fields, not Vertex"):
        zone.new_fields([("g", 1.0)], container="C", location="Vertex")
    assert zone.get_at_path("z/C").children_names() == ["GridLocation", "f"]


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
