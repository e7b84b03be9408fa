// Searches below a node: children and descendants within a depth by name, type or data, exact,
// by regular expression (RE2) or by shell pattern, first match or all matches.

#include "core/Navigation.hpp"

#include <fnmatch.h>

#include <re2/re2.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "core/Node.hpp"
#include "core/utils.hpp"
#include "tree/node_data.hpp"

namespace {

const char* requireText(const char* text, const char* operation)
{
    if (text == nullptr) throw std::invalid_argument(std::string(operation) + ": the text must not be null");
    return text;
}

// A pattern or text as it appears in a message: long ones are cut.
std::string shown(const std::string& text) { return utils::clipStringIfTooLong(text, 80); }

// RE2 matches in time linear in the text, but with a factor up to the size of the compiled
// pattern when its fast automaton runs out of memory (a long pattern against a long text). A
// match whose text length times pattern size exceeds this bound is refused, so that no search
// runs for more than a moment on any one node.
constexpr size_t matchWorkLimit = size_t{1} << 24;

// A regular expression in RE2's Perl-like flavour (no backreferences, no lookaround), matched
// anywhere in a text (anchor with ^ and $), byte by byte; $ matches at the very end only, and
// . matches anything but a newline.
class SearchRegex {
public:
    SearchRegex(const std::string& pattern, const char* operation)
        : regex_(pattern, options()), operation_(operation)
    {
        if (!regex_.ok()) {
            // RE2's message repeats the pattern (or a part of it): only its kind is kept.
            const std::string& error = regex_.error();
            throw std::invalid_argument(operation_ + ": invalid regular expression '" + shown(pattern) +
                                        "': " + shown(error.substr(0, error.find(':'))));
        }
        programSize_ = static_cast<size_t>(std::max(regex_.ProgramSize(), 1));
    }
    SearchRegex(const SearchRegex&) = delete;
    SearchRegex& operator=(const SearchRegex&) = delete;

    // True when the expression matches a part of text; refuses a text too long for the
    // pattern's size (see matchWorkLimit), naming the pattern and the text.
    bool search(const std::string& text) const
    {
        if (text.size() > matchWorkLimit / programSize_) {
            throw std::invalid_argument(operation_ + ": regular expression '" + shown(regex_.pattern()) +
                                        "' is too large to search the " + std::to_string(text.size()) +
                                        "-character text '" + shown(text) + "'");
        }
        return RE2::PartialMatch(text, regex_);
    }

private:
    static RE2::Options options()
    {
        RE2::Options options;
        options.set_encoding(RE2::Options::EncodingLatin1);
        options.set_log_errors(false);
        return options;
    }

    RE2 regex_;
    std::string operation_;
    size_t programSize_ = 1;
};

// The whole text matches the shell pattern.
bool globMatches(const std::string& pattern, const std::string& text)
{
    // fnmatch stops at a NUL byte; a text holding one cannot be matched as a whole.
    if (text.find('\0') != std::string::npos || pattern.find('\0') != std::string::npos) return false;
    return fnmatch(pattern.c_str(), text.c_str(), 0) == 0;
}

// The text of a one-item string array; false for any other data.
bool textOf(const Data& data, std::string& text)
{
    if (!data.hasString() || data.size() != 1) return false;
    text = data.extractString();
    return true;
}

bool hasText(const Node& node, const std::string& wanted)
{
    std::string text;
    return !node.noData() && textOf(node.data(), text) && text == wanted;
}

bool textMatchesGlob(const Node& node, const std::string& pattern)
{
    std::string text;
    return !node.noData() && textOf(node.data(), text) && globMatches(pattern, text);
}

// One item of T's own element type, equal to value.
template <typename T>
bool hasScalar(const Node& node, const T& value)
{
    if (node.noData()) return false;
    const tree_detail::SingleItem single = tree_detail::singleItemOf(node.data());
    if (single.item == nullptr || single.typeId != ArrayElement<T>::id) return false;
    // A bool item is read as its byte.
    if constexpr (std::is_same_v<T, bool>) {
        unsigned char byte;
        std::memcpy(&byte, single.item, 1);
        return (byte != 0) == value;
    } else {
        T item;
        std::memcpy(&item, single.item, sizeof(T));
        return item == value;
    }
}

// Name, type and text, where an empty one matches anything.
bool sameOrAny(const std::string& wanted, const std::string& actual) { return wanted.empty() || wanted == actual; }

}  // namespace

Navigation::Navigation(const Node& start) : start_(&start) {}

Navigation::~Navigation() = default;

std::shared_ptr<Node> Navigation::firstChild(const Match& match) const
{
    for (const auto& child : start_->children()) {
        if (match(*child)) return child;
    }
    return nullptr;
}

