// Searches by data, as text, glob pattern and scalar, and by name, type and data together.

#include "array_support/arrayfactory.hpp"
#include "core/Array.hpp"
#include "core/factory.hpp"
#include "tests/common/item_checks.hpp"
#include "tests/common/nodes.hpp"
#include "tests/navigation_zone_io/navigation_checks.hpp"
#include "tests/navigation_zone_io/navigation_tests.hpp"

using checks::fail;
using checks::newNodes;
using namespace navigation_checks;

namespace navigation_data_tests {

// Builds a parentless node with no type whose data is the given text; callers attach it
// afterwards.
NodePtr withText(const std::string& name, const char* text)
{
    NodePtr node = newNode(name, "", nullptr);
    node->setData(text);
    return node;
}

// Builds a parentless node with no type whose data is one int, for the searches that compare an
// int scalar.
NodePtr withInt(const std::string& name, int value)
{
    NodePtr node = newNode(name, "", nullptr);
    node->setData(value);
    return node;
}

// T is given explicitly to datafactory::makeDataFrom, so a test gets a double or bool scalar of
// exactly the type that the typed search named after it must match.
template <typename T>
NodePtr withScalar(const std::string& name, const T& value)
{
    NodePtr node = newNode(name, "", nullptr);
    node->setData(datafactory::makeDataFrom<T>(value));
    return node;
}

// a{b, c{d}} of text data.
Nodes textTree(const char* a, const char* b, const char* c, const char* d)
{
    // Indices 0 to 3 are a, b, c, d, so callers reach b as t[1] and the grandchild d as t[3].
    Nodes t{withText("a", a), withText("b", b), withText("c", c), withText("d", d)};
    attach(t[1], t[0]);
    attach(t[2], t[0]);
    attach(t[3], t[2]);
    return t;
}

// a{b, c{d}, e}: b and e hold string arrays, c and d numeric arrays.
Nodes mixedDataTree()
{
    auto [a, b] = newNodes({"a", "b"});
    // b holds text while c and d hold zero arrays, so a search by text must pass over numeric data
    // without matching it.
    b->setData(Array(std::string("test")));
    NodePtr c = newNode("c", "", nullptr);
    c->setData(arrayfactory::zeros<double>({1}, 'C'));
    NodePtr d = newNode("d", "", nullptr);
    d->setData(arrayfactory::zeros<signed char>({3, 3}, 'C'));
    NodePtr e = newNode("e", "", nullptr);
    e->setData(Array(std::string("requested")));
    attach(b, a);
    attach(c, a);
    attach(d, c);
    // e is attached after b and c, so a child search for requested must look past two children
    // before it reaches e.
    attach(e, a);
    return {a, b, c, d, e};
}

// a{b{c{d}}}, where c (and d when given) hold data and the type "typeT".
Nodes chain(const NodePtr& c, const NodePtr& d)
{
    // a and b are bare nodes from newNodes, so only c and d can match a search on data or type; c
    // is the grandchild of a and d the great-grandchild.
    auto [a, b] = newNodes({"a", "b"});
    attach(b, a);
    attach(c, b);
    attach(d, c);
    return {a, b, c, d};
}

}  // namespace navigation_data_tests

// childByData looks among a's direct children only; it finds e by its text, and it finds nothing
// for d, which is a node's name but not any node's data.
void test_childByData()
{
    const Nodes t = navigation_data_tests::mixedDataTree();
    if (!isNamed(t[0]->pick().childByData(std::string("requested")), "e")) failRuntime("failed test_childByData");
    if (t[0]->pick().childByData(std::string("d"))) failRuntime("failed null test_childByData");
}

// The same searches as test_childByData, made with character literals instead of std::string.
void test_childByDataUsingChar()
{
    const Nodes t = navigation_data_tests::mixedDataTree();
    if (!isNamed(t[0]->pick().childByData("requested"), "e")) failRuntime("failed test_childByDataUsingChar");
    if (t[0]->pick().childByData("d")) failRuntime("failed null test_childByDataUsingChar");
}

