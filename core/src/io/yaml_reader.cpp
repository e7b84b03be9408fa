// Reading trees from YAML files, as the writer lays them out: each node a mapping of its name,
// type, data (element type, shape and items in C order), link and children in order.
//
// The document's values, as the parser checked them (no anchors, aliases or tags, each key
// once, nesting within the limit), are read against a strict schema: known keys only, and
// data whose declared sizes are checked before anything is allocated. Numbers are converted
// straight from the document's texts. Node paths, which only errors and data need, are made
// when needed.

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/io.hpp"
#include "core/limits.hpp"
#include "io/array_items.hpp"
#include "io/failure.hpp"
#include "io/files.hpp"
#include "io/tree_walk.hpp"
#include "io/yaml_document.hpp"
#include "text/utf8.hpp"

namespace io::yaml {

namespace {

using detail::Failure;

bool isNull(const Value* value) { return value == nullptr || value->kind == Value::Kind::Null; }

bool isDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

class Reader {
public:
    Reader(const Document& document, const Failure& fail) : document_(document), fail_(fail) {}

    std::shared_ptr<Node> tree()
    {
        struct Pending {
            const Value* map;
            Node* parent;
            size_t depth;
        };
        std::shared_ptr<Node> top;
        std::vector<Pending> pending{{&document_.top(), nullptr, 1}};
        while (!pending.empty()) {
            const Pending entry = pending.back();
            pending.pop_back();
            parent_ = entry.parent;
            name_ = {};
            named_ = false;
            if (entry.map->kind != Value::Kind::Mapping) {
                const std::string holder = parent_ ? "the node" : "the file";
                fail_.at(path(), holder + " holds a node that is not a mapping (line " + std::to_string(entry.map->line) + ")");
            }
            if (entry.depth > limits::maximumDepth) {
                fail_.at(path(), detail::tooDeepMessage());
            }
            if (++nodeCount_ > limits::maximumNodeCount) fail_(detail::tooManyNodesMessage("the file holds"));
            const auto [name, type, data, link, children] =
                fields(*entry.map, std::array<std::string_view, 5>{"name", "type", "data", "link", "children"});
            if (isNull(name)) {
                fail_.at(path(), (parent_ ? "a child of " + path() : std::string("the top node")) + " has no name");
            }
            name_ = text(name, "name");
            if (name_.find('/') != std::string::npos) {
                fail_.at(path(), "the node name '" + std::string(name_) + "' holds a '/'");
            }
            named_ = true;
            detail::checkUtf8(name_, "node name", fail_, path());
            const std::string_view typeText = text(type, "type");
            detail::checkUtf8(typeText, "node type", fail_, path());
            auto node = std::make_shared<Node>(std::string(name_), std::string(typeText));
            if (!isNull(data)) node->setData(array(*data));
            if (!isNull(link)) {
                if (link->kind != Value::Kind::Mapping) fail_.at(path(), "link is not a mapping");
                const auto [file, target] = fields(*link, std::array<std::string_view, 2>{"file", "path"});
                const std::string_view targetFile = text(file, "file", "the link");
                const std::string_view targetPath = text(target, "path", "the link");
                if (targetPath.empty()) fail_.at(path(), "the link has no target path");
                detail::checkUtf8(targetFile, "link target file", fail_, path());
                detail::checkUtf8(targetPath, "link target path", fail_, path());
                node->setLinkTarget(std::string(targetFile), std::string(targetPath));
            }
            if (parent_) {
                parent_->addChild(node);
                if (node->name() != name_) {
                    named_ = false;
                    fail_.at(path(), "two children are named '" + std::string(name_) + "'");
                }
            } else {
                top = node;
            }
            if (!isNull(children)) {
                if (children->kind != Value::Kind::Sequence) fail_.at(path(), "children is not a list");
                // Pushed in reverse, popped in order.
                const size_t first = pending.size();
                for (const Value& child : Items(*children)) pending.push_back({&child, node.get(), entry.depth + 1});
                std::reverse(pending.begin() + static_cast<long>(first), pending.end());
            }
        }
        return top;
    }

private:
    // The path of the node being read; its parent's until its name is read.
    std::string path() const
    {
        std::string parentPath = parent_ ? parent_->path() : std::string();
        if (!named_) return parentPath;
        return parentPath.empty() ? std::string(name_) : parentPath + "/" + std::string(name_);
    }

