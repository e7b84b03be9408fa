// What the depth of a search means, and that a search never returns its start node.

#include <source_location>

#include "tests/common/item_checks.hpp"
#include "tests/navigation_zone_io/navigation_checks.hpp"
#include "tests/navigation_zone_io/navigation_tests.hpp"

using checks::fail;
using namespace navigation_checks;

namespace navigation_depth_tests {

// Makes a node with the given text data and, when parent is non-null, its last child; the root is
// built by passing nullptr.
NodePtr textNode(const std::string& name, const std::string& type, const char* text, const NodePtr& parent)
{
    NodePtr node = newNode(name, type, nullptr);
    node->setData(text);
    if (parent) attach(node, parent);
    return node;
}

// The int counterpart of textNode, with the same rule on a null parent.
NodePtr intNode(const std::string& name, const std::string& type, int value, const NodePtr& parent)
{
    NodePtr node = newNode(name, type, nullptr);
    node->setData(value);
    if (parent) attach(node, parent);
    return node;
}

// The checks report a failure at the line of the test that called them.
void requireNull(const NodePtr& found, const char* message, std::source_location where = std::source_location::current())
{
    // where defaults to the caller's location, because std::source_location::current() in a
    // default argument is evaluated at the call site, and it is passed on to fail.
    if (found) fail(message, where);
}

void requireSame(const NodePtr& found, const NodePtr& expected, const char* message,
                 std::source_location where = std::source_location::current())
{
    if (!isSame(found, expected)) fail(message, where);
}

void requireCount(const Nodes& found, size_t count, const char* message,
                  std::source_location where = std::source_location::current())
{
    if (found.size() != count) fail(message, where);
}

// The tree is root{target_1, branch{target_2{target_3}}}; depth 1 reaches target_1 and branch,
// depth 2 adds target_2, and depth 3 adds target_3.
void searchTextTree()
{
    const NodePtr root = textNode("root", "Root_t", "root_data", nullptr);
    const NodePtr target1 = textNode("target_1", "Target_1_t", "requested_value_01", root);
    const NodePtr branch = textNode("branch", "Branch_t", "branch_data", root);
    const NodePtr target2 = textNode("target_2", "Target_2_t", "requested_value_02", branch);
    const NodePtr target3 = textNode("target_3", "Target_3_t", "requested_value_03", target2);

    // root's own name is root, yet even at depth 3 the search finds nothing, since the start node
    // is never matched.
    requireNull(root->pick().byName("root", 3), "depth semantics: current node must not be matched");
    requireNull(root->pick().byName("target_2", 1), "depth semantics: byName depth=1 must not reach grandchildren");
    requireSame(root->pick().byName("target_2", 2), target2, "depth semantics: byName depth=2 must reach grandchildren");
    requireNull(root->pick().byName("target_3", 2),
                "depth semantics: byName depth=2 must not reach great-grandchildren");
    requireSame(root->pick().byName("target_3", 3), target3,
                "depth semantics: byName depth=3 must reach great-grandchildren");
    // At depth 2, ^target_.* matches target_1 and target_2 only; target_3 lies one level too deep.
    requireCount(root->pick().allByNameRegex("^target_.*", 2), 2,
                 "depth semantics: allByNameRegex depth=2 expected 2 matches");
    requireCount(root->pick().allByNameGlob("target_*", 3), 3,
                 "depth semantics: allByNameGlob depth=3 expected 3 matches");
    requireNull(root->pick().byType("Target_2_t", 1), "depth semantics: byType depth=1 must not reach grandchildren");
    requireSame(root->pick().byType("Target_2_t", 2), target2,
                "depth semantics: byType depth=2 must reach grandchildren");
    requireCount(root->pick().allByTypeRegex("^Target_.*_t$", 2), 2,
                 "depth semantics: allByTypeRegex depth=2 expected 2 matches");
    requireCount(root->pick().allByTypeGlob("Target_*", 3), 3,
                 "depth semantics: allByTypeGlob depth=3 expected 3 matches");
    // root_data is held only by root, the start node, so nothing is found at any depth.
    requireNull(root->pick().byData("root_data", 3), "depth semantics: byData must not match current node");
    requireNull(root->pick().byData("requested_value_02", 1),
                "depth semantics: byData depth=1 must not reach grandchildren");
    requireSame(root->pick().byData("requested_value_02", 2), target2,
                "depth semantics: byData depth=2 must reach grandchildren");
    // A pattern without wildcards matches the text exactly; target_3 holds it, but target_3 is
    // three levels down.
    requireNull(root->pick().byDataGlob("requested_value_03", 2),
                "depth semantics: byDataGlob depth=2 must not reach great-grandchildren");
    requireSame(root->pick().byDataGlob("requested_value_03", 3), target3,
                "depth semantics: byDataGlob depth=3 must reach great-grandchildren");
    // requested_value_01 and requested_value_02 lie within depth 2; requested_value_03 does not.
    requireCount(root->pick().allByDataGlob("requested_value_*", 2), 2,
                 "depth semantics: allByDataGlob depth=2 expected 2 matches");
    requireNull(root->pick().byAnd("target_2", "Target_2_t", "requested_value_02", 1),
                "depth semantics: byAnd(string) depth=1 must not reach grandchildren");
    requireSame(root->pick().byAnd("target_2", "Target_2_t", "requested_value_02", 2), target2,
                "depth semantics: byAnd(string) depth=2 must reach grandchildren");
    // Empty name, type and data match every node, so the result counts the nodes within the depth:
    // target_1 and branch at depth 1.
    requireCount(root->pick().allByAnd("", "", "", 1), 2,
                 "depth semantics: allByAnd(string) depth=1 expected 2 direct children");
    // Depth 3 counts all 4 descendants of root: target_1, branch, target_2 and target_3.
    requireCount(root->pick().allByAnd("", "", "", 3), 4,
                 "depth semantics: allByAnd(string) depth=3 expected 4 descendants");
    (void)target1;
}

// The tree is scalar_root(0){scalar_1(7), scalar_branch(1){scalar_2(8){scalar_3(7)}}}; the 7
// appears at depths 1 and 3.
void searchIntTree()
{
    const NodePtr root = intNode("scalar_root", "Root_t", 0, nullptr);
    const NodePtr scalar1 = intNode("scalar_1", "Scalar_t", 7, root);
    const NodePtr branch = intNode("scalar_branch", "Branch_t", 1, root);
    const NodePtr scalar2 = intNode("scalar_2", "Scalar_t", 8, branch);
    const NodePtr scalar3 = intNode("scalar_3", "Scalar_t", 7, scalar2);
    const std::string name2 = "scalar_2";
    const std::string scalarType = "Scalar_t";
    const std::string any;

    // Only root holds 0, and the start node is never matched.
    requireNull(root->pick().byData<int>(0, 3), "depth semantics: scalar byData must not match current node");
    requireNull(root->pick().byData<int>(8, 1), "depth semantics: scalar byData depth=1 must not reach grandchildren");
    requireSame(root->pick().byData<int>(8, 2), scalar2,
                "depth semantics: scalar byData depth=2 must reach grandchildren");
    // At depth 1 the value 7 reaches scalar_1 only; scalar_3, which also holds 7, is at depth 3.
    if (!isOnly(root->pick().allByData<int>(7, 1), scalar1)) {
        fail("depth semantics: scalar allByData depth=1 expected only scalar_1");
    }
    // Depth 3 reaches both nodes holding 7, scalar_1 and scalar_3.
    requireCount(root->pick().allByData<int>(7, 3), 2, "depth semantics: scalar allByData depth=3 expected 2 matches");
    requireNull(root->pick().byAnd<int>(name2, scalarType, 8, 1),
                "depth semantics: byAnd(scalar) depth=1 must not reach grandchildren");
    requireSame(root->pick().byAnd<int>(name2, scalarType, 8, 2), scalar2,
                "depth semantics: byAnd(scalar) depth=2 must reach grandchildren");
    // any is an empty name, so the match here rests on the type Scalar_t and the value 7 alone.
    if (!isOnly(root->pick().allByAnd<int>(any, scalarType, 7, 1), scalar1)) {
        fail("depth semantics: allByAnd(scalar) depth=1 expected only scalar_1");
    }
    requireCount(root->pick().allByAnd<int>(any, scalarType, 7, 3), 2,
                 "depth semantics: allByAnd(scalar) depth=3 expected 2 matches");
    (void)scalar3;
}

}  // namespace navigation_depth_tests

// Runs the text searches first, then the int searches; each builds its own tree.
void test_depthSemantics()
{
    navigation_depth_tests::searchTextTree();
    navigation_depth_tests::searchIntTree();
}
