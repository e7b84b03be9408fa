#include "tests/node/tree_files.hpp"

#include <string>
#include <vector>

#include "core/io.hpp"

std::shared_ptr<Node> readTreeByExtension(const std::string& filename)
{
    if (io::isYamlFileName(filename)) return io::yaml::read(filename);
    return io::hdf5::cgns::read(filename);
}

void writeTreeByExtension(const std::string& filename, std::shared_ptr<Node> node, const float& version)
{
    if (io::isYamlFileName(filename)) {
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
