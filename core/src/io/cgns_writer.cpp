// Writing CGNS trees to HDF5 files, in the node layout of the CGNS tools: one group per node
// with the attributes name, label, type and flags, data in the dataset " data" with the
// dimensions reversed (Fortran order), links as "LK" nodes, creation order tracked.
//
// The writer walks the tree without recursion, checks everything before the file is created
// (checkWritable lists what it refuses) and writes a whole file beside the old one. One node's
// data is saved into a copy of the file, which replaces it as a whole write does; where the file
// cannot be replaced, into the file itself under a temporary name, then swapped in.

#include <fcntl.h>
#include <hdf5.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Array.hpp"
#include "core/Node.hpp"
#include "core/io.hpp"
#include "core/itemorder.hpp"
#include "io/array_items.hpp"
#include "io/cgns_layout.hpp"
#include "io/cgns_node_lookup.hpp"
#include "io/failure.hpp"
#include "io/files.hpp"
#include "io/hdf5_copy.hpp"
#include "io/hdf5_handles.hpp"
#include "io/tree_walk.hpp"
#include "text/utf8.hpp"

namespace io::hdf5::cgns {

namespace {

using detail::Failure;

// The new data of a node while it is being written into the file itself, before it replaces " data".
constexpr const char* partialDataName = " data.partial";
// Metadata that a node takes in a file at most (400 to 1,300 bytes in practice, its texts
// aside), and that a file takes besides its nodes (about 4 KiB), for the space reserved before
// a write.
constexpr size_t metadataPerNode = 1536;
constexpr size_t metadataPerFile = 8192;

// Room on disk for a file's first bytes, taken before HDF5 writes them: a full disk or a file
// size limit then stops the write before it starts, and HDF5 never fails to flush or close a
// file (a failed close leaves it in a state that crashes the library later). A file system
// that cannot reserve is written without.
void reserve(hid_t file, size_t bytes, const Failure& fail)
{
    int* fd = nullptr;
    if (H5Fget_vfd_handle(file, H5P_DEFAULT, reinterpret_cast<void**>(&fd)) < 0 || fd == nullptr) return;
    struct stat status;
    if (::fstat(*fd, &status) == 0 && static_cast<size_t>(status.st_size) >= bytes) return;
    if (::fallocate(*fd, 0, 0, static_cast<off_t>(bytes)) == 0 || errno == EOPNOTSUPP || errno == ENOSYS) return;
    fail(std::string("cannot write the file: ") + std::strerror(errno));
}

// Room for HDF5's first bytes tried on a new, empty file before HDF5 creates it there: a limit
// that they would meet refuses the write before HDF5 holds the file. Only that much is tried,
// since HDF5's create truncates the file again: the room for the whole file is reserved once,
// after it, where a refusal leaves HDF5 a file small enough to close.
void tryRoom(const std::string& path, size_t bytes, const Failure& fail)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;  // HDF5's create says why
    const bool refused = ::fallocate(fd, 0, 0, static_cast<off_t>(bytes)) != 0 && errno != EOPNOTSUPP && errno != ENOSYS;
    const int error = errno;
    ::close(fd);
    if (refused) fail(std::string("cannot write the file: ") + std::strerror(error));
}

// The end of the space that HDF5 uses in a file.
haddr_t endOfSpace(hid_t file, const Failure& fail)
{
    haddr_t end = 0;
    if (H5Fget_eoa(file, &end) < 0) fail("cannot write the file: " + lastReason());
    return end;
}

// Gives back what a reservation took beyond the end of the space that HDF5 used, in the file
// open as fd (never by its name: it may lead elsewhere by now).
void releaseReserve(int fd, haddr_t end)
{
    struct stat status;
    if (::fstat(fd, &status) == 0 && static_cast<haddr_t>(status.st_size) > end) {
        if (::ftruncate(fd, static_cast<off_t>(end)) != 0) {
            // The file stays valid with unused bytes at its end.
        }
    }
}

// A descriptor of the file that HDF5 has open, which stays open after HDF5 closes it.
detail::Descriptor ownDescriptor(hid_t file, const Failure& fail)
{
    int* fd = nullptr;
    if (H5Fget_vfd_handle(file, H5P_DEFAULT, reinterpret_cast<void**>(&fd)) < 0 || fd == nullptr) {
        fail("cannot write the file: " + lastReason());
    }
    detail::Descriptor own(::fcntl(*fd, F_DUPFD_CLOEXEC, 0));
    if (!own.valid()) fail(std::string("cannot write the file: ") + std::strerror(errno));
    return own;
}

// A new HDF5 file at path, of the creation properties given, in the HDF5 1.8 format or later,
// with room for bytes reserved.
FileHandle createFile(const std::string& path, hid_t creation, size_t bytes, const Failure& fail)
{
    PropertiesHandle access(H5Pcreate(H5P_FILE_ACCESS));
    H5Pset_libver_bounds(access.get(), H5F_LIBVER_V18, H5F_LIBVER_LATEST);
    tryRoom(path, metadataPerFile, fail);
    FileHandle file(H5Fcreate(path.c_str(), H5F_ACC_TRUNC, creation, access.get()));
    if (!file.valid()) fail("cannot create the file: " + lastReason());
    reserve(file.get(), bytes, fail);
    return file;
}

// Flushes and closes a file that createFile made, and gives back the room reserved beyond what
// HDF5 used.
void closeFile(FileHandle& file, const Failure& fail)
{
    if (H5Fflush(file.get(), H5F_SCOPE_GLOBAL) < 0) fail("cannot write the file: " + lastReason());
    const haddr_t end = endOfSpace(file.get(), fail);
    const detail::Descriptor own = ownDescriptor(file.get(), fail);
    if (file.close() < 0) fail("cannot write the file: " + lastReason());
    releaseReserve(own.get(), end);
}

// The UTF-8 bytes of a one-item Unicode array, its trailing NULs dropped; false when a code
// point is no character.
bool unicodeItemAsUtf8(const Array& array, std::string& out)
{
    out.clear();
    const char* item = static_cast<const char*>(array.dataPointer());
    if (!core_detail::utf8::isUtf32Text(item, array.itemSize())) return false;
    core_detail::utf8::appendUtf32(out, item, array.itemSize());
    return true;
}

// Refuses an array that the file cannot hold: Unicode arrays are stored as one UTF-8 text, and
// a dataset has at most H5S_MAX_RANK dimensions (a byte text's characters take one more, unless
// it is a single text).
void checkStorable(const Array& array, const Failure& fail, const std::string& path)
{
    if (array.typeId() == ArrayTypeId::UnicodeString) {
        std::string text;
        if (array.size() != 1) fail.at(path, "a Unicode array of several items cannot be stored");
        if (!unicodeItemAsUtf8(array, text)) fail.at(path, "a Unicode text holds a value that is not a character");
        return;
    }
    const std::vector<size_t>& shape = array.shapeView();
    const bool singleText = shape.size() == 1 && shape[0] == 1;
    const size_t rank = shape.size() + (array.typeId() == ArrayTypeId::ByteString && !singleText ? 1 : 0);
    if (rank > H5S_MAX_RANK) {
        fail.at(path, "an array of " + std::to_string(shape.size()) + " dimensions cannot be stored (HDF5 holds " +
                          std::to_string(H5S_MAX_RANK) + " at most" +
                          (rank > shape.size() ? ", a byte text's characters taking one of them)" : ")"));
    }
}

// The array of a node's data, null for none or no items (a node without data in the file);
// refuses data that is not an array.
const Array* storedArray(const Node& node, const Failure& fail, const std::string& path)
{
    const Array* array = detail::arrayToWrite(node, fail, path);
    return array == nullptr || array->size() == 0 ? nullptr : array;
}

// What the writer writes of a tree: the file's top nodes and their subtrees in pre-order, and
// whether the tree holds the version node itself (else the writer adds one).
struct TreeToWrite {
    std::vector<detail::TreeEntry> entries;
    bool hasVersion = false;
    // The mark of the root group and its text: the tree node's name, or the lone node's.
    const char* mark = loneMark;
    std::string markedName;
};

// A node name that the file can store: 1 to 32 bytes, no '/' or NUL, not "." and not beginning
// with a blank.
bool isStorableName(const std::string& name)
{
    return !name.empty() && name.size() < nameSize && name.find('/') == std::string::npos && name != "." &&
           name[0] != ' ' && name.find('\0') == std::string::npos;
}

[[noreturn]] void refuseName(const std::string& name, const std::string& path, const Failure& fail)
{
    fail.at(path, "the node name '" + name + "' cannot be stored (1 to 32 characters, no '/', not '.', "
                                             "not beginning with a blank)");
}

// Everything that the writer refuses of a tree, checked before the file is created. The first
// fault is refused, found in this order:
// 1. a "CGNSTree_t" top node whose name the file cannot store (the rule of 3. below), or another
//    top node that takes the name of the version node;
// 2. node after node in pre-order, a tree deeper than limits::maximumDepth levels or of more
//    than limits::maximumNodeCount nodes (the walk, io/tree_walk);
// 3. node after node in pre-order: a name that is empty, of more than 32 bytes, holds '/' or a
//    NUL, is "." or begins with a blank; a type of more than 32 bytes or with a NUL; a link
//    node with children, or a link target with a NUL (a link's data is not looked at); data
//    that is not an array; a Unicode array of several items, or whose text holds a value that
//    is no character; an array of more dimensions than HDF5 holds (checkStorable);
// 4. more than limits::maximumNodeCount nodes with the version node that the writer adds.
// write_node refuses a null node before this; writeNodeData refuses data as checkStorable does.
TreeToWrite checkWritable(const Node& top, const Failure& fail)
{
    // The file's top nodes: the children of a tree node, else the node itself.
    TreeToWrite tree;
    std::vector<const Node*> tops;
    tree.markedName = top.name();
    if (top.type() == "CGNSTree_t") {
        // The tree node is the file's root group, its name the root group's mark.
        if (!isStorableName(top.name())) refuseName(top.name(), top.name(), fail);
        tree.mark = treeMark;
        for (const auto& child : top.children()) {
            tops.push_back(child.get());
            tree.hasVersion = tree.hasVersion || child->name() == versionNodeName;
        }
    } else {
        if (top.name() == versionNodeName) fail.at(top.name(), "a top node cannot take the name of the version node");
        tops.push_back(&top);
    }
    tree.entries = detail::treeToWrite(tops, fail);
    for (size_t i = 0; i < tree.entries.size(); ++i) {
        const Node& node = *tree.entries[i].node;
        const std::string path = detail::pathOf(tree.entries, i);
        const std::string& name = node.name();
        if (!isStorableName(name)) refuseName(name, path, fail);
        const std::string type = node.type();
        if (type.size() >= nameSize || type.find('\0') != std::string::npos) {
            fail.at(path, "the node type '" + type + "' cannot be stored (at most 32 characters)");
        }
        if (node.hasLinkTarget()) {
            if (!node.children().empty()) fail.at(path, "the link node has children");
            const bool nul = node.linkTargetPath().find('\0') != std::string::npos ||
                             node.linkTargetFile().find('\0') != std::string::npos;
            if (nul) fail.at(path, "the link target holds a NUL character");
        } else if (const Array* array = storedArray(node, fail, path)) {
            checkStorable(*array, fail, path);
        }
    }
    // The version node is the one the writer adds.
    detail::checkNodeCount(tree.entries.size() + (tree.hasVersion ? 0 : 1), fail);
    return tree;
}

class Writer {
public:
    explicit Writer(const Failure& fail) : fail_(fail) {}

