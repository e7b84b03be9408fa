#pragma once

// Uninitialised, zero-filled and constant arrays in C or Fortran order.

#include <cstddef>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/Array.hpp"
#include "core/arraylayout.hpp"

namespace arrayfactory {
namespace detail {

// A new array of that shape and order over a fresh block of bytes, zeroed or not; the array
// keeps the shape vector itself.
template <typename T>
Array freshArray(std::vector<size_t> shape, char order, bool zeroed)
{
    constexpr size_t s = sizeof(T);
    if (order != 'C' && order != 'F') throw std::invalid_argument("order must be either 'C' or 'F'");
    const size_t bytes = checkedByteSize(shape, s);
    // The strides after the size test, whose messages come first.
    std::vector<size_t> strides = order == 'C' ? stridesInStyleC(shape, s) : stridesInStyleFortran(shape, s);
    std::shared_ptr<void> owner;
    if (bytes > 0) owner = zeroed ? allocateZeroedBytes(bytes) : allocateBytes(bytes);
    void* data = owner.get();
    return Array(ArrayElement<T>::id, s, data, std::move(shape), std::move(strides), std::move(owner));
}

}  // namespace detail

template <typename T>
Array empty(const std::vector<size_t>& shape, char order = 'C')
{
    return detail::freshArray<T>(shape, order, false);
}

template <typename T>
Array zeros(const std::vector<size_t>& shape, char order = 'C')
{
    return detail::freshArray<T>(shape, order, true);
}

// The same, taking over a shape vector that the caller no longer needs.
template <typename T>
Array empty(std::vector<size_t>&& shape, char order = 'C')
{
    return detail::freshArray<T>(std::move(shape), order, false);
}

template <typename T>
Array zeros(std::vector<size_t>&& shape, char order = 'C')
{
    return detail::freshArray<T>(std::move(shape), order, true);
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
