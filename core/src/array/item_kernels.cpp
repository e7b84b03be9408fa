// The typed loops of Array's comparisons, assignments and compound operators: the conversion
// rule between element types and the loops over a planned walk, each typed once per call.

#include "array/item_kernels.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "array/dispatch.hpp"
#include "array/number_ranges.hpp"
#include "array/number_text.hpp"

namespace core_detail {

namespace {

// Conversion rule between element types: integers only within range; floating values into
// integers only when finite and in range after truncation toward zero; doubles into float
// only when finite values stay within the float range; anything into bool is "not zero".
template <typename To, typename From>
constexpr bool alwaysFits()
{
    return std::is_same_v<To, From> || std::is_same_v<To, bool> ||
           (std::is_floating_point_v<To> && (!std::is_floating_point_v<From> || sizeof(To) >= sizeof(From))) ||
           std::is_same_v<From, bool>;
}

template <typename To, typename From>
bool fits(From value)
{
    if constexpr (alwaysFits<To, From>()) {
        return true;
    } else if constexpr (std::is_floating_point_v<To>) {
        return !std::isfinite(value) || std::fabs(value) <= std::numeric_limits<To>::max();
    } else if constexpr (std::is_integral_v<From>) {
        return std::in_range<To>(value);
    } else {
        return truncatesInto<To>(value);
    }
}

template <typename To, typename From>
To convert(From value)
{
    if constexpr (std::is_same_v<To, bool>) {
        return value != From(0);
    } else {
        return static_cast<To>(value);
    }
}

// One item combined with one operand. Integers compute in an unsigned type of at least the
// width of int, so nothing is promoted to a signed type that could overflow, and the result
// wraps modulo 2^bits when converted back.
template <Op op, typename T>
T combine(T a, T b)
{
    if constexpr (std::is_floating_point_v<T>) {
        if constexpr (op == Op::Add) return a + b;
        if constexpr (op == Op::Subtract) return a - b;
        if constexpr (op == Op::Multiply) return a * b;
        return a / b;
    } else {
        using W = std::make_unsigned_t<decltype(a + b)>;
        if constexpr (op == Op::Add) return static_cast<T>(static_cast<W>(a) + static_cast<W>(b));
        if constexpr (op == Op::Subtract) return static_cast<T>(static_cast<W>(a) - static_cast<W>(b));
        if constexpr (op == Op::Multiply) return static_cast<T>(static_cast<W>(a) * static_cast<W>(b));
        if constexpr (std::is_signed_v<T>) {
            // The one quotient beyond the range: the lowest value divided by -1 wraps to itself.
            if (b == T(-1)) return static_cast<T>(W(0) - static_cast<W>(a));
        }
        return static_cast<T>(a / b);
    }
}

}  // namespace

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

void requireAssignable(ArrayTypeId to, ArrayTypeId from, const Walk& values)
{
    dispatchNumberOrBoolPair(to, from, [&](auto tagTo, auto tagFrom) {
        using To = typename decltype(tagTo)::type;
        using From = typename decltype(tagFrom)::type;
        if constexpr (!alwaysFits<To, From>()) {
            const char* refused = nullptr;
            if (!allItemsOf<sizeof(From), Bodies::General>(values, [&refused](const char* q) {
                    if (fits<To>(load<From>(q))) return true;
                    refused = q;
                    return false;
                })) {
                throw std::invalid_argument("operator=: the value " + numberText(load<From>(refused)) +
                                            " cannot be held by " + ArrayElement<To>::name + " items");
            }
        }
    });
}

void convertItems(ArrayTypeId to, ArrayTypeId from, const Walk& walk)
{
    dispatchNumberOrBoolPair(to, from, [&](auto tagTo, auto tagFrom) {
        using To = typename decltype(tagTo)::type;
        using From = typename decltype(tagFrom)::type;
        // Items of another type: one loop body per pair of types, for any steps.
        forEachItemOf<sizeof(To), sizeof(From), Bodies::General>(
            walk, [](char* p, char* q) { store(p, convert<To>(load<From>(q))); });
    });
}

template <typename T>
void storeEach(const Walk& walk, T value)
{
    forEachItemOf<sizeof(T)>(walk, [value](char* p) { store(p, value); });
}

template <Op op, typename T>
void combineEach(const Walk& walk, T value)
{
    forEachItemOf<sizeof(T)>(walk, [value](char* p) { store(p, combine<op>(load<T>(p), value)); });
}

template <Op op>
void combinePairs(ArrayTypeId id, const Walk& walk)
{
    dispatchNumberOrBool(id, [&](auto tag) {
        using T = typename decltype(tag)::type;
        if constexpr (!std::is_same_v<T, bool>) {
            if constexpr (op == Op::Divide && std::is_integral_v<T>) {
                // Refused before any item changes. A loop that stops at the first zero is no
                // vector loop: one body serves every step.
                if (!allItemsOf<sizeof(T), sizeof(T), Bodies::General>(
                        walk, [](const char*, const char* q) { return load<T>(q) != T(0); })) {
                    throw std::invalid_argument("operator/=: integer division by zero");
                }
            }
            forEachItemOf<sizeof(T), sizeof(T)>(
                walk, [](char* p, char* q) { store(p, combine<op>(load<T>(p), load<T>(q))); });
        }
    });
}

#define CORE_STORE_EACH(T, ...) template void storeEach<T>(const Walk&, T);
CORE_ELEMENT_TYPES(CORE_STORE_EACH)
#undef CORE_STORE_EACH

#define CORE_COMBINE_EACH(T, ...)                                       \
    template void combineEach<Op::Add, T>(const Walk&, T);              \
    template void combineEach<Op::Subtract, T>(const Walk&, T);         \
    template void combineEach<Op::Multiply, T>(const Walk&, T);         \
    template void combineEach<Op::Divide, T>(const Walk&, T);
CORE_NUMBER_TYPES(CORE_COMBINE_EACH)
#undef CORE_COMBINE_EACH

template void combinePairs<Op::Add>(ArrayTypeId, const Walk&);
template void combinePairs<Op::Subtract>(ArrayTypeId, const Walk&);
template void combinePairs<Op::Multiply>(ArrayTypeId, const Walk&);
template void combinePairs<Op::Divide>(ArrayTypeId, const Walk&);

}  // namespace core_detail
