// A node's payload reached only through the Data interface.

#include "core/Array.hpp"
#include "core/Node.hpp"
#include "tests/common/item_checks.hpp"
#include "tests/node/node_tests.hpp"

using checks::fail;

namespace testdata {

void test_hasString()
{
    // A new DataArray_t node holds nothing, so it has no string, is none and is not a scalar.
    Node node("", "DataArray_t");
    if (node.data().hasString()) fail("expected no string");
}

void test_isNone()
{
    Node node("", "DataArray_t");
    if (!node.data().isNone()) fail("expected data none");
}

void test_isScalar()
{
    Node node("", "DataArray_t");
    if (node.data().isScalar()) fail("expected no scalar");
}

void test_expectedString()
{
    Node node("", "DataArray_t");
    // A string Array is built from the text and then set on the node by value.
    const Array text("test string");
    node.setData(text);
    if (!node.data().hasString()) fail("expected string");
}

void test_extractString()
{
    Node node("", "DataArray_t");
    const Array text("test string");
    node.setData(text);
    if (node.data().extractString() != "test string") fail("expected string payload");
}

void test_isEqualToInteger()
{
    const Array five(5);
    Node node("", "DataArray_t");
    node.setData(five);
    const int expected = 5;
    // The data is compared directly with the int 5 through operator!=.
    if (node.data() != expected) fail("expected data equal to int");
}

}  // namespace testdata
