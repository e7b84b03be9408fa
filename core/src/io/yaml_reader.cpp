// Reading trees from YAML files, as the writer lays them out: each node a mapping of its name,
// type, data (element type, shape and items in C order), link and children in order.
//
// The reader takes the parser's events into a tree of plain values, refusing anchors, aliases
// and tags (which the writer never writes) and nesting beyond the depth limit, then reads that
// tree against a strict schema: known keys, each once, and data whose declared sizes are
// checked before anything is allocated.

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <sstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/Array.hpp"
#include "core/arraycreation.hpp"
#include "core/io.hpp"
#include "core/limits.hpp"
#include "array/dispatch.hpp"
#include "io/common.hpp"
#include "io/utf8.hpp"

namespace io::yaml {

namespace {

using detail::Failure;

// Collections nested at most: two per node level, then a node's data mapping, its items list
// and a list of byte values.
constexpr size_t maximumNesting = 2 * limits::maximumDepth + 2;

// A YAML value as the parser gives it: null, a scalar (plain or quoted), a sequence, or a
// mapping whose keys and values alternate in items.
struct Value {
    enum class Kind : unsigned char { Null, Scalar, Sequence, Mapping };
    Kind kind = Kind::Null;
    bool plain = false;
    int line = 0;
    std::string text;
    std::vector<Value> items;
};

// Builds the values of a document from the parser's events, refusing what the tree files
// never hold.
class Builder final : public YAML::EventHandler {
public:
    explicit Builder(const Failure& fail) : fail_(fail) {}

    Value take()
    {
        if (!done_) fail_("the file holds no tree");
        return std::move(result_);
    }
    bool done() const { return done_; }

    void OnDocumentStart(const YAML::Mark&) override {}
    void OnDocumentEnd() override {}
    void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override
    {
        refuseAnchor(mark, anchor);
        Value value;
        value.line = mark.line + 1;
        add(std::move(value));
    }
    void OnAlias(const YAML::Mark& mark, YAML::anchor_t) override { refuse(mark, "aliases"); }
    void OnAnchor(const YAML::Mark& mark, const std::string&) override { refuse(mark, "anchors"); }
    void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                  const std::string& text) override
    {
        refuseAnchor(mark, anchor);
        refuseTag(mark, tag);
        Value value;
        value.kind = Value::Kind::Scalar;
        value.plain = tag == "?";
        value.line = mark.line + 1;
        value.text = text;
        add(std::move(value));
    }
    void OnSequenceStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                         YAML::EmitterStyle::value) override
    {
        open(mark, tag, anchor, Value::Kind::Sequence);
    }
    void OnSequenceEnd() override { close(); }
    void OnMapStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                    YAML::EmitterStyle::value) override
    {
        open(mark, tag, anchor, Value::Kind::Mapping);
    }
    void OnMapEnd() override
    {
        const Value& map = open_.back();
        for (size_t k = 0; k < map.items.size(); k += 2) {
            if (map.items[k].kind != Value::Kind::Scalar) {
                fail_("line " + std::to_string(map.items[k].line) + ": a mapping key is not a text");
            }
        }
        // Each key once: sorted views of the keys show a repeated one next to its twin.
        std::vector<const Value*> keys;
        for (size_t k = 0; k < map.items.size(); k += 2) keys.push_back(&map.items[k]);
        std::sort(keys.begin(), keys.end(), [](const Value* a, const Value* b) { return a->text < b->text; });
        for (size_t k = 1; k < keys.size(); ++k) {
            if (keys[k]->text == keys[k - 1]->text) {
                fail_("line " + std::to_string(std::max(keys[k]->line, keys[k - 1]->line)) + ": the key '" +
                      keys[k]->text + "' appears twice in a mapping");
            }
        }
        close();
    }

