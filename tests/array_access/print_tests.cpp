// The printed form of Array::getPrintString: None, byte and Unicode strings, contiguous and
// strided integer arrays, and long arrays clipped to the width.

#include <string>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "array_support/arraybridge.hpp"
#include "array_support/arrayfactory.hpp"
#include "core/Array.hpp"
#include "core/factory.hpp"
#include "tests/array_access/array_access_tests.hpp"
#include "tests/common/item_checks.hpp"

namespace py = pybind11;

using checks::fail;

// Passes as long as printing raises nothing.
void test_print()
{
    Array a = arrayfactory::arrayFromString("test string");
    a.print(80);
}

void test_ArrayPrintWithNone()
{
    // No array prints as the bare word None, without the trailing newline that numeric arrays get.
    const std::string s = Array().getPrintString(80);
    if (s != "None") fail("Expected 'None' but got " + s);
}

void test_ArrayPrintWithString()
{
    const std::string s = arrayfactory::arrayFromString("test string").getPrintString(80);
    if (s != "test string") fail("Expected 'test string' but got " + s);
}

void test_ArrayPrintWithUnicodeString()
{
    const std::string rhoOmega = "\xCF\x81\xCF\x89";
    const std::string s = arrayfactory::arrayFromUnicodeString(rhoOmega).getPrintString(80);
    if (s != rhoOmega) fail("Expected '" + rhoOmega + "' but got " + s);
}

void test_ArrayPrintWithContiguousArray()
{
    int buffer[4] = {1, 2, 3, 4};
    Array a = arrayfactory::toArray2D<int>(buffer, 2, 2, false);
    const std::string s = a.getPrintString(80);
    // A 2 by 2 array prints as one flat bracketed line ending in a newline, with no row breaks.
    if (s != "[ 1 2 3 4 ]\n") fail("Expected '[ 1 2 3 4 ]' but got " + s);
}

void test_ArrayPrintWithNonContiguousArray()
{
    int buffer[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    Array a = arrayfactory::toArray2D<int>(buffer, 3, 3, false);
    py::array numpy = a.getPyArray();
    // Rows 1 to 2 and columns 1 to 2 of the 1-to-9 matrix give 5, 6 and 8, 9, which must print in
    // that order even though they are not adjacent in memory.
    py::array block = numpy[py::make_tuple(py::slice(1, 3, 1), py::slice(1, 3, 1))];
    Array b = arraybridge::arrayFromPyArray(block);
    if (b.isContiguous()) fail("Expected non-contiguous array");
    const std::string s = b.getPrintString(80);
    // Prints both arrays through Python for inspection only; the comparison above already decides
    // the test.
    py::print(a);
    py::print(b);
    if (s != "[ 5 6 8 9 ]\n") fail("Expected '[ 5 6 8 9 ]' but got " + s);
}

namespace print_tests {

void expectClipped(const Array& a, const std::string& expected)
{
    // Width 50 is short enough to force clipping of 100-item arrays; the printed string ends in a
    // newline.
    const std::string s = a.getPrintString(50);
    if (s != expected + "\n") fail("Expected '" + expected + "' but got " + s);
}

}  // namespace print_tests

void test_ArrayPrintWithLongArrayEven()
{
    // Both expected strings are 49 characters: the first 24, then "...", then the last 22; with
    // 101 items the tail therefore starts inside 94 and keeps only its last digit.
    print_tests::expectClipped(arrayfactory::uniformFromStep<int>(0.0, 100.0, 1.0),
                               "[ 0 1 2 3 4 5 6 7 8 9 10...93 94 95 96 97 98 99 ]");
}

void test_ArrayPrintWithLongArrayOdd()
{
    print_tests::expectClipped(arrayfactory::uniformFromStep<int>(0.0, 101.0, 1.0),
                               "[ 0 1 2 3 4 5 6 7 8 9 10...4 95 96 97 98 99 100 ]");
}
