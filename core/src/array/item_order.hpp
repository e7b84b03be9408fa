#pragma once

// The library's own name for the copies of items in an index order (core/itemorder.hpp).

#include "core/itemorder.hpp"

namespace core_detail {
using itemorder::itemsInOrder;
}  // namespace core_detail
