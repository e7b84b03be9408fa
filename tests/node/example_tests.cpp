// Examples of the node methods, one per method, run in a fixed order by one test.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "array_support/node.hpp"
#include "core/Array.hpp"
#include "core/Navigation.hpp"
#include "core/Node.hpp"
#include "core/ParameterValue.hpp"
#include "core/factory.hpp"
#include "tests/common/item_checks.hpp"
#include "tests/common/nodes.hpp"
#include "tests/node/file_tests.hpp"
#include "tests/node/tree_files.hpp"

using checks::fail;
using checks::newNodes;

namespace example_tests {

// "root" with the children of the given names, added with addChildren.
std::pair<std::shared_ptr<Node>, std::vector<std::shared_ptr<Node>>> rootWith(const std::vector<std::string>& names)
{
    // Returns the children too, in the order of names, so callers can check each child's position
    // or siblings; the single addChildren call is expected to keep that order, giving names {"a",
    // "b"}.
    auto root = newNode("root");
    std::vector<std::shared_ptr<Node>> children;
    for (const auto& name : names) children.push_back(newNode(name));
    root->addChildren(children, true);
    return {root, children};
}

// "root" <- "child", then child <- "leaf".
std::shared_ptr<Node> leafOfThreeLevels(std::shared_ptr<Node>& root)
{
    // Hands the root back through the reference so the caller can compare leaf->root() with it.
    // The tree is root, child, leaf, which puts the leaf at level 2.
    root = newNode("root");
    auto [child, leaf] = newNodes({"child", "leaf"});
    root->addChild(child, true, -1);
    child->addChild(leaf, true, -1);
    return leaf;
}

std::shared_ptr<Node> linkNode(const std::string& file, const std::string& path)
{
    // The node stays unattached. The link tests expect the file and the path given to
    // setLinkTarget to come back unchanged from linkTargetFile and linkTargetPath.
    auto link = newNode("link");
    link->setLinkTarget(file, path);
    return link;
}

}  // namespace example_tests

void test_Node_example()
{
    auto zone = newNode("zone", "Zone_t");
    if (zone->name() != "zone") fail("expected name zone");
    if (zone->type() != "Zone_t") fail("expected type Zone_t");
}

void test_pick_example()
{
    auto [root, child] = newNodes({"root", "child"});
    root->addChild(child, true, -1);
    // The test expects the same shared pointer that was added, not a copy of the node.
    if (root->pick().byName("child", 100) != child) fail("pick.byName failed");
}

void test_name_example()
{
    if (newNode("zone")->name() != "zone") fail("expected name zone");
}

void test_setName_example()
{
    auto zone = newNode("zone");
    zone->setName("zone_updated");
    if (zone->name() != "zone_updated") fail("setName failed");
}

void test_type_example()
{
    if (newNode("zone", "Zone_t")->type() != "Zone_t") fail("expected type Zone_t");
}

void test_setType_example()
{
    auto zone = newNode("zone");
    zone->setType("UserDefinedData_t");
    if (zone->type() != "UserDefinedData_t") fail("setType failed");
}

void test_data_example()
{
    auto values = newNode("values");
    values->setData(datafactory::makeDataFrom<int>(42));
    // The value is compared through the data's operator==, so an int stored with makeDataFrom<int>
    // matches the literal 42.
    if (!(values->data() == 42)) fail("data accessor failed");
}

void test_setData_example()
{
    auto values = newNode("values");
    values->setData(datafactory::makeDataFrom<double>(3.14));
    if (!(values->data() == 3.14)) fail("setData failed");
}

void test_children_example()
{
    if (example_tests::rootWith({"a", "b"}).first->children().size() != 2) fail("children size mismatch");
}

void test_hasChildren_example()
{
    auto root = newNode("root");
    if (root->hasChildren()) fail("expected no children");
    root->addChild(newNode("child"), true, -1);
    if (!root->hasChildren()) fail("expected children");
}

void test_parent_example()
{
    auto [root, child] = newNodes({"root", "child"});
    root->addChild(child, true, -1);
    // parent() is held weakly. lock() gives the owning pointer, and it is empty once the node is
    // detached, as test_detach_example checks.
    if (child->parent().lock() != root) fail("parent mismatch");
}

void test_root_example()
{
    std::shared_ptr<Node> root;
    auto leaf = example_tests::leafOfThreeLevels(root);
    if (leaf->root() != root) fail("root mismatch");
}

void test_level_example()
{
    std::shared_ptr<Node> root;
    auto leaf = example_tests::leafOfThreeLevels(root);
    // Levels count edges from the root: root is 0, child is 1 and leaf is 2.
    if (leaf->level() != 2) fail("level mismatch");
}

void test_position_example()
{
    auto [root, children] = example_tests::rootWith({"a", "b"});
    // Positions are zero-based indexes in the parent's children list, in the order addChildren
    // received them.
    if (children[0]->position() != 0) fail("expected first child at position 0");
    if (children[1]->position() != 1) fail("expected second child at position 1");
}

