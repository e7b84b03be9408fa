// Name clashes between siblings, adding several children, swap, copies, paths, links and
// merge.

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "array_support/node.hpp"
#include "core/factory.hpp"
#include "tests/common/item_checks.hpp"
#include "tests/common/nodes.hpp"
#include "tests/node/node_tests.hpp"

using checks::fail;
using checks::newNodes;

void test_overrideSiblingByName_addChild()
{
    auto parent = newNode("parent", "", nullptr);
    parent->addChild(newNode("x", "", nullptr), true, -1);
    auto x = newNode("x", "", nullptr);
    // With override false a clashing name does not replace the old child; the incoming node is
    // renamed with the suffix .0.
    parent->addChild(x, false, -1);
    if (x->name() != "x.0") fail("addChild override=false should rename x to x.0");

    auto [replaceParent, oldChild, newChild] = newNodes({"replaceParent", "x", "x"});
    replaceParent->addChild(oldChild, true, -1);
    // With override true the second x replaces the first, so only one child is left.
    replaceParent->addChild(newChild, true, -1);
    if (replaceParent->children().size() != 1) fail("addChild override=true should replace");
    if (replaceParent->children()[0] != newChild) fail("expected replacement child");
}

void test_overrideSiblingByName_attachTo()
{
    auto [parent, oldChild, newChild] = newNodes({"parent", "child", "child"});
    oldChild->attachTo(parent, -1, true);
    newChild->attachTo(parent, -1, true);
    if (parent->children().size() != 1) fail("override=true should keep one child");
    if (parent->children()[0] != newChild) fail("incoming child should replace old child");
    // The replaced child is detached, so its path falls back to its own name.
    if (oldChild->parent().lock()) fail("replaced child should be detached");
    if (oldChild->path() != "child") fail("replaced child path should be reset");

    auto [parent2, first, second] = newNodes({"parent2", "child", "child"});
    first->attachTo(parent2, -1, true);
    // With override false both children stay: the new one is renamed child.0 and placed after the
    // original.
    second->attachTo(parent2, -1, false);
    if (parent2->children().size() != 2) fail("override=false should keep both children");
    if (second->name() != "child.0") fail("incoming child should be renamed to child.0");
    if (parent2->children()[0]->name() != "child") fail("expected original child name");
    if (parent2->children()[1]->name() != "child.0") fail("expected renamed incoming child");
}

void test_overrideSiblingByName_addChildren()
{
    auto parent = newNode("parent", "", nullptr);
    std::vector<std::shared_ptr<Node>> kept{newNode("n", "", nullptr), newNode("n", "", nullptr),
                                            newNode("n", "", nullptr)};
    // Names also clash within a single call: three n become n, n.0 and n.1, the suffix counting up
    // from 0 with each clash.
    parent->addChildren(kept, false);
    const auto names = parent->getChildrenNames();
    if (names.size() != 3) fail("override=false should keep all children");
    const std::vector<std::string> expected{"n", "n.0", "n.1"};
    for (size_t i = 0; i < expected.size(); ++i) {
        if (names[i] != expected[i]) fail("expected " + expected[i]);
    }

    auto parent2 = newNode("parent2", "", nullptr);
    std::vector<std::shared_ptr<Node>> replaced{newNode("n", "", nullptr), newNode("n", "", nullptr),
                                                newNode("n", "", nullptr)};
    // With override true each n replaces the one before it, so one remains, and the test expects
    // it to keep the plain name n.
    parent2->addChildren(replaced, true);
    if (parent2->children().size() != 1) fail("override=true should keep last sibling only");
    if (parent2->children()[0]->name() != "n") fail("expected final child to keep base name n");
}

void test_addChildren()
{
    auto [a, b, c, d] = newNodes({"a", "b", "c", "d"});
    // addChildren keeps the given order, and each path ends up under a.
    a->addChildren({b, c, d}, true);
    if (a->children().size() != 3) fail("expected three children");
    if (b->path() != "a/b") fail("expected path a/b");
    if (c->path() != "a/c") fail("expected path a/c");
    if (d->path() != "a/d") fail("expected path a/d");
}

void test_swap()
{
    auto [left, right, b, c] = newNodes({"left", "right", "b", "c"});
    left->addChild(b, true, -1);
    right->addChild(c, true, -1);
    // swap exchanges two nodes under different parents: each keeps its own name and takes the
    // other's parent, which shows in the paths.
    b->swap(c);
    if (b->parent().lock() != right) fail("b should move to right");
    if (c->parent().lock() != left) fail("c should move to left");
    if (b->path() != "right/b") fail("unexpected path for b after swap");
    if (c->path() != "left/c") fail("unexpected path for c after swap");
}

