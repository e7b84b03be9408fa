// The arrays of the tree files: what a writer stores of a node's data, its items in the order a
// file keeps them, the blocks a reader allocates for them and the arrays it makes of them. Kept
// apart from the other file helpers, so that a change of Array.hpp does not rebuild those.

#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "core/Array.hpp"
#include "core/Node.hpp"
#include "core/arraycreation.hpp"
#include "core/itemorder.hpp"
#include "core/limits.hpp"
#include "io/files.hpp"

namespace io::detail {

const Array* arrayToWrite(const Node& node, const Failure& fail, const std::string& path)
{
    const std::shared_ptr<Data> data = node.dataPtr();
    const Array* array = dynamic_cast<const Array*>(data.get());
    if (data && array == nullptr) fail.at(path, "holds data that is not an array");
    return array == nullptr || array->typeId() == ArrayTypeId::None ? nullptr : array;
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

}  // namespace io::detail
