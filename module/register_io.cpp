// Registry of tests.io: each test takes its file name, with a default name.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "registry.hpp"
#include "tests/navigation_zone_io/io_tests.hpp"

namespace py = pybind11;

// Each test is bound with a named argument, so Python callers can pass the file by keyword or omit
// it to use the default shown. The Python names keep the test_ prefix.
void registerIoTests(py::module_& io)
{
    using namespace test_io;
    // FUNCTION is found through the using directive above, but #FUNCTION stringifies the bare
    // token, so no namespace enters the Python name.
    REGISTER_FULL_NAME(io, test_write_nodes, py::arg("filename") = "test.cgns", "test write a cgns file");
    // The keyword here is tmp_filename, not filename, and the same holds for test_read_links.
    REGISTER_FULL_NAME(io, test_read, py::arg("tmp_filename") = "test_read.cgns", "test read a cgns file");
    REGISTER_FULL_NAME(io, test_write_link_nodes, py::arg("filename") = "test_links.cgns", "test write cgns links");
    REGISTER_FULL_NAME(io, test_read_links, py::arg("tmp_filename") = "test_read_links.cgns", "test read cgns links");
    // There is no default, so list_root_links must be called with a file name.
    REGISTER_FULL_NAME(io, list_root_links, py::arg("filename"), "list physical HDF5 root links");
    REGISTER_FULL_NAME(io, test_write_yaml_nodes, py::arg("filename") = "test.yaml", "test write a yaml file");
    REGISTER_FULL_NAME(io, test_read_yaml, py::arg("filename") = "test_read.yaml", "test read a yaml file");
    REGISTER_FULL_NAME(io, test_write_yaml_link_nodes, py::arg("filename") = "test_links.yaml",
                       "test write yaml links");
    REGISTER_FULL_NAME(io, test_read_yaml_links, py::arg("filename") = "test_read_links.yaml", "test read yaml links");
    REGISTER_FULL_NAME(io, test_read_yaml_cgns_tree, py::arg("filename") = "test_tree.yaml",
                       "test read yaml cgns tree");
}