std::vector<std::shared_ptr<Node>> Navigation::collect(const Match& match, unsigned long depth, bool firstOnly) const
{
    std::vector<std::shared_ptr<Node>> found;
    if (depth == 0) return found;
    // Depth first in child order, without recursion so that deep trees cannot exhaust the stack.
    // The walk holds the tree's own pointers, which stay put while nothing changes the tree: a
    // node's count is taken only for a match.
    std::vector<std::pair<const std::shared_ptr<Node>*, unsigned long>> pending;
    const auto& top = start_->children();
    for (auto it = top.rbegin(); it != top.rend(); ++it) pending.emplace_back(&*it, 1);
    while (!pending.empty()) {
        const auto [node, level] = pending.back();
        pending.pop_back();
        if (match(**node)) {
            found.push_back(*node);
            if (firstOnly) break;
        }
        if (level < depth) {
            const auto& children = (*node)->children();
            for (auto it = children.rbegin(); it != children.rend(); ++it) pending.emplace_back(&*it, level + 1);
        }
    }
    return found;
}

std::shared_ptr<Node> Navigation::first(const Match& match, unsigned long depth) const
{
    auto found = collect(match, depth, true);
    return found.empty() ? nullptr : found.front();
}

// Children.

std::shared_ptr<Node> Navigation::childByName(const std::string& name) const
{
    return start_->findChild(name);
}

std::shared_ptr<Node> Navigation::childByType(const std::string& type) const
{
    return firstChild([&](const Node& n) { return n.type() == type; });
}

std::shared_ptr<Node> Navigation::childByData(const std::string& data) const
{
    return firstChild([&](const Node& n) { return hasText(n, data); });
}

std::shared_ptr<Node> Navigation::childByData(const char* data) const
{
    return childByData(std::string(requireText(data, "childByData")));
}

template <typename T>
    requires ArrayItemType<T>
std::shared_ptr<Node> Navigation::childByData(const T& value) const
{
    return firstChild([&](const Node& n) { return hasScalar(n, value); });
}

// First match within a depth.

std::shared_ptr<Node> Navigation::byName(const std::string& name, const unsigned long& depth) const
{
    return first([&](const Node& n) { return n.name() == name; }, depth);
}

std::shared_ptr<Node> Navigation::byNameRegex(const std::string& pattern, const unsigned long& depth) const
{
    const SearchRegex re(pattern, "byNameRegex");
    return first([&](const Node& n) { return re.search(n.name()); }, depth);
}

std::shared_ptr<Node> Navigation::byNameGlob(const std::string& pattern, const unsigned long& depth) const
{
    return first([&](const Node& n) { return globMatches(pattern, n.name()); }, depth);
}

std::shared_ptr<Node> Navigation::byType(const std::string& type, const unsigned long& depth) const
{
    return first([&](const Node& n) { return n.type() == type; }, depth);
}

std::shared_ptr<Node> Navigation::byTypeRegex(const std::string& pattern, const unsigned long& depth) const
{
    const SearchRegex re(pattern, "byTypeRegex");
    return first([&](const Node& n) { return re.search(n.type()); }, depth);
}

std::shared_ptr<Node> Navigation::byTypeGlob(const std::string& pattern, const unsigned long& depth) const
{
    return first([&](const Node& n) { return globMatches(pattern, n.type()); }, depth);
}

std::shared_ptr<Node> Navigation::byData(const std::string& data, const unsigned long& depth) const
{
    return first([&](const Node& n) { return hasText(n, data); }, depth);
}

std::shared_ptr<Node> Navigation::byData(const char* data, const unsigned long& depth) const
{
    return byData(std::string(requireText(data, "byData")), depth);
}

template <typename T>
    requires ArrayItemType<T>
std::shared_ptr<Node> Navigation::byData(const T& value, const unsigned long& depth) const
{
    return first([&](const Node& n) { return hasScalar(n, value); }, depth);
}

std::shared_ptr<Node> Navigation::byDataGlob(const std::string& pattern, const unsigned long& depth) const
{
    return first([&](const Node& n) { return textMatchesGlob(n, pattern); }, depth);
}

// All matches within a depth.

std::vector<std::shared_ptr<Node>> Navigation::allByName(const std::string& name, const unsigned long& depth) const
{
    return collect([&](const Node& n) { return n.name() == name; }, depth, false);
}

std::vector<std::shared_ptr<Node>> Navigation::allByNameRegex(const std::string& pattern,
                                                              const unsigned long& depth) const
{
    const SearchRegex re(pattern, "allByNameRegex");
    return collect([&](const Node& n) { return re.search(n.name()); }, depth, false);
}

std::vector<std::shared_ptr<Node>> Navigation::allByNameGlob(const std::string& pattern,
                                                             const unsigned long& depth) const
{
    return collect([&](const Node& n) { return globMatches(pattern, n.name()); }, depth, false);
}