    void textAttribute(hid_t object, const char* name, const std::string& value, size_t size, const std::string& path)
    {
        TypeHandle type(H5Tcopy(H5T_C_S1));
        H5Tset_size(type.get(), size);
        H5Tset_strpad(type.get(), H5T_STR_NULLTERM);
        SpaceHandle space(H5Screate(H5S_SCALAR));
        AttributeHandle attribute(H5Acreate2(object, name, type.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT));
        std::vector<char> buffer(size, '\0');
        std::memcpy(buffer.data(), value.data(), std::min(value.size(), size - 1));
        if (!attribute.valid() || H5Awrite(attribute.get(), type.get(), buffer.data()) < 0) {
            fail_.at(path, std::string("cannot write the attribute ") + name + ": " + lastReason());
        }
    }

    void flags(hid_t object, const std::string& path)
    {
        const hsize_t one = 1;
        const int32_t value = 1;
        SpaceHandle space(H5Screate_simple(1, &one, nullptr));
        AttributeHandle attribute(H5Acreate2(object, "flags", H5T_STD_I32LE, space.get(), H5P_DEFAULT, H5P_DEFAULT));
        if (!attribute.valid() || H5Awrite(attribute.get(), H5T_NATIVE_INT32, &value) < 0) {
            fail_.at(path, "cannot write the attribute flags: " + lastReason());
        }
    }

