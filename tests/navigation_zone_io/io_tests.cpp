// The tests of tests.io: small trees written to a CGNS or YAML file chosen by its name and read
// back, links included, and the root links that an HDF5 file lists.

#include "tests/navigation_zone_io/io_tests.hpp"

#include <hdf5.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "array_support/arrayfactory.hpp"
#include "array_support/node.hpp"
#include "core/Array.hpp"
#include "core/factory.hpp"
#include "tests/node/tree_files.hpp"

namespace io_tests {

// The one version value that every writeTreeByExtension call in this file passes, so every tree
// written here gets the same one.
constexpr float version = 3.1f;

// root, with target (int32 0..3) and target_link, a link to /root/target in the same file.
std::shared_ptr<Node> makeLinkTree(const std::string& rootType, const std::string& linkType)
{
    // The CGNS tests pass an empty link type and the YAML tests pass DataArray_t, with the root
    // type differing as well.
    auto root = newNode("root", rootType);
    auto target = newNode("target", "DataArray_t");
    target->setData(arrayfactory::uniformFromStep<int>(0.0, 4.0, 1.0));
    // The arguments -1 and true are the ones navigation_checks::attach uses to make a node the
    // last child, so target comes before target_link among root's children.
    target->attachTo(root, -1, true);
    auto link = newNode("target_link", linkType);
    // The path spells out the names root and target given above, so renaming either node here
    // needs the same change in this path.
    link->setLinkTarget(".", "/root/target");
    link->attachTo(root, -1, true);
    return root;
}

}  // namespace io_tests

namespace test_io {

// Builds root with three children of different kinds: integers holding 0..5 (step 1 below 6), a 2
// by 3 Fortran-order matrix of ones, and a text descriptor.
std::shared_ptr<Node> makeYamlTree()
{
    auto root = newNode("root", "UserDefinedData_t");
    auto integers = newNode("integers", "DataArray_t");
    integers->setData(arrayfactory::uniformFromStep<int>(0.0, 6.0, 1.0));
    integers->attachTo(root, -1, true);
    auto matrix = newNode("matrix", "DataArray_t");
    // empty leaves the items unset, so each of the 2*3 = 6 items is written through the modifiable
    // pointer before the array is given to the node.
    Array ones = arrayfactory::empty<double>({2, 3}, 'F');
    double* items = ones.getPointerOfModifiableDataFast<double>();
    for (size_t i = 0; i < ones.size(); ++i) items[i] = 1.0;
    matrix->setData(ones);
    matrix->attachTo(root, -1, true);
    auto message = newNode("message", "Descriptor_t");
    message->setData("hola");
    message->attachTo(root, -1, true);
    return root;
}

// Writes a{b{d}, c}, where a holds ints 0..9, b five floats from -1 to 1, c the text toto and d no
// data, so a reader meets number, text and empty nodes; the file format follows the file name.
void test_write_nodes(std::string filename)
{
    auto a = newNode("a", "DataArray_t");
    a->setData(arrayfactory::uniformFromStep<int>(0.0, 10.0, 1.0));
    auto b = newNode("b", "DataArray_t");
    b->setData(arrayfactory::uniformFromCount<float>(-1.0, 1.0, 5, true));
    b->attachTo(a, -1, true);
    auto c = newNode("c", "DataArray_t");
    c->setData(Array(std::string("toto")));
    c->attachTo(a, -1, true);
    auto d = newNode("d", "DataArray_t");
    // d hangs under b rather than a, giving the tree a second level below a.
    d->attachTo(b, -1, true);
    writeTreeByExtension(filename, a, io_tests::version);
}

// Reads back the very file that test_write_nodes has just written, so the caller gets the tree as
// the file holds it.
std::shared_ptr<Node> test_read(std::string tmp_filename)
{
    test_write_nodes(tmp_filename);
    return readTreeByExtension(tmp_filename);
}

void test_write_link_nodes(std::string filename)
{
    writeTreeByExtension(filename, io_tests::makeLinkTree("DataArray_t", ""), io_tests::version);
}

std::shared_ptr<Node> test_read_links(std::string tmp_filename)
{
    test_write_link_nodes(tmp_filename);
    return readTreeByExtension(tmp_filename);
}

// Collects the names of the links directly under the HDF5 root group: H5Literate calls
// appendRootLinkName once per link with names as its user data; H5_ITER_NATIVE leaves the visiting
// order to the library.
std::vector<std::string> list_root_links(const std::string& filename)
{
    const hid_t file = H5Fopen(filename.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    if (file < 0) throw std::runtime_error("Could not open HDF5 file: " + filename);
    std::vector<std::string> names;
    hsize_t index = 0;
    // index starts at 0, the first link, and the library advances it as the iteration goes.
    const herr_t status = H5Literate(file, H5_INDEX_NAME, H5_ITER_NATIVE, &index, appendRootLinkName, &names);
    // The file is closed before the status is checked, so a failed iteration does not leave it
    // open when the exception is thrown.
    H5Fclose(file);
    if (status < 0) throw std::runtime_error("Could not enumerate HDF5 root links in: " + filename);
    return names;
}

void test_write_yaml_nodes(std::string filename) { writeTreeByExtension(filename, makeYamlTree(), io_tests::version); }

// Writes makeYamlTree to filename and reads it straight back, the counterpart of test_read for
// that tree.
std::shared_ptr<Node> test_read_yaml(std::string filename)
{
    writeTreeByExtension(filename, makeYamlTree(), io_tests::version);
    return readTreeByExtension(filename);
}

void test_write_yaml_link_nodes(std::string filename)
{
    writeTreeByExtension(filename, io_tests::makeLinkTree("UserDefinedData_t", "DataArray_t"), io_tests::version);
}

// Writes the link tree with root type UserDefinedData_t and link type DataArray_t, then reads the
// same file back.
std::shared_ptr<Node> test_read_yaml_links(std::string filename)
{
    test_write_yaml_link_nodes(filename);
    return readTreeByExtension(filename);
}

// Round-trips a minimal tree in CGNS shape: a CGNSTree root holding a library version of 4.0 as a
// float scalar and a Base whose data is the ints 1 and 2 (step 1 below 3).
std::shared_ptr<Node> test_read_yaml_cgns_tree(std::string filename)
{
    auto tree = newNode("CGNSTree", "CGNSTree_t");
    auto libraryVersion = newNode("CGNSLibraryVersion", "CGNSLibraryVersion_t");
    libraryVersion->setData(datafactory::makeDataFrom<float>(4.0f));
    libraryVersion->attachTo(tree, -1, true);
    auto base = newNode("Base", "CGNSBase_t");
    base->setData(arrayfactory::uniformFromStep<int>(1.0, 3.0, 1.0));
    base->attachTo(tree, -1, true);
    writeTreeByExtension(filename, tree, io_tests::version);
    return readTreeByExtension(filename);
}

}  // namespace test_io
