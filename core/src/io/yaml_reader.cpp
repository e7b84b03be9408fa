// Reading trees from YAML files, as the writer lays them out: each node a mapping of its name,
// type, data (element type, shape and items in C order), link and children in order.
//
// The tree is built from the parser's events as they come (io/yaml_document), with an explicit
// stack of the nodes open, so that reading takes the memory of the tree itself: each item is
// converted into its array as it is parsed, into a block that grows with the items read, never
// beyond what the shape declares. The events are read against a strict schema: known keys only,
// each once, and data whose declared sizes are checked before anything is allocated. A value
// of the wrong kind that is a collection is read to its end before it is refused, so that a
// nesting beyond the limit is refused as that. Items that come before their data's element type
// or shape (the writer never writes them so) are kept as events until both are known.

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Node.hpp"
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
using Kind = Event::Kind;

bool isDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The count that a scalar (a shape's extent, a character value) spells: decimal digits only, a
// plain scalar, that fit a size_t; false for any other.
bool countOf(const Event& scalar, size_t& value)
{
    const std::string_view t = scalar.text;
    return scalar.plain && isDigits(t) && std::from_chars(t.data(), t.data() + t.size(), value).ec == std::errc();
}

// Reads past the collection whose start was the last event.
template <typename Source>
void skip(Source& source)
{
    for (size_t depth = 1; depth > 0;) {
        const Event& e = source.next();
        // The parser ends every collection before the file; the kept events are whole collections.
        if (e.kind == Kind::End) return;  // GCOVR_EXCL_BR_LINE: the end of a file inside a collection
        if (e.opens()) ++depth;
        if (e.closes()) --depth;
    }
}

// The next item of the list being read, a scalar: null at the list's end. A list or mapping in
// its place is read past, and refused(its line) throws.
template <typename Source, typename Refuse>
const Event* nextScalarItem(Source& source, const Refuse& refused)
{
    const Event& item = source.next();
    if (item.kind == Kind::SequenceEnd) return nullptr;
    if (item.opens()) {
        const size_t line = item.line;
        skip(source);
        refused(line);
    }
    return &item;
}

// The events of items kept until their data's element type and shape are known, and given
// again in order.
class Recorded {
public:
    // Keeps the events of the list whose start was the last event of events, its end included.
    void record(Events& events)
    {
        for (size_t depth = 1; depth > 0;) {
            const Event& e = events.next();
            kept_.push_back({e.kind, e.line, e.plain, e.null, texts_.size(), e.text.size()});
            texts_.append(e.text);
            if (e.opens()) ++depth;
            if (e.closes()) --depth;
        }
    }

    // The kept events, one at a time.
    const Event& next()
    {
        const Kept& k = kept_.at(next_++);
        current_ = Event{k.kind, k.line, std::string_view(texts_.data() + k.offset, k.length), k.plain, k.null};
        return current_;
    }

private:
    struct Kept {
        Kind kind;
        size_t line;
        bool plain;
        bool null;
        size_t offset;
        size_t length;
    };
    std::vector<Kept> kept_;
    std::string texts_;
    size_t next_ = 0;
    Event current_;
};

// The items of one array, converted as they come into a block that grows with them, up to
// the item count of the shape; items past it are counted only.
class Items {
public:
    Items(const std::string& dtype, const std::vector<size_t>& shape, const Failure& fail, const std::string& where)
        : dtype_(dtype), shape_(shape), fail_(fail), where_(where)
    {
        expected_ = detail::checkedItemCount(shape, fail_, where_);
        if (dtype.size() > 1 && (dtype[0] == 'S' || dtype[0] == 'U')) {
            // Byte ("S<n>") or Unicode ("U<n>") texts of n characters at most.
            text_ = true;
            unicode_ = dtype[0] == 'U';
            const std::string_view digits = std::string_view(dtype).substr(1);
            const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), width_);
            const bool known = parsed.ec == std::errc() && parsed.ptr == digits.data() + digits.size();
            // Digits only: those that do not fit are a width of no known size, refused as too wide.
            if (!isDigits(digits) || (known && width_ == 0)) {
                fail_.at(where_, "unknown element type '" + dtype + "'");
            }
            // The declared width costs memory that the items in the file do not bound.
            detail::checkTextWidth(dtype, width_, known, fail_, where_);
            itemSize_ = unicode_ ? 4 * width_ : width_;
            id_ = unicode_ ? ArrayTypeId::UnicodeString : ArrayTypeId::ByteString;
        } else {
            id_ = elementTypeNamed(dtype, true);
            if (id_ == ArrayTypeId::None) fail_.at(where_, "unknown element type '" + dtype + "'");
            itemSize_ = withElementTypeOf(id_, [](auto tag) { return sizeof(typename decltype(tag)::type); });
        }
    }

    // Reads the items of the list whose start was the last event of source, to its end.
    template <typename Source>
    void read(Source& source)
    {
        if (text_) return readTexts(source);
        withElementTypeOf(id_, [&](auto tag) { readNumbers<typename decltype(tag)::type>(source); });
    }

    // The array of the items read; refused unless they are as many as the shape says.
    std::shared_ptr<Data> finish()
    {
        if (count_ != expected_) {
            fail_.at(where_, std::to_string(count_) + " items for a shape of " + std::to_string(expected_));
        }
        detail::fileDataByteSize(shape_, itemSize_, fail_, where_);
        std::shared_ptr<void> owner;
        if (block_) owner = std::shared_ptr<void>(block_.release(), std::free);
        return detail::arrayOver(id_, itemSize_, std::move(owner), shape_, 'C');
    }

