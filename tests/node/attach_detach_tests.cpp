// Trees built with addChild and attachTo, and taken apart with detach.

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "array_support/node.hpp"
#include "core/Array.hpp"
#include "tests/common/item_checks.hpp"
#include "tests/common/nodes.hpp"
#include "tests/node/node_tests.hpp"

using checks::fail;
using checks::newNodes;

namespace attach_detach_tests {

// A numbered node of the chains, made like newNode without data.
std::shared_ptr<Node> numberedNode(int i) { return newNode<Array>(std::to_string(i), "", Array(), nullptr); }

// b added below a from the parent's side.
void checkAddChildPath()
{
    // Both nodes come without a parent, so after the add b's path is the two names joined by a
    // slash.
    auto [a, b] = newNodes({"a", "b"});
    a->addChild(b, true, -1);
    if (b->path() != "a/b") fail("expected path 'a/b'");
}

}  // namespace attach_detach_tests

// Both this test and the next run the same shared check.
void test_addChild() { attach_detach_tests::checkAddChildPath(); }

void test_example_addChild() { attach_detach_tests::checkAddChildPath(); }

void test_addChildAsPointer()
{
    auto [a, b] = newNodes({"a", "b"});
    a->addChild(b, true, -1);
    // The path is compared with a const char* instead of a std::string.
    const char* expected = "a/b";
    if (b->path() != expected) fail("expected path 'a/b'");
}

void test_detach_0()
{
    auto a = newNode("a", "", nullptr);
    // Detaching a node that has no parent must simply leave it without one, not fail.
    a->detach();
    if (a->parent().lock()) fail("expected no parent after detachment");
}

void test_detach_1()
{
    auto [a, b] = newNodes({"a", "b"});
    b->attachTo(a, -1, true);
    b->detach();
    if (b->parent().lock()) fail("expected no parent after detachment");
    // Detach must update both sides: b loses its parent, and a's child list no longer holds b.
    const std::vector<std::shared_ptr<Node>> children = a->children();
    if (!children.empty()) fail("expected a to have no children");
    if (b->parent().lock()) fail("expected b to have no parent");
    // Once detached, b becomes a root, so its path is its own name again.
    if (b->path() != "b") fail("expected path of b to be exactly 'b'");
}

void test_attachTo()
{
    auto [a, b] = newNodes({"a", "b"});
    b->attachTo(a, -1, true);
    const std::string path = b->path();
    if (path != "a/b") fail("expected path 'a/b'" + std::string(" but got ") + path);
}

void test_detach_2()
{
    auto a = newNode("a", "", nullptr);
    for (int i = 0; i < 5; ++i) {
        auto child = newNode(std::to_string(i), "", nullptr);
        child->attachTo(a, -1, true);
    }
    // Two calls to children must give the very same node pointers, item by item.
    const std::vector<std::shared_ptr<Node>> first = a->children();
    const std::vector<std::shared_ptr<Node>> second = a->children();
    for (size_t i = 0; i < first.size(); ++i) {
        if (first[i] != second[i]) fail("multiple children views don't points towards same object");
    }
    // Detaching child 2 leaves 0, 1, 3, 4: index i holds name i below 2 and name i+1 from 2 on, so
    // the siblings keep their order.
    first[2]->detach();
    if (a->children().size() != 4) fail("children of a was not updated correctly after detachment");
    for (size_t i = 0; i < a->children().size(); ++i) {
        const std::string expected = std::to_string(i < 2 ? i : i + 1);
        if (a->children()[i]->name() != expected) fail("wrong name, expected " + expected);
    }
}

void test_detach_3()
{
    std::vector<std::shared_ptr<Node>> nodes(20);
    nodes[0] = attach_detach_tests::numberedNode(0);
    std::ostringstream expected;
    expected << 0;
    for (int i = 1; i < 20; ++i) {
        nodes[i] = attach_detach_tests::numberedNode(i);
        // Each node is attached to the one before, building a chain 20 deep; the expected path
        // grows by "/i" at each level.
        nodes[i]->attachTo(nodes[i - 1], -1, true);
        const std::vector<std::shared_ptr<Node>> children = nodes[i - 1]->children();
        if (children.size() != 1) fail("expected last parent to have 1 child");
        if (children[0] != nodes[i]) fail("expected ptr to itself");
        if (nodes[i]->parent().lock() != nodes[i - 1]) fail("expected parent to be previous node");
        expected << "/" << i;
        if (nodes[i]->path() != expected.str()) fail("did not match the expected path");
    }
    // Detaching node 5 cuts the chain, so node 19's path now starts at 5, the new root, as
    // 5/6/…/19.
    nodes[5]->detach();
    // str("") empties the stream before the new expected path is written.
    expected.str("");
    expected << 5;
    for (int i = 6; i < 20; ++i) expected << "/" << i;
    const std::string path = nodes[19]->path();
    if (path != expected.str()) fail("got " + path + " instead of: " + expected.str());
}

void test_attachTo_multiple_levels()
{
    std::vector<std::shared_ptr<Node>> nodes{attach_detach_tests::numberedNode(0)};
    std::vector<std::string> paths{"0"};
    for (int i = 1; i < 20; ++i) {
        auto node = attach_detach_tests::numberedNode(i);
        node->attachTo(nodes.back(), -1, true);
        nodes.push_back(node);
        // The expected path is the previous one plus the new name, so after i steps it reads
        // 0/1/…/i.
        paths.push_back(paths.back() + "/" + node->name());
        const std::string path = node->path();
        if (path != paths.back()) fail("path " + path + " did not match expected: " + paths.back());
        // nodes.size()-2 is the parent, the node appended just before this one.
        const std::vector<std::shared_ptr<Node>> children = nodes[nodes.size() - 2]->children();
        if (children.size() != 1) fail("expected only 1 child for node " + node->name());
        if (children[0] != node) fail("expected node to be the child");
        if (node->parent().lock() != nodes[nodes.size() - 2]) fail("expected parent is before-last item of nodes vector");
    }
}

// Checks nothing: the Python caller looks at the children of the node it passed in.
void test_binding_addChildrenFromPython(std::shared_ptr<Node> node)
{
    // This builds node/b/c and node/d, with b and d as children of node in that order.
    auto [b, c, d] = newNodes({"b", "c", "d"});
    b->attachTo(node, -1, true);
    c->attachTo(b, -1, true);
    d->attachTo(node, -1, true);
}

void test_delete_multiple_descendants()
{
    std::vector<std::shared_ptr<Node>> nodes;
    nodes.reserve(20);
    nodes.push_back(attach_detach_tests::numberedNode(0));
    for (int i = 1; i < 20; ++i) {
        auto node = attach_detach_tests::numberedNode(i);
        node->attachTo(nodes.back(), -1, true);
        nodes.push_back(node);
    }
    // Node 3 is detached and its handle dropped, while nodes 4 to 19 stay in the vector; nothing
    // is checked, so the test only shows that these steps and the final release complete.
    nodes[3]->detach();
    nodes.erase(nodes.begin() + 3);
}
