#pragma once

// Tree building and result checks shared by the search tests.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "array_support/node.hpp"
#include "tests/common/item_checks.hpp"
#include "core/Navigation.hpp"
#include "core/Node.hpp"

namespace navigation_checks {

using NodePtr = std::shared_ptr<Node>;
using Nodes = std::vector<NodePtr>;

// A search depth past every tree of the tests.
constexpr unsigned long deep = 100;

// A failed expectation of a child search; Python sees a RuntimeError.
using checks::failRuntime;

// Makes node the last child of parent.
inline void attach(const NodePtr& node, const NodePtr& parent) { node->attachTo(parent, -1, true); }

// A new node without data, the last child of parent when there is one.
inline NodePtr grow(const std::string& name, const std::string& type, const NodePtr& parent)
{
    NodePtr node = newNode(name, type, nullptr);
    if (parent) attach(node, parent);
    return node;
}

inline bool isNamed(const NodePtr& found, const std::string& name) { return found && found->name() == name; }

inline bool isTyped(const NodePtr& found, const std::string& type) { return found && found->type() == type; }

inline bool holdsText(const NodePtr& found, const std::string& text)
{
    return found && found->data().hasString() && found->data().extractString() == text;
}

// The very node object that the test made.
inline bool isSame(const NodePtr& found, const NodePtr& expected) { return found && found.get() == expected.get(); }

inline bool isElement(const Nodes& found, size_t i, const NodePtr& expected)
{
    return i < found.size() && isSame(found[i], expected);
}

inline bool isOnly(const Nodes& found, const NodePtr& expected) { return found.size() == 1 && isSame(found[0], expected); }

}  // namespace navigation_checks