    // A mapping's values by the keys known (null where absent); refuses other keys.
    template <size_t N>
    std::array<const Value*, N> fields(const Value& map, const std::array<std::string_view, N>& known)
    {
        std::array<const Value*, N> values{};
        for (const Value* key = map.firstItem(); key != map.pastItems(); key = key->next()->next()) {
            const std::string_view name = document_.text(*key);
            const auto found = std::find(known.begin(), known.end(), name);
            if (found == known.end()) {
                fail_.at(path(), "line " + std::to_string(key->line) + ": unknown key '" + std::string(name) + "'");
            }
            values[static_cast<size_t>(found - known.begin())] = key->next();
        }
        return values;
    }

    // A scalar's text; empty for none, refused as missing when owner names who must have it.
    std::string_view text(const Value* value, const char* key, const char* owner = nullptr)
    {
        if (isNull(value)) {
            if (owner) fail_.at(path(), std::string(owner) + " has no " + key);
            return {};
        }
        if (value->kind != Value::Kind::Scalar) {
            fail_.at(path(), std::string(key) + " is not a text (line " + std::to_string(value->line) + ")");
        }
        const std::string_view text = document_.text(*value);
        if (!core_detail::utf8::isValid(text)) {
            fail_.at(path(), std::string(key) + " is not valid UTF-8 text (line " + std::to_string(value->line) + ")");
        }
        return text;
    }

    [[noreturn]] void badItem(const Value& item, const std::string& what)
    {
        fail_.at(path(), "line " + std::to_string(item.line) + ": " + what);
    }

    // A count: decimal digits only.
    size_t count(const Value& item, const char* what)
    {
        const std::string_view t = item.kind == Value::Kind::Scalar ? document_.text(item) : std::string_view();
        size_t value = 0;
        const auto result = std::from_chars(t.data(), t.data() + t.size(), value);
        if (item.kind != Value::Kind::Scalar || !item.plain || !isDigits(t) || result.ec != std::errc() ||
            result.ptr != t.data() + t.size()) {
            badItem(item, std::string(what) + " '" + std::string(t) + "' is not a count");
        }
        return value;
    }

    template <typename T>
    T number(const Value& item, const char* dtype)
    {
        if (item.kind != Value::Kind::Scalar || !item.plain) badItem(item, "an item is not a number");
        const std::string_view t = document_.text(item);
        if constexpr (std::is_same_v<T, bool>) {
            if (t == "true" || t == "True" || t == "TRUE") return true;
            if (t == "false" || t == "False" || t == "FALSE") return false;
            badItem(item, "the item " + std::string(t) + " is not a bool");
        } else {
            const char* begin = t.data();
            const char* end = t.data() + t.size();
            // One sign at most: a '+' before a '-' makes no number.
            if (begin != end && *begin == '+') {
                ++begin;
                if (begin != end && *begin == '-') {
                    badItem(item, "the item " + std::string(t) + " is not a " + dtype + " number");
                }
            }
            if constexpr (std::is_floating_point_v<T>) {
                if (begin != end && (*begin == '.' || (*begin == '-' && begin + 1 != end && begin[1] == '.'))) {
                    const std::string_view rest(begin, static_cast<size_t>(end - begin));
                    const bool negative = *begin == '-';
                    const std::string_view magnitude = negative ? rest.substr(1) : rest;
                    if (magnitude == ".inf" || magnitude == ".Inf" || magnitude == ".INF") {
                        return negative ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
                    }
                    if (!negative && (rest == ".nan" || rest == ".NaN" || rest == ".NAN")) {
                        return std::numeric_limits<T>::quiet_NaN();
                    }
                }
            }
            T value{};
            const auto result = std::from_chars(begin, end, value);
            if (result.ec == std::errc::result_out_of_range) {
                badItem(item, "the item " + std::string(t) + " is out of range for " + dtype);
            }
            if (begin == end || result.ec != std::errc() || result.ptr != end) {
                badItem(item, "the item " + std::string(t) + " is not a " + dtype + " number");
            }
            return value;
        }
    }

