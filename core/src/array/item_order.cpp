// The items of an array copied out in C or Fortran index order.

#include "core/itemorder.hpp"

#include "core/arraycreation.hpp"
#include "elementwise.hpp"

namespace itemorder {

// Destination must have room for size() * itemSize() bytes; any order other than 'F' is taken as C
// order.
void itemsInOrder(const Array& array, char order, void* destination)
{
    const size_t itemSize = array.itemSize();
    const std::vector<size_t>& shape = array.shapeView();
    if (array.size() == 0 || itemSize == 0) return;
    // Destination strides lay the items out densely in the chosen order, while the source keeps
    // the array's own strides.
    const std::vector<size_t> strides = order == 'F' ? arrayfactory::detail::stridesInStyleFortran(shape, itemSize)
                                                     : arrayfactory::detail::stridesInStyleC(shape, itemSize);
    using core_detail::StridedItems;
    // Both sides share the array's shape, so each item lands at its dense place for that order.
    core_detail::copyItems(StridedItems{static_cast<char*>(destination), shape, strides, itemSize},
                           StridedItems{static_cast<char*>(array.dataPointer()), shape, array.stridesView(), itemSize});
}

std::vector<unsigned char> itemsInOrder(const Array& array, char order)
{
    std::vector<unsigned char> bytes(array.size() * array.itemSize());
    // Skipped when empty, so a null data() is never handed on.
    if (!bytes.empty()) itemsInOrder(array, order, bytes.data());
    return bytes;
}

}  // namespace itemorder