private:
    struct Free {
        void operator()(unsigned char* p) const { std::free(p); }
    };

    [[noreturn]] void badItem(size_t line, const std::string& what) const
    {
        fail_.at(where_, "line " + std::to_string(line) + ": " + what);
    }

    // Refuses the item text of that line as no number of the element type dtype.
    [[noreturn]] void refuseAsNumber(size_t line, std::string_view text, const char* dtype) const
    {
        badItem(line, "the item " + std::string(text) + " is not a " + dtype + " number");
    }

    // The place of the next item; null past the item count of the shape.
    unsigned char* slot()
    {
        if (count_ >= expected_) return nullptr;
        if (count_ == capacity_) grow();
        return block_.get() + count_ * itemSize_;
    }

    // Twice the room, at least 64 KiB of it, at most the shape's items; texts' slots zeroed.
    void grow()
    {
        const size_t least = std::max<size_t>(1, (size_t{1} << 16) / itemSize_);
        // capacity_ items are held: the bytes of twice as many cannot overflow, nor can those of
        // least items (64 KiB and one item at most).
        const size_t items = std::min(expected_, std::max(least, 2 * capacity_));
        const size_t bytes = items * itemSize_;
        auto* grown = static_cast<unsigned char*>(std::realloc(block_.get(), bytes));
        if (grown == nullptr) fail_.at(where_, "cannot allocate " + std::to_string(bytes) + " bytes");
        (void)block_.release();
        block_.reset(grown);
        if (text_) std::memset(grown + capacity_ * itemSize_, 0, bytes - capacity_ * itemSize_);
        capacity_ = items;
    }

    // A character value: a count (item is a scalar: nextScalarItem refuses collections).
    size_t characterValue(const Event& item, size_t line) const
    {
        size_t value = 0;
        if (!countOf(item, value)) badItem(item.line, "the character value '" + std::string(item.text) + "' is not a count");
        if (value > (unicode_ ? size_t{0xFFFFFFFF} : size_t{0xFF})) {
            badItem(line, "the character value " + std::to_string(value) + " is out of range");
        }
        return value;
    }

    template <typename T, typename Source>
    void readNumbers(Source& source)
    {
        const char* dtype = dtype_.c_str();
        const auto refused = [this](size_t line) { badItem(line, "an item is not a number"); };
        for (;;) {
            const Event* item = nextScalarItem(source, refused);
            if (item == nullptr) return;
            unsigned char* place = slot();
            ++count_;
            if (place == nullptr) continue;
            const T value = number<T>(*item, dtype);
            std::memcpy(place, &value, sizeof(T));
        }
    }

    template <typename Source>
    void readTexts(Source& source)
    {
        std::vector<uint32_t> points;
        for (;;) {
            const Event& item = source.next();
            if (item.kind == Kind::SequenceEnd) return;
            const size_t line = item.line;
            if (item.kind == Kind::MappingStart) {
                skip(source);
                badItem(line, "an item is not a text");
            }
            unsigned char* place = slot();
            ++count_;
            if (item.kind == Kind::SequenceStart) {
                // The list of the text's byte or code point values.
                const auto refused = [this](size_t at) { badItem(at, "the character value '' is not a count"); };
                for (size_t k = 0;; ++k) {
                    const Event* character = nextScalarItem(source, refused);
                    if (character == nullptr) break;
                    if (k >= width_) badItem(line, "a text is longer than its type");
                    const size_t value = characterValue(*character, line);
                    if (place == nullptr) continue;
                    if (unicode_) {
                        const uint32_t point = static_cast<uint32_t>(value);
                        std::memcpy(place + 4 * k, &point, 4);
                    } else {
                        place[k] = static_cast<unsigned char>(value);
                    }
                }
                continue;
            }
            if (item.null) badItem(line, "an item is not a text");
            const std::string_view t = item.text;
            if (!unicode_) {
                if (t.size() > itemSize_) badItem(line, "a text is longer than its type");
                if (place != nullptr) std::memcpy(place, t.data(), t.size());
                continue;
            }
            // The parser gives valid UTF-8 only: it refuses other bytes, and escapes of no character.
            // GCOVR_EXCL_BR_START: the parser's text is valid UTF-8
            if (!core_detail::utf8::codePoints(t, points)) badItem(line, "a text is not valid UTF-8");
            // GCOVR_EXCL_BR_STOP
            if (points.size() > width_) badItem(line, "a text is longer than its type");
            if (place != nullptr && !points.empty()) std::memcpy(place, points.data(), points.size() * 4);
        }
    }

    template <typename T>
    // The number of a scalar (nextScalarItem refuses collections).
    T number(const Event& item, const char* dtype)
    {
        if (!item.plain || item.null) badItem(item.line, "an item is not a number");
        const std::string_view t = item.text;
        if constexpr (std::is_same_v<T, bool>) {
            if (t == "true" || t == "True" || t == "TRUE") return true;
            if (t == "false" || t == "False" || t == "FALSE") return false;
            badItem(item.line, "the item " + std::string(t) + " is not a bool");
        } else {
            // A plain scalar that is not null is not empty. One sign at most: a '+' before a '-'
            // makes no number.
            const char* begin = t.data();
            const char* end = t.data() + t.size();
            const bool plus = *begin == '+';
            if (plus) ++begin;
            const bool minus = begin != end && *begin == '-';
            if (plus && minus) refuseAsNumber(item.line, t, dtype);
            if constexpr (std::is_floating_point_v<T>) {
                const std::string_view magnitude(begin + minus, static_cast<size_t>(end - begin - minus));
                if (magnitude == ".inf" || magnitude == ".Inf" || magnitude == ".INF") {
                    return minus ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
                }
                if (!plus && !minus && (magnitude == ".nan" || magnitude == ".NaN" || magnitude == ".NAN")) {
                    return std::numeric_limits<T>::quiet_NaN();
                }
                // Digits, or a '.' before them: from_chars would also take the words inf, infinity
                // and nan, which YAML reads as texts.
                if (magnitude.empty() || !((magnitude[0] >= '0' && magnitude[0] <= '9') || magnitude[0] == '.')) {
                    refuseAsNumber(item.line, t, dtype);
                }
            }
            T value{};
            const auto result = std::from_chars(begin, end, value);
            if (result.ec == std::errc::result_out_of_range) {
                badItem(item.line, "the item " + std::string(t) + " is out of range for " + dtype);
            }
            if (result.ec != std::errc() || result.ptr != end) refuseAsNumber(item.line, t, dtype);
            return value;
        }
    }

    const std::string& dtype_;
    const std::vector<size_t>& shape_;
    const Failure& fail_;
    const std::string& where_;
    size_t expected_ = 0;
    bool text_ = false;
    bool unicode_ = false;
    size_t width_ = 0;
    size_t itemSize_ = 0;
    ArrayTypeId id_ = ArrayTypeId::None;
    std::unique_ptr<unsigned char, Free> block_;
    size_t capacity_ = 0;
    size_t count_ = 0;
};

