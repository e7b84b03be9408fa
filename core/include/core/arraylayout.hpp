#pragma once

// Item counts, byte sizes, strides and contiguity of array shapes, and fresh blocks of bytes for
// their items: the part of array creation that needs no Array class, for the units that need
// only it.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

namespace arrayfactory {
namespace detail {

// The item count of a shape, the product of its extents taken in order (modulo 2^64); false
// when that product overflows before a zero extent makes it zero. The one rule for every shape:
// array creation, an array's own size, a zone's shape, and the shapes that the tree-file readers
// take and the writers write (io/array_items.cpp), so that a reader takes every array that can
// be made.
inline bool itemCountOf(const std::vector<size_t>& shape, size_t& count)
{
    size_t n = 1;
    bool fits = true;
    for (size_t e : shape) fits = !__builtin_mul_overflow(n, e, &n) && fits;
    count = n;
    return fits;
}

// Byte count of a shape of items of itemSize bytes, refusing counts beyond 64 bits.
inline size_t checkedByteSize(const std::vector<size_t>& shape, size_t itemSize)
{
    size_t p;
    if (!itemCountOf(shape, p)) throw std::overflow_error("arrayfactory::empty: shape product overflow");
    if (p == 0) return 0;
    size_t bytes;
    if (__builtin_mul_overflow(p, itemSize, &bytes)) {
        throw std::overflow_error("arrayfactory::empty: byte-size overflow");
    }
    return bytes;
}

// C-order byte strides: the last index is fastest. The products wrap without a test: an
// array with items has a byte size that fits, and so has every stride of it; only an array
// of no items (a zero extent) can carry wrapped strides, and nothing reads through those.
inline std::vector<size_t> stridesInStyleC(const std::vector<size_t>& shape, size_t itemSize)
{
    std::vector<size_t> strides(shape.size());
    size_t stride = itemSize;
    for (size_t k = shape.size(); k-- > 0;) {
        strides[k] = stride;
        stride *= shape[k];
    }
    return strides;
}

// Fortran-order byte strides: the first index is fastest; they wrap as the C-order ones do.
inline std::vector<size_t> stridesInStyleFortran(const std::vector<size_t>& shape, size_t itemSize)
{
    std::vector<size_t> strides(shape.size());
    size_t stride = itemSize;
    for (size_t k = 0; k < shape.size(); ++k) {
        strides[k] = stride;
        stride *= shape[k];
    }
    return strides;
}

// Whether items of itemSize bytes with these byte strides lie next to one another in C index
// order (the last index fastest); an extent of 1 takes any stride.
inline bool isContiguousInStyleC(const std::vector<size_t>& shape, const std::vector<size_t>& strides,
                                 size_t itemSize)
{
    size_t expected = itemSize;
    for (size_t k = shape.size(); k-- > 0;) {
        if (shape[k] != 1 && strides[k] != expected) return false;
        expected *= shape[k];
    }
    return true;
}

// The same in Fortran index order (the first index fastest).
inline bool isContiguousInStyleFortran(const std::vector<size_t>& shape, const std::vector<size_t>& strides,
                                       size_t itemSize)
{
    size_t expected = itemSize;
    for (size_t k = 0; k < shape.size(); ++k) {
        if (shape[k] != 1 && strides[k] != expected) return false;
        expected *= shape[k];
    }
    return true;
}

// Tells the system how a fresh block of that many bytes will be used: transparent huge pages
// on the aligned middle of a block of at least 8 MiB, so that it costs a few hundred page
// faults instead of one per 4 KiB page.
inline void adviseFreshBlock(void* block, size_t bytes)
{
    constexpr uintptr_t huge = uintptr_t{2} << 20;
    if (bytes < 4 * huge) return;
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    const uintptr_t begin = (start + huge - 1) & ~(huge - 1);
    const uintptr_t end = (start + bytes) & ~(huge - 1);
    // Always so for a block of 8 MiB or more; the check keeps a smaller threshold safe.
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);  // GCOVR_EXCL_BR_LINE
}

// A new uninitialised block of bytes (bytes > 0) with the shared owner that frees it.
inline std::shared_ptr<void> allocateBytes(size_t bytes)
{
    unsigned char* block = new unsigned char[bytes];
    adviseFreshBlock(block, bytes);
    // The shared_ptr constructor runs the deleter itself if it cannot make its control block.
    return std::shared_ptr<void>(block, [](void* p) { delete[] static_cast<unsigned char*>(p); });
}

// A new block of bytes (bytes > 0), every byte 0, with the shared owner that frees it. From
// 128 KiB on, the size from which malloc maps fresh pages of its own, calloc gives the block
// without writing it whenever its pages are fresh (always beyond malloc's largest mapping
// threshold, 32 MiB), as NumPy's zeros does; smaller blocks are written. Throws std::bad_alloc.
inline std::shared_ptr<void> allocateZeroedBytes(size_t bytes)
{
    constexpr size_t fresh = size_t{128} << 10;
    if (bytes < fresh) {
        std::shared_ptr<void> owner = allocateBytes(bytes);
        std::memset(owner.get(), 0, bytes);
        return owner;
    }
    void* block = std::calloc(bytes, 1);
    if (block == nullptr) throw std::bad_alloc();
    adviseFreshBlock(block, bytes);
    return std::shared_ptr<void>(block, [](void* p) { std::free(p); });
}

}  // namespace detail
}  // namespace arrayfactory
