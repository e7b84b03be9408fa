#pragma once

// Copies of an array's items in a chosen index order, whatever its memory layout.

#include <vector>

#include "core/Array.hpp"
#include "core/arraycreation.hpp"
#include "elementwise.hpp"

namespace core_detail {

// Writes the item bytes to destination (size() times itemSize() bytes, not overlapping the
// array) in C index order (last index fastest) or, for 'F', first index fastest. Both sides
// are walked in memory order; an array already in that layout is one memcpy.
inline void itemsInOrder(const Array& array, char order, void* destination)
{
    const size_t itemSize = array.itemSize();
    const std::vector<size_t>& shape = array.shapeView();
    if (array.size() == 0 || itemSize == 0) return;
    const std::vector<size_t> strides = order == 'F' ? arrayfactory::detail::stridesInStyleFortran(shape, itemSize)
                                                     : arrayfactory::detail::stridesInStyleC(shape, itemSize);
    copyItems(StridedItems{static_cast<char*>(destination), shape, strides, itemSize},
              StridedItems{static_cast<char*>(array.dataPointer()), shape, array.stridesView(), itemSize});
}

// The item bytes in C index order or, for 'F', first index fastest.
inline std::vector<unsigned char> itemsInOrder(const Array& array, char order)
{
    std::vector<unsigned char> bytes(array.size() * array.itemSize());
    if (!bytes.empty()) itemsInOrder(array, order, bytes.data());
    return bytes;
}

}  // namespace core_detail
