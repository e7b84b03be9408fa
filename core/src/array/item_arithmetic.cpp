// The typed loops of Array's compound operators (item_kernels.hpp): each item combined with a
// value or with the item of a second operand, typed once per call.

#include "array/item_kernels.hpp"

#include <stdexcept>
#include <type_traits>

#include "array/dispatch.hpp"

namespace core_detail {

namespace {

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
