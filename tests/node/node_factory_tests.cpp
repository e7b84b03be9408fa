// Nodes made by newNode: without arguments, with a name, a type, data and a parent.

#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include "array_support/node.hpp"
#include "core/Array.hpp"
#include "tests/common/item_checks.hpp"
#include "tests/node/node_tests.hpp"

using checks::fail;

namespace node_factory_tests {

// Every construction check compares against these two constants.
const std::string theName = "TheName";
const std::string theType = "TheType";

// The node's data as the Array it is.
std::shared_ptr<Array> dataAsArray(const std::shared_ptr<Node>& node)
{
    // dynamic_pointer_cast gives null when the data is not an Array, and failRuntime is called in
    // that case before the caller dereferences the result.
    auto array = std::dynamic_pointer_cast<Array>(node->dataPtr());
    if (!array) checks::failRuntime("Node data is not an Array");
    return array;
}

void checkNameAndType(const std::shared_ptr<Node>& node)
{
    if (node->name() != theName) fail("failed Node construction, wrong name");
    if (node->type() != theType) fail("failed Node construction, wrong type");
}

void checkStringData(const std::shared_ptr<Node>& node)
{
    // The string is checked two ways: through extractString on the data, and by comparing the
    // Array directly with a C string.
    if (node->data().extractString() != "MyData") fail("failed Node construction, wrong data (natural approach)");
    const char* expected = "MyData";
    if (*dataAsArray(node) != expected) {
        fail("failed Node construction, wrong data (by array extraction)");
    }
}

}  // namespace node_factory_tests

// Passes as long as constructing a node with no arguments completes.
void test_newNodeNoArgs() { auto node = newNode(); }

void test_newNodeNoArgsHasNoneData()
{
    auto node = newNode();
    // Prints the node through operator<< before the check, so the default node's text form is
    // exercised too.
    std::cout << node << std::endl;
    if (!node->noData()) fail("expected no data in default node construction");
}

void test_newNodeOnlyName()
{
    // Covers the std::string overload; the next test covers the string-literal one.
    auto node = newNode(std::string("TheName"));
    if (node->name() != node_factory_tests::theName) fail("failed Node construction");
}

void test_newNodeOnlyNameChars()
{
    auto node = newNode("TheName");
    if (node->name() != node_factory_tests::theName) fail("failed Node construction");
}

void test_newNodeNameAndType()
{
    auto node = newNode("TheName", "TheType");
    node_factory_tests::checkNameAndType(node);
}

void test_newNodeNameTypeAndData()
{
    // The nullptr parent leaves the node unattached.
    auto node = newNode<int>("TheName", "TheType", 1, nullptr);
    node_factory_tests::checkNameAndType(node);
    if (*node_factory_tests::dataAsArray(node) != 1) fail("failed Node construction, wrong data");
}

void test_newNodeDataString()
{
    const std::string data = "MyData";
    auto node = newNode<std::string>("TheName", "TheType", data, nullptr);
    node_factory_tests::checkStringData(node);
}

void test_newNodeDataStringChars()
{
    auto node = newNode<std::string>("TheName", "TheType", "MyData", nullptr);
    node_factory_tests::checkStringData(node);
}

void test_newNodeParent()
{
    auto a = newNode("a");
    // The fourth argument is the parent, so the new node is expected to become a's first child at
    // construction time.
    auto b = newNode<bool>("b", "t", false, a);
    if (a->children().empty() || a->children()[0]->name() != "b") fail("failed attaching parent");
}
