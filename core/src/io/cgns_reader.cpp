// CGNS trees in HDF5 files, in the node layout of the CGNS tools: one group per node with
// the attributes name, label, type and flags, data in the dataset " data" with the
// dimensions reversed (Fortran order), links as "LK" nodes, creation order tracked.
//
// The reader treats the file as untrusted: every attribute and dataset it reads is checked
// for class, size, dataspace and storage first, each group is visited once, and no declared
// size is allocated before it is known to fit. The writers walk the tree without recursion,
// write a whole file beside the old one, and replace one node's data under a temporary name.

#include <fcntl.h>
#include <hdf5.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/Array.hpp"
#include "core/arraycreation.hpp"
#include "core/io.hpp"
#include "core/limits.hpp"
#include "io/common.hpp"
#include "array/item_order.hpp"
#include "io/utf8.hpp"

namespace io::hdf5::cgns {

namespace {

using detail::Failure;

constexpr size_t nameSize = 33;  // 32 characters and a NUL
constexpr size_t codeSize = 3;   // 2 characters and a NUL
constexpr const char* versionNodeName = "CGNSLibraryVersion";
// The new data of a node while it is being written, before it replaces " data".
constexpr const char* partialDataName = " data.partial";
// Metadata that a node takes in a file at most (about 1 KiB in practice).
constexpr size_t metadataPerNode = 2048;
// The most that deflate compresses: 1032 to 1.
constexpr size_t deflateRatio = 1032;

// An HDF5 identifier closed on scope exit.
class Handle {
public:
    Handle(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {}
    Handle(Handle&& other) noexcept : id_(other.id_), close_(other.close_) { other.id_ = -1; }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle& operator=(Handle&& other) noexcept
    {
        if (this != &other) {
            close();
            id_ = other.id_;
            close_ = other.close_;
            other.id_ = -1;
        }
        return *this;
    }
    ~Handle() { close(); }
    hid_t get() const { return id_; }
    bool valid() const { return id_ >= 0; }
    herr_t close()
    {
        const herr_t status = id_ >= 0 ? close_(id_) : 0;
        id_ = -1;
        return status;
    }

private:
    hid_t id_;
    herr_t (*close_)(hid_t);
};

// HDF5's own error printing is off while the library works; its failures become exceptions.
class QuietErrors {
public:
    QuietErrors()
    {
        H5Eget_auto2(H5E_DEFAULT, &function_, &data_);
        H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;
    ~QuietErrors() { H5Eset_auto2(H5E_DEFAULT, function_, data_); }

private:
    H5E_auto2_t function_ = nullptr;
    void* data_ = nullptr;
};

// Why the last HDF5 call failed: the system's error text where a system call failed (a full
// disk, a file size limit, a lock held elsewhere), else HDF5's innermost message.
std::string lastReason()
{
    struct Found {
        std::string innermost;
        std::string system;
    } found;
    auto walk = [](unsigned n, const H5E_error2_t* error, void* data) -> herr_t {
        try {
            auto* out = static_cast<Found*>(data);
            const std::string text = error->desc != nullptr ? error->desc : "";
            if (n == 0) out->innermost = text;
            constexpr std::string_view marker = "error message = '";
            const size_t at = text.find(marker);
            if (out->system.empty() && at != std::string::npos) {
                const size_t start = at + marker.size();
                const size_t end = text.find('\'', start);
                out->system = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            }
            return 0;
        } catch (...) {
            return -1;
        }
    };
    H5Ewalk2(H5E_DEFAULT, H5E_WALK_UPWARD, walk, &found);
    H5Eclear2(H5E_DEFAULT);
    const std::string& reason = found.system.empty() ? found.innermost : found.system;
    return reason.empty() ? std::string("HDF5 gives no reason") : reason;
}

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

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

// The end of the space that HDF5 uses in a file.
haddr_t endOfSpace(hid_t file, const Failure& fail)
{
    haddr_t end = 0;
    if (H5Fget_eoa(file, &end) < 0) fail("cannot write the file: " + lastReason());
    return end;
}

// Gives back what a reservation took beyond the end of the space that HDF5 used.
void releaseReserve(const std::string& path, haddr_t end)
{
    struct stat status;
    if (::stat(path.c_str(), &status) == 0 && static_cast<haddr_t>(status.st_size) > end) {
        if (::truncate(path.c_str(), static_cast<off_t>(end)) != 0) {
            // The file stays valid with unused bytes at its end.
        }
    }
}

// A container of cell-centre fields known by its name only; the CGNS tools need its
// GridLocation child, which the writer adds.
bool needsCellCenterLocation(const Node& node)
{
    if (node.type() != "FlowSolution_t" || !endsWith(node.name(), "#Centers") || node.hasLinkTarget()) return false;
    for (const auto& child : node.children()) {
        if (child->type() == "GridLocation_t" || child->name() == "GridLocation") return false;
    }
    return true;
}

// ---- writing ---------------------------------------------------------------------------

struct DataType {
    const char* code;
    hid_t file;
    hid_t memory;
};

DataType typeOf(ArrayTypeId id)
{
    switch (id) {
    case ArrayTypeId::Bool: return {"B1", H5T_STD_U8LE, H5T_NATIVE_UCHAR};
    case ArrayTypeId::Int8: return {"I1", H5T_STD_I8LE, H5T_NATIVE_SCHAR};
    case ArrayTypeId::Int16: return {"I2", H5T_STD_I16LE, H5T_NATIVE_SHORT};
    case ArrayTypeId::Int32: return {"I4", H5T_STD_I32LE, H5T_NATIVE_INT};
    case ArrayTypeId::Int64: return {"I8", H5T_STD_I64LE, H5T_NATIVE_LONG};
    case ArrayTypeId::UInt8: return {"U1", H5T_STD_U8LE, H5T_NATIVE_UCHAR};
    case ArrayTypeId::UInt16: return {"U2", H5T_STD_U16LE, H5T_NATIVE_USHORT};
    case ArrayTypeId::UInt32: return {"U4", H5T_STD_U32LE, H5T_NATIVE_UINT};
    case ArrayTypeId::UInt64: return {"U8", H5T_STD_U64LE, H5T_NATIVE_ULONG};
    case ArrayTypeId::Float32: return {"R4", H5T_IEEE_F32LE, H5T_NATIVE_FLOAT};
    case ArrayTypeId::Float64: return {"R8", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE};
    case ArrayTypeId::ByteString:
    case ArrayTypeId::UnicodeString: return {"C1", H5T_STD_I8LE, H5T_NATIVE_SCHAR};
    case ArrayTypeId::None: break;
    }
    return {"MT", -1, -1};
}

// The UTF-8 bytes of a one-item Unicode array, its trailing NULs dropped; false when a code
// point is no character.
bool unicodeItemAsUtf8(const Array& array, std::string& out)
{
    out.clear();
    const size_t count = array.itemSize() / 4;
    std::vector<uint32_t> points(count);
    if (count > 0) std::memcpy(points.data(), array.dataPointer(), count * 4);
    while (!points.empty() && points.back() == 0) points.pop_back();
    for (uint32_t c : points) {
        if (!core_detail::utf8::isCharacter(c)) return false;
        core_detail::utf8::append(out, c);
    }
    return true;
}

// Refuses an array that the file cannot hold: Unicode arrays are stored as one UTF-8 text.
void checkStorable(const Array& array, const Failure& fail, const std::string& path)
{
    if (array.typeId() != ArrayTypeId::UnicodeString) return;
    std::string text;
    if (array.size() != 1) fail.at(path, "a Unicode array of several items cannot be stored");
    if (!unicodeItemAsUtf8(array, text)) fail.at(path, "a Unicode text holds a value that is not a character");
}

// The array of a node's data, null for none; refuses data the file cannot hold.
const Array* storedArray(const Node& node, const Failure& fail, const std::string& path)
{
    const std::shared_ptr<Data> data = node.dataPtr();
    const Array* array = dynamic_cast<const Array*>(data.get());
    if (data && array == nullptr) fail.at(path, "holds data that is not an array");
    if (array == nullptr || array->isNone()) return nullptr;
    checkStorable(*array, fail, path);
    return array;
}

// Refuses, before the file is touched, a name, type, link or data that the file cannot hold.
void checkStorable(const Node& node, const Failure& fail, const std::string& path)
{
    const std::string& name = node.name();
    if (name.empty() || name.size() >= nameSize || name.find('/') != std::string::npos || name == "." ||
        name[0] == ' ' || name.find('\0') != std::string::npos) {
        fail.at(path, "the node name '" + name + "' cannot be stored (1 to 32 characters, no '/', not '.', "
                                                 "not beginning with a blank)");
    }
    const std::string type = node.type();
    if (type.size() >= nameSize || type.find('\0') != std::string::npos) {
        fail.at(path, "the node type '" + type + "' cannot be stored (at most 32 characters)");
    }
    if (node.hasLinkTarget()) {
        if (!node.children().empty()) fail.at(path, "the link node has children");
        const bool nul = node.linkTargetPath().find('\0') != std::string::npos ||
                         node.linkTargetFile().find('\0') != std::string::npos;
        if (nul) {
            fail.at(path, "the link target holds a NUL character");
        }
        return;
    }
    storedArray(node, fail, path);
}

class Writer {
public:
    explicit Writer(const Failure& fail) : fail_(fail) {}

