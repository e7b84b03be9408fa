#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cerrno>
#include <cstring>
#include <new>
#include <random>
#include <stdexcept>
#include <string>

#include "core/arraycreation.hpp"
#include "core/io.hpp"
#include "core/limits.hpp"
#include "io/common.hpp"
#include "core/itemorder.hpp"
#include "io/utf8.hpp"

namespace io {

bool isYamlFileName(const std::string& filename)
{
    std::string extension = std::filesystem::path(filename).extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".yaml" || extension == ".yml";
}

size_t limits::maximumArrayBytes()
{
    // Asked of the system once: each question is a system call, and readers ask it per array.
    static const size_t bytes = [] {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGESIZE);
        size_t product;
        if (pages <= 0 || pageSize <= 0 ||
            __builtin_mul_overflow(static_cast<size_t>(pages), static_cast<size_t>(pageSize), &product)) {
            return SIZE_MAX;
        }
        return product;
    }();
    return bytes;
}

namespace detail {

using core_detail::utf8::sequence;

bool utf8CodePoints(std::string_view text, std::vector<uint32_t>& points)
{
    points.clear();
    for (size_t i = 0; i < text.size();) {
        uint32_t point;
        const size_t length = sequence(text.substr(i), point);
        if (length == 0) return false;
        points.push_back(point);
        i += length;
    }
    return true;
}

bool isUtf8(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        uint32_t point;
        const size_t length = sequence(text.substr(i), point);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string printable(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        uint32_t point;
        const size_t length = sequence(text.substr(i), point);
        if (length == 0 || point == 0) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(text[i]));
            out += escape;
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

void Failure::at(const std::string& path, const std::string& what) const
{
    std::string message(format_);
    message += ": ";
    if (!path.empty()) message.append("node '").append(path).append("': ");
    message.append(what).append(" in '").append(filename_).append("'");
    throw std::runtime_error(printable(message));
}

void Failure::system(const std::string& what, int errorNumber) const
{
    std::string reason(format_);
    reason.append(": ").append(what).append(": ").append(std::strerror(errorNumber));
    const std::string message = reason + " in '" + filename_ + "'";
    throw FileError(printable(message), printable(reason), errorNumber, filename_);
}

void checkOpenable(const std::string& filename, bool forWriting, const Failure& fail)
{
    const int fd = ::open(filename.c_str(), (forWriting ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) fail.system("cannot open the file", errno);
    struct stat status;
    const bool folder = ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
    ::close(fd);
    if (folder) fail.system("cannot open the file", EISDIR);
}

std::vector<TreeEntry> treeToWrite(const std::vector<const Node*>& tops, const Failure& fail)
{
    std::vector<TreeEntry> entries;
    std::vector<TreeEntry> pending;
    for (auto top = tops.rbegin(); top != tops.rend(); ++top) pending.push_back({*top, 1, noParent});
    while (!pending.empty()) {
        const TreeEntry entry = pending.back();
        pending.pop_back();
        entries.push_back(entry);
        const size_t index = entries.size() - 1;
        if (entry.depth > limits::maximumDepth) {
            fail.at(pathOf(entries, index), tooDeepMessage());
        }
        checkNodeCount(entries.size(), fail);
        const auto& children = entry.node->children();
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            pending.push_back({child->get(), entry.depth + 1, index});
        }
    }
    return entries;
}

std::string tooDeepMessage()
{
    return "the tree is deeper than the " + std::to_string(limits::maximumDepth) + " levels that a tree file holds";
}

std::string tooManyNodesMessage(const std::string& subject)
{
    return subject + " more than the " + std::to_string(limits::maximumNodeCount) + " nodes that a tree file holds";
}

void checkNodeCount(size_t count, const Failure& fail)
{
    if (count > limits::maximumNodeCount) fail(tooManyNodesMessage("the tree has"));
}

const Array* arrayToWrite(const Node& node, const Failure& fail, const std::string& path)
{
    const std::shared_ptr<Data> data = node.dataPtr();
    const Array* array = dynamic_cast<const Array*>(data.get());
    if (data && array == nullptr) fail.at(path, "holds data that is not an array");
    return array == nullptr || array->typeId() == ArrayTypeId::None ? nullptr : array;
}

std::string pathOf(const std::vector<TreeEntry>& entries, size_t index)
{
    std::vector<const std::string*> names;
    for (size_t i = index; i != noParent; i = entries[i].parent) names.push_back(&entries[i].node->name());
    std::string path;
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        if (!path.empty()) path += '/';
        path += **name;
    }
    return path;
}

const void* contiguousItems(const Array& array, char order, std::shared_ptr<void>& copy, const Failure& fail,
                         const std::string& path)
{
    const bool inOrder = order == 'C' ? array.isContiguousInStyleC() : array.isContiguousInStyleFortran();
    if (array.size() <= 1 || inOrder) return array.dataPointer();
    copy = allocate(array.size() * array.itemSize(), false, fail, path);
    itemorder::itemsInOrder(array, order, copy.get());
    return copy.get();
}

namespace {

// The product of start and the extents of a shape other than zero, whatever their order; false
// when it overflows. empty tells whether an extent is zero.
bool productOfExtents(const std::vector<size_t>& shape, size_t start, size_t& product, bool& empty)
{
    product = start;
    empty = false;
    for (size_t extent : shape) {
        if (extent == 0) {
            empty = true;
        } else if (__builtin_mul_overflow(product, extent, &product)) {
            return false;
        }
    }
    return true;
}

}  // namespace

size_t checkedItemCount(const std::vector<size_t>& shape, const Failure& fail, const std::string& path)
{
    size_t count;
    bool empty;
    if (!productOfExtents(shape, 1, count, empty)) fail.at(path, "the item count of the declared shape overflows");
    return empty ? 0 : count;
}

size_t checkedByteSize(const std::vector<size_t>& shape, size_t itemSize, const Failure& fail, const std::string& path)
{
    // The extents other than zero times the item size must fit, whatever their order, so that
    // every stride is exact; a zero extent anywhere then makes the size zero.
    size_t bytes;
    bool empty;
    if (!productOfExtents(shape, itemSize, bytes, empty)) fail.at(path, "the declared size of the data overflows");
    if (empty || itemSize == 0) return 0;
    const size_t limit = limits::maximumArrayBytes();
    if (bytes > limit) {
        fail.at(path, "the data declares " + std::to_string(bytes) + " bytes, more than the " + std::to_string(limit) +
                          " bytes of this machine's memory");
    }
    return bytes;
}

std::shared_ptr<void> allocate(size_t bytes, bool zeroed, const Failure& fail, const std::string& path)
{
    if (bytes == 0) return nullptr;
    if (bytes > limits::maximumArrayBytes()) fail.at(path, "cannot allocate " + std::to_string(bytes) + " bytes");
    try {
        return zeroed ? arrayfactory::detail::allocateZeroedBytes(bytes) : arrayfactory::detail::allocateBytes(bytes);
    } catch (const std::bad_alloc&) {
        fail.at(path, "cannot allocate " + std::to_string(bytes) + " bytes");
    }
}

void requireMemoryHeadroom(const Failure& fail, const std::string& path)
{
    // Only a limit on the address space or the data segment is looked at: without one, the check
    // costs two system calls. A private writable mapping counts against both limits; left
    // untouched it costs no memory.
    rlimit space{};
    rlimit data{};
    if (getrlimit(RLIMIT_AS, &space) == 0 && getrlimit(RLIMIT_DATA, &data) == 0 && space.rlim_cur == RLIM_INFINITY &&
        data.rlim_cur == RLIM_INFINITY) {
        return;
    }
    void* probe = mmap(nullptr, limits::readerMemoryHeadroom, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (probe == MAP_FAILED) fail.at(path, "too little memory is left to read on");
    munmap(probe, limits::readerMemoryHeadroom);
}

void replaceFileWith(const std::string& filename, const Failure& fail,
                     const std::function<void(const std::string&)>& writeTo)
{
    namespace fs = std::filesystem;
    fs::path target(filename);
    std::error_code error;
    for (int hops = 0; fs::is_symlink(fs::symlink_status(target, error)); ++hops) {
        if (hops == 40) fail("cannot follow the symbolic links: there are too many");
        const fs::path next = fs::read_symlink(target, error);
        if (error) fail("cannot read the symbolic link: " + error.message());
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    struct stat old;
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) fail("cannot replace it: it is not a regular file");
    // A missing or closed folder is the system's error, whatever the writer's library says of it.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    if (::access(folder.c_str(), W_OK | X_OK) != 0) fail.system("cannot create the file", errno);
    std::random_device random;
    std::string name(".");
    name.append(target.filename().string().substr(0, 200)).append(".partial-").append(std::to_string(random()));
    const fs::path temporary = target.parent_path() / name;
    try {
        writeTo(temporary.string());
        if (exists && ::chmod(temporary.c_str(), old.st_mode & 07777) != 0) {
            fail(std::string("cannot keep the permissions of the file: ") + std::strerror(errno));
        }
        if (::rename(temporary.c_str(), target.c_str()) != 0) {
            fail(std::string("cannot replace the file: ") + std::strerror(errno));
        }
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

}  // namespace detail
}  // namespace io