void test_detach_example()
{
    auto [root, child] = newNodes({"root", "child"});
    root->addChild(child, true, -1);
    // Detaching must clear both sides: the child's parent reference and the root's children list.
    // The two checks below test each side.
    child->detach();
    if (child->parent().lock()) fail("child should be detached");
    if (!root->children().empty()) fail("root should have no children");
}

void test_attachTo_example()
{
    auto [root, child] = newNodes({"root", "child"});
    // attachTo takes the parent first, then -1 and true, which is a different argument order from
    // addChild(child, true, -1).
    child->attachTo(root, -1, true);
    // A path joins the names from the root down with "/" and has no leading slash.
    if (child->path() != "root/child") fail("attachTo path mismatch");
}

void test_addChild_example()
{
    auto [root, child] = newNodes({"root", "child"});
    root->addChild(child, true, -1);
    if (child->path() != "root/child") fail("addChild path mismatch");
}

void test_addChildren_example()
{
    if (example_tests::rootWith({"a", "b"}).first->getChildrenNames() != std::vector<std::string>{"a", "b"}) {
        fail("addChildren names mismatch");
    }
}

void test_siblings_example()
{
    auto [root, children] = example_tests::rootWith({"a", "b", "c"});
    // Called on the middle child of three, it is expected to return two entries.
    if (children[1]->siblings(false).size() != 2) fail("siblings(false) mismatch");
}

void test_hasSiblings_example()
{
    auto [root, children] = example_tests::rootWith({"a", "b"});
    // A child whose parent has one other child is expected to report siblings.
    if (!children[0]->hasSiblings()) fail("expected siblings");
}

void test_getChildrenNames_example()
{
    if (example_tests::rootWith({"a", "b"}).first->getChildrenNames() != std::vector<std::string>{"a", "b"}) {
        fail("getChildrenNames mismatch");
    }
}

void test_swap_example()
{
    auto [left, right, b, c] = newNodes({"left", "right", "b", "c"});
    left->addChild(b, true, -1);
    right->addChild(c, true, -1);
    // swap exchanges the places of two nodes that sit under different parents: b moves under right
    // and c under left, and the names stay as they were.
    b->swap(c);
    if (b->path() != "right/b") fail("swap failed for b");
    if (c->path() != "left/c") fail("swap failed for c");
}

void test_copy_example()
{
    auto root = newNode("root");
    root->setData(datafactory::makeDataFrom<double>(1.0));
    // copy(false) is expected to share the same data object as the original, so both dataPtr
    // values are equal. copy(true) is expected to hold a distinct data object.
    auto shallow = root->copy(false);
    auto deep = root->copy(true);
    if (shallow->dataPtr() != root->dataPtr()) fail("shallow copy should share data");
    if (deep->dataPtr() == root->dataPtr()) fail("deep copy should clone data");
}

void test_getAtPath_example()
{
    auto [root, child] = newNodes({"root", "child"});
    root->addChild(child, true, -1);
    // The path is given from the root's own name, so "root/child" resolves from root to child.
    if (root->getAtPath("root/child", false) != child) fail("getAtPath failed");
}

void test_path_example()
{
    auto [root, child] = newNodes({"root", "child"});
    root->addChild(child, true, -1);
    if (child->path() != "root/child") fail("path mismatch");
}

void test_descendants_example()
{
    // The count includes the root itself: root, a and b make 3.
    if (example_tests::rootWith({"a", "b"}).first->descendants().size() != 3) fail("descendants size mismatch");
}

void test_merge_example()
{
    // The two nodes have the same name. Merging second into first is expected to append B after
    // first's existing child A.
    auto [first, second] = newNodes({"Root", "Root"});
    first->addChild(newNode("A"), true, -1);
    second->addChild(newNode("B"), true, -1);
    first->merge(second);
    if (first->getChildrenNames() != std::vector<std::string>{"A", "B"}) fail("merge mismatch");
}

void test_hasLinkTarget_example()
{
    auto link = newNode("link");
    if (link->hasLinkTarget()) fail("link should not have target initially");
    link->setLinkTarget(".", "/root/target");
    if (!link->hasLinkTarget()) fail("link target should be set");
}

void test_linkTargetFile_example()
{
    if (example_tests::linkNode("external.cgns", "/CGNSTree/Base")->linkTargetFile() != "external.cgns") {
        fail("linkTargetFile mismatch");
    }
}

void test_linkTargetPath_example()
{
    if (example_tests::linkNode("external.cgns", "/CGNSTree/Base")->linkTargetPath() != "/CGNSTree/Base") {
        fail("linkTargetPath mismatch");
    }
}

void test_setLinkTarget_example()
{
    if (!example_tests::linkNode(".", "/root/target")->hasLinkTarget()) fail("setLinkTarget failed");
}

void test_clearLinkTarget_example()
{
    auto link = example_tests::linkNode(".", "/root/target");
    link->clearLinkTarget();
    if (link->hasLinkTarget()) fail("clearLinkTarget failed");
}