// a has three children, each holding one scalar of a different type; each typed childByData must
// return that child, and the int 9 matches none.
void test_childByDataScalarDirect()
{
    NodePtr a = newNode("a", "", nullptr);
    NodePtr b = navigation_data_tests::withInt("b", 7);
    NodePtr c = navigation_data_tests::withScalar<double>("c", 3.5);
    NodePtr d = navigation_data_tests::withScalar<bool>("d", true);
    attach(b, a);
    attach(c, a);
    attach(d, a);

    NodePtr found = a->pick().childByData<int>(7);
    if (!isNamed(found, "b")) failRuntime("failed test_childByDataScalarDirect int");
    // isNamed alone would accept a copy; isSame checks that the pointer is the very node attached
    // to a.
    if (!isSame(found, b)) failRuntime("expected node b without copy");
    found = a->pick().childByData<double>(3.5);
    if (!isNamed(found, "c")) failRuntime("failed test_childByDataScalarDirect float");
    if (!isSame(found, c)) failRuntime("expected node c without copy");
    found = a->pick().childByData<bool>(true);
    if (!isNamed(found, "d")) failRuntime("failed test_childByDataScalarDirect bool");
    if (!isSame(found, d)) failRuntime("expected node d without copy");
    if (a->pick().childByData<int>(9)) failRuntime("failed null test_childByDataScalarDirect");
}

// byData descends to the depth deep and reaches d, a grandchild of a, by its text; no node holds
// e_d, so that search returns null.
void test_byData()
{
    const Nodes t = navigation_data_tests::textTree("a_d", "b_d", "c_d", "d_d");
    const NodePtr found = t[0]->pick().byData("d_d", deep);
    if (!holdsText(found, "d_d")) fail("expected data 'd_d'");
    if (!isSame(found, t[3])) fail("expected to recover node d without copy");
    if (t[0]->pick().byData("e_d", deep)) fail("expected nullptr");
}

void test_byDataGlob()
{
    const Nodes t = navigation_data_tests::textTree("a_d", "b_d", "c_d", "requested_value_42");
    // In requested_*_4?, the * takes value and the ? takes the 2 of 42, so only d's text fits.
    const NodePtr found = t[0]->pick().byDataGlob("requested_*_4?", deep);
    if (!holdsText(found, "requested_value_42")) fail("expected data 'requested_value_42'");
    if (!isSame(found, t[3])) fail("expected to recover node d without copy");
    if (t[0]->pick().byDataGlob("missing*", deep)) fail("expected nullptr");
}

// Unlike test_childByDataScalarDirect, d hangs under c, so finding it by true needs the search to
// go below a's children; the int 999 is held by no node.
void test_byDataScalarDirect()
{
    NodePtr a = navigation_data_tests::withInt("a", 123);
    NodePtr b = navigation_data_tests::withInt("b", 7);
    NodePtr c = navigation_data_tests::withScalar<double>("c", 3.5);
    NodePtr d = navigation_data_tests::withScalar<bool>("d", true);
    attach(b, a);
    attach(c, a);
    attach(d, c);

    NodePtr found = a->pick().byData<int>(7, deep);
    if (!isNamed(found, "b")) fail("expected data 7");
    if (!isSame(found, b)) fail("expected to recover node b without copy");
    found = a->pick().byData<double>(3.5, deep);
    if (!isNamed(found, "c")) fail("expected data 3.5");
    if (!isSame(found, c)) fail("expected to recover node c without copy");
    found = a->pick().byData<bool>(true, deep);
    if (!isNamed(found, "d")) fail("expected data true");
    if (!isSame(found, d)) fail("expected to recover node d without copy");
    if (a->pick().byData<int>(999, deep)) fail("expected nullptr");
}