constexpr std::array<std::string_view, 5> nodeKeys{"name", "type", "data", "link", "children"};
constexpr std::array<std::string_view, 3> dataKeys{"dtype", "shape", "items"};
constexpr std::array<std::string_view, 2> linkKeys{"file", "path"};

class Reader {
public:
    Reader(Events& events, const Failure& fail) : events_(events), fail_(fail) {}

    std::shared_ptr<Node> tree()
    {
        const Event& first = events_.next();
        if (first.kind == Kind::End) fail_("the file holds no tree");
        begin(first);
        std::shared_ptr<Node> top;
        while (!open_.empty()) {
            const Event& e = events_.next();
            if (open_.back().inChildren) {
                if (e.kind == Kind::SequenceEnd) {
                    open_.back().inChildren = false;
                } else {
                    begin(e);
                }
                continue;
            }
            if (e.kind == Kind::MappingEnd) {
                std::shared_ptr<Node> node = finish();
                open_.pop_back();
                if (open_.empty()) {
                    top = std::move(node);
                } else {
                    attach(std::move(node));
                }
                continue;
            }
            field(e);
        }
        // The document ends here; a second one is refused by the events.
        events_.next();
        return top;
    }

private:
    // A node being read: what its mapping gave so far. The node is made when its first child
    // comes, else at its end.
    struct Open {
        std::string name;
        bool named = false;
        std::string type;
        std::shared_ptr<Data> data;
        bool linked = false;
        std::string linkFile;
        std::string linkPath;
        std::shared_ptr<Node> node;
        unsigned seen = 0;
        bool inChildren = false;
    };

