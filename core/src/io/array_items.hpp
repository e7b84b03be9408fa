#pragma once

// The arrays of the tree files: what a writer stores of a node's data and its items in the
// order a file keeps them; the checked item counts and byte sizes of what a file declares, and
// the blocks and arrays that a reader makes of them.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/ArrayType.hpp"
#include "io/failure.hpp"

// Arrays, data and nodes are only named here; each unit includes the headers of what it uses,
// so that a change of Array.hpp or Node.hpp rebuilds only those.
class Array;
class Data;
class Node;

namespace io::detail {

// The array that a writer stores for a node: null for no data or a None-like array (a
// zero-item array is data, with an element type and a shape); refuses data that is not an array.
const Array* arrayToWrite(const Node& node, const Failure& fail, const std::string& path);

// The items of an array in C ('C') or Fortran ('F') index order, contiguous: the array's own
// memory when it lies so already, else a copy held by copy.
const void* contiguousItems(const Array& array, char order, std::shared_ptr<void>& copy, const Failure& fail,
                            const std::string& path);

// The item count of a shape by the rule of array creation (arrayfactory::detail::itemCountOf):
// refused when the product of the extents, taken in order, overflows before a zero extent.
size_t checkedItemCount(const std::vector<size_t>& shape, const Failure& fail, const std::string& path);

// The byte size of a tree file's data of that shape: its item count as above times the item
// size, refused when that overflows or exceeds what a reader allocates for one array (an array's
// own byte size, unbounded, is arrayfactory::detail::checkedByteSize).
size_t fileDataByteSize(const std::vector<size_t>& shape, size_t itemSize, const Failure& fail,
                        const std::string& path);

// Refuses, as the file's error, to go on when fewer than limits::readerMemoryHeadroom bytes of
// memory could still be had (an address-space or data-segment limit that is nearly reached).
void requireMemoryHeadroom(const Failure& fail, const std::string& path);

// A new block of bytes (none for 0), zero-filled if asked; a failed allocation is refused as
// the file's error.
std::shared_ptr<void> allocate(size_t bytes, bool zeroed, const Failure& fail, const std::string& path);

// The data that a reader makes of a block: an array of items of element type id, itemSize bytes
// each, in block (which it keeps), of that shape, in C ('C') or Fortran ('F') order.
std::shared_ptr<Data> arrayOver(ArrayTypeId id, size_t itemSize, std::shared_ptr<void> block,
                                const std::vector<size_t>& shape, char order);
// The data of a node without data in a file: a None-like array.
std::shared_ptr<Data> noneLikeArray();

}  // namespace io::detail