    void dataset(hid_t group, const char* name, hid_t fileType, hid_t memoryType, const std::vector<hsize_t>& dims,
                 const void* items, const std::string& path)
    {
        dataset(group, name, fileType, dims, path, [&](hid_t set, std::string& reason) {
            if (H5Dwrite(set, memoryType, H5S_ALL, H5S_ALL, H5P_DEFAULT, items) >= 0) return true;
            reason = lastReason();
            return false;
        });
    }

    // A dataset of the dimensions dims whose items write puts into it (false on failure, with
    // HDF5's reason taken before the handles of the write close and clear it).
    template <typename Write>
    void dataset(hid_t group, const char* name, hid_t fileType, const std::vector<hsize_t>& dims,
                 const std::string& path, const Write& write)
    {
        SpaceHandle space(H5Screate_simple(static_cast<int>(dims.size()), dims.data(), nullptr));
        // Every item is written, so HDF5 need not fill the storage first.
        PropertiesHandle properties(H5Pcreate(H5P_DATASET_CREATE));
        H5Pset_fill_time(properties.get(), H5D_FILL_TIME_NEVER);
        DatasetHandle set(H5Dcreate2(group, name, fileType, space.get(), H5P_DEFAULT, properties.get(), H5P_DEFAULT));
        if (!set.valid()) fail_.at(path, std::string("cannot create the dataset '") + name + "': " + lastReason());
        const bool empty = std::find(dims.begin(), dims.end(), hsize_t{0}) != dims.end();
        bool written = true;
        std::string reason;
        try {
            written = empty || write(set.get(), reason);
        } catch (...) {
            set.close();
            H5Ldelete(group, name, H5P_DEFAULT);
            throw;
        }
        if (!written) {
            // Without the dataset its space is given back, and the file closes cleanly.
            set.close();
            H5Ldelete(group, name, H5P_DEFAULT);
            fail_.at(path, std::string("cannot write the dataset '") + name + "': " + reason);
        }
        if (set.close() < 0) fail_.at(path, std::string("cannot write the dataset '") + name + "': " + lastReason());
    }

