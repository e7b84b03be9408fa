// Construction, properties, flat index, strings, None-like arrays and the NumPy form; the
// Data interface of an array made by Array::full.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "array_support/arraybridge.hpp"
#include "array_support/arrayfactory.hpp"
#include "core/Array.hpp"
#include "core/arraycreation.hpp"
#include "core/factory.hpp"
#include "tests/array_access/array_access_tests.hpp"
#include "tests/common/item_checks.hpp"

namespace py = pybind11;

using checks::fail;

// Passes as long as building and destroying a default Array raise nothing; the result itself is
// not checked.
void test_constructorEmpty() { Array a; }

void test_constructorString() { Array a("test string"); }

// Copy-constructs from a string array; the test only requires that neither construction throws.
void test_constructorAnotherArray()
{
    Array a("test string");
    Array b(a);
}

void test_constructorPyArray()
{
    const int items[3] = {1, 2, 3};
    // With no base object given, pybind11 copies the three ints into a new NumPy buffer, so items
    // may go out of scope after this line.
    py::array_t<int> numbers(3, items);
    Array a = arraybridge::arrayFromPyArray(numbers);
}

void test_getArrayProperties()
{
    // A 3 by 3 shape gives 2 dimensions and 3 * 3 = 9 items.
    Array a = arrayfactory::zeros<signed char>({3, 3});
    if (a.dimensions() != 2) fail("array got wrong dimensions");
    if (a.size() != 9) fail("array got wrong size");
}

void test_getFlatIndex()
{
    Array a = arrayfactory::zeros<int>({2, 3});
    // Both layouts give 5 here: in C order 1 * 3 + 2 = 5, in Fortran order 1 + 2 * 2 = 5, so the
    // check does not depend on the default order of zeros.
    if (a.getFlatIndex({1, 2}) != 5) fail("getFlatIndex expected 5");
}

void test_extractString()
{
    Array a("example");
    if (a.extractString() != "example") fail("extractString expected 'example'");
}

void test_getPrintStringAndInfo()
{
    // The stop is left out, as the size check on 1 to 5 in contract_expectations.hpp shows with
    // its 4 items, so this holds 0 to 4.
    Array a = arrayfactory::uniformFromStep<int>(0.0, 5.0, 1.0);
    // print writes the array out; only the string-returning calls below are checked.
    a.print(40);
    if (a.getPrintString(40).empty()) fail("getPrintString should not be empty");
    if (a.info().empty()) fail("info should not be empty");
}

void test_getPyArray()
{
    Array a = arrayfactory::zeros<short>({2, 3});
    py::array numpy = a.getPyArray();
    if (numpy.ndim() != 2) fail("getPyArray expected 2 dimensions");
}

void test_sharingData()
{
    int buffer[2] = {0, 0};
    // copy is false, so a is a view on buffer. The arrays are declared after buffer and are
    // destroyed before it.
    Array a = arrayfactory::toArray1D<int>(buffer, 2, false);
    Array b(a);
    Array c(b);
    // The write comes after all three arrays exist, so each must read it through shared memory
    // rather than a copy taken at construction.
    buffer[0] = 1;
    // Copying into the vector and then into x adds two more copy constructions that must still
    // share the buffer.
    std::vector<Array> arrays{a, b, c};
    for (size_t i = 0; i < 3; ++i) {
        Array x(arrays[i]);
        const int item = x.getItemAtIndex<int>(0);
        if (item != 1) {
            fail("array" + std::to_string(i) + " data was not shared, expected 1 but got " + std::to_string(item));
        }
    }
}

void test_arrayWithStringHasStringTrue()
{
    Array a("test string");
    if (!a.hasString()) fail("should have detected string in array");
}

void test_arrayWithUnicodeStringHasStringTrue()
{
    // A non-ASCII literal, to check that string detection does not depend on plain ASCII bytes.
    Array a("Ξυπέλ");
    if (!a.hasString()) fail("should have detected string in array with unicode string");
}

void test_arrayWithNumbersHasStringFalse()
{
    Array a = arrayfactory::uniformFromStep<signed char>(0.0, 5.0, 1.0);
    if (a.hasString()) fail("array with numbers should not have been detected as string");
}

void test_arrayEmptyHasStringFalse()
{
    Array a;
    if (a.hasString()) fail("empty array should not have been detected as string");
}

void test_isNone()
{
    Array a;
    if (!a.isNone()) fail("The array should have been None");
}

void test_arrayWithNumbersIsNotNone()
{
    Array a = arrayfactory::zeros<signed char>({2});
    if (a.isNone()) fail("array with numbers should not have been None");
}

void test_arrayWithStringIsNotNone()
{
    Array a("test");
    if (a.isNone()) fail("array with string should not have been None");
}

