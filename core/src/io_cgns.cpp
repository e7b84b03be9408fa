// CGNS trees in HDF5 files, in the node layout of the CGNS tools: one group per node with
// the attributes name, label, type and flags, data in the dataset " data" with the
// dimensions reversed (Fortran order), links as "LK" nodes, creation order tracked.

#include <hdf5.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Array.hpp"
#include "core/arraycreation.hpp"
#include "core/io.hpp"
#include "file_replace.hpp"
#include "item_order.hpp"

namespace io::hdf5::cgns {

namespace {

// Serves as the byte width of the name and label attributes and of the " hdf5version" dataset, and
// as the bound for group names: stringAttribute refuses a text of nameSize or more bytes, so a
// 32-character name fits and a 33-character one fails.
constexpr size_t nameSize = 33;  // 32 characters and a NUL
// Writer::file adds a node of this name unless the tree's top node already has a child so named,
// and Reader::file leaves it out when it decides whether a lone node comes back on its own.
constexpr const char* versionNodeName = "CGNSLibraryVersion";

// Every failure of the format names it and the file, e.g. "cgns: cannot create the file in
// 'a.cgns'"; being [[noreturn]] lets callers end a branch with it, as in Reader::data where id and
// memory stay unset only on the failing path.
[[noreturn]] void fail(const std::string& filename, const std::string& what)
{
    throw std::runtime_error("cgns: " + what + " in '" + filename + "'");
}

// An HDF5 identifier closed on scope exit.
class Handle {
public:
    // A failed HDF5 call returns a negative id; the Handle keeps it without closing it, and
    // valid() is how callers detect the failure.
    Handle(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {}
    // The source is left at -1 so that only the new Handle closes the id; this is what lets
    // group() return the Handle it created.
    Handle(Handle&& other) noexcept : id_(other.id_), close_(other.close_) { other.id_ = -1; }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle()
    {
        if (id_ >= 0) close_(id_);
    }
    hid_t get() const { return id_; }
    bool valid() const { return id_ >= 0; }

private:
    hid_t id_;
    herr_t (*close_)(hid_t);
};

// HDF5's own error printing is off while the library works; its failures become exceptions.
class QuietErrors {
public:
    QuietErrors()
    {
        // The current automatic error handler of the default stack and its data are saved so that
        // the destructor can put them back, including when a failure unwinds through an exception.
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

// ---- writing ---------------------------------------------------------------------------

class Writer {
public:
    // Only the file name is kept, for messages; each HDF5 object a method creates lives in a local
    // Handle and is closed when that method returns.
    explicit Writer(std::string filename) : filename_(std::move(filename)) {}

    // Writes a fixed-length, NUL-terminated text attribute of size bytes. The text must leave room
    // for a NUL: with size 3 the code "MT" fits and a three-letter code fails. The buffer is
    // zero-filled to size because H5Awrite reads exactly size bytes.
    void stringAttribute(hid_t object, const char* name, const std::string& value, size_t size)
    {
        if (value.size() >= size) fail(filename_, "the text '" + value + "' is too long for the attribute " + name);
        Handle type(H5Tcopy(H5T_C_S1), H5Tclose);
        H5Tset_size(type.get(), size);
        H5Tset_strpad(type.get(), H5T_STR_NULLTERM);
        Handle space(H5Screate(H5S_SCALAR), H5Sclose);
        Handle attribute(H5Acreate2(object, name, type.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
        std::vector<char> buffer(size, '\0');
        std::memcpy(buffer.data(), value.data(), value.size());
        // H5Acreate2 fails when the attribute already exists, which is why writeNodeData deletes
        // "type" before writing it again.
        if (!attribute.valid() || H5Awrite(attribute.get(), type.get(), buffer.data()) < 0) {
            fail(filename_, std::string("cannot write the attribute ") + name);
        }
    }

    // A one-element, little-endian 32-bit integer attribute that always holds 1.
    void flags(hid_t object)
    {
        const hsize_t one = 1;
        const int32_t value = 1;
        Handle space(H5Screate_simple(1, &one, nullptr), H5Sclose);
        Handle attribute(H5Acreate2(object, "flags", H5T_STD_I32LE, space.get(), H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
        if (!attribute.valid() || H5Awrite(attribute.get(), H5T_NATIVE_INT32, &value) < 0) {
            fail(filename_, "cannot write the attribute flags");
        }
    }

    // dims are in HDF5 order; fileType is the layout stored in the file and memoryType describes
    // the bytes at data, which HDF5 converts. data must hold as many items of memoryType as the
    // product of dims.
    void dataset(hid_t group, const char* name, hid_t fileType, hid_t memoryType, const std::vector<hsize_t>& dims,
                 const void* data)
    {
        Handle space(H5Screate_simple(static_cast<int>(dims.size()), dims.data(), nullptr), H5Sclose);
        Handle set(H5Dcreate2(group, name, fileType, space.get(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Dclose);
        if (!set.valid() || H5Dwrite(set.get(), memoryType, H5S_ALL, H5S_ALL, H5P_DEFAULT, data) < 0) {
            fail(filename_, std::string("cannot write the dataset '") + name + "'");
        }
    }

    // 8-bit integers holding a text and, when nul is set, a NUL.
    void textDataset(hid_t group, const char* name, const std::string& text, size_t size)
    {
        // The buffer is zero-filled to size and at most size bytes are copied; callers pass
        // text.size() + 1, so the path "Base/Zone" (9 bytes) is stored as 10 bytes ending in a
        // NUL.
        std::vector<char> bytes(size, '\0');
        std::memcpy(bytes.data(), text.data(), std::min(text.size(), size));
        dataset(group, name, H5T_STD_I8LE, H5T_NATIVE_SCHAR, {static_cast<hsize_t>(size)}, bytes.data());
    }

    Handle group(hid_t parent, const std::string& name)
    {
        // A name that is empty, has 33 or more bytes, holds '/', is "." or starts with a blank is
        // refused; names starting with a blank are kept for the node's own datasets and links ("
        // data", " path", " link").
        if (name.empty() || name.size() >= nameSize || name.find('/') != std::string::npos || name == "." ||
            name[0] == ' ') {
            fail(filename_, "the node name '" + name + "' cannot be stored (1 to 32 characters, no '/', not '.', "
                            "not beginning with a blank)");
        }
        Handle properties(H5Pcreate(H5P_GROUP_CREATE), H5Pclose);
        // Creation order is tracked and indexed on every group so that Reader::childNames can list
        // children in the order node() wrote them.
        H5Pset_link_creation_order(properties.get(), H5P_CRT_ORDER_TRACKED | H5P_CRT_ORDER_INDEXED);
        Handle created(H5Gcreate2(parent, name.c_str(), H5P_DEFAULT, properties.get(), H5P_DEFAULT), H5Gclose);
        // Creating a group fails, among other cases, when the parent already holds a link of that
        // name.
        if (!created.valid()) fail(filename_, "cannot create the node '" + name + "' (two siblings of one name?)");
        return created;
    }

    // Every stored node gets these four attributes; code is the two-letter CGNS data type, e.g.
    // "R8" or "MT".
    void nodeAttributes(hid_t group, const std::string& name, const std::string& label, const char* code)
    {
        stringAttribute(group, "name", name, nameSize);
        stringAttribute(group, "label", label, nameSize);
        stringAttribute(group, "type", code, 3);
        flags(group);
    }

    void data(hid_t group, const Array& array)
    {
        // Only a single Unicode text can be stored: it is rebuilt as an Array from its UTF-8 text
        // and passed through data() again.
        if (array.typeId() == ArrayTypeId::UnicodeString) {
            if (array.size() != 1) fail(filename_, "a Unicode array of several items cannot be stored");
            // Stored as its UTF-8 text.
            const std::string text = array.extractString();
            const Array bytes(text.c_str());
            return data(group, bytes);
        }
        // The items are taken in Fortran order, so the same bytes read in C order match the
        // reversed dims: shape (2, 3) becomes HDF5 dims {3, 2}.
        const std::vector<unsigned char> items = core_detail::itemsInOrder(array, 'F');
        std::vector<hsize_t> dims;  // HDF5 order: the node's dimensions reversed
        const std::vector<size_t>& shape = array.shapeView();
        for (auto e = shape.rbegin(); e != shape.rend(); ++e) dims.push_back(*e);
        // For 4 texts of 8 bytes (shape (4)) the dims become {4, 8}, which the node sees as (8,
        // 4), characters varying fastest; a single text of shape (1) gets just {8}.
        if (array.typeId() == ArrayTypeId::ByteString) {
            // Characters first: the node's dimensions are (item size, shape...), or (item size)
            // for a single text.
            if (shape.size() == 1 && shape[0] == 1) dims.clear();
            dims.push_back(array.itemSize());
        } else if (dims.empty()) {
            // A node with no dimensions is stored as one item.
            dims.push_back(1);
        }
        const DataType type = typeOf(array.typeId());
        dataset(group, " data", type.file, type.memory, dims, items.data());
    }

    // code is written to the "type" attribute; file is the little-endian type stored and memory
    // the native type the items are held in.
    struct DataType {
        const char* code;
        hid_t file;
        hid_t memory;
    };

    // Both kinds of text map to "C1" with 8-bit items; any other id, None included, gives "MT"
    // with ids of -1.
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
        case ArrayTypeId::ByteString: return {"C1", H5T_STD_I8LE, H5T_NATIVE_SCHAR};
        case ArrayTypeId::UnicodeString: return {"C1", H5T_STD_I8LE, H5T_NATIVE_SCHAR};
        case ArrayTypeId::None: break;
        }
        return {"MT", -1, -1};
    }

    // Writes a node and, depth-first, its children in order. A link node may have no children: it
    // gets an empty label, the code "LK", a " path" dataset and a link named " link", soft when
    // the target file is empty or ".", otherwise external with a " file" dataset as well.
    void node(hid_t parent, const Node& node)
    {
        Handle group = this->group(parent, node.name());
        if (node.hasLinkTarget()) {
            if (!node.children().empty()) fail(filename_, "the link node '" + node.name() + "' has children");
            nodeAttributes(group.get(), node.name(), "", "LK");
            const std::string path = node.linkTargetPath();
            const std::string file = node.linkTargetFile();
            textDataset(group.get(), " path", path, path.size() + 1);
            herr_t made;
            if (file.empty() || file == ".") {
                made = H5Lcreate_soft(path.c_str(), group.get(), " link", H5P_DEFAULT, H5P_DEFAULT);
            } else {
                textDataset(group.get(), " file", file, file.size() + 1);
                made = H5Lcreate_external(file.c_str(), path.c_str(), group.get(), " link", H5P_DEFAULT, H5P_DEFAULT);
            }
            if (made < 0) fail(filename_, "cannot write the link of '" + node.name() + "'");
            return;
        }
        // Data that is not an Array, or an Array for which isNone() holds, is written as "MT" with
        // no " data" dataset.
        const Array* array = dynamic_cast<const Array*>(node.dataPtr().get());
        const bool hasData = array != nullptr && !array->isNone();
        const char* code = hasData ? typeOf(array->typeId()).code : "MT";
        nodeAttributes(group.get(), node.name(), node.type(), code);
        if (hasData) data(group.get(), *array);
        for (const auto& child : node.children()) this->node(group.get(), *child);
    }

    // One 32-bit float in " data", under the code "R4".
    void versionNode(hid_t root, float version)
    {
        Handle group = this->group(root, versionNodeName);
        nodeAttributes(group.get(), versionNodeName, "CGNSLibraryVersion_t", "R4");
        dataset(group.get(), " data", H5T_IEEE_F32LE, H5T_NATIVE_FLOAT, {1}, &version);
    }

    // The file gets tracked creation order for the root's children and an earliest library format
    // of V18. A top node of type "CGNSTree_t" is not stored itself: its children go under the
    // root, with a version node first when none of them has that name. Any other top node is
    // stored under the root after a version node.
    void file(const std::string& path, const Node& top, float version)
    {
        Handle creation(H5Pcreate(H5P_FILE_CREATE), H5Pclose);
        H5Pset_link_creation_order(creation.get(), H5P_CRT_ORDER_TRACKED | H5P_CRT_ORDER_INDEXED);
        Handle access(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
        H5Pset_libver_bounds(access.get(), H5F_LIBVER_V18, H5F_LIBVER_LATEST);
        Handle file(H5Fcreate(path.c_str(), H5F_ACC_TRUNC, creation.get(), access.get()), H5Fclose);
        if (!file.valid()) fail(filename_, "cannot create the file");
        Handle root(H5Gopen2(file.get(), "/", H5P_DEFAULT), H5Gclose);
        stringAttribute(root.get(), "name", "HDF5 MotherNode", nameSize);
        stringAttribute(root.get(), "label", "Root Node of HDF5 File", nameSize);
        stringAttribute(root.get(), "type", "MT", 3);
        textDataset(root.get(), " format", "IEEE_LITTLE_32", 15);
        textDataset(root.get(), " hdf5version", "HDF5 Version 1.10.8", nameSize);
        if (top.type() == "CGNSTree_t") {
            bool hasVersion = false;
            for (const auto& child : top.children()) hasVersion = hasVersion || child->name() == versionNodeName;
            if (!hasVersion) versionNode(root.get(), version);
            for (const auto& child : top.children()) node(root.get(), *child);
        } else {
            versionNode(root.get(), version);
            node(root.get(), top);
        }
        // Flushing here reports write errors as failures; the close in the Handle destructor
        // ignores its result.
        if (H5Fflush(file.get(), H5F_SCOPE_GLOBAL) < 0) fail(filename_, "cannot write the file");
    }

private:
    std::string filename_;
};

// ---- reading ---------------------------------------------------------------------------

class Reader {
public:
    explicit Reader(std::string filename) : filename_(std::move(filename)) {}

    // A missing attribute fails only when required, else gives an empty text. The buffer has one
    // byte more than the type, zero-filled, and strnlen stops at the type's size, so a 33-byte
    // text with no NUL comes back whole.
    std::string stringAttribute(hid_t object, const char* name, bool required)
    {
        if (H5Aexists(object, name) <= 0) {
            if (required) fail(filename_, std::string("a node has no attribute ") + name);
            return {};
        }
        Handle attribute(H5Aopen(object, name, H5P_DEFAULT), H5Aclose);
        Handle type(H5Aget_type(attribute.get()), H5Tclose);
        if (!type.valid() || H5Tget_class(type.get()) != H5T_STRING || H5Tis_variable_str(type.get()) > 0) {
            fail(filename_, std::string("the attribute ") + name + " is not a fixed-length text");
        }
        const size_t size = H5Tget_size(type.get());
        std::vector<char> buffer(size + 1, '\0');
        if (H5Aread(attribute.get(), type.get(), buffer.data()) < 0) {
            fail(filename_, std::string("cannot read the attribute ") + name);
        }
        return std::string(buffer.data(), strnlen(buffer.data(), size));
    }

    // The text of an 8-bit integer dataset, up to its first NUL.
    std::string textDataset(hid_t group, const char* name)
    {
        // The dataset is read as signed chars into a buffer one byte longer than its item count,
        // and the text stops at the first NUL or after count bytes; an empty dataset gives an
        // empty text without a read.
        Handle set(H5Dopen2(group, name, H5P_DEFAULT), H5Dclose);
        if (!set.valid()) fail(filename_, std::string("a link node has no dataset '") + name + "'");
        Handle space(H5Dget_space(set.get()), H5Sclose);
        const hssize_t count = H5Sget_simple_extent_npoints(space.get());
        if (count < 0) fail(filename_, std::string("cannot read the dataset '") + name + "'");
        std::vector<char> bytes(static_cast<size_t>(count) + 1, '\0');
        if (count > 0 && H5Dread(set.get(), H5T_NATIVE_SCHAR, H5S_ALL, H5S_ALL, H5P_DEFAULT, bytes.data()) < 0) {
            fail(filename_, std::string("cannot read the dataset '") + name + "'");
        }
        return std::string(bytes.data(), strnlen(bytes.data(), static_cast<size_t>(count)));
    }

    // Names of the child nodes of a group, in creation order where it is tracked.
    std::vector<std::string> childNames(hid_t group)
    {
        // The callback skips names starting with a blank and links that are not hard, so " data",
        // " path" and " link" never come back as children.
        std::vector<std::string> names;
        auto collect = [](hid_t, const char* name, const H5L_info_t* info, void* out) -> herr_t {
            if (name[0] != ' ' && info->type == H5L_TYPE_HARD) static_cast<std::vector<std::string>*>(out)->push_back(name);
            return 0;
        };
        hsize_t index = 0;
        // Iterating by creation order fails in files written without it; the names gathered before
        // the failure are dropped and the listing is done again in name order.
        if (H5Literate(group, H5_INDEX_CRT_ORDER, H5_ITER_INC, &index, collect, &names) < 0) {
            names.clear();
            index = 0;
            if (H5Literate(group, H5_INDEX_NAME, H5_ITER_INC, &index, collect, &names) < 0) {
                fail(filename_, "cannot list the children of a node");
            }
        }
        return names;
    }

    // Rank 0 gives shape (1). "C1" needs 1-byte integers and becomes a byte string; "B1" comes
    // back as UInt8 whatever the sign; other integers map by size and sign, floats only with 4 or
    // 8 bytes, and anything else fails.
    std::shared_ptr<Data> data(hid_t group, const std::string& code, const std::string& nodeName)
    {
        Handle set(H5Dopen2(group, " data", H5P_DEFAULT), H5Dclose);
        if (!set.valid()) fail(filename_, "the node '" + nodeName + "' of type " + code + " has no data");
        Handle space(H5Dget_space(set.get()), H5Sclose);
        const int rank = H5Sget_simple_extent_ndims(space.get());
        if (rank < 0) fail(filename_, "cannot read the dimensions of '" + nodeName + "'");
        std::vector<hsize_t> dims(static_cast<size_t>(rank));
        H5Sget_simple_extent_dims(space.get(), dims.data(), nullptr);
        // The node's dimensions are the HDF5 ones reversed.
        std::vector<size_t> shape(dims.rbegin(), dims.rend());
        if (shape.empty()) shape.push_back(1);
        Handle fileType(H5Dget_type(set.get()), H5Tclose);
        const H5T_class_t typeClass = H5Tget_class(fileType.get());
        const size_t size = H5Tget_size(fileType.get());
        ArrayTypeId id;
        hid_t memory;
        if (code == "C1") {
            if (typeClass != H5T_INTEGER || size != 1) fail(filename_, "the text of '" + nodeName + "' is not 8-bit");
            id = ArrayTypeId::ByteString;
            memory = H5T_NATIVE_SCHAR;
        } else if (typeClass == H5T_INTEGER) {
            const bool isSigned = H5Tget_sign(fileType.get()) == H5T_SGN_2;
            switch (size) {
            case 1: id = code == "B1" ? ArrayTypeId::UInt8 : isSigned ? ArrayTypeId::Int8 : ArrayTypeId::UInt8; break;
            case 2: id = isSigned ? ArrayTypeId::Int16 : ArrayTypeId::UInt16; break;
            case 4: id = isSigned ? ArrayTypeId::Int32 : ArrayTypeId::UInt32; break;
            case 8: id = isSigned ? ArrayTypeId::Int64 : ArrayTypeId::UInt64; break;
            default: fail(filename_, "the integers of '" + nodeName + "' have an unsupported size");
            }
            if (code == "B1") id = ArrayTypeId::UInt8;
            memory = memoryTypeOf(id);
        } else if (typeClass == H5T_FLOAT && (size == 4 || size == 8)) {
            id = size == 4 ? ArrayTypeId::Float32 : ArrayTypeId::Float64;
            memory = memoryTypeOf(id);
        } else {
            fail(filename_, "the data of '" + nodeName + "' has an unsupported type");
        }
        size_t itemSize = itemSizeOfType(id);
        // HDF5 dims {4, 8} give shape (8, 4), so the item size is 8 and the shape (4); a single
        // text {10} gives item size 10 and, once emptied, shape (1).
        if (id == ArrayTypeId::ByteString) {
            // The first dimension runs over the characters of each text.
            itemSize = shape.front();
            shape.erase(shape.begin());
            if (shape.empty()) shape.push_back(1);
        }
        // When the byte count is zero, e.g. with a zero dimension, nothing is allocated or read.
        // The strides are Fortran style because the node dims are the HDF5 C-order dims reversed.
        const size_t bytes = arrayfactory::detail::checkedByteSize(shape, itemSize);
        std::shared_ptr<void> owner = bytes ? arrayfactory::detail::allocateBytes(bytes) : nullptr;
        if (bytes && H5Dread(set.get(), memory, H5S_ALL, H5S_ALL, H5P_DEFAULT, owner.get()) < 0) {
            fail(filename_, "cannot read the data of '" + nodeName + "'");
        }
        void* block = owner.get();
        return std::make_shared<Array>(id, itemSize, block, shape,
                                       arrayfactory::detail::stridesInStyleFortran(shape, itemSize), std::move(owner));
    }

    // The native type each numeric id is read into; any other id maps to unsigned char.
    static hid_t memoryTypeOf(ArrayTypeId id)
    {
        switch (id) {
        case ArrayTypeId::Int8: return H5T_NATIVE_SCHAR;
        case ArrayTypeId::Int16: return H5T_NATIVE_SHORT;
        case ArrayTypeId::Int32: return H5T_NATIVE_INT;
        case ArrayTypeId::Int64: return H5T_NATIVE_LONG;
        case ArrayTypeId::UInt8: return H5T_NATIVE_UCHAR;
        case ArrayTypeId::UInt16: return H5T_NATIVE_USHORT;
        case ArrayTypeId::UInt32: return H5T_NATIVE_UINT;
        case ArrayTypeId::UInt64: return H5T_NATIVE_ULONG;
        case ArrayTypeId::Float32: return H5T_NATIVE_FLOAT;
        case ArrayTypeId::Float64: return H5T_NATIVE_DOUBLE;
        default: return H5T_NATIVE_UCHAR;
        }
    }

    // Depth counts from 0 at the root's children, and nesting beyond 1000 levels fails. A missing
    // or empty "name" falls back to the link name; "label" is optional and "type" required.
    std::shared_ptr<Node> node(hid_t parent, const std::string& linkName, int depth)
    {
        if (depth > 1000) fail(filename_, "the tree is nested too deeply");
        Handle group(H5Gopen2(parent, linkName.c_str(), H5P_DEFAULT), H5Gclose);
        if (!group.valid()) fail(filename_, "cannot open the node '" + linkName + "'");
        std::string name = stringAttribute(group.get(), "name", false);
        if (name.empty()) name = linkName;
        const std::string label = stringAttribute(group.get(), "label", false);
        const std::string code = stringAttribute(group.get(), "type", true);
        auto result = std::make_shared<Node>(name, label);
        // Link targets are recorded, not followed: without a " file" dataset, or with an empty
        // one, the target file is ".".
        if (code == "LK") {
            const std::string path = textDataset(group.get(), " path");
            const std::string file = H5Lexists(group.get(), " file", H5P_DEFAULT) > 0 ? textDataset(group.get(), " file") : ".";
            result->setLinkTarget(file.empty() ? "." : file, path);
            return result;
        }
        if (code != "MT") result->setData(data(group.get(), code, name));
        for (const std::string& child : childNames(group.get())) result->addChild(node(group.get(), child, depth + 1));
        return result;
    }

    // Every child of the root is read, the version node included. When exactly one other node
    // remains and it is not of type "CGNSBase_t" it is returned alone, as Writer::file stores such
    // a node; otherwise all of them, version node included, go under a new node "CGNSTree" of type
    // "CGNSTree_t".
    std::shared_ptr<Node> file()
    {
        Handle file(H5Fopen(filename_.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
        if (!file.valid()) fail(filename_, "cannot open the file as HDF5");
        Handle root(H5Gopen2(file.get(), "/", H5P_DEFAULT), H5Gclose);
        std::vector<std::shared_ptr<Node>> top;
        for (const std::string& name : childNames(root.get())) top.push_back(node(root.get(), name, 0));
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

private:
    std::string filename_;
};

}  // namespace

std::shared_ptr<Node> read(const std::string& filename)
{
    // Declared first so that it is destroyed last, after every Handle of the read is closed.
    QuietErrors quiet;
    return Reader(filename).file();
}

namespace {

// The HDF5 group of the node at a path from the file's top node.
std::string groupPathOf(const std::string& path)
{
    // The path is relative to the file's root, e.g. "Base/Zone" gives "/Base/Zone"; for a tree
    // written from a "CGNSTree_t" node that root holds the tree's children. An empty or absolute
    // path throws std::invalid_argument instead of a runtime_error.
    if (path.empty() || path.front() == '/') throw std::invalid_argument("cgns: the node path '" + path + "' is not valid");
    return "/" + path;
}

}  // namespace

// Reads the data of one node, without its children; an "MT" node gives an empty Array and a link
// node fails.
std::shared_ptr<Data> readNodeData(const std::string& filename, const std::string& path)
{
    QuietErrors quiet;
    Handle file(H5Fopen(filename.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
    if (!file.valid()) fail(filename, "cannot open the file as HDF5");
    Handle group(H5Gopen2(file.get(), groupPathOf(path).c_str(), H5P_DEFAULT), H5Gclose);
    if (!group.valid()) fail(filename, "there is no node '" + path + "'");
    Reader reader(filename);
    const std::string code = reader.stringAttribute(group.get(), "type", true);
    if (code == "LK") fail(filename, "the node '" + path + "' is a link");
    if (code == "MT") return std::make_shared<Array>();
    return reader.data(group.get(), code, path);
}

// Changes the file in place: it refuses link nodes, removes the old " data" dataset and the "type"
// attribute (which H5Acreate2 cannot overwrite), then writes the new code and, unless the array is
// None, its data.
void writeNodeData(const std::string& filename, const std::string& path, const Data& data)
{
    const Array* array = dynamic_cast<const Array*>(&data);
    if (array == nullptr) throw std::invalid_argument("cgns: only array data can be stored");
    QuietErrors quiet;
    Handle file(H5Fopen(filename.c_str(), H5F_ACC_RDWR, H5P_DEFAULT), H5Fclose);
    if (!file.valid()) fail(filename, "cannot open the file as HDF5 for writing");
    Handle group(H5Gopen2(file.get(), groupPathOf(path).c_str(), H5P_DEFAULT), H5Gclose);
    if (!group.valid()) fail(filename, "there is no node '" + path + "'");
    Reader reader(filename);
    if (reader.stringAttribute(group.get(), "type", true) == "LK") fail(filename, "the node '" + path + "' is a link");
    Writer writer(filename);
    if (H5Lexists(group.get(), " data", H5P_DEFAULT) > 0 && H5Ldelete(group.get(), " data", H5P_DEFAULT) < 0) {
        fail(filename, "cannot replace the data of '" + path + "'");
    }
    const bool hasData = !array->isNone();
    if (H5Adelete(group.get(), "type") < 0) fail(filename, "cannot replace the data type of '" + path + "'");
    writer.stringAttribute(group.get(), "type", hasData ? writer.typeOf(array->typeId()).code : "MT", 3);
    if (hasData) writer.data(group.get(), *array);
    if (H5Fflush(file.get(), H5F_SCOPE_GLOBAL) < 0) fail(filename, "cannot write the file");
}

// The Writer creates the file at the path the callback is given, truncating it, and builds the
// whole tree there.
void write_node(const std::string& filename, std::shared_ptr<Node> node, const float& version)
{
    if (!node) throw std::invalid_argument("cgns: no node to write to '" + filename + "'");
    QuietErrors quiet;
    core_detail::replaceFileWith(filename, [&](const std::string& path) { Writer(filename).file(path, *node, version); });
}

}  // namespace io::hdf5::cgns
