// The typed loops of Array's comparisons (item_kernels.hpp): the items of two operands compared
// exactly, each pair of element types typed once per call.

#include "array/item_kernels.hpp"

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "array/dispatch.hpp"

namespace core_detail {

bool sameItems(ArrayTypeId a, ArrayTypeId b, const Walk& walk)
{
    return dispatchNumberOrBoolPair(a, b, [&](auto tagA, auto tagB) {
        using A = typename decltype(tagA)::type;
        using B = typename decltype(tagB)::type;
        if constexpr (std::is_same_v<A, B> && std::is_integral_v<A>) {
            // Integers of one type are equal exactly when their bytes are; so are bools, whose
            // items are compared as the bytes they are everywhere.
            if (walk.inner(0) == sizeof(A) && walk.inner(1) == sizeof(A)) {
                return forEachRun<2>(
                    walk, [](char* const* p, size_t n) { return std::memcmp(p[0], p[1], n * sizeof(A)) == 0; });
            }
            return allEqualInBlocks<std::conditional_t<std::is_same_v<A, bool>, uint8_t, A>, false>(walk);
        } else if constexpr (std::is_same_v<A, B> && std::is_floating_point_v<A>) {
            return allEqualInBlocks<A>(walk);
        } else {
            // Items of two types: one loop body per pair of types, for any steps.
            return allItemsOf<sizeof(A), sizeof(B), Bodies::General>(
                walk, [](const char* p, const char* q) { return sameValue(load<A>(p), load<B>(q)); });
        }
    });
}

}  // namespace core_detail