void test_copy()
{
    auto a = newNode("a", "", nullptr);
    a->setData(datafactory::makeDataFrom<double>(3.14));
    auto b = newNode("b", "", nullptr);
    b->setData(7);
    a->addChild(b, true, -1);

    // The shallow copy rebuilds the tree but shares Data pointers with the source, both the root's
    // and the child's.
    auto shallow = a->copy(false);
    if (shallow->name() != "a") fail("shallow copy name mismatch");
    if (shallow->children().size() != 1) fail("shallow copy should include children");
    if (shallow->dataPtr() != a->dataPtr()) fail("shallow copy should share data");
    if (shallow->children()[0]->dataPtr() != b->dataPtr()) fail("shallow child should share data");

    // The deep copy is expected to give each node its own data, so no data pointer may match the
    // source.
    auto deep = a->copy(true);
    if (deep->dataPtr() == a->dataPtr()) fail("deep copy should clone root data");
    if (deep->children().empty() || deep->children()[0]->dataPtr() == b->dataPtr()) {
        fail("deep copy should clone child data");
    }
}

void test_getAtPath()
{
    auto [a, b, c, d] = newNodes({"a", "b", "c", "d"});
    a->addChild(b, true, -1);
    b->addChild(c, true, -1);
    c->addChild(d, true, -1);
    // With false the path starts from the root name a, whatever node it is called on; with true it
    // is relative, so from b "c/d" leads to d.
    if (d->getAtPath("a/b/c", false) != c) fail("expected to find c from absolute path");
    if (b->getAtPath("c/d", true) != d) fail("expected to find d from relative path");
    // A step that does not exist gives null rather than failing.
    if (a->getAtPath("a/not_found", false)) fail("expected null for missing path");
}

void test_getLinks()
{
    auto [root, target, localLink, externalLink] = newNodes({"root", "target", "local_link", "external_link"});
    root->addChildren({target, localLink, externalLink}, true);
    // setLinkTarget takes a file and a node path; "." as the file keeps the link inside the same
    // file, and target itself stays a plain node.
    localLink->setLinkTarget(".", "/root/target");
    externalLink->setLinkTarget("external.cgns", "/ExternalRoot/Node");
    // Only the two link nodes are reported, in child order.
    const auto links = root->getLinks();
    if (links.size() != 2) fail("expected exactly two links");

    // Each entry holds directory, file, the link's node path, the target path and a flag; here
    // both links have directory "." and flag 5.
    const auto& [dir0, file0, node0, target0, flag0] = links[0];
    if (dir0 != ".") fail("expected first link current-directory marker '.'");
    if (file0 != ".") fail("expected first link target file '.'");
    // Link node paths start with "/", unlike what path() returns.
    if (node0 != "/root/local_link") fail("unexpected first link node path");
    if (target0 != "/root/target") fail("unexpected first link target path");
    if (flag0 != 5) fail("unexpected first link flag");

    const auto& [dir1, file1, node1, target1, flag1] = links[1];
    if (dir1 != ".") fail("expected second link current-directory marker '.'");
    if (file1 != "external.cgns") fail("unexpected second link target file");
    if (node1 != "/root/external_link") fail("unexpected second link node path");
    if (target1 != "/ExternalRoot/Node") fail("unexpected second link target path");
    if (flag1 != 5) fail("unexpected second link flag");
}

void test_merge()
{
    auto [root1, a1, x] = newNodes({"Root", "A", "X"});
    a1->addChild(x, true, -1);
    root1->addChild(a1, true, -1);

    auto [root2, a2, y, b] = newNodes({"Root", "A", "Y", "B"});
    a2->addChild(y, true, -1);
    root2->addChildren({a2, b}, true);

    // merge matches children by name: A is on both sides, so its children join as X then Y, while
    // B exists only in root2 and is appended after A.
    root1->merge(root2);
    const auto names = root1->getChildrenNames();
    if (names.size() != 2) fail("expected children A and B after merge");
    if (names[0] != "A") fail("expected first child A after merge");
    if (names[1] != "B") fail("expected second child B after merge");
    const auto merged = root1->children()[0]->getChildrenNames();
    if (merged.size() != 2) fail("expected A to contain X and Y after merge");
    if (merged[0] != "X") fail("expected first merged child X");
    if (merged[1] != "Y") fail("expected second merged child Y");
}
