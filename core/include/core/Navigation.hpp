#pragma once

// Navigation, the searches below a node by name, type and data.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ArrayType.hpp"
#include "core/export.hpp"

class Node;

// Searches below a start node by name, type and data.
//
// The start node itself is never a result. A search with a depth looks at most depth levels
// below the start node: 1 reaches its children, 2 also their children, and so on; depth 0
// finds nothing. Nodes are visited depth first in child order, each before its children, and
// an all-matches search lists its results in that order; a first-match search returns the
// first of them. Results are the tree's own nodes, never copies. No match gives a null
// pointer or an empty vector.
//
// Names and types match a regular expression (Perl-like, without backreferences or lookaround,
// byte by byte, in time linear in the text) when the expression matches any part of them
// (anchor with ^ and $ for the whole text); a text too long for the size of the pattern is
// refused with std::invalid_argument. A glob pattern (*, ?, [...]) must cover the whole
// text. Text data matches a node holding a one-item string array with that text; a scalar
// matches a node holding one item of the scalar's own element type with that value. Data of
// any other kind, and nodes without data, never match and are passed over. An invalid regular
// expression and a null C string are refused with std::invalid_argument.
class CORE_API Navigation {
public:
    explicit Navigation(const Node& start);
    virtual ~Navigation();

    // Among the children of the start node only.
    std::shared_ptr<Node> childByName(const std::string& name) const;
    std::shared_ptr<Node> childByType(const std::string& type) const;
    std::shared_ptr<Node> childByData(const std::string& data) const;
    std::shared_ptr<Node> childByData(const char* data) const;
    template <typename T>
        requires ArrayItemType<T>
    std::shared_ptr<Node> childByData(const T& value) const;

    std::shared_ptr<Node> byName(const std::string& name, const unsigned long& depth) const;
    std::shared_ptr<Node> byNameRegex(const std::string& pattern, const unsigned long& depth) const;
    std::shared_ptr<Node> byNameGlob(const std::string& pattern, const unsigned long& depth) const;
    std::shared_ptr<Node> byType(const std::string& type, const unsigned long& depth) const;
    std::shared_ptr<Node> byTypeRegex(const std::string& pattern, const unsigned long& depth) const;
    std::shared_ptr<Node> byTypeGlob(const std::string& pattern, const unsigned long& depth) const;
    std::shared_ptr<Node> byData(const std::string& data, const unsigned long& depth) const;
    std::shared_ptr<Node> byData(const char* data, const unsigned long& depth) const;
    template <typename T>
        requires ArrayItemType<T>
    std::shared_ptr<Node> byData(const T& value, const unsigned long& depth) const;
    std::shared_ptr<Node> byDataGlob(const std::string& pattern, const unsigned long& depth) const;

    std::vector<std::shared_ptr<Node>> allByName(const std::string& name, const unsigned long& depth) const;
    std::vector<std::shared_ptr<Node>> allByNameRegex(const std::string& pattern, const unsigned long& depth) const;
    std::vector<std::shared_ptr<Node>> allByNameGlob(const std::string& pattern, const unsigned long& depth) const;
    std::vector<std::shared_ptr<Node>> allByType(const std::string& type, const unsigned long& depth) const;
    std::vector<std::shared_ptr<Node>> allByTypeRegex(const std::string& pattern, const unsigned long& depth) const;
    std::vector<std::shared_ptr<Node>> allByTypeGlob(const std::string& pattern, const unsigned long& depth) const;
    std::vector<std::shared_ptr<Node>> allByData(const std::string& data, const unsigned long& depth) const;
    std::vector<std::shared_ptr<Node>> allByData(const char* data, const unsigned long& depth) const;
    template <typename T>
        requires ArrayItemType<T>
    std::vector<std::shared_ptr<Node>> allByData(const T& value, const unsigned long& depth) const;
    std::vector<std::shared_ptr<Node>> allByDataGlob(const std::string& pattern, const unsigned long& depth) const;

    // Name, type and data all equal; an empty name, type or text matches every node.
    std::shared_ptr<Node> byAnd(const std::string& name, const std::string& type, const std::string& data,
                                const unsigned long& depth) const;
    std::shared_ptr<Node> byAnd(const char* name, const char* type, const char* data,
                                const unsigned long& depth) const;
    template <typename T>
        requires ArrayItemType<T>
    std::shared_ptr<Node> byAnd(const std::string& name, const std::string& type, const T& data,
                                const unsigned long& depth) const;
    std::vector<std::shared_ptr<Node>> allByAnd(const std::string& name, const std::string& type,
                                                const std::string& data, const unsigned long& depth) const;
    std::vector<std::shared_ptr<Node>> allByAnd(const char* name, const char* type, const char* data,
                                                const unsigned long& depth) const;
    template <typename T>
        requires ArrayItemType<T>
    std::vector<std::shared_ptr<Node>> allByAnd(const std::string& name, const std::string& type, const T& data,
                                                const unsigned long& depth) const;

private:
    using Match = std::function<bool(const Node&)>;

    std::shared_ptr<Node> firstChild(const Match& match) const;
    // The matching nodes down to depth, stopping at the first one when firstOnly is set.
    std::vector<std::shared_ptr<Node>> collect(const Match& match, unsigned long depth, bool firstOnly) const;
    std::shared_ptr<Node> first(const Match& match, unsigned long depth) const;

    const Node* start_;
};
