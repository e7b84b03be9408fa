// The printing of a tree: one line a node, its type, data and link, children drawn below it.

#include <cstring>
#include <ostream>
#include <sstream>

#include "core/Node.hpp"
#include "array/dispatch.hpp"
#include "tree/node_data.hpp"

namespace {

// What a line of printTree shows of a node's data (some data: not none).
std::string describeData(const Data& data)
{
    // A string datum is shown as its quoted text, with no dtype or shape.
    if (data.hasString()) return " '" + data.extractString() + "'";
    std::string shape;
    // The extents are joined by commas, so a 2 by 3 array shows as "(2, 3)".
    for (size_t e : data.shape()) shape += (shape.empty() ? "" : ", ") + std::to_string(e);
    std::string text = " ";
    text += data.dtype();
    text += " (" + shape + ")";
    const tree_detail::SingleItem single = tree_detail::singleItemOf(data);
    // A value is appended only for an array of exactly one item in memory.
    if (single.item != nullptr) {
        text += core_detail::dispatchNumberOrBool(single.typeId, [&](auto tag) {
            using T = typename decltype(tag)::type;
            T item;
            // The item is copied into a local T instead of read through a cast pointer, which
            // works whatever the alignment of the address.
            std::memcpy(&item, single.item, sizeof(T));
            std::ostringstream value;
            if constexpr (std::is_same_v<T, bool>) {
                value << " = " << (item ? "true" : "false");
            } else {
                // The unary plus promotes one-byte integer types, so they print as numbers, not
                // characters.
                value << " = " << +item;
            }
            return value.str();
        });
    }
    return text;
}

std::string describe(const Node& node)
{
    std::string text = node.name();
    if (!node.type().empty()) text += " [" + node.type() + "]";
    if (!node.noData()) text += describeData(node.data());
    if (node.hasLinkTarget()) text += " -> " + node.linkTargetFile() + ":" + node.linkTargetPath();
    return text;
}


}  // namespace

// Walks the tree depth-first with an explicit stack instead of recursion, building one line per
// node.
std::string Node::printTree(int maxDepth, const std::string& highlightedPath, int depth, bool last,
                            const std::string& prefix) const
{
    struct Line {
        const Node* node;
        int level;
        bool last;
        std::string prefix;
    };
    // The node at highlightedPath, a path from the root of this node's tree.
    const Node* highlighted = highlightedPath.empty() ? nullptr : findFromTop(highlightedPath);
    std::string text;
    std::vector<Line> pending{{this, 0, last, prefix}};
    while (!pending.empty()) {
        Line line = std::move(pending.back());
        pending.pop_back();
        // The top line gets no connector only when depth is 0: a root printed at depth 0 starts
        // bare, its children with a connector.
        const bool connector = static_cast<long>(depth) + line.level > 0;
        if (!text.empty()) text += '\n';
        text += line.prefix;
        if (connector) text += line.last ? "└── " : "├── ";
        text += describe(*line.node);
        if (line.node == highlighted) text += "  <<";
        const auto& children = line.node->kids();
        if (children.empty()) continue;
        // At maxDepth the children are counted, not walked: with maxDepth 0, a node of 3 children
        // ends in " (3 children not shown)".
        if (line.level >= maxDepth) {
            text += " (" + std::to_string(children.size()) + " children not shown)";
            continue;
        }
        // Below a node that is not its parent's last child, the vertical bar carries on past its
        // subtree to its next sibling.
        const std::string childPrefix = line.prefix + (connector ? (line.last ? "    " : "│   ") : "");
        // Children are pushed last first, so the first child is popped, and printed, first.
        for (size_t i = children.size(); i-- > 0;) {
            pending.push_back({children[i].get(), line.level + 1, i + 1 == children.size(), childPrefix});
        }
    }
    return text;
}

std::ostream& operator<<(std::ostream& os, const std::shared_ptr<Node>& node)
{
    if (!node) return os << "None";
    return os << node->printTree();
}