private:
    [[noreturn]] void refuse(const YAML::Mark& mark, const char* what)
    {
        fail_("line " + std::to_string(mark.line + 1) + ": " + what + " are not allowed in a tree file");
    }
    void refuseAnchor(const YAML::Mark& mark, YAML::anchor_t anchor)
    {
        if (anchor != YAML::NullAnchor) refuse(mark, "anchors");
    }
    // Only the parser's non-specific tags pass: "?" (plain) and "!" (quoted or "!").
    void refuseTag(const YAML::Mark& mark, const std::string& tag)
    {
        if (!tag.empty() && tag != "?" && tag != "!") refuse(mark, "tags");
    }
    void open(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor, Value::Kind kind)
    {
        refuseAnchor(mark, anchor);
        refuseTag(mark, tag);
        if (open_.size() >= maximumNesting) {
            fail_("line " + std::to_string(mark.line + 1) + ": " + detail::tooDeepMessage());
        }
        Value value;
        value.kind = kind;
        value.line = mark.line + 1;
        open_.push_back(std::move(value));
    }
    void close()
    {
        Value value = std::move(open_.back());
        open_.pop_back();
        add(std::move(value));
    }
    void add(Value value)
    {
        if (!open_.empty()) {
            open_.back().items.push_back(std::move(value));
        } else {
            result_ = std::move(value);
            done_ = true;
        }
    }

    const Failure& fail_;
    std::vector<Value> open_;
    Value result_;
    bool done_ = false;
};

// A mapping's values by key; refuses keys outside the schema.
class Fields {
public:
    Fields(const Value& map, std::initializer_list<const char*> known, const Failure& fail, const std::string& path)
    {
        for (size_t k = 0; k < map.items.size(); k += 2) {
            const std::string& key = map.items[k].text;
            auto found = std::find_if(known.begin(), known.end(), [&](const char* name) { return key == name; });
            if (found == known.end()) {
                fail.at(path, "line " + std::to_string(map.items[k].line) + ": unknown key '" + key + "'");
            }
            fields_.emplace_back(*found, &map.items[k + 1]);
        }
    }
    // The value of a key, null when it is absent.
    const Value* operator[](const char* key) const
    {
        for (const auto& [name, value] : fields_) {
            if (std::strcmp(name, key) == 0) return value;
        }
        return nullptr;
    }

private:
    std::vector<std::pair<const char*, const Value*>> fields_;
};

bool isNull(const Value* value) { return value == nullptr || value->kind == Value::Kind::Null; }

class Reader {
public:
    explicit Reader(const Failure& fail) : fail_(fail) {}

    std::shared_ptr<Node> tree(const Value& document)
    {
        struct Pending {
            const Value* map;
            std::shared_ptr<Node> parent;
            size_t depth;
        };
        std::shared_ptr<Node> top;
        std::vector<Pending> pending{{&document, nullptr, 1}};
        while (!pending.empty()) {
            const Pending entry = std::move(pending.back());
            pending.pop_back();
            const std::string parentPath = entry.parent ? entry.parent->path() : std::string();
            if (entry.map->kind != Value::Kind::Mapping) {
                const std::string holder = parentPath.empty() ? "the file" : "the node";
                fail_.at(parentPath, holder + " holds a node that is not a mapping (line " +
                                         std::to_string(entry.map->line) + ")");
            }
            if (entry.depth > limits::maximumDepth) {
                fail_.at(parentPath, detail::tooDeepMessage());
            }
            if (++nodeCount_ > limits::maximumNodeCount) fail_(detail::tooManyNodesMessage("the file holds"));
            const Fields fields(*entry.map, {"name", "type", "data", "link", "children"}, fail_, parentPath);
            const std::string name = text(fields["name"], "name", true,
                                          parentPath.empty() ? "the top node" : "a child of " + parentPath, parentPath);
            if (name.find('/') != std::string::npos) fail_.at(parentPath, "the node name '" + name + "' holds a '/'");
            const std::string path = parentPath.empty() ? name : parentPath + "/" + name;
            detail::checkUtf8(name, "node name", fail_, path);
            const std::string type = text(fields["type"], "type", false, "the node", path);
            detail::checkUtf8(type, "node type", fail_, path);
            auto node = std::make_shared<Node>(name, type);
            if (!isNull(fields["data"])) node->setData(data(*fields["data"], path));
            if (const Value* link = fields["link"]; !isNull(link)) {
                if (link->kind != Value::Kind::Mapping) fail_.at(path, "link is not a mapping");
                const Fields target(*link, {"file", "path"}, fail_, path);
                const std::string file = text(target["file"], "file", true, "the link", path);
                const std::string targetPath = text(target["path"], "path", true, "the link", path);
                if (targetPath.empty()) fail_.at(path, "the link has no target path");
                detail::checkUtf8(file, "link target file", fail_, path);
                detail::checkUtf8(targetPath, "link target path", fail_, path);
                node->setLinkTarget(file, targetPath);
            }
            if (entry.parent) {
                entry.parent->addChild(node);
                if (node->name() != name) fail_.at(parentPath, "two children are named '" + name + "'");
            } else {
                top = node;
            }
            if (const Value* children = fields["children"]; !isNull(children)) {
                if (children->kind != Value::Kind::Sequence) fail_.at(path, "children is not a list");
                for (auto child = children->items.rbegin(); child != children->items.rend(); ++child) {
                    pending.push_back({&*child, node, entry.depth + 1});
                }
            }
        }
        return top;
    }

private:
    std::string text(const Value* value, const char* key, bool required, const std::string& owner,
                     const std::string& path)
    {
        if (isNull(value)) {
            if (required) fail_.at(path, owner + " has no " + key);
            return {};
        }
        if (value->kind != Value::Kind::Scalar) {
            fail_.at(path, std::string(key) + " is not a text (line " + std::to_string(value->line) + ")");
        }
        return value->text;
    }

