// Trees in YAML files. Each node is a mapping of its name, type, data (element type, shape
// and items in C order, so that a round trip gives back the same types and values), link
// and children in order.

#include <yaml-cpp/yaml.h>

#include <cstring>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Array.hpp"
#include "core/arraycreation.hpp"
#include "core/factory.hpp"
#include "core/io.hpp"
#include "dispatch.hpp"
#include "file_replace.hpp"
#include "item_order.hpp"

namespace io::yaml {

namespace {

// Deepest child level node() accepts. The top node is depth 0, so a node 1001 levels below it
// fails instead of recursing without bound.
constexpr int maximumDepth = 1000;

// Every read or write error names the file. It never returns, so a caller such as data() can end
// with it and need no return after it.
[[noreturn]] void fail(const std::string& filename, const std::string& what)
{
    throw std::runtime_error("yaml: " + what + " in '" + filename + "'");
}

// Only the bit patterns are checked: a lead byte of the one- to four-byte form, then the right
// number of 10xxxxxx continuation bytes. A sequence cut off by the end of the text fails.
bool isUtf8(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // For example, 0xC3 gives 2 (prefix 110), 0xE2 gives 3, 0xF0 gives 4, and a stray
        // continuation byte such as 0x80, or 0xF8, gives 0.
        const size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2) return false;
        }
        i += length;
    }
    return true;
}

// ---- writing ---------------------------------------------------------------------------

void emitItems(YAML::Emitter& out, const Array& array)
{
    // The items are copied in C order, so the flat list matches the shape even for a
    // Fortran-ordered or strided array. The loops below index this copy densely by itemSize.
    const std::vector<unsigned char> bytes = core_detail::itemsInOrder(array, 'C');
    const size_t n = array.size();
    const size_t itemSize = array.itemSize();
    // All items go out as one flat flow sequence. The shape written beside them tells how to fold
    // it back.
    out << YAML::Key << "items" << YAML::Value << YAML::Flow << YAML::BeginSeq;
    if (array.typeId() == ArrayTypeId::ByteString) {
        for (size_t i = 0; i < n; ++i) {
            const char* item = reinterpret_cast<const char*>(bytes.data() + i * itemSize);
            // Byte-string items are NUL-padded to itemSize. strnlen stops at the first NUL or at
            // itemSize, so an item that fills its slot keeps all its bytes.
            const std::string text(item, strnlen(item, itemSize));
            // Text that passes isUtf8 is written as a plain string. Other bytes go out
            // base64-encoded under the YAML binary tag, which strings() recognizes on reading.
            if (isUtf8(text)) {
                out << text;
            } else {
                out << YAML::Binary(reinterpret_cast<const unsigned char*>(text.data()), text.size());
            }
        }
    } else if (array.typeId() == ArrayTypeId::UnicodeString) {
        for (size_t i = 0; i < n; ++i) {
            // A one-item view gives the item's text as UTF-8.
            const Array item(ArrayTypeId::UnicodeString, itemSize, const_cast<unsigned char*>(bytes.data() + i * itemSize),
                             {1}, {itemSize}, nullptr);
            out << item.extractString();
        }
    } else {
        // The lambda gets a tag whose type is the C++ item type for typeId. In the copy, items are
        // packed sizeof(T) bytes apart.
        core_detail::dispatchNumeric(array.typeId(), [&](auto tag) {
            using T = typename decltype(tag)::type;
            for (size_t i = 0; i < n; ++i) {
                T value;
                // memcpy rather than a pointer cast, because the vector's bytes carry no alignment
                // for T.
                std::memcpy(&value, bytes.data() + i * sizeof(T), sizeof(T));
                // One-byte integers are widened to int so they come out as numbers, not
                // characters. bool is left to the emitter.
                if constexpr (sizeof(T) == 1 && !std::is_same_v<T, bool>) {
                    out << static_cast<int>(value);
                } else {
                    out << value;
                }
            }
        });
    }
    out << YAML::EndSeq;
}