    // Writes the items of a numeric array that does not lie in Fortran order, slab by slab
    // along its last axis (the file's first dimension), each slab put in order in one buffer
    // that stays in the second-level cache while HDF5 copies it out: no transposed copy of
    // the whole array.
    bool slabs(hid_t set, hid_t memoryType, const std::vector<hsize_t>& dims, const Array& array,
               const std::string& path, std::string& reason)
    {
        constexpr size_t slabBytes = size_t{256} << 10;
        const std::vector<size_t>& shape = array.shapeView();
        const std::vector<size_t>& strides = array.stridesView();
        const size_t itemSize = array.itemSize();
        const size_t last = shape.size() - 1;
        const size_t perIndex = array.size() / shape[last] * itemSize;  // bytes of one index of the last axis
        const size_t step = std::max<size_t>(1, std::min(shape[last], slabBytes / perIndex));
        std::shared_ptr<void> buffer = detail::allocate(step * perIndex, false, fail_, path);
        SpaceHandle fileSpace(H5Dget_space(set));
        std::vector<hsize_t> start(dims.size(), 0), count = dims;
        for (size_t k = 0; k < shape[last]; k += step) {
            const size_t n = std::min(step, shape[last] - k);
            std::vector<size_t> slabShape = shape;
            slabShape[last] = n;
            const Array source(array.typeId(), itemSize, static_cast<char*>(array.dataPointer()) + k * strides[last],
                               std::move(slabShape), strides, array.owner());
            itemorder::itemsInOrder(source, 'F', buffer.get());
            start[0] = k;
            count[0] = n;
            SpaceHandle memorySpace(H5Screate_simple(static_cast<int>(count.size()), count.data(), nullptr));
            if (H5Sselect_hyperslab(fileSpace.get(), H5S_SELECT_SET, start.data(), nullptr, count.data(), nullptr) < 0 ||
                H5Dwrite(set, memoryType, memorySpace.get(), fileSpace.get(), H5P_DEFAULT, buffer.get()) < 0) {
                reason = lastReason();
                return false;
            }
        }
        return true;
    }