    [[noreturn]] void badItem(const Value& item, const std::string& what, const std::string& path)
    {
        fail_.at(path, "line " + std::to_string(item.line) + ": " + what);
    }

    // A count: decimal digits only.
    size_t count(const Value& item, const char* what, const std::string& path)
    {
        size_t value = 0;
        const std::string& t = item.text;
        const auto result = std::from_chars(t.data(), t.data() + t.size(), value);
        const bool digits = !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (item.kind != Value::Kind::Scalar || !item.plain || !digits || result.ec != std::errc() ||
            result.ptr != t.data() + t.size()) {
            badItem(item, std::string(what) + " '" + t + "' is not a count", path);
        }
        return value;
    }

    template <typename T>
    T number(const Value& item, const char* dtype, const std::string& path)
    {
        if (item.kind != Value::Kind::Scalar || !item.plain) badItem(item, "an item is not a number", path);
        const std::string& t = item.text;
        if constexpr (std::is_same_v<T, bool>) {
            if (t == "true" || t == "True" || t == "TRUE") return true;
            if (t == "false" || t == "False" || t == "FALSE") return false;
            badItem(item, "the item " + t + " is not a bool", path);
        } else {
            const char* begin = t.data();
            const char* end = t.data() + t.size();
            // One sign at most: a '+' before a '-' makes no number.
            if (begin != end && *begin == '+') {
                ++begin;
                if (begin != end && *begin == '-') {
                    badItem(item, "the item " + t + " is not a " + dtype + " number", path);
                }
            }
            if constexpr (std::is_floating_point_v<T>) {
                const std::string_view rest(begin, static_cast<size_t>(end - begin));
                const bool negative = !t.empty() && t[0] == '-';
                const std::string_view magnitude = negative ? std::string_view(t).substr(1) : rest;
                if (magnitude == ".inf" || magnitude == ".Inf" || magnitude == ".INF") {
                    return negative ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
                }
                if (!negative && (rest == ".nan" || rest == ".NaN" || rest == ".NAN")) {
                    return std::numeric_limits<T>::quiet_NaN();
                }
            }
            T value{};
            const auto result = std::from_chars(begin, end, value);
            if (result.ec == std::errc::result_out_of_range) {
                badItem(item, "the item " + t + " is out of range for " + dtype, path);
            }
            if (begin == end || result.ec != std::errc() || result.ptr != end) {
                badItem(item, "the item " + t + " is not a " + dtype + " number", path);
            }
            return value;
        }
    }

    std::shared_ptr<Data> data(const Value& map, const std::string& path)
    {
        if (map.kind != Value::Kind::Mapping) fail_.at(path, "data is not a mapping");
        const Fields fields(map, {"dtype", "shape", "items"}, fail_, path);
        const std::string dtype = text(fields["dtype"], "dtype", true, "the data", path);
        const Value* shapeValue = fields["shape"];
        const Value* items = fields["items"];
        if (isNull(shapeValue) || shapeValue->kind != Value::Kind::Sequence) fail_.at(path, "the shape is not a list");
        if (isNull(items) || items->kind != Value::Kind::Sequence) fail_.at(path, "the items are not a list");
        std::vector<size_t> shape;
        for (const Value& extent : shapeValue->items) shape.push_back(count(extent, "the extent", path));
        const size_t expected = detail::checkedItemCount(shape, fail_, path);
        if (items->items.size() != expected) {
            fail_.at(path, std::to_string(items->items.size()) + " items for a shape of " + std::to_string(expected));
        }
        if (dtype.size() > 1 && (dtype[0] == 'S' || dtype[0] == 'U')) return strings(dtype, shape, *items, path);
        auto fill = [&](auto tag) -> std::shared_ptr<Data> {
            using T = typename decltype(tag)::type;
            const size_t bytes = detail::checkedByteSize(shape, sizeof(T), fail_, path);
            std::shared_ptr<void> owner = detail::allocate(bytes, false, fail_, path);
            T* p = static_cast<T*>(owner.get());
            for (size_t i = 0; i < expected; ++i) p[i] = number<T>(items->items[i], dtype.c_str(), path);
            void* block = owner.get();
            return std::make_shared<Array>(ArrayElement<T>::id, sizeof(T), block, shape,
                                           arrayfactory::detail::stridesInStyleC(shape, sizeof(T)), std::move(owner));
        };
        const ArrayTypeId id = elementTypeNamed(dtype, true);
        if (id == ArrayTypeId::None) fail_.at(path, "unknown element type '" + dtype + "'");
        return withElementTypeOf(id, fill);
    }