// Writes one node as a mapping and recurses into its children in order. node() looks keys up by
// name, so reading does not depend on this key order.
void emitNode(YAML::Emitter& out, const Node& node)
{
    out << YAML::BeginMap;
    out << YAML::Key << "name" << YAML::Value << node.name();
    out << YAML::Key << "type" << YAML::Value << node.type();
    // Data that is not an Array, or an Array of type None, is written as null, and on reading
    // node() then sets no data.
    const Array* array = dynamic_cast<const Array*>(node.dataPtr().get());
    out << YAML::Key << "data" << YAML::Value;
    if (array == nullptr || array->typeId() == ArrayTypeId::None) {
        out << YAML::Null;
    } else {
        out << YAML::BeginMap;
        // On reading, data() accepts only the numeric names it lists and 'S' or 'U' followed by a
        // width. A dtype() string outside these cannot be read back.
        out << YAML::Key << "dtype" << YAML::Value << array->dtype();
        out << YAML::Key << "shape" << YAML::Value << YAML::Flow << array->shapeView();
        emitItems(out, *array);
        out << YAML::EndMap;
    }
    // The link mapping is written only when the node has a link target. Reading treats a missing
    // link as none.
    if (node.hasLinkTarget()) {
        out << YAML::Key << "link" << YAML::Value << YAML::BeginMap;
        out << YAML::Key << "file" << YAML::Value << node.linkTargetFile();
        out << YAML::Key << "path" << YAML::Value << node.linkTargetPath();
        out << YAML::EndMap;
    }
    // children is always written, as an empty list for a leaf.
    out << YAML::Key << "children" << YAML::Value << YAML::BeginSeq;
    for (const auto& child : node.children()) emitNode(out, *child);
    out << YAML::EndSeq;
    out << YAML::EndMap;
}

// ---- reading ---------------------------------------------------------------------------

class Reader {
public:
    explicit Reader(std::string filename) : filename_(std::move(filename)) {}

    // Returns one scalar as text. A missing or null value gives an empty string, unless it is
    // required, in which case the error names where and key. A list or mapping fails.
    std::string text(const YAML::Node& map, const char* key, bool required, const std::string& where)
    {
        const YAML::Node value = map[key];
        if (!value || value.IsNull()) {
            if (required) fail(filename_, where + " has no " + key);
            return {};
        }
        if (!value.IsScalar()) fail(filename_, where + ": " + key + " is not a text");
        return value.as<std::string>();
    }

    // Converts one scalar item to T. The as<> calls throw YAML exceptions on text they cannot
    // convert, and read() reports these as a malformed tree.
    template <typename T>
    T number(const YAML::Node& item, const std::string& where)
    {
        if (!item.IsScalar()) fail(filename_, where + ": an item is not a number");
        if constexpr (std::is_same_v<T, bool>) {
            return item.as<bool>();
        } else if constexpr (std::is_floating_point_v<T>) {
            return item.as<T>();
        } else {
            // Read wide, then checked into T.
            using Wide = std::conditional_t<std::is_signed_v<T>, long long, unsigned long long>;
            const Wide wide = item.as<Wide>();
            // std::in_range compares across signedness. For example, 300 for an int8 item fits in
            // long long but fails here instead of wrapping to 44.
            if (!std::in_range<T>(wide)) fail(filename_, where + ": the item " + item.Scalar() + " is out of range");
            return static_cast<T>(wide);
        }
    }

