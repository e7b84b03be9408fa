#pragma once

// Tree files: CGNS trees in HDF5 files, and trees in YAML files. Readers refuse a malformed
// file with an exception and never return a null tree; writers replace a file whole, never
// leaving a half-written one.

#include <memory>
#include <stdexcept>
#include <string>

#include "core/export.hpp"

// Declared only: the readers and writers take and give nodes and data by pointer or reference,
// and a unit that works on them includes core/Node.hpp or core/Data.hpp itself.
class Data;
class Node;

namespace io {

// The error of a tree file that the system would not open, read or create (a missing file or
// folder, no permission, a folder where a file should be); a write that fails on the way (a
// full disk, a size limit) stays a std::runtime_error. Its message names the file as
// every error of the readers and writers does; it carries the system's error number (errno),
// the message without the file's name, and the file's name as given.
class CORE_API FileError : public std::runtime_error {
public:
    FileError(const std::string& message, std::string reason, int errorNumber, std::string filename)
        : std::runtime_error(message), reason_(std::move(reason)), errorNumber_(errorNumber),
          filename_(std::move(filename))
    {
    }
    const std::string& reason() const noexcept { return reason_; }
    int errorNumber() const noexcept { return errorNumber_; }
    const std::string& filename() const noexcept { return filename_; }

private:
    std::string reason_;
    int errorNumber_;
    std::string filename_;
};

namespace hdf5 {
namespace cgns {

// The tree of the file: its one top node when that node is not a CGNS base, else a
// "CGNSTree" node (type "CGNSTree_t") holding every top node, the library version included.
CORE_API std::shared_ptr<Node> read(const std::string& filename);

// Writes node and its subtree below the file's root with a "CGNSLibraryVersion" node of the
// given version; a node of type "CGNSTree_t" stands for the file's root itself.
CORE_API void write_node(const std::string& filename, std::shared_ptr<Node> node, const float& version);

// The data stored in the file for the node at path ("root/child": from the file's top node),
// and the replacement of that data in place, the rest of the file left as it is.
CORE_API std::shared_ptr<Data> readNodeData(const std::string& filename, const std::string& path);
CORE_API void writeNodeData(const std::string& filename, const std::string& path, const Data& data);

}  // namespace cgns
}  // namespace hdf5

namespace yaml {

CORE_API std::shared_ptr<Node> read(const std::string& filename);
CORE_API void write_node(const std::string& filename, std::shared_ptr<Node> node);

}  // namespace yaml

// By the file's name: ".yaml" or ".yml" in any letter case is a YAML tree, any other name a
// CGNS tree in an HDF5 file.
CORE_API bool isYamlFileName(const std::string& filename);

// The check that a writer calls after each step (2 ms, cut short by a signal) of its wait for
// another process's writer of the same file: true stops the wait at once with an io::FileError
// of EINTR ("the wait for another process's writer was interrupted"), false waits on. Without a
// check, the writer waits on. The Python binding's check runs Python's pending signal handlers
// (Ctrl-C: KeyboardInterrupt).
CORE_API void setInterruptCheck(bool (*check)());

}  // namespace io
