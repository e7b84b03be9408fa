// Equality of an array with one scalar, through the comparison operators of Data, and with a
// text held in a std::string.

#include <cstdint>
#include <string>

#include "core/ElementTypes.hpp"
#include "core/arraycreation.hpp"
#include "core/factory.hpp"
#include "tests/array_operations/array_operations_tests.hpp"
#include "tests/common/item_checks.hpp"

template <typename T>
void test_arrayOfZerosIsEqualToScalarZero()
{
    Array array = arrayfactory::zeros<T>({3, 3, 3}, 'C');
    const Data& data = array;
    const T zero = static_cast<T>(0);
    const bool equal = data == zero;
    const bool different = data != zero;
    if (!equal) checks::fail("expected array equal to scalar: failed operator==");
    if (different) checks::fail("expected array equal to scalar: failed operator!=");
}

template <typename T>
void test_arrayOfZerosIsDifferentToScalarOne()
{
    Array array = arrayfactory::zeros<T>({3, 3, 3}, 'C');
    const Data& data = array;
    const T one = static_cast<T>(1);
    const bool equal = data == one;
    const bool different = data != one;
    if (equal) checks::fail("expected array different to scalar: failed operator==");
    if (!different) checks::fail("expected array different to scalar: failed operator!=");
}

void test_rangeIsNeverEqualToScalar()
{
    Array range = arrayfactory::uniformFromStep<int16_t>(0.0, 5.0, 1.0);
    const Data& data = range;
    // Scalars equal to one item each, then scalars beyond the range: never all items.
    for (size_t i = 0; i < range.size() + 3; ++i) {
        const int16_t scalar = static_cast<int16_t>(i);
        const bool equal = data == scalar;
        const bool different = data != scalar;
        if (equal) checks::fail("expected array different to scalar: failed operator==");
        if (!different) checks::fail("expected array different to scalar: failed operator!=");
    }
}

namespace scalar_string_equality_tests {

// Compares with a std::string of its own for each operator.
void expectEqualToText(const Array& array, const char* text)
{
    const bool equal = array == std::string(text);
    const bool different = array != std::string(text);
    if (!equal) checks::fail("expected equal to string");
    if (different) checks::fail("expected not different to string");
}

void expectDifferentToText(const Array& array, const char* text)
{
    const bool equal = array == std::string(text);
    const bool different = array != std::string(text);
    if (equal) checks::fail("expected not equal to string");
    if (!different) checks::fail("expected different to string");
}

// The UTF-8 bytes of rho and omega, as they are.
constexpr const char* rhoOmega = "\xCF\x81\xCF\x89";

}  // namespace scalar_string_equality_tests

void test_arrayEqualToString() { scalar_string_equality_tests::expectEqualToText(Array("test"), "test"); }

void test_arrayEqualToUnicodeString()
{
    using scalar_string_equality_tests::rhoOmega;
    scalar_string_equality_tests::expectEqualToText(Array(rhoOmega), rhoOmega);
}

void test_arrayDifferentToString()
{
    scalar_string_equality_tests::expectDifferentToText(Array(scalar_string_equality_tests::rhoOmega), "toto");
}

void test_numericalArrayDifferentToString()
{
    scalar_string_equality_tests::expectDifferentToText(arrayfactory::zeros<int32_t>({2, 2}, 'C'), "toto");
}

// The two scalar families over the eleven element types.
#define INSTANTIATE_SCALAR_EQUALITY_TESTS(T, ...)            \
    template void test_arrayOfZerosIsEqualToScalarZero<T>(); \
    template void test_arrayOfZerosIsDifferentToScalarOne<T>();
CORE_ELEMENT_TYPES(INSTANTIATE_SCALAR_EQUALITY_TESTS)
#undef INSTANTIATE_SCALAR_EQUALITY_TESTS
