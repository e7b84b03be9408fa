// The Array class itself: construction over items and from texts, copies and moves, contiguity,
// the element type's name, flattened copies and views of one index, items as 64-bit integers,
// the text of string arrays, and the comparison of every item with one value.

#include "core/Array.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <limits>
#include <utility>
#include <stdexcept>

#include "core/arraycreation.hpp"
#include "core/arraylayout.hpp"
#include "array/array_text.hpp"
#include "array/dispatch.hpp"
#include "text/utf8.hpp"

using core_detail::dispatchNumberOrBool;
using core_detail::forEachItem;
using core_detail::sameValue;
using core_detail::StridedItems;

namespace {

// The text of a C string, refused when there is none.
std::string textOf(const char* text)
{
    // Array(const char*) delegates through here first, so a null pointer throws before any
    // std::string is built from it.
    if (text == nullptr) throw std::invalid_argument("Array: null text");
    return text;
}

// The item count of a shape, taken as it is (modulo 2^64).
size_t shapeItemCount(const std::vector<size_t>& shape)
{
    // itemCountOf writes the count into n, e.g. shape {2, 3, 4} gives 24 and a zero extent
    // anywhere gives 0.
    size_t n;
    arrayfactory::detail::itemCountOf(shape, n);
    return n;
}

// Converts a 64-bit integer to an element type, refusing values the type cannot hold.
template <typename T>
T fromInt64(int64_t value)
{
    // For bool any nonzero value becomes true, e.g. 5 gives true, with no range check.
    if constexpr (std::is_same_v<T, bool>) {
        return value != 0;
    } else if constexpr (std::is_floating_point_v<T>) {
        // Floating types take any value without a check; large magnitudes round, e.g. 2^53 + 1
        // stored as double becomes 2^53.
        return static_cast<T>(value);
    } else {
        // std::in_range tests exact integer fit, e.g. 300 into an 8-bit unsigned type throws, and
        // so does -1 into any unsigned type.
        if (!std::in_range<T>(value)) {
            throw std::invalid_argument("value " + std::to_string(value) +
                                        " is out of range of the element type " + ArrayElement<T>::name);
        }
        return static_cast<T>(value);
    }
}

// Reads an item as int64_t and throws for values outside its range; floating items truncate toward
// zero, e.g. 2.9 gives 2 and -2.9 gives -2.
template <typename T>
int64_t toInt64(T value)
{
    if constexpr (std::is_floating_point_v<T>) {
        // Both bounds, -2^63 and 2^63, are exact doubles. The negated test also refuses NaN,
        // because every comparison with NaN is false.
        if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) {
            throw std::invalid_argument("item cannot be represented as a 64-bit integer");
        }
        return static_cast<int64_t>(value);
    } else if constexpr (std::is_same_v<T, unsigned long>) {
        // unsigned long values above INT64_MAX throw, e.g. 2^63.
        if (value > static_cast<unsigned long>(std::numeric_limits<int64_t>::max())) {
            throw std::invalid_argument("item cannot be represented as a 64-bit integer");
        }
        return static_cast<int64_t>(value);
    } else {
        return static_cast<int64_t>(value);
    }
}

}  // namespace

Array::Array() = default;

Array::Array(ArrayTypeId typeId, size_t itemSize, void* data, std::vector<size_t> shape,
             std::vector<size_t> strides, std::shared_ptr<void> owner)
    : Array(typeId, itemSize, data, std::move(shape), std::move(strides), std::move(owner),
            ArrayOwnerKind::None)
{
    // A view built without an owner gets kind None; any owner makes it Shared.
    ownerKind_ = owner_ ? ArrayOwnerKind::Shared : ArrayOwnerKind::None;
}

// size_ is 0 for the None type whatever its shape, and otherwise the item count of shape_.
Array::Array(ArrayTypeId typeId, size_t itemSize, void* data, std::vector<size_t> shape,
             std::vector<size_t> strides, std::shared_ptr<void> owner, ArrayOwnerKind ownerKind)
    : typeId_(typeId),
      itemSize_(itemSize),
      data_(data),
      shape_(std::move(shape)),
      strides_(std::move(strides)),
      owner_(std::move(owner)),
      ownerKind_(ownerKind),
      size_(typeId == ArrayTypeId::None ? 0 : shapeItemCount(shape_))
{
    // Each dimension needs exactly one stride in bytes; a mismatch throws, so no Array is
    // produced.
    if (strides_.size() != shape_.size()) {
        throw std::invalid_argument("Array: " + std::to_string(shape_.size()) + " extents but " +
                                    std::to_string(strides_.size()) + " strides");
    }
}

Array::Array(const char* text) : Array(textOf(text)) {}

