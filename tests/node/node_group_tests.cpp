// Trees written as expressions with the node operators / and +, and node groups.

#include <memory>
#include <string>
#include <vector>

#include "array_support/node.hpp"
#include "core/NodeGroup.hpp"
#include "tests/common/item_checks.hpp"
#include "tests/common/nodes.hpp"
#include "tests/node/node_tests.hpp"

using checks::fail;
using checks::newNodes;

namespace node_group_tests {

bool parentIs(const std::shared_ptr<Node>& node, const std::shared_ptr<Node>& parent)
{
    // Compares through lock(), so a node with no parent only matches an empty parent pointer.
    return node->parent().lock() == parent;
}

}  // namespace node_group_tests

void test_operator_plus_attachToFirstParent()
{
    auto [a, b, c, d] = newNodes({"a", "b", "c", "d"});
    b->attachTo(a, -1, true);
    d->attachTo(c, -1, true);
    { const NodeGroup group = b + c + d; }
    if (!node_group_tests::parentIs(b, a)) fail("expected b parent to be a");
    if (!node_group_tests::parentIs(c, a)) fail("expected c parent to be a");
    if (!node_group_tests::parentIs(d, a)) fail("expected d parent to be a");
    const auto& children = a->children();
    if (children.size() != 3) fail("expected a to have 3 children");
    // The children are expected to stay in operand order after a's existing child b.
    if (children[0] != b) fail("expected child 0 to be b");
    if (children[1] != c) fail("expected child 1 to be c");
    if (children[2] != d) fail("expected child 2 to be d");
}

void test_operator_div_addChild_chain()
{
    auto [a, b, c] = newNodes({"a", "b", "c"});
    // Each / attaches its right operand under its left one and returns the right operand, so the
    // chain nests c under b under a.
    auto result = a / b / c;
    if (result != c) fail("expected a/b/c to return c");
    if (!node_group_tests::parentIs(b, a)) fail("expected b parent to be a");
    if (!node_group_tests::parentIs(c, b)) fail("expected c parent to be b");
}

void test_operator_div_with_plus_group()
{
    auto [a, b, c, d, e] = newNodes({"a", "b", "c", "d", "e"});
    const NodeGroup group = c + d + e;
    // Dividing by a group is expected to attach every member under b, in group order, and to
    // return the last member.
    auto result = (a / b) / group;
    if (result != e) fail("expected a/b/(c+d+e) to return e");
    if (!node_group_tests::parentIs(b, a)) fail("expected b parent to be a");
    if (!node_group_tests::parentIs(c, b)) fail("expected c parent to be b");
    if (!node_group_tests::parentIs(d, b)) fail("expected d parent to be b");
    if (!node_group_tests::parentIs(e, b)) fail("expected e parent to be b");
    const auto& children = b->children();
    if (children.size() != 3) fail("expected b to have 3 children");
    if (children[0] != c) fail("expected child 0 to be c");
    if (children[1] != d) fail("expected child 1 to be d");
    if (children[2] != e) fail("expected child 2 to be e");
}

void test_operator_nested_expression_tree()
{
    auto [a, b, c, d, e, f, g, h] = newNodes({"a", "b", "c", "d", "e", "f", "g", "h"});
    // In this expression / binds tighter than +. The expected tree is recorded in the paths below,
    // and the result is d, the last term of the outermost group.
    auto result = a / (b + c / (e + f / g + h) + d);
    if (result != d) fail("expected expression to return d");
    const std::vector<std::string> expected{"a", "a/b", "a/c", "a/c/e", "a/c/f", "a/c/f/g", "a/c/h", "a/d"};
    // descendants is expected to list a node before its children, with siblings in insertion
    // order, in the same order as the expected paths.
    const auto nodes = a->descendants();
    if (nodes.size() != expected.size()) fail("unexpected number of descendants");
    for (size_t i = 0; i < expected.size(); ++i) {
        const std::string path = nodes[i]->path();
        if (path != expected[i]) {
            fail("unexpected path at index " + std::to_string(i) + ": got '" + path + "' expected '" + expected[i] +
                 "'");
        }
    }
}

void test_nodes_accessor()
{
    auto [a, b] = newNodes({"a", "b"});
    const NodeGroup group = a + b;
    const auto& nodes = group.nodes();
    // nodes() is expected to keep operand order.
    if (nodes.size() != 2) fail("expected 2 grouped nodes");
    if (nodes[0] != a) fail("expected first node to be a");
    if (nodes[1] != b) fail("expected second node to be b");
}

void test_empty_group()
{
    // The group is built explicitly from an empty vector.
    const NodeGroup group(std::vector<std::shared_ptr<Node>>{});
    if (!group.empty()) fail("default group should be empty");
}