void test_getLinks_example()
{
    auto [root, link] = newNodes({"root", "link"});
    root->addChild(link, true, -1);
    link->setLinkTarget(".", "/root/target");
    // The link is a child of root, not root itself, so getLinks is expected to find links below
    // the node it is called on.
    if (root->getLinks().size() != 1) fail("getLinks size mismatch");
}

void test_setParameters_example()
{
    auto root = newNode("root");
    // The first type string becomes the type of the container node, as
    // test_setParametersAndGetParameters checks.
    root->setParameters("Parameters", {{"alpha", ParameterValue::makeData(std::make_shared<Array>(1.5))}},
                        "UserDefinedData_t", "DataArray_t");
    // A container of plain named entries is expected to read back as a Dict.
    if (root->getParameters("Parameters").kind != ParameterValue::Kind::Dict) {
        fail("setParameters/getParameters dict mismatch");
    }
}

void test_getParameters_example()
{
    auto root = newNode("root");
    root->setParameters("Parameters", {{"count", ParameterValue::makeData(std::make_shared<Array>(3))}},
                        "UserDefinedData_t", "DataArray_t");
    const ParameterValue parameters = root->getParameters("Parameters");
    // The first entry of that name.
    const ParameterValue* count = nullptr;
    for (const auto& [name, value] : parameters.dict) {
        if (name == "count") {
            count = &value;
            break;
        }
    }
    // The null checks on count and on its data come before the dereference, so a missing entry
    // fails the test instead of dereferencing null.
    if (count == nullptr || !count->data || !(*count->data == 3)) fail("getParameters value mismatch");
}

void test_printTree_example()
{
    // Only the presence of the root's name in the text is checked, not the layout.
    const std::string text = example_tests::rootWith({"a", "b"}).first->printTree(9999, "", 0, false, "");
    if (text.find("root") == std::string::npos) fail("printTree output mismatch");
}

void test_reloadNodeData_example()
{
    // The relative name puts the file in the working directory. Each file-writing example uses its
    // own name, so the tests do not read one another's files.
    const std::string file = "reload_node_data_example.cgns";
    auto [root, value] = newNodes({"root", "value"});
    root->addChild(value, true, -1);
    value->setData(datafactory::makeDataFrom<int>(42));
    root->write(file);
    // Overwriting the value in memory before the reload means that 42 can only come back from the
    // file. Without this step the check would pass even if reloadNodeData did nothing.
    value->setData(-1);
    value->reloadNodeData(file);
    if (!(value->data() == 42)) fail("reloadNodeData example failed");
}

void test_saveThisNodeOnly_example()
{
    const std::string file = "save_this_node_only_example.cgns";
    auto [root, mutableNode] = newNodes({"root", "mutable"});
    // A plain int is passed here, not a makeDataFrom result, so setData also accepts raw values.
    mutableNode->setData(1);
    root->addChild(mutableNode, true, -1);
    root->write(file);
    mutableNode->setData(99);
    // The value is changed to 99 only after the whole tree is written. Reading the file back then
    // shows whether this single node's new value reached the existing file.
    mutableNode->saveThisNodeOnly(file, "hdf5");
    auto readBack = readTreeByExtension(file);
    auto m = readBack->getAtPath("root/mutable", false);
    // m is checked for null first, because getAtPath is expected to return null for a missing
    // path.
    if (!m || !(m->data() == 99)) fail("saveThisNodeOnly example failed");
}

void test_write_example()
{
    const std::string file = "write_example.cgns";
    auto root = newNode("root");
    root->addChild(newNode("child"), true, -1);
    root->write(file);
    // The written tree is read back from disk rather than checked in memory, so the check covers
    // the file round trip.
    if (!readTreeByExtension(file)->getAtPath("root/child", false)) fail("write example failed");
}

// Runs every example in declaration order. Each example builds its own nodes, so no tree state is
// carried from one to the next. The last three write files with distinct names.
void test_node_method_examples()
{
    test_Node_example();
    test_pick_example();
    test_name_example();
    test_setName_example();
    test_type_example();
    test_setType_example();
    test_data_example();
    test_setData_example();
    test_children_example();
    test_hasChildren_example();
    test_parent_example();
    test_root_example();
    test_level_example();
    test_position_example();
    test_detach_example();
    test_attachTo_example();
    test_addChild_example();
    test_addChildren_example();
    test_siblings_example();
    test_hasSiblings_example();
    test_getChildrenNames_example();
    test_swap_example();
    test_copy_example();
    test_getAtPath_example();
    test_path_example();
    test_descendants_example();
    test_merge_example();
    test_hasLinkTarget_example();
    test_linkTargetFile_example();
    test_linkTargetPath_example();
    test_setLinkTarget_example();
    test_clearLinkTarget_example();
    test_getLinks_example();
    test_setParameters_example();
    test_getParameters_example();
    test_printTree_example();
    test_reloadNodeData_example();
    test_saveThisNodeOnly_example();
    test_write_example();
}