// The text becomes a one-item byte string whose item size is its length, e.g. "abc" gives dtype
// S3, shape {1} and strides {3}.
Array::Array(const std::string& text)
{
    const size_t bytes = text.size();
    typeId_ = ArrayTypeId::ByteString;
    itemSize_ = bytes;
    shape_ = {1};
    strides_ = {bytes};
    size_ = 1;
    // Empty text allocates nothing: data_ and owner_ keep their defaults and itemSize_ is 0, which
    // extractString answers with empty text.
    if (bytes > 0) {
        owner_ = arrayfactory::detail::allocateBytes(bytes);
        data_ = owner_.get();
        std::memcpy(data_, text.data(), bytes);
        ownerKind_ = ArrayOwnerKind::Shared;
    }
}

// A copy shares the data pointer and owner with the source, so writes through one are seen by the
// other. The Data base is default-constructed, not copied.
Array::Array(const Array& other)
    : Data(),
      typeId_(other.typeId_),
      itemSize_(other.itemSize_),
      data_(other.data_),
      shape_(other.shape_),
      strides_(other.strides_),
      owner_(other.owner_),
      ownerKind_(other.ownerKind_),
      size_(other.size_),
      readOnly_(other.readOnly_)
{
}

// The source keeps data_ and size_, but its owner is left empty and its shape and strides are left
// moved-from.
Array::Array(Array&& other) noexcept
    : Data(),
      typeId_(other.typeId_),
      itemSize_(other.itemSize_),
      data_(other.data_),
      shape_(std::move(other.shape_)),
      strides_(std::move(other.strides_)),
      owner_(std::move(other.owner_)),
      ownerKind_(other.ownerKind_),
      size_(other.size_),
      readOnly_(other.readOnly_)
{
}

Array::~Array() = default;

bool Array::isContiguousInStyleC() const
{
    return arrayfactory::detail::isContiguousInStyleC(shape_, strides_, itemSize_);
}

bool Array::isContiguousInStyleFortran() const
{
    return arrayfactory::detail::isContiguousInStyleFortran(shape_, strides_, itemSize_);
}

bool Array::hasString() const
{
    return typeId_ == ArrayTypeId::ByteString || typeId_ == ArrayTypeId::UnicodeString;
}

// Zero items count as None too, e.g. shape {0, 3}.
bool Array::isNone() const { return typeId_ == ArrayTypeId::None || size_ == 0; }

// True only for a non-string array of exactly one item, whatever its dimension count, e.g. shape
// {1, 1}.
bool Array::isScalar() const { return !hasString() && typeId_ != ArrayTypeId::None && size_ == 1; }

std::string Array::dtype() const
{
    switch (typeId_) {
    case ArrayTypeId::None: return "none";
// Each element type listed in CORE_ELEMENT_TYPES adds one case returning its DTYPE text.
#define CORE_DTYPE_NAME(T, CODE, VALUE, NAME, DTYPE) case ArrayTypeId::CODE: return DTYPE;
        CORE_ELEMENT_TYPES(CORE_DTYPE_NAME)
#undef CORE_DTYPE_NAME
    case ArrayTypeId::ByteString: return std::string(1, 'S').append(std::to_string(itemSize_));
    // Unicode items hold 4-byte units, so an item size of 20 gives "U5".
    case ArrayTypeId::UnicodeString: return std::string(1, 'U').append(std::to_string(itemSize_ / 4));
    }
    return "none";  // only a code outside ArrayTypeId, made by a cast, gets here
}

std::shared_ptr<Data> Array::ravel(const std::string&) const
{
    // Every order gives the items in C index order in a new contiguous array.
    const size_t bytes = size_ * itemSize_;
    // For 6 items of 8 bytes, 48 bytes are allocated. With zero bytes nothing is allocated, and
    // the result's data pointer is null.
    std::shared_ptr<void> owner = bytes ? arrayfactory::detail::allocateBytes(bytes) : nullptr;
    const std::vector<size_t> shape{size_};
    const std::vector<size_t> strides{itemSize_};
    if (bytes) {
        // The destination comes first: the one-dimensional contiguous target is filled in C index
        // order from the source's own shape and strides.
        core_detail::copyItems(StridedItems{static_cast<char*>(owner.get()), shape, strides, itemSize_},
                               StridedItems{static_cast<char*>(data_), shape_, strides_, itemSize_});
    }
    // The new array holds its block through owner, so it outlives this array.
    return std::make_shared<Array>(typeId_, itemSize_, owner.get(), shape, strides, owner);
}

std::shared_ptr<Data> Array::take(size_t index, size_t axis) const
{
    if (axis >= shape_.size()) {
        throw std::invalid_argument("take: " + core_detail::indexOutOfRange(
            axis, std::to_string(shape_.size()) + " dimensions", shape_.size(), "axis"));
    }
    if (index >= shape_[axis]) {
        throw std::invalid_argument("take: " + core_detail::indexOutOfRange(
            index, "extent " + std::to_string(shape_[axis]), shape_[axis]));
    }
    // The view drops the axis from shape and strides and starts index strides along it, e.g. shape
    // {2,3,4}, strides {96,32,8}, take(1, 1) gives shape {2,4}, strides {96,8}, 32 bytes in.
    std::vector<size_t> shape = shape_;
    std::vector<size_t> strides = strides_;
    shape.erase(shape.begin() + static_cast<std::ptrdiff_t>(axis));
    strides.erase(strides.begin() + static_cast<std::ptrdiff_t>(axis));
    char* data = data_ ? static_cast<char*>(data_) + index * strides_[axis] : nullptr;
    // The view shares owner_ and ownerKind_ so that the memory stays alive, and readOnly_ is
    // copied so the view is no more writable than its source.
    auto view = std::make_shared<Array>(typeId_, itemSize_, data, std::move(shape), std::move(strides), owner_,
                                        ownerKind_);
    view->readOnly_ = readOnly_;
    return view;
}

