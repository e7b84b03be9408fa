#pragma once

// Copies of an array's items in a chosen index order, whatever its memory layout.

#include <vector>

#include "core/Array.hpp"
#include "core/export.hpp"

namespace itemorder {

// Writes the item bytes to destination (size() times itemSize() bytes, not overlapping the
// array) in C index order (last index fastest) or, for 'F', first index fastest. Both sides
// are walked in memory order; an array already in that layout is one memcpy.
CORE_API void itemsInOrder(const Array& array, char order, void* destination);

// The item bytes in C index order or, for 'F', first index fastest.
CORE_API std::vector<unsigned char> itemsInOrder(const Array& array, char order);

}  // namespace itemorder
