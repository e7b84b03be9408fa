// Groups of nodes, and the operators that build trees with them: parent / child, parent / group,
// node + node.

#include "core/NodeGroup.hpp"

#include <stdexcept>

#include "core/Node.hpp"

namespace {

// Throws std::invalid_argument with the operation's name in front, such as "operator+: null node",
// so each caller reports where the null came in.
void requireNode(const std::shared_ptr<Node>& node, const char* operation)
{
    if (!node) throw std::invalid_argument(std::string(operation) + ": null node");
}

}  // namespace

NodeGroup::NodeGroup(std::vector<std::shared_ptr<Node>> nodes) : nodes_(std::move(nodes))
{
    // Every member is checked after the move, so a group holding a null node is never built.
    for (const auto& node : nodes_) requireNode(node, "NodeGroup");
}

NodeGroup::~NodeGroup() = default;

bool NodeGroup::empty() const { return nodes_.empty(); }

const std::vector<std::shared_ptr<Node>>& NodeGroup::nodes() const { return nodes_; }

void NodeGroup::append(std::shared_ptr<Node> node)
{
    requireNode(node, "NodeGroup::append");
    nodes_.push_back(std::move(node));
}

std::shared_ptr<Node> operator/(const std::shared_ptr<Node>& parent, const std::shared_ptr<Node>& child)
{
    requireNode(parent, "operator/");
    requireNode(child, "operator/");
    // Returns child, not parent, so a chain such as (a / b) / c hangs b under a and then c under
    // b.
    parent->addChild(child, false, -1);
    return child;
}

std::shared_ptr<Node> operator/(const std::shared_ptr<Node>& parent, const NodeGroup& group)
{
    requireNode(parent, "operator/");
    std::vector<std::shared_ptr<Node>> tops;
    for (const auto& member : group.nodes()) {
        // The topmost node above the member, stopping below parent when the member already
        // hangs under it.
        std::shared_ptr<Node> top = member;
        // Climbs from the member while it has a parent: for m under q under r, top goes m, q, r;
        // if q's parent is parent itself, the climb stops at q.
        for (auto up = top->parent().lock(); up && up != parent; up = top->parent().lock()) top = std::move(up);
        // Refused before the first change: a member whose tree holds parent above it.
        for (auto p = parent; p; p = p->parent().lock()) {
            if (p == top) {
                throw std::invalid_argument("operator/: node '" + member->path() + "' belongs to a tree above '" +
                                            parent->path() + "' and cannot be put under it");
            }
        }
        tops.push_back(std::move(top));
    }
    for (const auto& top : tops) parent->addChild(top, false, -1);
    // The last member is returned so that a chain can go on from it; an empty group gives null.
    return group.empty() ? nullptr : group.nodes().back();
}

NodeGroup operator+(const std::shared_ptr<Node>& first, const std::shared_ptr<Node>& second)
{
    requireNode(first, "operator+");
    requireNode(second, "operator+");
    // When first already has a parent, second is added under that parent as its sibling; otherwise
    // the two stay apart until the group is put under a node with operator/.
    if (auto parent = first->parent().lock()) parent->addChild(second, false, -1);
    return NodeGroup({first, second});
}

NodeGroup operator+(NodeGroup group, const std::shared_ptr<Node>& node)
{
    requireNode(node, "operator+");
    if (!group.empty()) {
        // The group's first member decides the parent for the new node, as first does in the
        // two-node form; on an empty group the node is only appended.
        if (auto parent = group.nodes().front()->parent().lock()) parent->addChild(node, false, -1);
    }
    group.append(node);
    return group;
}
