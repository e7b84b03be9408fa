#pragma once

#include <stdexcept>
#include <string>
#include <type_traits>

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

// Visits the byte address of every item in C index order (last index fastest).
template <typename F>
void forEachItem(char* base, const std::vector<size_t>& shape, const std::vector<size_t>& strides,
                 size_t itemSize, F&& f)
{
    size_t n = 1;
    for (size_t e : shape) n *= e;
    if (n == 0) return;
    const size_t dims = shape.size();
    // Contiguous in C order: one flat loop.
    bool contiguous = true;
    size_t expected = itemSize;
    for (size_t k = dims; k-- > 0;) {
        if (shape[k] != 1 && strides[k] != expected) { contiguous = false; break; }
        expected *= shape[k];
    }
    if (contiguous) {
        for (size_t i = 0; i < n; ++i) f(base + i * itemSize);
        return;
    }
    std::vector<size_t> index(dims, 0);
    char* p = base;
    for (size_t i = 0; i < n; ++i) {
        f(p);
        for (size_t k = dims; k-- > 0;) {
            if (++index[k] < shape[k]) { p += strides[k]; break; }
            p -= strides[k] * (shape[k] - 1);
            index[k] = 0;
        }
    }
}

}  // namespace core_detail