size_t Array::byteOffsetOf(const std::vector<size_t>& index) const
{
    if (index.size() != shape_.size()) {
        throw std::invalid_argument("index of " + std::to_string(index.size()) + " entries for an array of " +
                                    std::to_string(shape_.size()) + " dimensions");
    }
    // Each entry is bounds-checked and then adds index times stride, e.g. index {1,2} with strides
    // {24,8} gives 40.
    size_t offset = 0;
    for (size_t k = 0; k < index.size(); ++k) {
        if (index[k] >= shape_[k]) {
            throw std::invalid_argument(core_detail::indexOutOfRange(index[k], "extent " + std::to_string(shape_[k]),
                                                                     shape_[k]));
        }
        offset += index[k] * strides_[k];
    }
    return offset;
}

int64_t Array::itemAsInt64(const std::vector<size_t>& index) const
{
    // The item is read with memcpy, which has no alignment requirement. dispatchNumberOrBool picks
    // T from typeId_.
    const char* p = static_cast<const char*>(data_) + byteOffsetOf(index);
    return dispatchNumberOrBool(typeId_, [&](auto tag) -> int64_t {
        using T = typename decltype(tag)::type;
        T value;
        std::memcpy(&value, p, sizeof(T));
        return toInt64(value);
    });
}

void Array::setItemFromInt64(const std::vector<size_t>& index, int64_t value)
{
    char* p = static_cast<char*>(data_) + byteOffsetOf(index);
    dispatchNumberOrBool(typeId_, [&](auto tag) {
        using T = typename decltype(tag)::type;
        // Conversion comes before the writability check, so an out-of-range value is reported even
        // on a read-only array. Nothing is written unless both checks pass.
        const T item = fromInt64<T>(value);
        requireWritable("setItemFromInt64");
        std::memcpy(p, &item, sizeof(T));
    });
}

std::string Array::extractString() const
{
    if (!hasString()) throw std::invalid_argument("extractString: the array does not hold a string");
    if (data_ == nullptr || size_ == 0 || itemSize_ == 0) return {};
    const bool unicode = typeId_ == ArrayTypeId::UnicodeString;
    std::string text;
    // Items are appended in C index order with no separator, e.g. byte items "ab\0" and "c\0\0"
    // give "abc".
    forEachItem(static_cast<char*>(data_), shape_, strides_, itemSize_, [&](const char* item) {
        if (unicode) return core_detail::utf8::appendUtf32(text, item, itemSize_);
        // A byte-string item ends before the NUL bytes that pad it.
        size_t n = itemSize_;
        while (n > 0 && item[n - 1] == 0) --n;
        text.append(item, n);
    });
    return text;
}

template <typename V>
bool Array::allItemsEqual(const V& value) const
{
    // Strings, None and empty arrays give false, so == with a scalar is false for them and != is
    // true.
    if (hasString() || typeId_ == ArrayTypeId::None || size_ == 0) return false;
    core_detail::Walk walk;
    const StridedItems items{static_cast<char*>(data_), shape_, strides_, itemSize_};
    // The walk covers this array's items in memory order; each item is then tested until one
    // differs.
    core_detail::planWalk(walk, std::span<const StridedItems>(&items, 1), core_detail::WalkOrder::Memory);
    return dispatchNumberOrBool(typeId_, [&](auto tag) {
        using T = typename decltype(tag)::type;
        // When V is the element type, every specialised body of allItemsOf may be used; otherwise
        // only the general one is used.
        constexpr auto bodies = std::is_same_v<T, V> ? core_detail::Bodies::All : core_detail::Bodies::General;
        return core_detail::allItemsOf<sizeof(T), bodies>(
            walk, [&value](const char* p) { return sameValue(core_detail::load<T>(p), value); });
    });
}

// Defines == and != with one value for each element type; != is the plain negation of
// allItemsEqual.
#define CORE_ARRAY_SCALAR_COMPARISON(T, ...)                                               \
    bool Array::operator==(const T& value) const { return allItemsEqual(value); }         \
    bool Array::operator!=(const T& value) const { return !allItemsEqual(value); }

CORE_ELEMENT_TYPES(CORE_ARRAY_SCALAR_COMPARISON)
#undef CORE_ARRAY_SCALAR_COMPARISON