    // 8-bit integers holding a text followed by NULs up to size.
    void textDataset(hid_t group, const char* name, const std::string& text, size_t size, const std::string& path)
    {
        std::vector<char> bytes(size, '\0');
        std::memcpy(bytes.data(), text.data(), std::min(text.size(), size));
        dataset(group, name, H5T_STD_I8LE, H5T_NATIVE_SCHAR, {static_cast<hsize_t>(size)}, bytes.data(), path);
    }

    GroupHandle group(hid_t parent, const std::string& name, const std::string& path)
    {
        PropertiesHandle properties(H5Pcreate(H5P_GROUP_CREATE));
        H5Pset_link_creation_order(properties.get(), H5P_CRT_ORDER_TRACKED | H5P_CRT_ORDER_INDEXED);
        GroupHandle created(H5Gcreate2(parent, name.c_str(), H5P_DEFAULT, properties.get(), H5P_DEFAULT));
        if (!created.valid()) fail_.at(path, "cannot create the node: " + lastReason());
        return created;
    }

    void nodeAttributes(hid_t group, const std::string& name, const std::string& label, const char* code,
                        const std::string& path)
    {
        textAttribute(group, "name", name, nameSize, path);
        textAttribute(group, "label", label, nameSize, path);
        textAttribute(group, "type", code, codeSize, path);
        flags(group, path);
    }

