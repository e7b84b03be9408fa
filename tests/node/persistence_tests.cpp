// One node's data stored into a tree file and taken back, the rest of the file untouched.

#include <string>

#include "array_support/node.hpp"
#include "core/Node.hpp"
#include "core/factory.hpp"
#include "tests/common/item_checks.hpp"
#include "tests/common/nodes.hpp"
#include "tests/node/file_tests.hpp"
#include "tests/node/tree_files.hpp"

// Writes a small tree to a file, changes one node in memory, and checks that data moves between
// memory and file for that node alone. The reload test stores 42, overwrites it with -7 in memory
// and expects reloadNodeData to bring 42 back. The save test writes 99 into one child with
// saveThisNodeOnly, then reads the whole file back to see that its sibling still holds 2.
void test_reloadNodeData(const std::string& filename)
{
    auto [root, value] = checks::newNodes({"root", "value"});
    value->setData(datafactory::makeDataFrom<int>(42));
    value->attachTo(root, -1, true);
    root->write(filename);
    value->setData(datafactory::makeDataFrom<int>(-7));
    value->reloadNodeData(filename);
    if (!(value->data() == 42)) checks::fail("reloadNodeData did not restore persisted scalar value");
}

void test_saveThisNodeOnly(const std::string& filename)
{
    auto [root, mutableNode, stable] = checks::newNodes({"root", "mutable", "stable"});
    mutableNode->setData(1);
    stable->setData(2);
    root->addChildren({mutableNode, stable}, true);
    root->write(filename);
    mutableNode->setData(99);
    mutableNode->saveThisNodeOnly(filename, "hdf5");
    // Read back through the suite's own extension rule, which is independent of how the library
    // picked the format when writing.
    auto readBack = readTreeByExtension(filename);
    auto m = readBack->getAtPath("root/mutable", false);
    auto s = readBack->getAtPath("root/stable", false);
    if (!m) checks::fail("saveThisNodeOnly: could not read back node root/mutable");
    if (!s) checks::fail("saveThisNodeOnly: could not read back node root/stable");
    if (!(m->data() == 99)) checks::fail("saveThisNodeOnly did not persist modified node data");
    if (!(s->data() == 2)) checks::fail("saveThisNodeOnly unexpectedly modified sibling node data");
}