    std::shared_ptr<Data> array(const Value& map)
    {
        if (map.kind != Value::Kind::Mapping) fail_.at(path(), "data is not a mapping");
        const auto [dtypeValue, shapeValue, items] =
            fields(map, std::array<std::string_view, 3>{"dtype", "shape", "items"});
        const std::string dtype(text(dtypeValue, "dtype", "the data"));
        if (isNull(shapeValue) || shapeValue->kind != Value::Kind::Sequence) {
            fail_.at(path(), "the shape is not a list");
        }
        if (isNull(items) || items->kind != Value::Kind::Sequence) fail_.at(path(), "the items are not a list");
        std::vector<size_t> shape;
        for (const Value& extent : Items(*shapeValue)) shape.push_back(count(extent, "the extent"));
        const std::string where = path();
        const size_t expected = detail::checkedItemCount(shape, fail_, where);
        if (items->count != expected) {
            fail_.at(where, std::to_string(items->count) + " items for a shape of " + std::to_string(expected));
        }
        if (dtype.size() > 1 && (dtype[0] == 'S' || dtype[0] == 'U')) return strings(dtype, shape, *items, where);
        auto fill = [&](auto tag) -> std::shared_ptr<Data> {
            using T = typename decltype(tag)::type;
            const size_t bytes = detail::checkedByteSize(shape, sizeof(T), fail_, where);
            std::shared_ptr<void> owner = detail::allocate(bytes, false, fail_, where);
            T* p = static_cast<T*>(owner.get());
            for (const Value& item : Items(*items)) *p++ = number<T>(item, dtype.c_str());
            return detail::arrayOver(ArrayElement<T>::id, sizeof(T), std::move(owner), shape, 'C');
        };
        const ArrayTypeId id = elementTypeNamed(dtype, true);
        if (id == ArrayTypeId::None) fail_.at(where, "unknown element type '" + dtype + "'");
        return withElementTypeOf(id, fill);
    }

    // Byte ("S<n>") or Unicode ("U<n>") texts of n characters at most; an item is a text, or
    // the list of its byte or code point values.
    std::shared_ptr<Data> strings(const std::string& dtype, const std::vector<size_t>& shape, const Value& items,
                                  const std::string& where)
    {
        const bool unicode = dtype[0] == 'U';
        const std::string_view digits = std::string_view(dtype).substr(1);
        size_t width = 0;
        const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), width);
        const bool known = parsed.ec == std::errc() && parsed.ptr == digits.data() + digits.size();
        if (!isDigits(digits) || (known ? width == 0 : parsed.ec != std::errc::result_out_of_range)) {
            fail_.at(where, "unknown element type '" + dtype + "'");
        }
        // The declared width costs memory that the items in the file do not bound.
        detail::checkTextWidth(dtype, width, known, fail_, where);
        const size_t itemSize = unicode ? 4 * width : width;
        const size_t bytes = detail::checkedByteSize(shape, itemSize, fail_, where);
        std::shared_ptr<void> owner = detail::allocate(bytes, true, fail_, where);
        auto* next = static_cast<unsigned char*>(owner.get());
        std::vector<uint32_t> points;
        for (const Value& item : Items(items)) {
            unsigned char* slot = next;
            next += itemSize;
            if (item.kind == Value::Kind::Sequence) {
                if (item.count > width) badItem(item, "a text is longer than its type");
                size_t k = 0;
                for (const Value& character : Items(item)) {
                    const size_t value = count(character, "the character value");
                    if (value > (unicode ? size_t{0xFFFFFFFF} : size_t{0xFF})) {
                        badItem(item, "the character value " + std::to_string(value) + " is out of range");
                    }
                    if (unicode) {
                        const uint32_t point = static_cast<uint32_t>(value);
                        std::memcpy(slot + 4 * k, &point, 4);
                    } else {
                        slot[k] = static_cast<unsigned char>(value);
                    }
                    ++k;
                }
                continue;
            }
            if (item.kind != Value::Kind::Scalar) badItem(item, "an item is not a text");
            const std::string_view t = document_.text(item);
            if (!unicode) {
                if (t.size() > itemSize) badItem(item, "a text is longer than its type");
                std::memcpy(slot, t.data(), t.size());
                continue;
            }
            if (!core_detail::utf8::codePoints(t, points)) badItem(item, "a text is not valid UTF-8");
            if (points.size() > width) badItem(item, "a text is longer than its type");
            if (!points.empty()) std::memcpy(slot, points.data(), points.size() * 4);
        }
        return detail::arrayOver(unicode ? ArrayTypeId::UnicodeString : ArrayTypeId::ByteString, itemSize,
                                 std::move(owner), shape, 'C');
    }

    const Document& document_;
    const Failure& fail_;
    size_t nodeCount_ = 0;
    // The node being read: its parent (none for the top node) and, once read, its name.
    Node* parent_ = nullptr;
    std::string_view name_;
    bool named_ = false;
};

}  // namespace

std::shared_ptr<Node> read(const std::string& filename)
{
    const Failure fail("yaml", filename);
    // Regular files only, and no more of the file than its size at open.
    const std::string text = detail::InputFile(fail).read();
    const Document document(text, fail);
    return Reader(document, fail).tree();
}

}  // namespace io::yaml