// b, a child of a, and d, under c, both hold target; the result must list b first, then d.
void test_allByData()
{
    const Nodes t = navigation_data_tests::textTree("root", "target", "mid", "target");
    const Nodes found = t[0]->pick().allByData("target", deep);
    if (found.size() != 2) fail("expected 2 matches");
    if (!isElement(found, 0, t[1])) fail("expected first match b");
    if (!isElement(found, 1, t[3])) fail("expected second match d");
    if (!t[0]->pick().allByData("missing", deep).empty()) fail("expected empty vector");
}

void test_allByDataGlob()
{
    const Nodes t = navigation_data_tests::textTree("root", "requested_value_01", "mid", "requested_value_42");
    const Nodes found = t[0]->pick().allByDataGlob("requested_*_??", deep);
    if (found.size() != 2) fail("expected 2 matches");
    if (!isElement(found, 0, t[1])) fail("expected first match b");
    if (!isElement(found, 1, t[3])) fail("expected second match d");
    if (!t[0]->pick().allByDataGlob("missing*", deep).empty()) fail("expected empty vector");
}

// b and c both hold the int 7, and d and e hang under c; the int search must return b then c,
// while 3.5 and true each match a single node.
void test_allByDataScalarDirect()
{
    NodePtr a = navigation_data_tests::withInt("a", 123);
    NodePtr b = navigation_data_tests::withInt("b", 7);
    NodePtr c = navigation_data_tests::withInt("c", 7);
    NodePtr d = navigation_data_tests::withScalar<double>("d", 3.5);
    NodePtr e = navigation_data_tests::withScalar<bool>("e", true);
    attach(b, a);
    attach(c, a);
    attach(d, c);
    attach(e, c);

    const Nodes ints = a->pick().allByData<int>(7, deep);
    if (ints.size() != 2) fail("expected 2 int matches");
    if (!isElement(ints, 0, b)) fail("expected first match b");
    if (!isElement(ints, 1, c)) fail("expected second match c");
    if (!isOnly(a->pick().allByData<double>(3.5, deep), d)) fail("expected one float match (d)");
    if (!isOnly(a->pick().allByData<bool>(true, deep), e)) fail("expected one bool match (e)");
    if (!a->pick().allByData<int>(999, deep).empty()) fail("expected empty vector");
}

// c fits the name, the type and the text value together; a and b have no typeT and d none of the
// three, so c is the only match.
void test_byAnd()
{
    const Nodes t =
        navigation_data_tests::chain(newNode<std::string>("c", "typeT", "value", nullptr), newNode("d", "", nullptr));
    const NodePtr found = t[0]->pick().byAnd("c", "typeT", "value", deep);
    if (!isNamed(found, "c")) fail("expected extraction of node named c");
    if (!isSame(found, t[2])) fail("expected to recover node c without copy");
}

// The byAnd test repeated with a double 3.14 as data, compared as a double scalar by
// byAnd<double>.
void test_byAndScalar()
{
    const Nodes t =
        navigation_data_tests::chain(newNode<double>("c", "typeT", 3.14, nullptr), newNode("d", "", nullptr));
    const NodePtr found = t[0]->pick().byAnd<double>("c", "typeT", 3.14, deep);
    if (!isNamed(found, "c")) fail("expected extraction of node named c");
    if (!isSame(found, t[2])) fail("expected to recover node c without copy");
}

void test_allByAnd()
{
    const Nodes t = navigation_data_tests::chain(newNode<std::string>("c", "typeT", "value", nullptr),
                          newNode<std::string>("d", "typeT", "value", nullptr));
    // c and d share type and value but differ in name, and both are expected, so the empty name
    // here places no limit on the match; c comes before d.
    const Nodes found = t[0]->pick().allByAnd("", "typeT", "value", deep);
    if (found.size() != 2) fail("expected 2 matches");
    if (!isElement(found, 0, t[2])) fail("expected to recover node c without copy");
    if (!isElement(found, 1, t[3])) fail("expected to recover node d without copy");
}
