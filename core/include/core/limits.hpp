#pragma once

// Bounds of the tree files, shared by their readers and writers: a writer refuses, before it
// touches the file, a tree that its reader would refuse.

#include <cstddef>

#include "core/export.hpp"

namespace io::limits {

// Levels of nodes that a tree file holds at most: the file's top nodes are level 1. A YAML
// node level takes two nested collections and the YAML parser takes fewer than 500.
inline constexpr size_t maximumDepth = 200;

// Nodes that a tree file holds at most.
inline constexpr size_t maximumNodeCount = size_t{1} << 24;

// Characters that one text item of a YAML tree file holds at most (bytes for byte texts, code
// points for Unicode texts): its declared width costs memory that the file's own bytes do not
// bound, so a wider type is refused before anything is allocated, by the writer as well.
inline constexpr size_t maximumTextWidth = size_t{1} << 16;

// Bytes that a reader allocates at most for one array: this machine's physical memory. A
// declared size beyond it is refused before anything is allocated.
CORE_API size_t maximumArrayBytes();

// Bytes of memory that must still be obtainable before the HDF5 reader opens a file or reads a
// node: the HDF5 library does not recover from an allocation that fails inside it (its state is
// corrupt from then on, up to its clean-up at exit), so the reader stops before one could.
inline constexpr size_t readerMemoryHeadroom = size_t{4} << 20;

}  // namespace io::limits