    // The array as the dataset name of group: HDF5 dimensions reversed, items in Fortran
    // order, written straight from the array's memory when it lies so already.
    void data(hid_t group, const char* name, const Array& array, const std::string& path)
    {
        if (array.typeId() == ArrayTypeId::UnicodeString) {
            // Stored as its UTF-8 text.
            std::string text;
            unicodeItemAsUtf8(array, text);
            return data(group, name, Array(text), path);
        }
        std::vector<hsize_t> dims;  // HDF5 order: the node's dimensions reversed
        const std::vector<size_t>& shape = array.shapeView();
        for (auto e = shape.rbegin(); e != shape.rend(); ++e) dims.push_back(*e);
        const bool text = array.typeId() == ArrayTypeId::ByteString;
        if (text) {
            // Characters first: the node's dimensions are (item size, shape...), or (item size)
            // for a single text; an empty text is one NUL.
            if (shape.size() == 1 && shape[0] == 1) dims.clear();
            dims.push_back(std::max<size_t>(array.itemSize(), 1));
        } else if (dims.empty()) {
            dims.push_back(1);
        }
        const TypeCode& type = typeCodeOf(array.typeId());
        if (!text && array.size() > 1 && !array.isContiguousInStyleFortran()) {
            return dataset(group, name, type.file, dims, path, [&](hid_t set, std::string& reason) {
                return slabs(set, type.memory, dims, array, path, reason);
            });
        }
        std::shared_ptr<void> copy;
        const void* items;
        if (text && array.itemSize() == 0) {
            copy = detail::allocate(array.size(), true, fail_, path);
            items = copy.get();
        } else {
            items = detail::contiguousItems(array, 'F', copy, fail_, path);
        }
        dataset(group, name, type.file, type.memory, dims, items, path);
    }

    // A group below parent holding the node itself (its children are written after it).
    GroupHandle node(hid_t parent, const Node& node, const std::string& path)
    {
        GroupHandle group = this->group(parent, node.name(), path);
        if (node.hasLinkTarget()) {
            nodeAttributes(group.get(), node.name(), "", "LK", path);
            const std::string target = node.linkTargetPath();
            const std::string file = node.linkTargetFile();
            textDataset(group.get(), " path", target, target.size() + 1, path);
            herr_t made;
            if (file.empty() || file == ".") {
                made = H5Lcreate_soft(target.c_str(), group.get(), " link", H5P_DEFAULT, H5P_DEFAULT);
            } else {
                textDataset(group.get(), " file", file, file.size() + 1, path);
                made = H5Lcreate_external(file.c_str(), target.c_str(), group.get(), " link", H5P_DEFAULT, H5P_DEFAULT);
            }
            if (made < 0) fail_.at(path, "cannot write the link: " + lastReason());
            return group;
        }
        const Array* array = storedArray(node, fail_, path);
        nodeAttributes(group.get(), node.name(), node.type(), array ? typeCodeOf(array->typeId()).code : "MT", path);
        if (array) data(group.get(), " data", *array, path);
        return group;
    }

    void versionNode(hid_t root, float version)
    {
        GroupHandle group = this->group(root, versionNodeName, versionNodeName);
        nodeAttributes(group.get(), versionNodeName, "CGNSLibraryVersion_t", "R4", versionNodeName);
        dataset(group.get(), " data", H5T_IEEE_F32LE, H5T_NATIVE_FLOAT, {1}, &version, versionNodeName);
    }