    // The path of the first count open nodes (those named so far).
    std::string pathOf(size_t count) const
    {
        std::string path;
        for (size_t k = 0; k < count; ++k) {
            if (!open_[k].named) continue;
            if (!path.empty()) path += '/';
            path += open_[k].name;
        }
        return path;
    }
    std::string path() const { return pathOf(open_.size()); }
    std::string parentPath() const { return pathOf(open_.size() - 1); }

    // A node's mapping starts with e (the top node's, or a child's in a children list).
    void begin(const Event& e)
    {
        if (e.kind != Kind::MappingStart) {
            const size_t line = e.line;
            if (e.opens()) skip(events_);
            const std::string holder = open_.empty() ? "the file" : "the node";
            fail_.at(path(), holder + " holds a node that is not a mapping (line " + std::to_string(line) + ")");
        }
        if (open_.size() + 1 > limits::maximumDepth) fail_.at(path(), detail::tooDeepMessage());
        if (detail::tooManyNodes(++nodeCount_)) fail_.at(path(), detail::tooManyNodesMessage("the file holds"));
        open_.emplace_back();
    }

    // The key e of a mapping of the keys known: its index. Refuses a key that is no text, one
    // that appears twice, and (after its value) one not known, at the path of the first
    // unknownAt open nodes. (Paths are made for errors only.)
    template <size_t N>
    size_t key(const Event& e, const std::array<std::string_view, N>& known, unsigned& seen, size_t unknownAt)
    {
        // A key is a scalar or a collection (which skip() reads past: e is then another event).
        const size_t line = e.line;
        const bool collection = e.opens();
        if (collection) skip(events_);
        if (collection || e.null) {
            fail_("line " + std::to_string(line) + ": a mapping key is not a text");
        }
        const size_t index = static_cast<size_t>(std::find(known.begin(), known.end(), e.text) - known.begin());
        if (index == N) {
            const std::string name(e.text);
            if (events_.next().opens()) skip(events_);
            fail_.at(pathOf(unknownAt), "line " + std::to_string(line) + ": unknown key '" + name + "'");
        }
        if ((seen & (1u << index)) != 0) {
            fail_("line " + std::to_string(line) + ": the key '" + std::string(e.text) + "' appears twice in a mapping");
        }
        seen |= 1u << index;
        return index;
    }

