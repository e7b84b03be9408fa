// The arrays of the tree files: what a writer stores of a node's data, its items in the order a
// file keeps them, the checked sizes of what a file declares, the memory a reader may still take,
// the blocks it allocates and the arrays it makes of them. Kept apart from the other file
// helpers, so that a change of Array.hpp does not rebuild those.

#include "io/array_items.hpp"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "core/Array.hpp"
#include "core/Node.hpp"
#include "core/arraylayout.hpp"
#include "core/itemorder.hpp"
#include "core/limits.hpp"

namespace io {

size_t limits::maximumArrayBytes()
{
    // Asked of the system once: each question is a system call, and readers ask it per array.
    static const size_t bytes = [] {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGESIZE);
        size_t product;
        // GCOVR_EXCL_BR_START: Linux always tells both, and the bytes of its memory fit
        if (pages <= 0 || pageSize <= 0 ||
            __builtin_mul_overflow(static_cast<size_t>(pages), static_cast<size_t>(pageSize), &product)) {
            return SIZE_MAX;  // no bound where the system cannot tell
        }
        // GCOVR_EXCL_BR_STOP
        return product;
    }();
    return bytes;
}

namespace detail {

using arrayfactory::detail::itemCountOf;

const Array* arrayToWrite(const Node& node, const Failure& fail, const std::string& path)
{
    // A node always holds data (an Array of no type where it holds none), as long as the node.
    const Data& data = node.data();
    const Array* array = dynamic_cast<const Array*>(&data);  // GCOVR_EXCL_BR_LINE: &data, which it tests, is never null
    if (array == nullptr) fail.at(path, "holds data that is not an array");
    return array->typeId() == ArrayTypeId::None ? nullptr : array;
}

const void* contiguousItems(const Array& array, char order, std::shared_ptr<void>& copy, const Failure& fail,
                            const std::string& path)
{
    const bool inOrder = order == 'C' ? array.isContiguousInStyleC() : array.isContiguousInStyleFortran();
    if (array.size() <= 1 || inOrder) return array.dataPointer();
    copy = allocate(array.size() * array.itemSize(), false, fail, path);
    itemorder::itemsInOrder(array, order, copy.get());
    return copy.get();
}

size_t checkedItemCount(const std::vector<size_t>& shape, const Failure& fail, const std::string& path)
{
    size_t count;
    if (!itemCountOf(shape, count)) fail.at(path, "the item count of the declared shape overflows");
    return count;
}

size_t fileDataByteSize(const std::vector<size_t>& shape, size_t itemSize, const Failure& fail,
                        const std::string& path)
{
    // The item count by the rule of array creation, then its bytes.
    const size_t count = checkedItemCount(shape, fail, path);
    size_t bytes;
    if (__builtin_mul_overflow(count, itemSize, &bytes)) fail.at(path, "the declared size of the data overflows");
    if (bytes == 0) return 0;
    const size_t limit = limits::maximumArrayBytes();
    if (bytes > limit) {
        fail.at(path, "the data declares " + std::to_string(bytes) + " bytes, more than the " + std::to_string(limit) +
                          " bytes of this machine's memory");
    }
    return bytes;
}

void requireMemoryHeadroom(const Failure& fail, const std::string& path)
{
    // Only a limit on the address space or the data segment is looked at: without one, the check
    // costs two system calls. A private writable mapping counts against both limits; left
    // untouched it costs no memory.
    rlimit space{};
    rlimit data{};
    if (getrlimit(RLIMIT_AS, &space) == 0 && getrlimit(RLIMIT_DATA, &data) == 0 && space.rlim_cur == RLIM_INFINITY &&
        data.rlim_cur == RLIM_INFINITY) {
        return;
    }
    void* probe = mmap(nullptr, limits::readerMemoryHeadroom, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (probe == MAP_FAILED) fail.at(path, "too little memory is left to read on");
    munmap(probe, limits::readerMemoryHeadroom);
}

std::shared_ptr<void> allocate(size_t bytes, bool zeroed, const Failure& fail, const std::string& path)
{
    if (bytes == 0) return nullptr;
    if (bytes > limits::maximumArrayBytes()) fail.at(path, "cannot allocate " + std::to_string(bytes) + " bytes");
    try {
        return zeroed ? arrayfactory::detail::allocateZeroedBytes(bytes) : arrayfactory::detail::allocateBytes(bytes);
    } catch (const std::bad_alloc&) {
        fail.at(path, "cannot allocate " + std::to_string(bytes) + " bytes");
    }
}

std::shared_ptr<Data> arrayOver(ArrayTypeId id, size_t itemSize, std::shared_ptr<void> block,
                                const std::vector<size_t>& shape, char order)
{
    void* items = block.get();
    std::vector<size_t> strides = order == 'C' ? arrayfactory::detail::stridesInStyleC(shape, itemSize)
                                               : arrayfactory::detail::stridesInStyleFortran(shape, itemSize);
    return std::make_shared<Array>(id, itemSize, items, shape, std::move(strides), std::move(block));
}

std::shared_ptr<Data> noneLikeArray() { return std::make_shared<Array>(); }

}  // namespace detail
}  // namespace io