void test_arrayWithNumberOfSizeZeroIsNone()
{
    // A zero-size numeric array counts as None, just as a default Array does.
    Array a = arrayfactory::zeros<signed char>({0});
    if (!a.isNone()) fail("zero-size array should have been considered as None");
}

void test_doNotHaveDataOfType()
{
    Array a = arrayfactory::zeros<bool>({3});
    // Only a mismatch is checked: a bool array must not report Float32.
    if (a.typeId() == ArrayTypeId::Float32) fail("wrong data type match");
}

void test_extractStringAscii()
{
    Array a = arrayfactory::arrayFromString("rho omega");
    if (a.extractString() != "rho omega") fail("extracted string is not correct");
}

void test_extractStringUnicode()
{
    const std::string rhoOmega = "\xCF\x81\xCF\x89";
    Array a = arrayfactory::arrayFromUnicodeString(rhoOmega);
    // The bytes must come back unchanged after the round trip through the Unicode array.
    if (a.extractString() != rhoOmega) fail("extracted unicode string is not correct");
}

void test_arrayFromString()
{
    const std::string s = "test string";
    Array a = arrayfactory::arrayFromString(s);
    if (!a.hasString()) checks::failRuntime("arrayFromString failed: wrong dtype");
    // The whole string is one item, not one item per character.
    if (a.size() != 1) checks::failRuntime("arrayFromString failed: wrong size");
    if (a.extractString() != s) checks::failRuntime("arrayFromString failed: incorrect string");
}

void test_arrayFromUnicodeString()
{
    const std::string s = "\xCF\x81\xCF\x89";
    Array a = arrayfactory::arrayFromUnicodeString(s);
    py::array numpy = a.getPyArray();
    // NumPy dtype kind 'U' is its Unicode string kind, as opposed to a byte string.
    if (numpy.dtype().kind() != 'U') fail("arrayFromUnicodeString failed: wrong dtype");
    if (a.size() != 1) fail("arrayFromUnicodeString failed: wrong size");
    if (a.extractString() != s) fail("arrayFromUnicodeString failed: incorrect string");
}

void test_dataArrayInterface()
{
    Array e;

    // full is reached through an empty Array and answers as a Data pointer; with no order argument
    // the test expects Fortran layout below.
    std::shared_ptr<Data> d = e.full({2, 3}, 1.5, "float64");
    if (d->dimensions() != 2) fail("full expected dimensions=2");
    if (d->size() != 6) fail("full expected size=6");
    if (d->shape() != std::vector<size_t>{2, 3}) fail("full expected shape=(2,3)");
    if (d->dtype() != "float64") fail("full expected dtype float64");
    // dynamic_pointer_cast yields null when the Data is not an Array; the || stops before the null
    // is dereferenced.
    auto dArray = std::dynamic_pointer_cast<Array>(d);
    if (!dArray || !dArray->isContiguousInStyleFortran()) fail("full default order expected Fortran contiguous");

    std::shared_ptr<Data> c = e.full({2, 3}, 1.5, "float64", 'C');
    auto cArray = std::dynamic_pointer_cast<Array>(c);
    if (!cArray || !cArray->isContiguousInStyleC()) fail("full order='C' expected C contiguous");

    // Flattening shape (2,3) must give one axis of 2 * 3 = 6 items.
    std::shared_ptr<Data> r = d->ravel("K");
    if (r->dimensions() != 1 || r->size() != 6) fail("ravel expected 1D size=6");

    std::shared_ptr<Data> t = d->take(0, 0);
    // From shape (2,3) the test expects (3,), so the axis of length 2 is dropped.
    if (t->shape() != std::vector<size_t>{3}) fail("take expected shape=(3,)");

    std::shared_ptr<Data> p = e.full({2, 3}, 0.0, "int32", 'F');
    std::shared_ptr<Data> v = p->take(0, 0);
    // Writing 9 through the taken row must show at (0,0) of p, so take must return a view on p's
    // memory rather than a copy.
    v->setItemFromInt64({0}, 9);
    if (p->itemAsInt64({0, 0}) != 9) fail("take expected view semantics (in-place modification of parent)");

    std::shared_ptr<Data> q = e.full({1, 3}, 0.0, "int32", 'F');
    // The three values differ, so a write landing in the wrong place shows up in the reads below;
    // they also go through int64 into int32 storage and back.
    q->setItemFromInt64({0, 0}, 2);
    q->setItemFromInt64({0, 1}, 1);
    q->setItemFromInt64({0, 2}, 0);
    if (q->itemAsInt64({0, 0}) != 2) fail("itemAsInt64 expected 2 at (0,0)");
    if (q->itemAsInt64({0, 1}) != 1) fail("itemAsInt64 expected 1 at (0,1)");
    if (q->itemAsInt64({0, 2}) != 0) fail("itemAsInt64 expected 0 at (0,2)");
}
