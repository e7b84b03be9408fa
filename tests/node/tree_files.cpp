// Tree files by their name for the tests: the reader and the writer of the format that the name
// gives, and the callback that collects an HDF5 group's link names.

#include "tests/node/tree_files.hpp"

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Node.hpp"
#include "core/io.hpp"

namespace tree_files {

// The format rule of the suite, kept apart from the library's own (Node::write has one), so
// that a fault in either shows against the other: the last extension of the final name
// component, lower-cased, ".yaml" or ".yml" is a YAML tree; anything else a CGNS tree.
bool isYamlTreeFile(const std::string& filename)
{
    std::string extension = std::filesystem::path(filename).extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".yaml" || extension == ".yml";
}

}  // namespace tree_files

std::shared_ptr<Node> readTreeByExtension(const std::string& filename)
{
    if (tree_files::isYamlTreeFile(filename)) return io::yaml::read(filename);
    return io::hdf5::cgns::read(filename);
}

void writeTreeByExtension(const std::string& filename, std::shared_ptr<Node> node, const float& version)
{
    if (tree_files::isYamlTreeFile(filename)) {
        io::yaml::write_node(filename, std::move(node));
    } else {
        io::hdf5::cgns::write_node(filename, std::move(node), version);
    }
}

herr_t appendRootLinkName(hid_t, const char* name, const H5L_info_t*, void* data)
{
    static_cast<std::vector<std::string>*>(data)->emplace_back(name);
    return 0;
}
