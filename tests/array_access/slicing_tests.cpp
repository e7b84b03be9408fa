// Views of one item taken with Array::operator[], and flat indices in C and Fortran order.

#include <string>
#include <vector>

#include "core/Array.hpp"
#include "core/ElementTypes.hpp"
#include "core/arraycreation.hpp"
#include "tests/array_access/array_access_tests.hpp"
#include "tests/common/item_checks.hpp"

using checks::fail;

template <typename T>
void test_scalarSlicingProducesScalar()
{
    Array a = arrayfactory::zeros<T>({2}, 'C');
    // Indexing a 2-item array with 0 gives one item, which must count as a scalar.
    Array s = a[0];
    if (!s.isScalar()) fail("slicing result expected scalar");
}

template <typename T>
void test_scalarSlicingDoesNotMakeCopy()
{
    Array a = arrayfactory::zeros<T>({2}, 'C');
    Array s = a[0];
    // s was taken before this write, so it only sees 1 if a[0] is a view on a's memory.
    a[0] = T(1);
    if (s != T(1)) fail("slicing result should not have made copy");
}

#define SLICING_TESTS(T, ...)                            \
    template void test_scalarSlicingProducesScalar<T>(); \
    template void test_scalarSlicingDoesNotMakeCopy<T>();
CORE_ELEMENT_TYPES(SLICING_TESTS)
#undef SLICING_TESTS

namespace slicing_tests {

// One index into the 2 by 3 by 4 array and the flat index it must give.
struct Probe {
    std::vector<size_t> index;
    size_t expected;
};

// The probes in order; the first wrong flat index ends the test.
void expectFlatIndices(char order, const Probe (&probes)[3])
{
    // Uninitialised items are enough, since only index arithmetic is checked.
    Array a = arrayfactory::empty<signed char>({2, 3, 4}, order);
    for (const Probe& probe : probes) {
        const size_t got = a.getFlatIndex(probe.index);
        if (got != probe.expected) {
            fail(std::string("Test failed for order ") + order + ", expected " + std::to_string(probe.expected) +
                 "  but got " + std::to_string(got));
        }
    }
}

}  // namespace slicing_tests

void test_getFlatIndexOfArrayInStyleC()
{
    // C order strides are 12, 4, 1: (1,2,3) gives 12 + 8 + 3 = 23 and (0,1,2) gives 4 + 2 = 6.
    slicing_tests::expectFlatIndices('C', {{{0, 0, 0}, 0}, {{1, 2, 3}, 23}, {{0, 1, 2}, 6}});
}

void test_getFlatIndexOfArrayInStyleFortran()
{
    // Fortran order strides are 1, 2, 6: (1,2,3) gives 1 + 4 + 18 = 23 and (0,1,2) gives 2 + 12 =
    // 14.
    slicing_tests::expectFlatIndices('F', {{{0, 0, 0}, 0}, {{1, 2, 3}, 23}, {{0, 1, 2}, 14}});
}
