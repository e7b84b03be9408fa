#pragma once

// Arrays over raw buffers and standard vectors, as copies or as views, on top of the
// library's array creation functions.

#include <cstring>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "core/Array.hpp"
#include "core/arraycreation.hpp"

namespace arrayfactory {

// The arithmetic types whose std::vector holds a buffer of its items: all but bool.
template <typename T>
concept NumericElement = std::is_arithmetic_v<T> && !std::is_same_v<T, bool>;

namespace detail {

// An owned byte-for-byte copy of the first (product of shape) items of data.
template <typename T>
Array copyFromRawBuffer(const T* data, const std::vector<size_t>& shape, const std::vector<size_t>& strides)
{
    return copyFromRawBuffer(ArrayElement<T>::id, sizeof(T), data, shape, strides);
}

// A copy or a view of items in C order.
template <typename T>
Array fromRawBuffer(const T* data, std::vector<size_t> shape, bool copy)
{
    std::vector<size_t> strides = stridesInStyleC(shape, sizeof(T));
    if (copy) return copyFromRawBuffer<T>(data, shape, strides);
    // A view: the caller keeps the memory alive and may write through the array.
    return Array(ArrayElement<T>::id, sizeof(T), const_cast<T*>(data), std::move(shape), std::move(strides),
                 nullptr);
}

// Copies one row of a nested vector to base + offset; bool rows item by item as 0 and 1.
template <typename T>
void copyRow(const std::vector<T>& row, size_t count, T* base, size_t offset)
{
    if (row.size() != count) {
        throw std::invalid_argument("nested vector is not rectangular: a row of " + std::to_string(row.size()) +
                                    " items where " + std::to_string(count) + " are expected");
    }
    if (count == 0) return;
    if constexpr (std::is_same_v<T, bool>) {
        for (size_t j = 0; j < count; ++j) base[offset + j] = row[j];
    } else {
        std::memcpy(base + offset, row.data(), count * sizeof(T));
    }
}

}  // namespace detail

// Raw buffers holding their items in C order, of n items, of rows by cols items, and of the
// fixed shape {2, 3, 4}.
template <typename T>
Array toArray1D(const T* data, size_t n, bool copy)
{
    return detail::fromRawBuffer<T>(data, {n}, copy);
}

template <typename T>
Array toArray2D(const T* data, size_t rows, size_t cols, bool copy)
{
    return detail::fromRawBuffer<T>(data, {rows, cols}, copy);
}

template <typename T>
Array toArray3D(const T* data, bool copy)
{
    return detail::fromRawBuffer<T>(data, {2, 3, 4}, copy);
}

// A flat numeric vector: a view on its buffer, or a copy.
template <NumericElement T>
Array toArray1D(std::vector<T>& v, bool copy)
{
    return toArray1D<T>(v.data(), v.size(), copy);
}

// A vector of bool has no buffer of bool items: it becomes an owned uint8 array of 0 and 1.
inline Array toArray1D(std::vector<bool>& v, bool copy)
{
    if (!copy) throw std::invalid_argument("Cannot share memory for std::vector<bool>, use int8_t or copy=true.");
    std::vector<unsigned char> bytes(v.size());
    for (size_t i = 0; i < v.size(); ++i) bytes[i] = v[i] ? 1 : 0;
    return toArray1D<unsigned char>(bytes.data(), bytes.size(), true);
}

// Rows of equal length: an owned C-order copy.
template <typename T>
Array toArray2D(std::vector<std::vector<T>>& v, bool copy)
{
    if (!copy) {
        throw std::invalid_argument(
            "cannot share memory for std::vector<std::vector> due to non-contiguity, please set copy=true");
    }
    const size_t rows = v.size();
    const size_t cols = rows > 0 ? v[0].size() : 0;
    Array result = empty<T>({rows, cols}, 'C');
    T* dst = result.getPointerOfModifiableDataFast<T>();
    for (size_t i = 0; i < rows; ++i) detail::copyRow(v[i], cols, dst, i * cols);
    return result;
}

// Planes of rows, all of the extents of the first: an owned C-order copy.
template <typename T>
Array toArray3D(std::vector<std::vector<std::vector<T>>>& v, bool copy)
{
    if (!copy) {
        throw std::invalid_argument(
            "Cannot share memory for non-contiguous std::vector<std::vector<std::vector>>. Set copy=true.");
    }
    const size_t d0 = v.size();
    const size_t d1 = d0 > 0 ? v[0].size() : 0;
    const size_t d2 = d1 > 0 ? v[0][0].size() : 0;
    Array result = empty<T>({d0, d1, d2}, 'C');
    T* base = result.getPointerOfModifiableDataFast<T>();
    for (size_t i = 0; i < d0; ++i) {
        if (v[i].size() != d1) {
            throw std::invalid_argument("nested vector is not rectangular: a plane of " + std::to_string(v[i].size()) +
                                        " rows where " + std::to_string(d1) + " are expected");
        }
        for (size_t j = 0; j < d1; ++j) detail::copyRow(v[i][j], d2, base, (i * d1 + j) * d2);
    }
    return result;
}

}  // namespace arrayfactory