    // Builds the Array for one data mapping. dtype picks the C++ element type, shape gives the
    // extents, and the items fill it in C order.
    std::shared_ptr<Data> data(const YAML::Node& map, const std::string& where)
    {
        if (!map.IsMap()) fail(filename_, where + ": data is not a mapping");
        const std::string dtype = text(map, "dtype", true, where);
        const YAML::Node shapeNode = map["shape"];
        const YAML::Node items = map["items"];
        if (!shapeNode || !shapeNode.IsSequence()) fail(filename_, where + ": the shape is not a list");
        if (!items || !items.IsSequence()) fail(filename_, where + ": the items are not a list");
        std::vector<size_t> shape;
        // Each extent goes through number(), so extents are checked like unsigned long items.
        for (const auto& extent : shapeNode) shape.push_back(number<unsigned long>(extent, where));
        // With item size 1, the result is taken as the item count: shape [2, 3] must come with 6
        // items.
        const size_t count = arrayfactory::detail::checkedByteSize(shape, 1);
        if (items.size() != count) {
            fail(filename_, where + ": " + std::to_string(items.size()) + " items for a shape of " +
                                std::to_string(count));
        }
        // 'S' or 'U' with something after it is a string type. A bare 'S' or 'U' falls through to
        // the numeric names and fails as unknown.
        if (dtype.size() > 1 && (dtype[0] == 'S' || dtype[0] == 'U')) return strings(dtype, shape, items, where);
        // Each item is read into a new C-ordered array. Since count already equals items.size(),
        // p[i] stays inside the array.
        auto fill = [&](auto tag) -> std::shared_ptr<Data> {
            using T = typename decltype(tag)::type;
            Array array = arrayfactory::empty<T>(shape, 'C');
            T* p = array.getPointerOfModifiableDataFast<T>();
            for (size_t i = 0; i < count; ++i) p[i] = number<T>(items[i], where);
            return std::make_shared<Array>(std::move(array));
        };
        if (dtype == "bool") return fill(core_detail::Tag<bool>{});
        if (dtype == "int8") return fill(core_detail::Tag<signed char>{});
        if (dtype == "int16") return fill(core_detail::Tag<short>{});
        if (dtype == "int32") return fill(core_detail::Tag<int>{});
        if (dtype == "int64") return fill(core_detail::Tag<long>{});
        if (dtype == "uint8") return fill(core_detail::Tag<unsigned char>{});
        if (dtype == "uint16") return fill(core_detail::Tag<unsigned short>{});
        if (dtype == "uint32") return fill(core_detail::Tag<unsigned int>{});
        if (dtype == "uint64") return fill(core_detail::Tag<unsigned long>{});
        if (dtype == "float32") return fill(core_detail::Tag<float>{});
        if (dtype == "float64") return fill(core_detail::Tag<double>{});
        fail(filename_, where + ": unknown element type '" + dtype + "'");
    }

    // Builds a byte ('S') or UTF-32 ('U') string array from text items. Each slot is zero-filled
    // first, so shorter texts end up NUL-padded.
    std::shared_ptr<Data> strings(const std::string& dtype, const std::vector<size_t>& shape, const YAML::Node& items,
                                  const std::string& where)
    {
        const bool unicode = dtype[0] == 'U';
        size_t width = 0;
        try {
            size_t used = 0;
            // The width must use the whole rest of the name: 'S8' gives 8, while 'S8x' or 'Sx'
            // fails as an unknown type.
            width = std::stoul(dtype.substr(1), &used);
            if (used != dtype.size() - 1) throw std::invalid_argument(dtype);
        } catch (const std::exception&) {
            fail(filename_, where + ": unknown element type '" + dtype + "'");
        }
        // Unicode items take 4 bytes per character, so 'U5' gives an item size of 20 bytes.
        const size_t itemSize = unicode ? width * 4 : width;
        const size_t bytes = arrayfactory::detail::checkedByteSize(shape, itemSize);
        // A byte count of zero, from a zero extent or width 0, allocates nothing and leaves a null
        // data pointer with no owner.
        std::shared_ptr<void> owner = bytes ? arrayfactory::detail::allocateBytes(bytes) : nullptr;
        unsigned char* out = static_cast<unsigned char*>(owner.get());
        if (bytes) std::memset(out, 0, bytes);
        // data() has already checked that there is one item per shape position, so every slot
        // written here lies inside the block.
        for (size_t i = 0; i < items.size(); ++i) {
            if (!items[i].IsScalar()) fail(filename_, where + ": an item is not a text");
            std::string value;
            // Items that emitItems wrote as YAML binary come back as their raw bytes. Any other
            // scalar is taken as text.
            if (items[i].Tag() == "tag:yaml.org,2002:binary") {
                const YAML::Binary binary = items[i].as<YAML::Binary>();
                value.assign(reinterpret_cast<const char*>(binary.data()), binary.size());
            } else {
                value = items[i].as<std::string>();
            }
            if (unicode) {
                // The text is decoded to code points of 4 bytes each. 'é' is 2 UTF-8 bytes but 4
                // bytes here, so it fits a 'U1' slot. Invalid UTF-8 throws std::invalid_argument,
                // which read() passes on unchanged.
                const Array points = arrayfactory::arrayFromUnicodeString(value);
                if (points.itemSize() > itemSize) fail(filename_, where + ": a text is longer than its type");
                std::memcpy(out + i * itemSize, points.dataPointer(), points.itemSize());
            } else {
                // Length is counted in bytes: an 'S3' slot takes at most 3 bytes, and no NUL is
                // needed at full width.
                if (value.size() > itemSize) fail(filename_, where + ": a text is longer than its type");
                std::memcpy(out + i * itemSize, value.data(), value.size());
            }
        }
        void* block = owner.get();
        // block is read before owner is moved, since owner is empty afterwards. The Array then
        // keeps the allocation alive.
        return std::make_shared<Array>(unicode ? ArrayTypeId::UnicodeString : ArrayTypeId::ByteString, itemSize, block,
                                       shape, arrayfactory::detail::stridesInStyleC(shape, itemSize), std::move(owner));
    }

