#pragma once

#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/ArrayType.hpp"

namespace core_detail {

template <typename T>
struct Tag {
    using type = T;
};

// Calls f(Tag<T>{}) for the numeric element type of a code: the type is picked once per
// call, so that the loops inside f run without per-item dispatch.
template <typename F>
decltype(auto) dispatchNumeric(ArrayTypeId id, F&& f)
{
    switch (id) {
    case ArrayTypeId::Bool: return f(Tag<bool>{});
    case ArrayTypeId::Int8: return f(Tag<signed char>{});
    case ArrayTypeId::Int16: return f(Tag<short>{});
    case ArrayTypeId::Int32: return f(Tag<int>{});
    case ArrayTypeId::Int64: return f(Tag<long>{});
    case ArrayTypeId::UInt8: return f(Tag<unsigned char>{});
    case ArrayTypeId::UInt16: return f(Tag<unsigned short>{});
    case ArrayTypeId::UInt32: return f(Tag<unsigned int>{});
    case ArrayTypeId::UInt64: return f(Tag<unsigned long>{});
    case ArrayTypeId::Float32: return f(Tag<float>{});
    case ArrayTypeId::Float64: return f(Tag<double>{});
    default:
        throw std::invalid_argument("operation needs an array of numbers, got element type code " +
                                    std::to_string(static_cast<int>(id)));
    }
}

// Calls f(Tag<A>{}, Tag<B>{}) for the numeric element types of two codes, both picked once per call.
template <typename F>
decltype(auto) dispatchNumericPair(ArrayTypeId a, ArrayTypeId b, F&& f)
{
    return dispatchNumeric(a, [&](auto ta) -> decltype(auto) {
        return dispatchNumeric(b, [&](auto tb) -> decltype(auto) { return f(ta, tb); });
    });
}

inline size_t itemCountOf(const std::vector<size_t>& shape)
{
    size_t n = 1;
    for (size_t e : shape) n *= e;
    return n;
}

// True when the items lie next to one another in C index order.
inline bool isContiguousInStyleC(const std::vector<size_t>& shape, const std::vector<size_t>& strides,
                                 size_t itemSize)
{
    size_t expected = itemSize;
    for (size_t k = shape.size(); k-- > 0;) {
        if (shape[k] != 1 && strides[k] != expected) return false;
        expected *= shape[k];
    }
    return true;
}

// The byte address of one item after another in C index order (last index fastest). After
// the last item it wraps back to the first, so it never points outside the items.
class ItemCursor {
public:
    ItemCursor(char* base, const std::vector<size_t>& shape, const std::vector<size_t>& strides)
        : p_(base), shape_(shape), strides_(strides), index_(shape.size(), 0)
    {
    }

    char* get() const { return p_; }

    void advance()
    {
        for (size_t k = shape_.size(); k-- > 0;) {
            if (++index_[k] < shape_[k]) {
                p_ += strides_[k];
                return;
            }
            p_ -= strides_[k] * (shape_[k] - 1);
            index_[k] = 0;
        }
    }

private:
    char* p_;
    const std::vector<size_t>& shape_;
    const std::vector<size_t>& strides_;
    std::vector<size_t> index_;
};

// Visits the byte address of every item in C index order (last index fastest).
template <typename F>
void forEachItem(char* base, const std::vector<size_t>& shape, const std::vector<size_t>& strides,
                 size_t itemSize, F&& f)
{
    const size_t n = itemCountOf(shape);
    if (n == 0) return;
    // Contiguous in C order: one flat loop.
    if (isContiguousInStyleC(shape, strides, itemSize)) {
        for (size_t i = 0; i < n; ++i) f(base + i * itemSize);
        return;
    }
    ItemCursor cursor(base, shape, strides);
    for (size_t i = 0; i < n; ++i, cursor.advance()) f(cursor.get());
}

// Visits the items of two arrays of the same item count side by side, each in its own C
// index order, whatever their shapes: f(a, b) gets the byte addresses of the i-th items.
// When f returns a bool, false stops the walk; the result is false when it was stopped.
template <typename F>
bool forEachItemPair(char* baseA, const std::vector<size_t>& shapeA, const std::vector<size_t>& stridesA,
                     size_t itemSizeA, char* baseB, const std::vector<size_t>& shapeB,
                     const std::vector<size_t>& stridesB, size_t itemSizeB, F&& f)
{
    const size_t n = itemCountOf(shapeA);
    if (n != itemCountOf(shapeB)) {
        throw std::invalid_argument("item counts " + std::to_string(n) + " and " +
                                    std::to_string(itemCountOf(shapeB)) + " differ");
    }
    if (n == 0) return true;
    auto visit = [&f](char* a, char* b) {
        if constexpr (std::is_same_v<decltype(f(a, b)), bool>) {
            return f(a, b);
        } else {
            f(a, b);
            return true;
        }
    };
    if (isContiguousInStyleC(shapeA, stridesA, itemSizeA) && isContiguousInStyleC(shapeB, stridesB, itemSizeB)) {
        for (size_t i = 0; i < n; ++i) {
            if (!visit(baseA + i * itemSizeA, baseB + i * itemSizeB)) return false;
        }
        return true;
    }
    ItemCursor a(baseA, shapeA, stridesA);
    ItemCursor b(baseB, shapeB, stridesB);
    for (size_t i = 0; i < n; ++i, a.advance(), b.advance()) {
        if (!visit(a.get(), b.get())) return false;
    }
    return true;
}

// Exact comparison of two numbers of any element types, without lossy conversions (long
// double holds every 64-bit integer exactly).
template <typename A, typename B>
bool sameValue(A a, B b)
{
    if constexpr (std::is_floating_point_v<A> || std::is_floating_point_v<B>) {
        return static_cast<long double>(a) == static_cast<long double>(b);
    } else if constexpr (std::is_same_v<A, bool> || std::is_same_v<B, bool>) {
        return static_cast<long>(a) == static_cast<long>(b);
    } else {
        return std::cmp_equal(a, b);
    }
}

}  // namespace core_detail
