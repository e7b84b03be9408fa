#pragma once

// Uninitialised, zero-filled and constant arrays in C or Fortran order.

#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "core/Array.hpp"
#include "core/arraylayout.hpp"
#include "core/export.hpp"

namespace arrayfactory {
namespace detail {

// A new array of that element type, shape and order over a fresh block of bytes, zeroed or
// not; the array keeps the shape vector itself. Out of line in the library, so that it is
// compiled once for every element type and every unit that makes arrays.
CORE_API Array freshArray(ArrayTypeId id, size_t itemSize, std::vector<size_t> shape, char order, bool zeroed);

// An owned byte-for-byte copy of the first (product of shape) items of data, with that shape
// and those strides.
CORE_API Array copyFromRawBuffer(ArrayTypeId id, size_t itemSize, const void* data,
                                 const std::vector<size_t>& shape, const std::vector<size_t>& strides);

}  // namespace detail

template <typename T>
Array empty(const std::vector<size_t>& shape, char order = 'C')
{
    return detail::freshArray(ArrayElement<T>::id, sizeof(T), shape, order, false);
}

template <typename T>
Array zeros(const std::vector<size_t>& shape, char order = 'C')
{
    return detail::freshArray(ArrayElement<T>::id, sizeof(T), shape, order, true);
}

// The same, taking over a shape vector that the caller no longer needs.
template <typename T>
Array empty(std::vector<size_t>&& shape, char order = 'C')
{
    return detail::freshArray(ArrayElement<T>::id, sizeof(T), std::move(shape), order, false);
}

template <typename T>
Array zeros(std::vector<size_t>&& shape, char order = 'C')
{
    return detail::freshArray(ArrayElement<T>::id, sizeof(T), std::move(shape), order, true);
}

template <typename T>
Array full(const std::vector<size_t>& shape, T value, char order = 'C')
{
    Array array = empty<T>(shape, order);
    T* p = array.getPointerOfModifiableDataFast<T>();
    const size_t n = array.size();
    if (n == 0) return array;
    if constexpr (sizeof(T) == 1) {
        unsigned char byte;
        std::memcpy(&byte, &value, 1);
        std::memset(p, byte, n);
    } else {
        for (size_t i = 0; i < n; ++i) p[i] = value;
    }
    return array;
}

}  // namespace arrayfactory
