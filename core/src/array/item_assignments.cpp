// The typed loops of Array's assignments (item_kernels.hpp): the conversion rule between element
// types, the check of values against it, converted copies and fills, each typed once per call.

#include "array/item_kernels.hpp"

#include <cmath>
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

}  // namespace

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

#define CORE_STORE_EACH(T, ...) template void storeEach<T>(const Walk&, T);
CORE_ELEMENT_TYPES(CORE_STORE_EACH)
#undef CORE_STORE_EACH

}  // namespace core_detail
