#pragma once

// What the tree-file readers and writers share: errors that name the file and the node and
// hold valid UTF-8 only, the walk of a tree to be written within the limits, and the checked
// byte sizes and allocations of what a file declares.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/ArrayType.hpp"

// Arrays, data and nodes are only named here; each unit includes the headers of what it uses,
// so that a change of Array.hpp or Node.hpp rebuilds only those.
class Array;
class Data;
class Node;

namespace io::detail {

// Valid UTF-8: no stray continuation byte, no truncated or overlong sequence, characters only.
bool isUtf8(std::string_view text);
// The code points of valid UTF-8 text; false for other text.
bool utf8CodePoints(std::string_view text, std::vector<uint32_t>& points);

// The text with every byte that is not part of valid UTF-8, and every NUL, written as \xNN, so
// that a message holding a name stays valid UTF-8 and is not cut short where it is handed on
// as a C string.
std::string printable(std::string_view text);

// The errors about one file, as std::runtime_error:
// "<format>: node '<path>': <what> in '<file>'" (without the node part when there is no path).
class Failure {
public:
    Failure(const char* format, std::string filename) : format_(format), filename_(std::move(filename)) {}
    [[noreturn]] void operator()(const std::string& what) const { at({}, what); }
    [[noreturn]] void at(const std::string& path, const std::string& what) const;
    // What the system refused, as an io::FileError: "<format>: <what>: <the error's text> in '<file>'".
    [[noreturn]] void system(const std::string& what, int errorNumber) const;
    const std::string& filename() const { return filename_; }

private:
    const char* format_;
    std::string filename_;
};

// Refuses text that is not valid UTF-8: "the <what> is not valid UTF-8 text".
void checkUtf8(std::string_view text, const char* what, const Failure& fail, const std::string& path);

// Refuses text items of the element type dtype ("S<width>", "U<width>") wider than a YAML
// tree file holds; a width of no known size is too wide.
void checkTextWidth(const std::string& dtype, size_t width, bool known, const Failure& fail,
                    const std::string& path);

// A node of a tree to be written, in pre-order: its level in the file (top nodes are 1) and the
// index of its parent's entry.
struct TreeEntry {
    const Node* node;
    size_t depth;
    size_t parent;
};
inline constexpr size_t noParent = SIZE_MAX;

// The nodes of the trees below tops, in pre-order; refuses, before anything is written, a tree
// deeper or larger than a reader takes.
std::vector<TreeEntry> treeToWrite(const std::vector<const Node*>& tops, const Failure& fail);
// The refusals of a tree beyond the limits: "the tree is deeper than the <depth> levels that a
// tree file holds", and "<subject> more than the <count> nodes that a tree file holds".
std::string tooDeepMessage();
std::string tooManyNodesMessage(const std::string& subject);
// Refuses more nodes than a reader takes (for a writer that adds nodes of its own).
void checkNodeCount(size_t count, const Failure& fail);
// The array that a writer stores for a node: null for no data or a None-like array (a
// zero-item array is data, with an element type and a shape); refuses data that is not an array.
const Array* arrayToWrite(const Node& node, const Failure& fail, const std::string& path);
// The path of an entry from its top node ("a/b/c").
std::string pathOf(const std::vector<TreeEntry>& entries, size_t index);

// The items of an array in C ('C') or Fortran ('F') index order, contiguous: the array's own
// memory when it lies so already, else a copy held by copy.
const void* contiguousItems(const Array& array, char order, std::shared_ptr<void>& copy, const Failure& fail,
                         const std::string& path);

// The item count of a shape: zero when an extent is zero; refused when the product of the
// other extents overflows, whatever their order.
size_t checkedItemCount(const std::vector<size_t>& shape, const Failure& fail, const std::string& path);

// The byte size of a shape of items, refused when it overflows (zero extents aside, whatever
// the order) or exceeds what a reader allocates for one array.
size_t checkedByteSize(const std::vector<size_t>& shape, size_t itemSize, const Failure& fail,
                       const std::string& path);

// Refuses, as the file's error, to go on when fewer than limits::readerMemoryHeadroom bytes of
// memory could still be had (an address-space or data-segment limit that is nearly reached).
void requireMemoryHeadroom(const Failure& fail, const std::string& path);

// A new block of bytes (none for 0), zero-filled if asked; a failed allocation is refused as
// the file's error.
std::shared_ptr<void> allocate(size_t bytes, bool zeroed, const Failure& fail, const std::string& path);

// The data that a reader makes of a block: an array of items of element type id, itemSize bytes
// each, in block (which it keeps), of that shape, in C ('C') or Fortran ('F') order.
std::shared_ptr<Data> arrayOver(ArrayTypeId id, size_t itemSize, std::shared_ptr<void> block,
                                const std::vector<size_t>& shape, char order);
// The data of a node without data in a file: a None-like array.
std::shared_ptr<Data> noneLikeArray();

// A regular file open for reading (and for writing too, if asked), refused (with the path and
// the reason) when it is anything else: a FIFO, a device or a directory is never read and never
// blocks the open. A missing, unreadable or directory file is the system's error (FileError).
// size() is its size at open, which is all that a reader reads of it.
class InputFile {
public:
    explicit InputFile(const Failure& fail, bool forWriting = false);
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();
    size_t size() const { return size_; }
    // A path that names this very file, for a library that opens files by name (HDF5): the
    // file cannot be swapped for another between the check and that open.
    std::string path() const;
    // The whole content, size() bytes at most.
    std::string read() const;

private:
    const Failure& fail_;
    int fd_ = -1;
    size_t size_ = 0;
};

// The file that filename names, through its symbolic links.
std::string resolvedTarget(const std::string& filename, const Failure& fail);

// The advisory lock of the writers of a file, held while the object lives: every writer of a
// file, whole or in place, holds it for its whole read-modify-write. Another process's writer
// is waited for a bounded time, then refused: "the file is being written by another process".
// A file that does not exist yet takes no lock. The lock is on the file that target names
// (symbolic links resolved): replaced under a waiting writer, the new file is locked instead.
// A thread that holds the lock of a file already takes it again at no cost.
class WriteLock {
public:
    WriteLock(const std::string& target, const Failure& fail);
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    ~WriteLock();

private:
    int fd_ = -1;
};

// Writes a file whole: writeTo(path) creates a new file at a temporary path beside the file's
// target (a symbolic link is written through to its target), which then takes the old file's
// permission bits and replaces it. On failure the temporary file is removed and the old file
// stays as it was. The temporary file's name holds its writer's process id; the writer holds
// the target's lock and removes the temporary files of writers that are gone.
void replaceFileWith(const std::string& filename, const Failure& fail,
                     const std::function<void(const std::string&)>& writeTo);

// Removes the temporary files beside target whose writers are gone (its caller holds
// target's lock).
void removeAbandonedPartials(const std::string& target);

}  // namespace io::detail
