#pragma once

// Copies of an array's items in a chosen index order, whatever its memory layout.

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/Array.hpp"
#include "dispatch.hpp"

namespace core_detail {

// The item bytes in C index order (last index fastest) or, for 'F', first index fastest.
inline std::vector<unsigned char> itemsInOrder(const Array& array, char order)
{
    const size_t itemSize = array.itemSize();
    std::vector<unsigned char> bytes(array.size() * itemSize);
    if (bytes.empty()) return bytes;
    std::vector<size_t> shape = array.shapeView();
    std::vector<size_t> strides = array.stridesView();
    if (order == 'F') {
        // Fortran order of a shape is C order of the reversed shape.
        std::reverse(shape.begin(), shape.end());
        std::reverse(strides.begin(), strides.end());
    }
    unsigned char* out = bytes.data();
    forEachItem(static_cast<char*>(array.dataPointer()), shape, strides, itemSize, [&](char* item) {
        std::memcpy(out, item, itemSize);
        out += itemSize;
    });
    return bytes;
}

}  // namespace core_detail
