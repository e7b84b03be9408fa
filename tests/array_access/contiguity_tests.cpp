// Contiguity in C and Fortran order (also of a strided view that comes back from NumPy),
// scalars, and the element type of a zero-filled array, for the eleven element types.

#include <type_traits>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "array_support/arraybridge.hpp"
#include "core/Array.hpp"
#include "core/ElementTypes.hpp"
#include "core/arraycreation.hpp"
#include "core/factory.hpp"
#include "tests/array_access/array_access_tests.hpp"
#include "tests/common/item_checks.hpp"

namespace py = pybind11;

using checks::fail;

namespace contiguity_tests {

// For each of the three contiguity questions, the expected answer paired with the message to fail
// with when the array answers otherwise.
struct Expected {
    bool c;
    const char* cMessage;
    bool fortran;
    const char* fortranMessage;
    bool any;
    const char* anyMessage;
};

void expectContiguity(const Array& a, const Expected& e)
{
    // The three checks are independent, and fail is called with the message of each one that does
    // not match.
    if (a.isContiguousInStyleC() != e.c) fail(e.cMessage);
    if (a.isContiguousInStyleFortran() != e.fortran) fail(e.fortranMessage);
    if (a.isContiguous() != e.any) fail(e.anyMessage);
}

// The lower right 2x2 block of a NumPy array, as a NumPy view on its memory.
py::array lowerRightBlock(const py::array& numpy)
{
    // NumPy basic slicing returns a view; rows 1 to 2 and columns 1 to 2 of a 3 by 3 array skip
    // the first item of each row.
    return numpy[py::make_tuple(py::slice(1, 3, 1), py::slice(1, 3, 1))];
}

// The element type code of T that test_hasDataOfType expects, written out here rather
// than taken from the library.
template <typename T>
constexpr int expectedCode()
{
    // The result is compared with static_cast<int>(typeId()); any type outside this list gets -1,
    // which the test treats as a mismatch.
    if constexpr (std::is_same_v<T, bool>) return 1;
    if constexpr (std::is_same_v<T, float>) return 10;
    if constexpr (std::is_same_v<T, double>) return 11;
    if constexpr (std::is_same_v<T, signed char>) return 2;
    if constexpr (std::is_same_v<T, short>) return 3;
    if constexpr (std::is_same_v<T, int>) return 4;
    if constexpr (std::is_same_v<T, long>) return 5;
    if constexpr (std::is_same_v<T, unsigned char>) return 6;
    if constexpr (std::is_same_v<T, unsigned short>) return 7;
    if constexpr (std::is_same_v<T, unsigned int>) return 8;
    if constexpr (std::is_same_v<T, unsigned long>) return 9;
    return -1;
}

}  // namespace contiguity_tests

template <typename T>
void test_contiguity()
{
    using contiguity_tests::expectContiguity;
    // With one axis, C and Fortran layouts coincide, so a 3-item vector must be reported as both.
    expectContiguity(arrayfactory::zeros<T>({3}, 'C'),
                     {true, "dim 1 vector should have been detected as C contiguous", true,
                      "dim 1 vector should have been detected as F contiguous", true,
                      "dim 1 vector should have been detected as contiguous"});
    // A C-ordered 3 by 3 array has a last-axis stride of one item, so it is C but not Fortran
    // contiguous; the Fortran case below is the mirror image.
    expectContiguity(arrayfactory::zeros<T>({3, 3}, 'C'),
                     {true, "dim 2 matrix should have been detected as C contiguous", false,
                      "dim 2 matrix should not have been detected as F contiguous", true,
                      "dim 2 matrix should have been detected as contiguous"});
    expectContiguity(arrayfactory::zeros<T>({3, 3}, 'F'),
                     {false, "dim 2 matrix should not have been detected as C contiguous", true,
                      "dim 2 matrix should have been detected as F contiguous", true,
                      "dim 2 matrix should have been detected as contiguous"});
    expectContiguity(arrayfactory::zeros<T>({3, 3, 3}, 'C'),
                     {true, "dim 3 matrix should have been detected as C contiguous", false,
                      "dim 3 matrix should not have been detected as F contiguous", true,
                      "dim 3 matrix should have been detected as contiguous"});
    expectContiguity(arrayfactory::zeros<T>({3, 3, 3}, 'F'),
                     {false, "dim 3 matrix should not have been detected as C contiguous", true,
                      "dim 3 matrix should have been detected as F contiguous", true,
                      "dim 3 matrix should have been detected as contiguous"});

    // In C order the 2 by 2 lower right block holds flat items 4, 5, 7 and 8; the gap at 6 makes
    // it contiguous in neither order.
    Array a = arrayfactory::zeros<T>({3, 3}, 'C');
    py::array numpy = a.getPyArray();
    py::array block = contiguity_tests::lowerRightBlock(numpy);
    Array b = arraybridge::arrayFromPyArray(block);
    if (b.isContiguous()) fail("Expected non-contiguous array");
}

template <typename T>
void test_isScalar()
{
    // Only one item makes a scalar: no array, zero items, two items and 3 by 3 are all refused.
    if (Array().isScalar()) fail("should not have been detected as scalar");
    if (arrayfactory::zeros<T>({0}, 'C').isScalar()) fail("should not have been detected as scalar");
    if (!arrayfactory::zeros<T>({1}, 'C').isScalar()) fail("should have been detected as scalar");
    if (!Array(T(1)).isScalar()) fail("should have been detected as scalar");
    if (arrayfactory::zeros<T>({2}, 'C').isScalar()) fail("should not have been detected as scalar");
    if (arrayfactory::zeros<T>({3, 3}, 'C').isScalar()) fail("should not have been detected as scalar");
    // A string array has size 1, as test_arrayFromString checks, yet it must not count as a
    // scalar.
    if (arrayfactory::arrayFromString("test string").isScalar()) fail("should not have been detected as scalar");
}

template <typename T>
void test_hasDataOfType()
{
    Array a = arrayfactory::zeros<T>({3}, 'C');
    if (static_cast<int>(a.typeId()) != contiguity_tests::expectedCode<T>()) fail("Did not get the expected data type");
}

// Explicitly instantiates the three templates for each element type listed by CORE_ELEMENT_TYPES;
// extra arguments of the list are taken by ... and ignored.
#define CONTIGUITY_TESTS(T, ...)         \
    template void test_contiguity<T>();  \
    template void test_isScalar<T>();    \
    template void test_hasDataOfType<T>();
CORE_ELEMENT_TYPES(CONTIGUITY_TESTS)
#undef CONTIGUITY_TESTS
