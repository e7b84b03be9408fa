#pragma once

// NodeGroup and the node operators / and + that build trees with it.

#include <memory>
#include <vector>

#include "core/export.hpp"

class Node;

// An ordered group of nodes, as the node operators + and / build and use it.
class CORE_API NodeGroup {
public:
    // Refuses a null node.
    explicit NodeGroup(std::vector<std::shared_ptr<Node>> nodes = {});
    ~NodeGroup();

    bool empty() const;
    const std::vector<std::shared_ptr<Node>>& nodes() const;
    // Appends node at the end of the group; refuses a null node.
    void append(std::shared_ptr<Node> node);

private:
    std::vector<std::shared_ptr<Node>> nodes_;
};

// Attaches child under parent, after its existing children, and returns child.
CORE_API std::shared_ptr<Node> operator/(const std::shared_ptr<Node>& parent, const std::shared_ptr<Node>& child);

// Attaches the members of group under parent in group order and returns the last member (null
// for an empty group). A member that hangs in another tree is brought in with that tree: the
// topmost node above it is attached under parent, and the member stays where it is in it.
// Refuses, before changing anything, a member whose topmost node is parent or an ancestor of it.
CORE_API std::shared_ptr<Node> operator/(const std::shared_ptr<Node>& parent, const NodeGroup& group);

// The group {first, second}; when first has a parent, second is attached under it too.
CORE_API NodeGroup operator+(const std::shared_ptr<Node>& first, const std::shared_ptr<Node>& second);

// The group with node appended; when the group's first node has a parent, node is attached
// under that parent, leaving any parent it had before.
CORE_API NodeGroup operator+(NodeGroup group, const std::shared_ptr<Node>& node);