std::vector<std::shared_ptr<Node>> Navigation::allByType(const std::string& type, const unsigned long& depth) const
{
    return collect([&](const Node& n) { return n.type() == type; }, depth, false);
}

std::vector<std::shared_ptr<Node>> Navigation::allByTypeRegex(const std::string& pattern,
                                                              const unsigned long& depth) const
{
    const SearchRegex re(pattern, "allByTypeRegex");
    return collect([&](const Node& n) { return re.search(n.type()); }, depth, false);
}

std::vector<std::shared_ptr<Node>> Navigation::allByTypeGlob(const std::string& pattern,
                                                             const unsigned long& depth) const
{
    return collect([&](const Node& n) { return globMatches(pattern, n.type()); }, depth, false);
}

std::vector<std::shared_ptr<Node>> Navigation::allByData(const std::string& data, const unsigned long& depth) const
{
    return collect([&](const Node& n) { return hasText(n, data); }, depth, false);
}

std::vector<std::shared_ptr<Node>> Navigation::allByData(const char* data, const unsigned long& depth) const
{
    return allByData(std::string(requireText(data, "allByData")), depth);
}

template <typename T>
    requires ArrayItemType<T>
std::vector<std::shared_ptr<Node>> Navigation::allByData(const T& value, const unsigned long& depth) const
{
    return collect([&](const Node& n) { return hasScalar(n, value); }, depth, false);
}

std::vector<std::shared_ptr<Node>> Navigation::allByDataGlob(const std::string& pattern,
                                                             const unsigned long& depth) const
{
    return collect([&](const Node& n) { return textMatchesGlob(n, pattern); }, depth, false);
}

// Name, type and data together.

std::shared_ptr<Node> Navigation::byAnd(const std::string& name, const std::string& type, const std::string& data,
                                        const unsigned long& depth) const
{
    return first(
        [&](const Node& n) {
            return sameOrAny(name, n.name()) && sameOrAny(type, n.type()) && (data.empty() || hasText(n, data));
        },
        depth);
}

std::shared_ptr<Node> Navigation::byAnd(const char* name, const char* type, const char* data,
                                        const unsigned long& depth) const
{
    return byAnd(std::string(requireText(name, "byAnd")), std::string(requireText(type, "byAnd")),
                 std::string(requireText(data, "byAnd")), depth);
}

template <typename T>
    requires ArrayItemType<T>
std::shared_ptr<Node> Navigation::byAnd(const std::string& name, const std::string& type, const T& data,
                                        const unsigned long& depth) const
{
    return first(
        [&](const Node& n) { return sameOrAny(name, n.name()) && sameOrAny(type, n.type()) && hasScalar(n, data); },
        depth);
}

std::vector<std::shared_ptr<Node>> Navigation::allByAnd(const std::string& name, const std::string& type,
                                                        const std::string& data, const unsigned long& depth) const
{
    return collect(
        [&](const Node& n) {
            return sameOrAny(name, n.name()) && sameOrAny(type, n.type()) && (data.empty() || hasText(n, data));
        },
        depth, false);
}

std::vector<std::shared_ptr<Node>> Navigation::allByAnd(const char* name, const char* type, const char* data,
                                                        const unsigned long& depth) const
{
    return allByAnd(std::string(requireText(name, "allByAnd")), std::string(requireText(type, "allByAnd")),
                    std::string(requireText(data, "allByAnd")), depth);
}

template <typename T>
    requires ArrayItemType<T>
std::vector<std::shared_ptr<Node>> Navigation::allByAnd(const std::string& name, const std::string& type,
                                                        const T& data, const unsigned long& depth) const
{
    return collect(
        [&](const Node& n) { return sameOrAny(name, n.name()) && sameOrAny(type, n.type()) && hasScalar(n, data); },
        depth, false);
}

// The scalar searches for the eleven element types.
#define CORE_NAVIGATION_SCALAR_SEARCHES(T, ...)                                                                   \
    template std::shared_ptr<Node> Navigation::childByData<T>(const T&) const;                                    \
    template std::shared_ptr<Node> Navigation::byData<T>(const T&, const unsigned long&) const;                   \
    template std::vector<std::shared_ptr<Node>> Navigation::allByData<T>(const T&, const unsigned long&) const;   \
    template std::shared_ptr<Node> Navigation::byAnd<T>(const std::string&, const std::string&, const T&,        \
                                                        const unsigned long&) const;                              \
    template std::vector<std::shared_ptr<Node>> Navigation::allByAnd<T>(const std::string&, const std::string&,  \
                                                                        const T&, const unsigned long&) const;

CORE_ELEMENT_TYPES(CORE_NAVIGATION_SCALAR_SEARCHES)
#undef CORE_NAVIGATION_SCALAR_SEARCHES
