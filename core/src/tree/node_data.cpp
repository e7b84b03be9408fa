// The data of a node: the only part of Node that needs the Array class, kept apart so that a
// change of Array.hpp does not rebuild the rest of Node.

#include <memory>
#include <stdexcept>
#include <vector>

#include "core/Array.hpp"
#include "core/Node.hpp"
#include "core/arraycreation.hpp"
#include "core/itemorder.hpp"
#include "tree/node_data.hpp"

Data& Node::data() const { return *dataPtr(); }

std::shared_ptr<Data> Node::dataPtr() const
{
    if (!data_) data_ = std::make_shared<Array>();
    return data_;
}

bool Node::noData() const { return !data_ || data_->isNone(); }

void Node::setData(std::shared_ptr<Data> data) { data_ = std::move(data); }

void Node::setData(const Data& data)
{
    const auto* array = dynamic_cast<const Array*>(&data);  // GCOVR_EXCL_BR_LINE: &data, which it tests, is never null
    if (array == nullptr) throw std::invalid_argument("setData: only Array data can be copied into a node");
    data_ = std::make_shared<Array>(*array);
}

std::shared_ptr<Data> tree_detail::cloneData(const Data& data)
{
    const auto* array = dynamic_cast<const Array*>(&data);  // GCOVR_EXCL_BR_LINE: &data, which it tests, is never null
    if (array == nullptr) throw std::invalid_argument("copy: only Array data can be cloned");
    if (array->typeId() == ArrayTypeId::None) return std::make_shared<Array>();
    const size_t itemSize = array->itemSize();
    const std::vector<size_t>& shape = array->shapeView();
    const size_t bytes = arrayfactory::detail::checkedByteSize(shape, itemSize);
    std::shared_ptr<void> owner = bytes ? arrayfactory::detail::allocateBytes(bytes) : nullptr;
    if (bytes) itemorder::itemsInOrder(*array, 'C', owner.get());
    return std::make_shared<Array>(array->typeId(), itemSize, owner.get(), shape,
                                   arrayfactory::detail::stridesInStyleC(shape, itemSize), owner);
}

tree_detail::SingleItem tree_detail::singleItemOf(const Data& data)
{
    const auto* array = dynamic_cast<const Array*>(&data);  // GCOVR_EXCL_BR_LINE: &data, which it tests, is never null
    if (array == nullptr || array->size() != 1 || array->dataPointer() == nullptr) return {};
    return {array->typeId(), array->dataPointer()};
}

std::shared_ptr<Data> tree_detail::filledArray(const std::vector<size_t>& shape, double value, bool single, char order)
{
    if (single) return std::make_shared<Array>(arrayfactory::full<float>(shape, static_cast<float>(value), order));
    return std::make_shared<Array>(arrayfactory::full<double>(shape, value, order));
}
