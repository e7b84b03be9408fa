#pragma once

// What the tree's units need of a node's data as an Array, without the Array class
// (node_data.cpp), so that a change of Array.hpp rebuilds only node_data.cpp.

#include <memory>
#include <vector>

#include "core/ArrayType.hpp"
#include "core/Data.hpp"

namespace tree_detail {

// A new array of its own with the items of data, in C order; refuses data that is not an Array.
std::shared_ptr<Data> cloneData(const Data& data);

// The one item of data: its element type and address, when data is an array of one item in
// memory; item is null otherwise.
struct SingleItem {
    ArrayTypeId typeId = ArrayTypeId::None;
    const void* item = nullptr;
};
SingleItem singleItemOf(const Data& data);

// A new array of that shape and order ('C' or 'F'), every item value: float items when single,
// else double.
std::shared_ptr<Data> filledArray(const std::vector<size_t>& shape, double value, bool single, char order);

}  // namespace tree_detail
