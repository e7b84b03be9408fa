// Node methods that store a tree, or one node's data, in a tree file.

#include <stdexcept>
#include <string>

#include "core/Node.hpp"
#include "core/io.hpp"
#include "io/cgns_version.hpp"
#include "io/failure.hpp"
#include "io/files.hpp"

namespace {

// The node's path in the file: from the file's top node, which is the node's root; a
// "CGNSTree_t" root stands for the file's root itself and is not part of the path.
std::string pathInFile(const Node& node, const std::string& filename)
{
    const std::string path = node.path();
    if (node.root()->type() != "CGNSTree_t") return path;
    const size_t slash = path.find('/');
    if (slash == std::string::npos) io::detail::Failure("cgns", filename).at(path, "the tree node itself has no data");
    return path.substr(slash + 1);
}

// The node at the node's path in a tree read from a YAML file.
std::shared_ptr<Node> storedNode(const std::shared_ptr<Node>& tree, const Node& node, const std::string& filename)
{
    auto stored = tree->getAtPath(node.path(), false);
    if (!stored) io::detail::Failure("yaml", filename).at(node.path(), "there is no such node");
    return stored;
}

}  // namespace

void Node::write(const std::string& filename) const
{
    auto self = std::const_pointer_cast<Node>(shared_from_this());
    if (io::isYamlFileName(filename)) {
        io::yaml::write_node(filename, self);
    } else {
        io::hdf5::cgns::write_node(filename, self, io::hdf5::cgns::libraryVersionWritten);
    }
}

void Node::reloadNodeData(const std::string& filename)
{
    if (io::isYamlFileName(filename)) {
        setData(storedNode(io::yaml::read(filename), *this, filename)->dataPtr());
    } else {
        setData(io::hdf5::cgns::readNodeData(filename, pathInFile(*this, filename)));
    }
}

void Node::saveThisNodeOnly(const std::string& filename, const std::string& backend) const
{
    if (backend == "hdf5") {
        io::hdf5::cgns::writeNodeData(filename, pathInFile(*this, filename), data());
    } else if (backend == "yaml") {
        // The file is read, changed and written again under its writers' lock: another
        // process's save in between would be lost. The file read is the one opened at the
        // destination, whatever the name leads to by then.
        const io::detail::Failure fail("yaml", filename);
        const io::detail::Destination destination(fail);
        const io::detail::WriteLock lock(destination, fail);
        const io::detail::InputFile stored(destination, fail, false);
        const io::detail::ReadThrough through(stored, filename);
        auto tree = io::yaml::read(filename);
        storedNode(tree, *this, filename)->setData(dataPtr());
        io::yaml::write_node(filename, tree);
    } else {
        throw std::invalid_argument("saveThisNodeOnly: unknown backend '" + backend + "' (hdf5 or yaml)");
    }
}
