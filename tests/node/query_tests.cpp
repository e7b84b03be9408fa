// Questions asked of a small built tree: paths, root, level, position, children and siblings.

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "array_support/node.hpp"
#include "tests/common/item_checks.hpp"
#include "tests/common/nodes.hpp"
#include "tests/node/node_tests.hpp"

using checks::fail;
using checks::newNodes;

namespace query_tests {

// The chain a/b/c/d/e built with addChild; returns its nodes from a to e.
std::vector<std::shared_ptr<Node>> chainOfFive()
{
    // Nodes are made unattached first; the second loop then makes each one the single child of the
    // one before, so e ends four levels below a.
    std::vector<std::shared_ptr<Node>> nodes;
    for (const char* name : {"a", "b", "c", "d", "e"}) nodes.push_back(newNode(name, "", nullptr));
    for (size_t i = 1; i < nodes.size(); ++i) nodes[i - 1]->addChild(nodes[i], true, -1);
    return nodes;
}

}  // namespace query_tests

void test_getPath()
{
    auto [a, b, c] = newNodes({"a", "b", "c"});
    b->attachTo(a, -1, true);
    c->attachTo(b, -1, true);
    // The path joins the names from the root down with '/', so c, two links below a, reads a/b/c.
    if (c->path() != "a/b/c") fail("was expecting path 'a/b/c'");
}

void test_root()
{
    const auto nodes = query_tests::chainOfFive();
    // Walking up from e, the top reached is a, the only node of the chain without a parent.
    if (nodes[4]->root() != nodes[0]) fail("root expected top node");
}

void test_level()
{
    const auto nodes = query_tests::chainOfFive();
    // Level counts the links above a node: a is 0, b is 1, and so e is 4.
    if (nodes[4]->level() != 4) fail("expected level 4");
}

// Checks nothing: standard output receives what the stream operator writes for g.
void test_printTree()
{
    auto [a, b, c, d, e, f, g, h, i] = newNodes({"a", "b", "c", "d", "e", "f", "g", "h", "i"});
    a->addChild(b, true, -1);
    b->addChild(c, true, -1);
    c->addChild(d, true, -1);
    d->addChild(e, true, -1);
    f->addChild(g, true, -1);
    g->addChild(h, true, -1);
    f->addChild(i, true, -1);
    // Attaching f after its own subtree is built carries g and h along, so g ends up under a/b/f
    // with c as a sibling of f.
    f->attachTo(b, -1, true);
    std::cout << g;
}

void test_position()
{
    auto [a, b, c, d] = newNodes({"a", "b", "c", "d"});
    b->attachTo(a, -1, true);
    c->attachTo(a, -1, true);
    d->attachTo(a, -1, true);
    // The root a has no parent, yet it reports position 0, the same as b, the first of its
    // children.
    if (a->position() != 0) fail("expected pos 0 for node a");
    if (b->position() != 0) fail("expected pos 0 for node b");
    if (c->position() != 1) fail("expected pos 1 for node c");
    if (d->position() != 2) fail("expected pos 2 for node d");
}

void test_hasChildren()
{
    auto a = newNode("a", "", nullptr);
    // A freshly made node starts with no children.
    if (a->hasChildren()) fail("expected no children");
    auto b = newNode("b", "", nullptr);
    a->addChild(b, true, -1);
    if (!a->hasChildren()) fail("expected children");
    if (b->hasChildren()) fail("expected no children on leaf");
}

void test_hasSiblings()
{
    auto [a, b, c] = newNodes({"a", "b", "c"});
    if (a->hasSiblings()) fail("root should not have siblings");
    a->addChild(b, true, -1);
    if (b->hasSiblings()) fail("single child should not have siblings");
    a->addChild(c, true, -1);
    if (!b->hasSiblings()) fail("expected siblings after second child");
}

void test_siblings()
{
    auto [a, b, c, d] = newNodes({"a", "b", "c", "d"});
    a->addChildren({b, c, d}, true);
    // With true the count covers all three children of a, c included; with false c is dropped and
    // b and d keep their order.
    if (c->siblings(true).size() != 3) fail("expected 3 siblings including self");
    const auto others = c->siblings(false);
    if (others.size() != 2) fail("expected 2 siblings excluding self");
    if (others[0]->name() != "b") fail("expected sibling b");
    if (others[1]->name() != "d") fail("expected sibling d");
}

void test_children()
{
    auto [a, b, c] = newNodes({"a", "b", "c"});
    b->attachTo(a, -1, true);
    c->attachTo(a, -1, true);
    const auto& children = a->children();
    if (children.size() != 2) fail("expected 2 children");
    // Children come back in the order they were attached, and each path shows that a became their
    // parent.
    const std::vector<std::string> expected{"a/b", "a/c"};
    for (size_t i = 0; i < children.size(); ++i) {
        if (children[i]->path() != expected[i]) fail("expected path " + expected[i]);
    }
}

void test_getChildrenNames()
{
    auto [a, b, c, d] = newNodes({"a", "b", "c", "d"});
    a->addChildren({b, c, d}, true);
    // Names come back in the order given to addChildren.
    const std::vector<std::string> names = a->getChildrenNames();
    if (names.size() != 3) fail("expected 3 child names");
    const std::vector<std::string> expected{"b", "c", "d"};
    for (size_t i = 0; i < expected.size(); ++i) {
        if (names[i] != expected[i]) fail("expected child name " + expected[i]);
    }
}
