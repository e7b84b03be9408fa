// A single node made without parent: name, type, data, parent, root, level, position, path
// and children.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "array_support/node.hpp"
#include "tests/common/item_checks.hpp"
#include "tests/node/node_tests.hpp"

using checks::fail;

void test_init()
{
    // Only construction is exercised, with and without a type; nothing is checked.
    auto a = newNode("a", "", nullptr);
    auto b = newNode("b", "type_t", nullptr);
}

void test_name()
{
    auto a = newNode("a", "", nullptr);
    // The name is compared both with a std::string and with a string literal.
    const std::string s = a->name();
    if (s != std::string("a")) fail("did not get name 'a' as string");
    if (s != "a") fail("did not get name 'a' as chars");
}

void test_setName()
{
    auto a = newNode("a", "", nullptr);
    a->setName("b");
    const std::string s = a->name();
    if (s != "b") fail("did not get name 'b'");
}

void test_type()
{
    auto a = newNode("a", "type_t", nullptr);
    if (a->type() != "type_t") fail("did not get type 'type_t'");
}

void test_setType()
{
    auto a = newNode("a", "", nullptr);
    a->setType("NewType_t");
    if (a->type() != "NewType_t") fail("did not get type 'NewType_t'");
}

// Checks nothing: the Python caller looks at the node it passed in.
void test_binding_setNameAndTypeFromPython(Node& node)
{
    // The node passed from Python is edited in place.
    node.setName("NewName");
    node.setType("NewType");
}

void test_noData()
{
    // A node made with nullptr as its third argument is expected to carry no data.
    auto node = newNode("", "", nullptr);
    if (!node->noData()) fail("expected no data");
}

void test_parent_empty()
{
    auto a = newNode("a", "", nullptr);
    if (a->parent().lock()) fail("did not get null parent");
}

void test_root_itself()
{
    auto a = newNode("a", "", nullptr);
    // The root of a node with no parent is that same node, the same pointer.
    if (a->root() != a) fail("single node root does not point to itself");
}

void test_level_0()
{
    auto a = newNode("a", "", nullptr);
    if (a->level() != 0) fail("single node level is not 0");
}

void test_position_null()
{
    auto a = newNode("a", "", nullptr);
    // A node with no parent has level 0 and position 0.
    if (a->position() != 0) fail("expected 0 for single node sibling pos");
}

void test_getPath_itself()
{
    auto a = newNode("a", "", nullptr);
    // The path of a root is just its name, with no leading slash.
    if (a->path() != "a") fail("expected single node path 'a'");
}

void test_children_empty()
{
    auto a = newNode("a", "", nullptr);
    const std::vector<std::shared_ptr<Node>> children = a->children();
    if (!children.empty()) checks::failRuntime("failed C++ empty children children");
}