    // A text value: false for null; refused (at the path of the first at open nodes) when it is
    // no text or not valid UTF-8.
    bool text(const Event& value, const char* key, size_t at, std::string& out)
    {
        // A value is a scalar or a collection.
        const size_t line = value.line;
        if (value.opens()) {
            skip(events_);
            fail_.at(pathOf(at), std::string(key) + " is not a text (line " + std::to_string(line) + ")");
        }
        if (value.null) return false;
        // The parser gives valid UTF-8 only (see readTexts).
        // GCOVR_EXCL_BR_START: the parser's text is valid UTF-8
        if (!core_detail::utf8::isValid(value.text)) {
            fail_.at(pathOf(at), std::string(key) + " is not valid UTF-8 text (line " + std::to_string(line) + ")");
        }
        // GCOVR_EXCL_BR_STOP
        out.assign(value.text);
        return true;
    }

    // A value that must be a collection of the kind wanted, or null: false for null, refused
    // (after reading it to its end) when it is neither.
    bool collection(const Event& value, Kind wanted, const char* refusal)
    {
        if (value.kind == wanted) return true;
        if (value.kind == Kind::Scalar && value.null) return false;
        if (value.opens()) skip(events_);
        fail_.at(path(), refusal);
    }

    // One field of the node being read: its key e, then its value.
    void field(const Event& e)
    {
        Open& node = open_.back();
        const size_t parent = open_.size() - 1;
        const size_t index = key(e, nodeKeys, node.seen, parent);
        const Event& value = events_.next();
        switch (index) {
        case 0: {
            std::string name;
            if (!text(value, "name", parent, name)) noName();
            if (name.find('/') != std::string::npos) {
                fail_.at(parentPath(), "the node name '" + name + "' holds a '/'");
            }
            node.name = std::move(name);
            node.named = true;
            if (node.node) node.node->setName(node.name);
            break;
        }
        case 1:
            text(value, "type", open_.size(), node.type);
            if (node.node) node.node->setType(node.type);
            break;
        case 2:
            if (collection(value, Kind::MappingStart, "data is not a mapping")) node.data = data(path());
            break;
        case 3:
            if (collection(value, Kind::MappingStart, "link is not a mapping")) link(node);
            break;
        default:
            if (collection(value, Kind::SequenceStart, "children is not a list")) {
                made(node);
                node.inChildren = true;
            }
            break;
        }
    }

    // The node of what its mapping gave so far, made once.
    Node& made(Open& open)
    {
        if (!open.node) open.node = std::make_shared<Node>(open.name, open.type);
        return *open.node;
    }

    // The node whose mapping has ended.
    std::shared_ptr<Node> finish()
    {
        Open& open = open_.back();
        if (!open.named) noName();
        Node& node = made(open);
        if (open.data) node.setData(open.data);
        if (open.linked) node.setLinkTarget(open.linkFile, open.linkPath);
        return std::move(open.node);
    }

    // Adds a node that has ended to the node open above it.
    void attach(std::shared_ptr<Node> node)
    {
        Open& parent = open_.back();
        const std::string name = node->name();
        const Node* added = node.get();
        made(parent).addChild(std::move(node));
        if (added->name() != name) {
            fail_.at(path(), "two children are named '" + name + "'");
        }
    }