    // Writes a tree that checkWritable took.
    void file(const std::string& path, const TreeToWrite& tree, float version)
    {
        const std::vector<detail::TreeEntry>& entries = tree.entries;
        const bool hasVersion = tree.hasVersion;
        const size_t added = hasVersion ? 0 : 1;
        // The file's size at most: the items, the link texts (each stored twice), and the
        // metadata of each node.
        size_t bytes = metadataPerFile + metadataPerNode * (entries.size() + added + 1);
        for (const auto& entry : entries) {
            const Node& node = *entry.node;
            if (node.hasLinkTarget()) {
                bytes += 2 * (node.linkTargetPath().size() + node.linkTargetFile().size() + 2);
            } else if (const Array* array = storedArray(node, fail_, {})) {
                bytes += array->size() * std::max<size_t>(array->itemSize(), 1);
            }
        }

        PropertiesHandle creation(H5Pcreate(H5P_FILE_CREATE));
        H5Pset_link_creation_order(creation.get(), H5P_CRT_ORDER_TRACKED | H5P_CRT_ORDER_INDEXED);
        FileHandle file = createFile(path, creation.get(), bytes, fail_);
        {
            GroupHandle root(H5Gopen2(file.get(), "/", H5P_DEFAULT));
            textAttribute(root.get(), "name", "HDF5 MotherNode", nameSize, "");
            textAttribute(root.get(), "label", "Root Node of HDF5 File", nameSize, "");
            textAttribute(root.get(), "type", "MT", codeSize, "");
            textDataset(root.get(), " format", "IEEE_LITTLE_32", 15, "");
            textDataset(root.get(), " hdf5version", "HDF5 Version 1.10.8", nameSize, "");
            textAttribute(root.get(), tree.mark, tree.markedName, nameSize, "");
            if (!hasVersion) versionNode(root.get(), version);
            // groups[k] is the open group of the last node written at level k + 1.
            std::vector<GroupHandle> groups;
            for (size_t i = 0; i < entries.size(); ++i) {
                const size_t depth = entries[i].depth;
                while (groups.size() >= depth) groups.pop_back();
                const hid_t parent = depth == 1 ? root.get() : groups.back().get();
                groups.push_back(node(parent, *entries[i].node, detail::pathOf(entries, i)));
            }
        }
        closeFile(file, fail_);
    }

private:
    const Failure& fail_;
};

// The bytes of an array's items, for a reservation.
size_t storedBytes(const Array& array)
{
    return array.size() * std::max<size_t>(array.itemSize(), 1);
}

// The group of the node at path, which must not be a link.
GroupHandle groupTakingData(hid_t file, const std::string& path, const Failure& fail)
{
    GroupHandle group = nodeGroup(file, path, fail);
    if (nodeTypeCode(file, group.get(), path, fail) == "LK") fail.at(path, "the node is a link");
    return group;
}

// The type code of a node's data: "MT" for a None-like array.
const char* codeOf(const Array& array)
{
    return array.isNone() ? "MT" : typeCodeOf(array.typeId()).code;
}

// Copies the user block (the bytes before HDF5's own, which HDF5 leaves alone) of the file open
// as from into the file at path.
void copyUserBlock(int from, const std::string& path, size_t bytes, const Failure& fail)
{
    const detail::Descriptor to(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    if (!to.valid()) fail(std::string("cannot write the file: ") + std::strerror(errno));
    std::vector<char> buffer(std::min<size_t>(bytes, size_t{1} << 16));
    for (size_t done = 0; done < bytes;) {
        const size_t count = std::min(buffer.size(), bytes - done);
        const ssize_t got = ::pread(from, buffer.data(), count, static_cast<off_t>(done));
        if (got <= 0) {
            fail(std::string("cannot read the file's user block: ") + (got < 0 ? std::strerror(errno) : "it ends early"));
        }
        if (::pwrite(to.get(), buffer.data(), static_cast<size_t>(got), static_cast<off_t>(done)) != got) {
            fail(std::string("cannot write the file: ") + std::strerror(errno));
        }
        done += static_cast<size_t>(got);
    }
}

// Where the file cannot be replaced (its folder takes no new file, or a sticky folder keeps
// others' files from this writer), the new data is written into it whole under a temporary name
// first, then swapped for the old data.
void saveInPlace(const detail::InputFile& input, const std::string& path, const Array& array, const Failure& fail)
{
    FileHandle file = openFile(input, Opener::writerInPlace, fail);
    {
        GroupHandle group = groupTakingData(file.get(), path, fail);
        reserve(file.get(), endOfSpace(file.get(), fail) + metadataPerFile + metadataPerNode + storedBytes(array),
                fail);
        // The old data stays until the new data is whole; a failure takes the partial data away.
        if (H5Lexists(group.get(), partialDataName, H5P_DEFAULT) > 0) {
            H5Ldelete(group.get(), partialDataName, H5P_DEFAULT);
        }
        const bool hasData = !array.isNone();
        Writer writer(fail);
        if (hasData) {
            try {
                writer.data(group.get(), partialDataName, array, path);
                if (H5Fflush(file.get(), H5F_SCOPE_LOCAL) < 0) fail.at(path, "cannot write the data: " + lastReason());
            } catch (...) {
                H5Ldelete(group.get(), partialDataName, H5P_DEFAULT);
                throw;
            }
        }
        if (H5Lexists(group.get(), " data", H5P_DEFAULT) > 0 && H5Ldelete(group.get(), " data", H5P_DEFAULT) < 0) {
            fail.at(path, "cannot replace the data: " + lastReason());
        }
        if (hasData && H5Lmove(group.get(), partialDataName, group.get(), " data", H5P_DEFAULT, H5P_DEFAULT) < 0) {
            fail.at(path, "cannot replace the data: " + lastReason());
        }
        if (H5Adelete(group.get(), "type") < 0) fail.at(path, "cannot replace the data type: " + lastReason());
        writer.textAttribute(group.get(), "type", codeOf(array), codeSize, path);
    }
    if (H5Fflush(file.get(), H5F_SCOPE_GLOBAL) < 0) fail("cannot write the file: " + lastReason());
    const haddr_t end = endOfSpace(file.get(), fail);
    if (file.close() < 0) fail("cannot write the file: " + lastReason());
    releaseReserve(input.descriptor(), end);
    if (::fsync(input.descriptor()) != 0) fail(std::string("cannot write the file: ") + std::strerror(errno));
}

}  // namespace

void writeNodeData(const std::string& filename, const std::string& path, const Data& data)
{
    const Failure fail("cgns", filename);
    const Array* array = dynamic_cast<const Array*>(&data);
    if (array == nullptr) fail.at(path, "only array data can be stored");
    if (!array->isNone()) checkStorable(*array, fail, path);
    // The file is read and replaced, or changed in place, under its writers' lock, which the
    // whole-file writers take too; the lock holder removes what killed writes left beside it.
    const detail::Destination destination(fail);
    const detail::WriteLock lock(destination, fail);
    detail::removeAbandonedPartials(destination);
    const LibraryCall call;
    // Opened for writing, as a file that takes no change refuses.
    const detail::InputFile input(destination, fail, true);
    if (!destination.replaceable()) return saveInPlace(input, path, *array, fail);
    FileHandle old = openFile(input, Opener::writer, fail);
    groupTakingData(old.get(), path, fail);
    const PropertiesHandle creation = fileCreationLike(old.get(), fail);
    hsize_t userBlock = 0;
    H5Pget_userblock(creation.get(), &userBlock);
    const size_t bytes = endOfSpace(old.get(), fail) + metadataPerFile + metadataPerNode + storedBytes(*array);
    // A new file of everything that the old one holds but the node's data, then the new data.
    detail::replaceFileWith(fail, [&](const std::string& copyPath) {
        FileHandle file = createFile(copyPath, creation.get(), bytes, fail);
        copyFile(old.get(), file.get(), path, {" data", partialDataName}, "type", fail);
        {
            // Last, so that a full disk that no reservation kept off (a file system without
            // it) fails the writer's own dataset write, which HDF5 recovers from, not a copy
            // (HDF5 1.10 crashes in the clean-up of a copy that fails to write).
            GroupHandle group = nodeGroup(file.get(), path, fail);
            Writer writer(fail);
            if (!array->isNone()) writer.data(group.get(), " data", *array, path);
            writer.textAttribute(group.get(), "type", codeOf(*array), codeSize, path);
        }
        closeFile(file, fail);
        if (userBlock > 0) copyUserBlock(input.descriptor(), copyPath, static_cast<size_t>(userBlock), fail);
    });
}

void write_node(const std::string& filename, std::shared_ptr<Node> node, const float& version)
{
    const Failure fail("cgns", filename);
    if (!node) fail("no node to write");
    const LibraryCall call;
    // The tree is checked under the file's lock, before the new file is created beside it.
    detail::replaceFileWith(fail, [&](const std::string& path) {
        const TreeToWrite tree = checkWritable(*node, fail);
        Writer(fail).file(path, tree, version);
    });
}

}  // namespace io::hdf5::cgns
