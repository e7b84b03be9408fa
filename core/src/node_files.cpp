// Node methods that store a tree, or one node's data, in a tree file.

#include <stdexcept>
#include <string>

#include "core/Node.hpp"
#include "core/io.hpp"

namespace {

// Version of the library written into CGNS files.
constexpr float cgnsLibraryVersion = 3.4f;

// The node's path in the file: from the file's top node, which is the node's root; a
// "CGNSTree_t" root stands for the file's root itself and is not part of the path.
std::string pathInFile(const Node& node)
{
    const std::string path = node.path();
    if (node.root()->type() != "CGNSTree_t") return path;
    const size_t slash = path.find('/');
    if (slash == std::string::npos) throw std::invalid_argument("the tree node itself has no data in a file");
    return path.substr(slash + 1);
}

std::shared_ptr<Node> storedNode(const std::string& filename, const Node& node)
{
    auto tree = io::yaml::read(filename);
    auto stored = tree->getAtPath(node.path(), false);
    if (!stored) throw std::invalid_argument("there is no node '" + node.path() + "' in '" + filename + "'");
    return stored;
}

}  // namespace

void Node::write(const std::string& filename) const
{
    auto self = std::const_pointer_cast<Node>(shared_from_this());
    if (io::isYamlFileName(filename)) {
        io::yaml::write_node(filename, self);
    } else {
        io::hdf5::cgns::write_node(filename, self, cgnsLibraryVersion);
    }
}

void Node::reloadNodeData(const std::string& filename)
{
    if (io::isYamlFileName(filename)) {
        setData(storedNode(filename, *this)->dataPtr());
    } else {
        setData(io::hdf5::cgns::readNodeData(filename, pathInFile(*this)));
    }
}

void Node::saveThisNodeOnly(const std::string& filename, const std::string& backend) const
{
    if (backend == "hdf5") {
        io::hdf5::cgns::writeNodeData(filename, pathInFile(*this), data());
    } else if (backend == "yaml") {
        auto tree = io::yaml::read(filename);
        auto stored = tree->getAtPath(path(), false);
        if (!stored) throw std::invalid_argument("there is no node '" + path() + "' in '" + filename + "'");
        stored->setData(dataPtr());
        io::yaml::write_node(filename, tree);
    } else {
        throw std::invalid_argument("saveThisNodeOnly: unknown backend '" + backend + "' (hdf5 or yaml)");
    }
}