    [[noreturn]] void noName() const
    {
        const std::string parent = parentPath();
        fail_.at(parent, (open_.size() > 1 ? "a child of " + parent : std::string("the top node")) + " has no name");
    }

    void link(Open& node)
    {
        const size_t at = open_.size();
        unsigned seen = 0;
        bool hasFile = false;
        bool hasPath = false;
        for (;;) {
            const Event& e = events_.next();
            if (e.kind == Kind::MappingEnd) break;
            const size_t index = key(e, linkKeys, seen, at);
            const Event& value = events_.next();
            if (index == 0) {
                hasFile = text(value, "file", at, node.linkFile);
            } else {
                hasPath = text(value, "path", at, node.linkPath);
            }
        }
        if (!hasFile) fail_.at(path(), "the link has no file");
        if (!hasPath) fail_.at(path(), "the link has no path");
        if (node.linkPath.empty()) fail_.at(path(), "the link has no target path");
        node.linked = true;
    }

    std::shared_ptr<Data> data(const std::string& where)
    {
        unsigned seen = 0;
        std::string dtype;
        bool hasDtype = false;
        std::vector<size_t> shape;
        bool hasShape = false;
        std::optional<Items> items;
        std::optional<Recorded> recorded;
        for (;;) {
            const Event& e = events_.next();
            if (e.kind == Kind::MappingEnd) break;
            const size_t index = key(e, dataKeys, seen, open_.size());
            const Event& value = events_.next();
            if (index == 0) {
                hasDtype = text(value, "dtype", open_.size(), dtype);
            } else if (index == 1) {
                if (value.kind != Kind::SequenceStart) {
                    if (value.opens()) skip(events_);
                    fail_.at(where, "the shape is not a list");
                }
                const auto refused = [&](size_t line) {
                    fail_.at(where, "line " + std::to_string(line) + ": the extent '' is not a count");
                };
                for (;;) {
                    const Event* extent = nextScalarItem(events_, refused);
                    if (extent == nullptr) break;
                    shape.push_back(extentOf(*extent, where));
                }
                hasShape = true;
            } else {
                if (value.kind != Kind::SequenceStart) {
                    if (value.opens()) skip(events_);
                    fail_.at(where, "the items are not a list");
                }
                if (hasDtype && hasShape) {
                    items.emplace(dtype, shape, fail_, where);
                    items->read(events_);
                } else {
                    recorded.emplace();
                    recorded->record(events_);
                }
            }
        }
        if (!hasDtype) fail_.at(where, "the data has no dtype");
        if (!hasShape) fail_.at(where, "the shape is not a list");
        if (!items && !recorded) fail_.at(where, "the items are not a list");
        if (recorded) {
            items.emplace(dtype, shape, fail_, where);
            items->read(*recorded);
        }
        return items->finish();
    }

    // An extent: a count (extent is a scalar: nextScalarItem refuses collections).
    size_t extentOf(const Event& extent, const std::string& where) const
    {
        size_t value = 0;
        if (!countOf(extent, value)) {
            fail_.at(where, "line " + std::to_string(extent.line) + ": the extent '" + std::string(extent.text) +
                                "' is not a count");
        }
        return value;
    }

    Events& events_;
    const Failure& fail_;
    size_t nodeCount_ = 0;
    std::vector<Open> open_;
};

}  // namespace

std::shared_ptr<Node> read(const std::string& filename)
{
    const Failure fail("yaml", filename);
    // Regular files only, and no more of the file than its size at open.
    const detail::InputFile input(fail);
    try {
        Events events(input, fail);
        return Reader(events, fail).tree();
    } catch (const detail::MemoryFailure&) {
        throw;
    } catch (const std::bad_alloc&) {
        fail.outOfMemory({});
    }
}

}  // namespace io::yaml