    // Reads one node mapping and, by recursion, its whole subtree. parentPath is empty only for
    // the top node. where is a slash path, such as 'Base/Zone' for child 'Zone' of 'Base', used in
    // every error below.
    std::shared_ptr<Node> node(const YAML::Node& map, const std::string& parentPath, int depth)
    {
        if (depth > maximumDepth) fail(filename_, "the tree is nested too deeply");
        if (!map.IsMap()) fail(filename_, (parentPath.empty() ? std::string("the file") : parentPath) +
                                              " holds a node that is not a mapping");
        const std::string name = text(map, "name", true, parentPath.empty() ? "the top node" : "a child of " + parentPath);
        const std::string where = parentPath.empty() ? name : parentPath + "/" + name;
        // type is optional and reads as empty when missing.
        auto result = std::make_shared<Node>(name, text(map, "type", false, where));
        const YAML::Node dataNode = map["data"];
        // data, link and children may each be missing or null, which means none.
        if (dataNode && !dataNode.IsNull()) result->setData(data(dataNode, where));
        const YAML::Node link = map["link"];
        if (link && !link.IsNull()) {
            if (!link.IsMap()) fail(filename_, where + ": link is not a mapping");
            result->setLinkTarget(text(link, "file", true, where + " link"), text(link, "path", true, where + " link"));
        }
        const YAML::Node children = map["children"];
        if (children && !children.IsNull()) {
            if (!children.IsSequence()) fail(filename_, where + ": children is not a list");
            // Children are added in file order, each one level deeper.
            for (const auto& child : children) result->addChild(node(child, where, depth + 1));
        }
        return result;
    }

private:
    // Only the file name is kept, and it is used only in error messages.
    std::string filename_;
};

}  // namespace

// Loads the whole file, then builds the tree. An unopenable file, YAML that does not parse, and
// YAML conversion errors while building each become a std::runtime_error naming the file. Errors
// that fail() raises while building are already runtime_error and pass through.
std::shared_ptr<Node> read(const std::string& filename)
{
    YAML::Node document;
    try {
        document = YAML::LoadFile(filename);
    } catch (const YAML::BadFile&) {
        fail(filename, "cannot open the file");
    } catch (const YAML::Exception& error) {
        fail(filename, std::string("malformed YAML (") + error.what() + ")");
    }
    try {
        // The document's root mapping is the top node, at depth 0.
        return Reader(filename).node(document, "", 0);
    } catch (const YAML::Exception& error) {
        fail(filename, std::string("malformed tree (") + error.what() + ")");
    }
}

// Emits the whole tree into memory first, so a tree the emitter refuses throws before the file is
// touched.
void write_node(const std::string& filename, std::shared_ptr<Node> node)
{
    if (!node) throw std::invalid_argument("yaml: no node to write to '" + filename + "'");
    YAML::Emitter out;
    // max_digits10 digits (9 for float, 17 for double) make every value read back to the same
    // number.
    out.SetFloatPrecision(std::numeric_limits<float>::max_digits10);
    out.SetDoublePrecision(std::numeric_limits<double>::max_digits10);
    emitNode(out, *node);
    if (!out.good()) throw std::runtime_error("yaml: cannot write '" + filename + "': " + out.GetLastError());
    // The writer is handed over as a callback that takes a path. The stream is closed and checked
    // inside it, so a failed write throws from within the callback.
    core_detail::replaceFileWith(filename, [&](const std::string& path) {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        // The emitted text is followed by one final newline.
        file << out.c_str() << '\n';
        file.close();
        if (!file) throw std::runtime_error("yaml: cannot write '" + filename + "'");
    });
}

}  // namespace io::yaml