    void textAttribute(hid_t object, const char* name, const std::string& value, size_t size, const std::string& path)
    {
        Handle type(H5Tcopy(H5T_C_S1), H5Tclose);
        H5Tset_size(type.get(), size);
        H5Tset_strpad(type.get(), H5T_STR_NULLTERM);
        Handle space(H5Screate(H5S_SCALAR), H5Sclose);
        Handle attribute(H5Acreate2(object, name, type.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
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
        Handle space(H5Screate_simple(1, &one, nullptr), H5Sclose);
        Handle attribute(H5Acreate2(object, "flags", H5T_STD_I32LE, space.get(), H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
        if (!attribute.valid() || H5Awrite(attribute.get(), H5T_NATIVE_INT32, &value) < 0) {
            fail_.at(path, "cannot write the attribute flags: " + lastReason());
        }
    }

    void dataset(hid_t group, const char* name, hid_t fileType, hid_t memoryType, const std::vector<hsize_t>& dims,
                 const void* items, const std::string& path)
    {
        dataset(group, name, fileType, dims, path, [&](hid_t set) {
            return H5Dwrite(set, memoryType, H5S_ALL, H5S_ALL, H5P_DEFAULT, items) >= 0;
        });
    }

    // A dataset of the dimensions dims whose items write puts into it (false on failure).
    template <typename Write>
    void dataset(hid_t group, const char* name, hid_t fileType, const std::vector<hsize_t>& dims,
                 const std::string& path, const Write& write)
    {
        Handle space(H5Screate_simple(static_cast<int>(dims.size()), dims.data(), nullptr), H5Sclose);
        // Every item is written, so HDF5 need not fill the storage first.
        Handle properties(H5Pcreate(H5P_DATASET_CREATE), H5Pclose);
        H5Pset_fill_time(properties.get(), H5D_FILL_TIME_NEVER);
        Handle set(H5Dcreate2(group, name, fileType, space.get(), H5P_DEFAULT, properties.get(), H5P_DEFAULT),
                   H5Dclose);
        if (!set.valid()) fail_.at(path, std::string("cannot create the dataset '") + name + "': " + lastReason());
        const bool empty = std::find(dims.begin(), dims.end(), hsize_t{0}) != dims.end();
        bool written = true;
        try {
            written = empty || write(set.get());
        } catch (...) {
            set.close();
            H5Ldelete(group, name, H5P_DEFAULT);
            throw;
        }
        if (!written) {
            const std::string reason = lastReason();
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
               const std::string& path)
    {
        constexpr size_t slabBytes = size_t{256} << 10;
        const std::vector<size_t>& shape = array.shapeView();
        const std::vector<size_t>& strides = array.stridesView();
        const size_t itemSize = array.itemSize();
        const size_t last = shape.size() - 1;
        const size_t perIndex = array.size() / shape[last] * itemSize;  // bytes of one index of the last axis
        const size_t step = std::max<size_t>(1, std::min(shape[last], slabBytes / perIndex));
        std::shared_ptr<void> buffer = detail::allocate(step * perIndex, false, fail_, path);
        Handle fileSpace(H5Dget_space(set), H5Sclose);
        std::vector<hsize_t> start(dims.size(), 0), count = dims;
        for (size_t k = 0; k < shape[last]; k += step) {
            const size_t n = std::min(step, shape[last] - k);
            std::vector<size_t> slabShape = shape;
            slabShape[last] = n;
            const Array source(array.typeId(), itemSize, static_cast<char*>(array.dataPointer()) + k * strides[last],
                               std::move(slabShape), strides, array.owner());
            core_detail::itemsInOrder(source, 'F', buffer.get());
            start[0] = k;
            count[0] = n;
            Handle memorySpace(H5Screate_simple(static_cast<int>(count.size()), count.data(), nullptr), H5Sclose);
            if (H5Sselect_hyperslab(fileSpace.get(), H5S_SELECT_SET, start.data(), nullptr, count.data(), nullptr) < 0 ||
                H5Dwrite(set, memoryType, memorySpace.get(), fileSpace.get(), H5P_DEFAULT, buffer.get()) < 0) {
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

    Handle group(hid_t parent, const std::string& name, const std::string& path)
    {
        Handle properties(H5Pcreate(H5P_GROUP_CREATE), H5Pclose);
        H5Pset_link_creation_order(properties.get(), H5P_CRT_ORDER_TRACKED | H5P_CRT_ORDER_INDEXED);
        Handle created(H5Gcreate2(parent, name.c_str(), H5P_DEFAULT, properties.get(), H5P_DEFAULT), H5Gclose);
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
        const DataType type = typeOf(array.typeId());
        if (!text && array.size() > 1 && !array.isContiguousInStyleFortran()) {
            return dataset(group, name, type.file, dims, path,
                           [&](hid_t set) { return slabs(set, type.memory, dims, array, path); });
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
    Handle node(hid_t parent, const Node& node, const std::string& path)
    {
        Handle group = this->group(parent, node.name(), path);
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
        nodeAttributes(group.get(), node.name(), node.type(), array ? typeOf(array->typeId()).code : "MT", path);
        if (array) data(group.get(), " data", *array, path);
        if (needsCellCenterLocation(node)) {
            const std::string location = path + "/GridLocation";
            Handle child = this->group(group.get(), "GridLocation", location);
            nodeAttributes(child.get(), "GridLocation", "GridLocation_t", "C1", location);
            data(child.get(), " data", Array("CellCenter"), location);
        }
        return group;
    }

    void versionNode(hid_t root, float version)
    {
        Handle group = this->group(root, versionNodeName, versionNodeName);
        nodeAttributes(group.get(), versionNodeName, "CGNSLibraryVersion_t", "R4", versionNodeName);
        dataset(group.get(), " data", H5T_IEEE_F32LE, H5T_NATIVE_FLOAT, {1}, &version, versionNodeName);
    }

    void file(const std::string& path, const Node& top, float version)
    {
        // The file's top nodes: the children of a tree node, else the node itself.
        const bool isTree = top.type() == "CGNSTree_t";
        std::vector<const Node*> tops;
        bool hasVersion = false;
        if (isTree) {
            for (const auto& child : top.children()) {
                tops.push_back(child.get());
                hasVersion = hasVersion || child->name() == versionNodeName;
            }
        } else {
            if (top.name() == versionNodeName) {
                fail_.at(top.name(), "a top node cannot take the name of the version node");
            }
            tops.push_back(&top);
        }
        // Everything is checked before the file is created.
        const std::vector<detail::TreeEntry> entries = detail::treeToWrite(tops, fail_);
        size_t added = hasVersion ? 0 : 1;
        for (size_t i = 0; i < entries.size(); ++i) {
            const Node& node = *entries[i].node;
            const std::string nodePath = detail::pathOf(entries, i);
            checkStorable(node, fail_, nodePath);
            if (needsCellCenterLocation(node)) {
                ++added;
                if (entries[i].depth + 1 > limits::maximumDepth) {
                    fail_.at(nodePath, "the tree is deeper than the " + std::to_string(limits::maximumDepth) +
                                           " levels that a tree file holds");
                }
            }
        }
        detail::checkNodeCount(entries.size() + added, fail_);
        // The file's size at most: the items, and some metadata for each node.
        size_t bytes = (size_t{1} << 20) + metadataPerNode * (entries.size() + added + 1);
        for (const auto& entry : entries) {
            if (const Array* array = storedArray(*entry.node, fail_, {})) {
                bytes += array->size() * std::max<size_t>(array->itemSize(), 1);
            }
        }

        Handle creation(H5Pcreate(H5P_FILE_CREATE), H5Pclose);
        H5Pset_link_creation_order(creation.get(), H5P_CRT_ORDER_TRACKED | H5P_CRT_ORDER_INDEXED);
        Handle access(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
        H5Pset_libver_bounds(access.get(), H5F_LIBVER_V18, H5F_LIBVER_LATEST);
        Handle file(H5Fcreate(path.c_str(), H5F_ACC_EXCL, creation.get(), access.get()), H5Fclose);
        if (!file.valid()) fail_("cannot create the file: " + lastReason());
        reserve(file.get(), bytes, fail_);
        {
            Handle root(H5Gopen2(file.get(), "/", H5P_DEFAULT), H5Gclose);
            textAttribute(root.get(), "name", "HDF5 MotherNode", nameSize, "");
            textAttribute(root.get(), "label", "Root Node of HDF5 File", nameSize, "");
            textAttribute(root.get(), "type", "MT", codeSize, "");
            textDataset(root.get(), " format", "IEEE_LITTLE_32", 15, "");
            textDataset(root.get(), " hdf5version", "HDF5 Version 1.10.8", nameSize, "");
            if (!hasVersion) versionNode(root.get(), version);
            // groups[k] is the open group of the last node written at level k + 1.
            std::vector<Handle> groups;
            for (size_t i = 0; i < entries.size(); ++i) {
                const size_t depth = entries[i].depth;
                while (groups.size() >= depth) groups.pop_back();
                const hid_t parent = depth == 1 ? root.get() : groups.back().get();
                groups.push_back(node(parent, *entries[i].node, detail::pathOf(entries, i)));
            }
        }
        if (H5Fflush(file.get(), H5F_SCOPE_GLOBAL) < 0) fail_("cannot write the file: " + lastReason());
        const haddr_t end = endOfSpace(file.get(), fail_);
        if (file.close() < 0) fail_("cannot write the file: " + lastReason());
        releaseReserve(path, end);
    }

private:
    const Failure& fail_;
};

// ---- reading ---------------------------------------------------------------------------

// An open dataset whose dataspace, type and storage have been checked.
struct Dataset {
    Handle set{-1, H5Dclose};
    H5T_class_t typeClass = H5T_NO_CLASS;
    size_t typeSize = 0;
    bool isSigned = false;
    std::vector<size_t> shape;  // the node's dimensions: HDF5's reversed, none for a scalar
    size_t count = 0;           // items, 0 for a NULL dataspace
};

class Reader {
public:
    Reader(const Failure& fail, hid_t file) : fail_(fail)
    {
        hsize_t size = 0;
        if (H5Fget_filesize(file, &size) < 0) fail_("cannot read the size of the file: " + lastReason());
        fileSize_ = size;
    }

    // A text attribute of at most size bytes and one value; empty when absent and not required.
    std::string textAttribute(hid_t object, const char* name, size_t size, bool required, const std::string& path)
    {
        const std::string what = std::string("the attribute '") + name + "'";
        Handle attribute(H5Aopen(object, name, H5P_DEFAULT), H5Aclose);
        if (!attribute.valid()) {
            H5Eclear2(H5E_DEFAULT);
            if (required) fail_.at(path, "the node has no attribute '" + std::string(name) + "'");
            return {};
        }
        Handle type(H5Aget_type(attribute.get()), H5Tclose);
        if (!type.valid() || H5Tget_class(type.get()) != H5T_STRING || H5Tis_variable_str(type.get()) != 0) {
            fail_.at(path, what + " is not a fixed-length text");
        }
        const size_t stored = H5Tget_size(type.get());
        if (stored == 0 || stored > size) {
            fail_.at(path,
                     what + " is a text of " + std::to_string(stored) + " bytes, not 1 to " + std::to_string(size));
        }
        // One value of stored bytes: a buffer of them takes all that HDF5 reads.
        if (H5Aget_storage_size(attribute.get()) != stored) oneValueExpected(attribute.get(), what, path);
        // One value of the attribute's own type fills the buffer, whose last byte stays NUL.
        char buffer[nameSize + 1] = {};
        if (H5Aread(attribute.get(), type.get(), buffer) < 0) {
            fail_.at(path, "cannot read " + what + ": " + lastReason());
        }
        return std::string(buffer, strnlen(buffer, stored));
    }

    // The dataset name of group, its dataspace, type and storage checked: a hard link to a
    // dataset of this file whose declared bytes the file holds.
    Dataset dataset(hid_t group, const char* name, const std::string& path)
    {
        const std::string what = std::string("the dataset '") + name + "'";
        if (!linksChecked_) {
            H5L_info_t link;
            if (H5Lget_info(group, name, &link, H5P_DEFAULT) >= 0 && link.type != H5L_TYPE_HARD) {
                linkToElsewhere(name, path);
            }
        }
        Dataset result;
        result.set = Handle(H5Dopen2(group, name, H5P_DEFAULT), H5Dclose);
        if (!result.set.valid()) {
            const std::string reason = lastReason();
            if (H5Lexists(group, name, H5P_DEFAULT) <= 0) {
                fail_.at(path, std::string("there is no dataset '") + name + "'");
            }
            fail_.at(path, "cannot open " + what + " (is it a dataset?): " + reason);
        }
        Handle space(H5Dget_space(result.set.get()), H5Sclose);
        const H5S_class_t spaceClass = space.valid() ? H5Sget_simple_extent_type(space.get()) : H5S_NO_CLASS;
        if (spaceClass == H5S_NULL) {
            result.shape = {0};
        } else if (spaceClass == H5S_SCALAR) {
            result.count = 1;
        } else if (spaceClass == H5S_SIMPLE) {
            hsize_t dims[H5S_MAX_RANK];
            const int rank = H5Sget_simple_extent_dims(space.get(), dims, nullptr);
            if (rank < 0 || rank > H5S_MAX_RANK) fail_.at(path, "cannot read the dimensions of " + what);
            for (int k = rank; k-- > 0;) result.shape.push_back(static_cast<size_t>(dims[k]));
            result.count = detail::checkedItemCount(result.shape, fail_, path);
        } else {
            fail_.at(path, "cannot read the dataspace of " + what);
        }
        Handle type(H5Dget_type(result.set.get()), H5Tclose);
        if (!type.valid()) fail_.at(path, "cannot read the type of " + what);
        result.typeClass = H5Tget_class(type.get());
        result.typeSize = H5Tget_size(type.get());
        result.isSigned = result.typeClass == H5T_INTEGER && H5Tget_sign(type.get()) == H5T_SGN_2;
        if ((result.typeClass != H5T_INTEGER && result.typeClass != H5T_FLOAT) || result.typeSize == 0 ||
            result.typeSize > 8) {
            fail_.at(path, what + " does not hold integers or floating-point numbers");
        }
        if (result.count > 0) checkStorage(result, what, path);
        return result;
    }

    // The text of an 8-bit integer dataset, up to its first NUL.
    std::string textDataset(hid_t group, const char* name, const std::string& path)
    {
        Dataset set = dataset(group, name, path);
        if (set.typeClass != H5T_INTEGER || set.typeSize != 1 || set.shape.size() > 1) {
            fail_.at(path, std::string("the dataset '") + name + "' is not a text of 8-bit integers");
        }
        const size_t bytes = detail::checkedByteSize({set.count}, 1, fail_, path);
        std::shared_ptr<void> owner = detail::allocate(bytes, false, fail_, path);
        char* text = static_cast<char*>(owner.get());
        if (bytes > 0 && H5Dread(set.set.get(), H5T_NATIVE_SCHAR, H5S_ALL, H5S_ALL, H5P_DEFAULT, text) < 0) {
            fail_.at(path, std::string("cannot read the dataset '") + name + "': " + lastReason());
        }
        return bytes > 0 ? std::string(text, strnlen(text, bytes)) : std::string();
    }

    // The node's data, as its type code says.
    std::shared_ptr<Data> data(hid_t group, const std::string& code, const std::string& path)
    {
        Dataset set = dataset(group, " data", path);
        // What each type code reads as, and the HDF5 items it needs (sign: 1 signed, 0
        // unsigned, -1 either).
        struct Stored {
            const char* code;
            ArrayTypeId id;
            H5T_class_t typeClass;
            size_t size;
            int sign;
        };
        static const Stored types[] = {
            {"C1", ArrayTypeId::ByteString, H5T_INTEGER, 1, -1}, {"B1", ArrayTypeId::UInt8, H5T_INTEGER, 1, -1},
            {"I1", ArrayTypeId::Int8, H5T_INTEGER, 1, 1},        {"I2", ArrayTypeId::Int16, H5T_INTEGER, 2, 1},
            {"I4", ArrayTypeId::Int32, H5T_INTEGER, 4, 1},       {"I8", ArrayTypeId::Int64, H5T_INTEGER, 8, 1},
            {"U1", ArrayTypeId::UInt8, H5T_INTEGER, 1, 0},       {"U2", ArrayTypeId::UInt16, H5T_INTEGER, 2, 0},
            {"U4", ArrayTypeId::UInt32, H5T_INTEGER, 4, 0},      {"U8", ArrayTypeId::UInt64, H5T_INTEGER, 8, 0},
            {"R4", ArrayTypeId::Float32, H5T_FLOAT, 4, -1},      {"R8", ArrayTypeId::Float64, H5T_FLOAT, 8, -1},
        };
        const Stored* type =
            std::find_if(std::begin(types), std::end(types), [&](const Stored& t) { return code == t.code; });
        if (type == std::end(types)) fail_.at(path, "unknown data type code '" + code + "'");
        if (set.typeClass != type->typeClass || set.typeSize != type->size ||
            (type->sign >= 0 && set.isSigned != (type->sign == 1))) {
            fail_.at(path, "the dataset ' data' does not hold the items of type " + code);
        }
        const ArrayTypeId id = type->id;
        const bool isText = id == ArrayTypeId::ByteString;
        std::vector<size_t> shape = std::move(set.shape);
        if (shape.empty()) shape.push_back(1);
        size_t itemSize = itemSizeOfType(id);
        bool zeroed = false;
        if (isText) {
            // The first dimension runs over the characters of each text; texts of no
            // characters are held as one NUL each.
            itemSize = shape.front();
            shape.erase(shape.begin());
            if (shape.empty()) shape.push_back(1);
            if (itemSize == 0) itemSize = 1, zeroed = true;
        }
        const size_t bytes = detail::checkedByteSize(shape, itemSize, fail_, path);
        std::shared_ptr<void> owner = detail::allocate(bytes, zeroed, fail_, path);
        if (set.count > 0 &&
            H5Dread(set.set.get(), memoryTypeOf(id), H5S_ALL, H5S_ALL, H5P_DEFAULT, owner.get()) < 0) {
            fail_.at(path, "cannot read the data: " + lastReason());
        }
        void* block = owner.get();
        return std::make_shared<Array>(id, itemSize, block, shape,
                                       arrayfactory::detail::stridesInStyleFortran(shape, itemSize), std::move(owner));
    }

    // The child nodes of a group, in creation order where it is tracked, else by name: its
    // hard links whose names do not begin with a blank, with the addresses they lead to.
    // Refuses links to elsewhere and more children than the node count left allows. The
    // links are visited in their index's own order, which HDF5 walks without building a
    // table of them (its table code frees garbage when a damaged group fails half-way), and
    // then sorted.
    struct Child {
        std::string name;
        haddr_t address;
        int64_t order;
    };
    std::vector<Child> children(hid_t group, const std::string& path)
    {
        struct Collected {
            std::vector<Child> children;
            size_t limit = 0;
            std::string link;
            std::string ownLink;
            bool tooMany = false;
            bool failed = false;
            bool ordered = true;
        } collected;
        collected.limit = limits::maximumNodeCount - std::min(nodeCount_, limits::maximumNodeCount);
        auto collect = [](hid_t, const char* name, const H5L_info_t* info, void* out) -> herr_t {
            auto* c = static_cast<Collected*>(out);
            try {
                if (name[0] == ' ') {
                    if (info->type != H5L_TYPE_HARD && std::strcmp(name, " link") != 0) c->ownLink = name;
                    return 0;
                }
                if (info->type != H5L_TYPE_HARD) {
                    c->link = name;
                    return 1;
                }
                if (c->children.size() == c->limit) {
                    c->tooMany = true;
                    return 1;
                }
                c->ordered = c->ordered && info->corder_valid;
                c->children.push_back({name, info->u.address, info->corder});
                return 0;
            } catch (...) {
                c->failed = true;
                return -1;
            }
        };
        hsize_t position = 0;
        bool byName = false;
        herr_t status = H5Literate(group, H5_INDEX_CRT_ORDER, H5_ITER_NATIVE, &position, collect, &collected);
        std::string reason = status < 0 ? lastReason() : std::string();
        if (status < 0 && !collected.failed && !tracksCreationOrder(group)) {
            collected.children.clear();
            position = 0;
            byName = true;
            status = H5Literate(group, H5_INDEX_NAME, H5_ITER_NATIVE, &position, collect, &collected);
            if (status < 0) reason = lastReason();
        }
        if (status < 0) fail_.at(path, "cannot list the children: " + (collected.failed ? "out of memory" : reason));
        if (!collected.link.empty()) {
            fail_.at(path, "the child '" + collected.link + "' is an HDF5 link to elsewhere, not a node");
        }
        if (!collected.ownLink.empty()) linkToElsewhere(collected.ownLink.c_str(), path);
        if (collected.tooMany) tooManyNodes();
        std::vector<Child>& found = collected.children;
        if (byName || !collected.ordered) {
            std::sort(found.begin(), found.end(), [](const Child& a, const Child& b) { return a.name < b.name; });
        } else {
            std::sort(found.begin(), found.end(), [](const Child& a, const Child& b) { return a.order < b.order; });
        }
        return std::move(found);
    }

    static bool tracksCreationOrder(hid_t group)
    {
        Handle properties(H5Gget_create_plist(group), H5Pclose);
        unsigned flags = 0;
        return properties.valid() && H5Pget_link_creation_order(properties.get(), &flags) >= 0 &&
               (flags & H5P_CRT_ORDER_TRACKED) != 0;
    }

    std::shared_ptr<Node> tree(hid_t file)
    {
        Handle root(H5Gopen2(file, "/", H5P_DEFAULT), H5Gclose);
        H5O_info_t info;
        if (!root.valid() || H5Oget_info2(root.get(), &info, H5O_INFO_BASIC) < 0) {
            fail_("cannot open the root group: " + lastReason());
        }
        visited_.insert(info.addr);
        linksChecked_ = true;
        struct Frame {
            Handle group;
            std::shared_ptr<Node> node;  // null for the root group
            std::string path;
            std::vector<Child> children;
            size_t next = 0;
        };
        std::vector<Frame> stack;
        std::vector<std::shared_ptr<Node>> top;
        std::vector<Child> names = children(root.get(), "");
        stack.push_back({std::move(root), nullptr, "", std::move(names), 0});
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next == frame.children.size()) {
                stack.pop_back();
                continue;
            }
            const Child& child = frame.children[frame.next++];
            const std::string path = frame.path.empty() ? child.name : frame.path + "/" + child.name;
            if (stack.size() > limits::maximumDepth) {
                fail_.at(path, "the tree is deeper than the " + std::to_string(limits::maximumDepth) +
                                   " levels that a tree file holds");
            }
            if (++nodeCount_ > limits::maximumNodeCount) tooManyNodes();
            // A tree reaches each group once; a group linked twice would be read again and
            // again (a cycle, or a graph that expands to far more nodes than the file holds).
            if (!visited_.insert(child.address).second) {
                fail_.at(path, "the group is reached a second time: the file holds a graph, not a tree");
            }
            Handle group(H5Gopen2(frame.group.get(), child.name.c_str(), H5P_DEFAULT), H5Gclose);
            if (!group.valid()) fail_.at(path, "cannot open the node (is it a group?): " + lastReason());
            // The listing comes first: it sees the node's own links, which the reading trusts.
            std::vector<Child> grandchildren = children(group.get(), path);
            std::shared_ptr<Node> node = read(group.get(), child.name, path);
            if (frame.node) {
                frame.node->addChild(node);
            } else {
                top.push_back(node);
            }
            if (node->hasLinkTarget()) {
                if (!grandchildren.empty()) fail_.at(path, "the link node has children");
                continue;
            }
            // frame and child are not used after this: the push may move them.
            stack.push_back({std::move(group), std::move(node), path, std::move(grandchildren), 0});
        }
        std::vector<std::shared_ptr<Node>> nodes;
        for (const auto& n : top) {
            if (n->name() != versionNodeName) nodes.push_back(n);
        }
        // A lone node written on its own comes back as the tree; CGNS bases always come
        // back below the file's tree node.
        if (nodes.size() == 1 && nodes.front()->type() != "CGNSBase_t") return nodes.front();
        auto tree = std::make_shared<Node>("CGNSTree", "CGNSTree_t");
        for (const auto& n : top) tree->addChild(n);
        return tree;
    }

    // The node of a group, without its children.
    std::shared_ptr<Node> read(hid_t group, const std::string& linkName, const std::string& path)
    {
        const std::string name = textAttribute(group, "name", nameSize, false, path);
        if (!name.empty() && name != linkName) {
            fail_.at(path, "the name attribute '" + name + "' differs from the name of the group");
        }
        const std::string label = textAttribute(group, "label", nameSize, false, path);
        const std::string code = textAttribute(group, "type", codeSize, true, path);
        auto node = std::make_shared<Node>(linkName, label);
        if (code == "LK") {
            const std::string target = textDataset(group, " path", path);
            if (target.empty()) fail_.at(path, "the link has no target path");
            const bool external = H5Lexists(group, " file", H5P_DEFAULT) > 0;
            const std::string file = external ? textDataset(group, " file", path) : ".";
            node->setLinkTarget(file.empty() ? "." : file, target);
        } else if (code != "MT") {
            node->setData(data(group, code, path));
        }
        return node;
    }

private:
    static hid_t memoryTypeOf(ArrayTypeId id)
    {
        switch (id) {
        case ArrayTypeId::Int8: return H5T_NATIVE_SCHAR;
        case ArrayTypeId::Int16: return H5T_NATIVE_SHORT;
        case ArrayTypeId::Int32: return H5T_NATIVE_INT;
        case ArrayTypeId::Int64: return H5T_NATIVE_LONG;
        case ArrayTypeId::UInt16: return H5T_NATIVE_USHORT;
        case ArrayTypeId::UInt32: return H5T_NATIVE_UINT;
        case ArrayTypeId::UInt64: return H5T_NATIVE_ULONG;
        case ArrayTypeId::Float32: return H5T_NATIVE_FLOAT;
        case ArrayTypeId::Float64: return H5T_NATIVE_DOUBLE;
        case ArrayTypeId::ByteString: return H5T_NATIVE_SCHAR;
        default: return H5T_NATIVE_UCHAR;
        }
    }

    [[noreturn]] void linkToElsewhere(const char* name, const std::string& path) const
    {
        fail_.at(path, std::string("the dataset '") + name + "' is a link to elsewhere, not data of the node");
    }

    [[noreturn]] void tooManyNodes() const
    {
        fail_("the file holds more than the " + std::to_string(limits::maximumNodeCount) +
              " nodes that a tree file holds");
    }

    [[noreturn]] void oneValueExpected(hid_t attribute, const std::string& what, const std::string& path)
    {
        Handle space(H5Aget_space(attribute), H5Sclose);
        const H5S_class_t spaceClass = space.valid() ? H5Sget_simple_extent_type(space.get()) : H5S_NO_CLASS;
        const hssize_t points = spaceClass == H5S_SIMPLE ? H5Sget_simple_extent_npoints(space.get()) : -1;
        const std::string count = points < 0 ? std::string("no") : std::to_string(points);
        fail_.at(path, what + " holds " + count + " values, not one");
    }

    // The file must hold the bytes that a dataset declares: all of them for a contiguous or
    // compact dataset, a share that its filters can expand for a chunked one. Data kept in
    // other files is refused.
    void checkStorage(const Dataset& set, const std::string& what, const std::string& path)
    {
        size_t declared;
        if (__builtin_mul_overflow(set.count, set.typeSize, &declared)) {
            fail_.at(path, "the size of " + what + " overflows");
        }
        const size_t stored = H5Dget_storage_size(set.set.get());
        auto missing = [&] {
            fail_.at(path,
                     "the file does not hold the " + std::to_string(declared) + " bytes that " + what + " declares");
        };
        // Only a contiguous dataset stored in the file has an offset: the common case needs
        // no look at the dataset's properties.
        const haddr_t offset = H5Dget_offset(set.set.get());
        if (offset != HADDR_UNDEF) {
            if (stored != declared || offset > fileSize_ || declared > fileSize_ - offset) missing();
            return;
        }
        Handle properties(H5Dget_create_plist(set.set.get()), H5Pclose);
        if (!properties.valid()) fail_.at(path, "cannot read the properties of " + what + ": " + lastReason());
        switch (H5Pget_layout(properties.get())) {
        case H5D_CONTIGUOUS:
            if (H5Pget_external_count(properties.get()) != 0) fail_.at(path, what + " is stored outside the file");
            missing();
            break;
        case H5D_COMPACT:
            if (stored != declared) missing();
            break;
        case H5D_CHUNKED: {
            // Each filter expands the stored bytes at most so much; a filter without a known
            // bound leaves the size to the memory limit.
            size_t ratio = 1;
            const int filters = H5Pget_nfilters(properties.get());
            for (int k = 0; k < filters && ratio != 0; ++k) {
                unsigned flags = 0;
                size_t values = 0;
                unsigned config = 0;
                const H5Z_filter_t filter = H5Pget_filter2(properties.get(), static_cast<unsigned>(k), &flags,
                                                           &values, nullptr, 0, nullptr, &config);
                if (filter == H5Z_FILTER_DEFLATE) {
                    if (__builtin_mul_overflow(ratio, deflateRatio, &ratio)) ratio = 0;
                } else if (filter != H5Z_FILTER_SHUFFLE && filter != H5Z_FILTER_FLETCHER32) {
                    ratio = 0;
                }
            }
            size_t bound;
            if (ratio != 0 && !__builtin_mul_overflow(stored, ratio, &bound) && declared > bound) missing();
            break;
        }
        default: fail_.at(path, what + " is stored outside the file");
        }
    }

    const Failure& fail_;
    size_t fileSize_ = 0;
    size_t nodeCount_ = 0;
    std::unordered_set<haddr_t> visited_;
    // Whether the links of each node read were checked by its listing.
    bool linksChecked_ = false;
};

// The group of the node at a path from the file's top node, reached through hard links only.
Handle nodeGroup(hid_t file, const std::string& path, const Failure& fail)
{
    if (path.empty() || path.front() == '/') fail.at(path, "the node path is not valid");
    Handle group(H5Gopen2(file, "/", H5P_DEFAULT), H5Gclose);
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string name = path.substr(start, end - start);
        H5L_info_t link;
        if (name.empty() || name[0] == ' ' || H5Lget_info(group.get(), name.c_str(), &link, H5P_DEFAULT) < 0) {
            fail.at(path, "there is no such node");
        }
        if (link.type != H5L_TYPE_HARD) fail.at(path, "the node '" + name + "' is an HDF5 link to elsewhere");
        Handle child(H5Gopen2(group.get(), name.c_str(), H5P_DEFAULT), H5Gclose);
        if (!child.valid()) fail.at(path, "there is no such node");
        group = std::move(child);
        start = end + 1;
    }
    return group;
}

}  // namespace

std::shared_ptr<Node> read(const std::string& filename)
{
    QuietErrors quiet;
    const Failure fail("cgns", filename);
    Handle file(H5Fopen(filename.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
    if (!file.valid()) fail("cannot open the file as HDF5: " + lastReason());
    return Reader(fail, file.get()).tree(file.get());
}

std::shared_ptr<Data> readNodeData(const std::string& filename, const std::string& path)
{
    QuietErrors quiet;
    const Failure fail("cgns", filename);
    Handle file(H5Fopen(filename.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
    if (!file.valid()) fail("cannot open the file as HDF5: " + lastReason());
    Handle group = nodeGroup(file.get(), path, fail);
    Reader reader(fail, file.get());
    const std::string code = reader.textAttribute(group.get(), "type", codeSize, true, path);
    if (code == "LK") fail.at(path, "the node is a link");
    if (code == "MT") return std::make_shared<Array>();
    return reader.data(group.get(), code, path);
}

void writeNodeData(const std::string& filename, const std::string& path, const Data& data)
{
    const Failure fail("cgns", filename);
    const Array* array = dynamic_cast<const Array*>(&data);
    if (array == nullptr) fail.at(path, "only array data can be stored");
    const bool hasData = !array->isNone();
    if (hasData) checkStorable(*array, fail, path);
    QuietErrors quiet;
    Handle file(H5Fopen(filename.c_str(), H5F_ACC_RDWR, H5P_DEFAULT), H5Fclose);
    if (!file.valid()) fail("cannot open the file as HDF5 for writing: " + lastReason());
    {
        Handle group = nodeGroup(file.get(), path, fail);
        Reader reader(fail, file.get());
        if (reader.textAttribute(group.get(), "type", codeSize, true, path) == "LK") {
            fail.at(path, "the node is a link");
        }
        Writer writer(fail);
        reserve(file.get(), endOfSpace(file.get(), fail) + (size_t{1} << 20) + metadataPerNode +
                                array->size() * std::max<size_t>(array->itemSize(), 1), fail);
        // The new data is written whole under a temporary name first; the old data stays until
        // then, and a failure takes the partial data away again.
        if (H5Lexists(group.get(), partialDataName, H5P_DEFAULT) > 0) {
            H5Ldelete(group.get(), partialDataName, H5P_DEFAULT);
        }
        if (hasData) {
            try {
                writer.data(group.get(), partialDataName, *array, path);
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
        writer.textAttribute(group.get(), "type", hasData ? typeOf(array->typeId()).code : "MT", codeSize, path);
    }
    if (H5Fflush(file.get(), H5F_SCOPE_GLOBAL) < 0) fail("cannot write the file: " + lastReason());
    const haddr_t end = endOfSpace(file.get(), fail);
    if (file.close() < 0) fail("cannot write the file: " + lastReason());
    releaseReserve(filename, end);
}

void write_node(const std::string& filename, std::shared_ptr<Node> node, const float& version)
{
    const Failure fail("cgns", filename);
    if (!node) fail("no node to write");
    QuietErrors quiet;
    detail::replaceFileWith(filename, fail, [&](const std::string& path) { Writer(fail).file(path, *node, version); });
}

}  // namespace io::hdf5::cgns