    // Byte ("S<n>") or Unicode ("U<n>") texts of n characters at most; an item is a text, or
    // the list of its byte or code point values.
    std::shared_ptr<Data> strings(const std::string& dtype, const std::vector<size_t>& shape, const Value& items,
                                  const std::string& path)
    {
        const bool unicode = dtype[0] == 'U';
        const std::string digits = dtype.substr(1);
        size_t width = 0;
        const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), width);
        const bool decimal = std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!decimal || (parsed.ec == std::errc() ? width == 0 : parsed.ec != std::errc::result_out_of_range)) {
            fail_.at(path, "unknown element type '" + dtype + "'");
        }
        // The declared width costs memory that the items in the file do not bound.
        detail::checkTextWidth(dtype, width, parsed.ec == std::errc(), fail_, path);
        const size_t itemSize = unicode ? 4 * width : width;
        const size_t bytes = detail::checkedByteSize(shape, itemSize, fail_, path);
        std::shared_ptr<void> owner = detail::allocate(bytes, true, fail_, path);
        auto* out = static_cast<unsigned char*>(owner.get());
        std::vector<uint32_t> points;
        for (size_t i = 0; i < items.items.size(); ++i) {
            const Value& item = items.items[i];
            unsigned char* slot = out + i * itemSize;
            if (item.kind == Value::Kind::Sequence) {
                if (item.items.size() > width) badItem(item, "a text is longer than its type", path);
                for (size_t k = 0; k < item.items.size(); ++k) {
                    const size_t value = count(item.items[k], "the character value", path);
                    if (value > (unicode ? size_t{0xFFFFFFFF} : size_t{0xFF})) {
                        badItem(item, "the character value " + std::to_string(value) + " is out of range", path);
                    }
                    if (unicode) {
                        const uint32_t point = static_cast<uint32_t>(value);
                        std::memcpy(slot + 4 * k, &point, 4);
                    } else {
                        slot[k] = static_cast<unsigned char>(value);
                    }
                }
                continue;
            }
            if (item.kind != Value::Kind::Scalar) badItem(item, "an item is not a text", path);
            if (!detail::isUtf8(item.text)) badItem(item, "a text is not valid UTF-8", path);
            if (!unicode) {
                if (item.text.size() > itemSize) badItem(item, "a text is longer than its type", path);
                std::memcpy(slot, item.text.data(), item.text.size());
                continue;
            }
            detail::utf8CodePoints(item.text, points);
            if (points.size() > width) badItem(item, "a text is longer than its type", path);
            if (!points.empty()) std::memcpy(slot, points.data(), points.size() * 4);
        }
        void* block = owner.get();
        return std::make_shared<Array>(unicode ? ArrayTypeId::UnicodeString : ArrayTypeId::ByteString, itemSize, block,
                                       shape, arrayfactory::detail::stridesInStyleC(shape, itemSize), std::move(owner));
    }

    const Failure& fail_;
    size_t nodeCount_ = 0;
};

}  // namespace

std::shared_ptr<Node> read(const std::string& filename)
{
    const Failure fail("yaml", filename);
    // The whole text is read first: the parser then never meets a failing stream (an error
    // thrown while it builds its reader loses that reader's buffer).
    std::istringstream input(detail::InputFile(fail).read());
    Value document;
    try {
        YAML::Parser parser(input);
        Builder builder(fail);
        parser.HandleNextDocument(builder);
        document = builder.take();
        Builder next(fail);
        if (parser.HandleNextDocument(next)) fail("the file holds more than one document");
    } catch (const YAML::Exception& error) {
        fail(std::string("malformed YAML (") + error.what() + ")");
    }
    return Reader(fail).tree(document);
}

}  // namespace io::yaml
