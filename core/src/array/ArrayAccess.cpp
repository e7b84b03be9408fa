// Array inspection and access: scalar construction, item positions and references, views of
// one index, the printed form and its description, constant arrays by type name, and the
// failure paths of the ArrayMust checks.

#include <charconv>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>
#include <type_traits>

#include "core/Array.hpp"
#include "core/arraycreation.hpp"
#include "array/array_text.hpp"
#include "array/dispatch.hpp"
#include "array/number_ranges.hpp"
#include "array/number_text.hpp"
#include "text/utf8.hpp"

using core_detail::dispatchNumberOrBool;
using core_detail::numberText;

namespace {

// A list form "[ a b ... z ]" clipped to maxWidth characters, newline included: the first
// half less one character, "...", the end, and the newline.
struct ClipSplit {
    // The characters kept from the start of the form.
    size_t head;
    // The characters kept from the end, before the newline.
    size_t tail;
};

ClipSplit clipSplit(size_t maxWidth)
{
    const size_t half = maxWidth / 2;
    // For maxWidth 20, half is 10, head is 9 and tail is 7, so 9 + 3 + 7 + 1 = 20. Callers pass at
    // least 5, so half - 1 cannot wrap.
    return {half - 1, maxWidth - half - 3};
}

template <typename T>
bool fitsItem([[maybe_unused]] double value)
{
    // bool and double accept every value. float accepts infinities, NaN and finite magnitudes up
    // to FLT_MAX. Other types defer to truncatesInto.
    if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, double>) {
        return true;
    } else if constexpr (std::is_same_v<T, float>) {
        return !std::isfinite(value) || std::fabs(value) <= static_cast<double>(std::numeric_limits<float>::max());
    } else {
        return core_detail::truncatesInto<T>(value);
    }
}

template <typename T>
std::shared_ptr<Data> fullOf(const std::vector<size_t>& shape, double value, char order, const std::string& dtype)
{
    // The fit is checked before the cast, so a value the type cannot hold throws instead of being
    // converted.
    if (!fitsItem<T>(value)) {
        throw std::invalid_argument("full: value " + numberText(value) + " cannot be stored as " + dtype);
    }
    T item;
    if constexpr (std::is_same_v<T, bool>) {
        // Any nonzero value becomes true, e.g. 0.5.
        item = value != 0.0;
    } else {
        item = static_cast<T>(value);
    }
    return std::make_shared<Array>(arrayfactory::full<T>(shape, item, order));
}

std::string listText(const std::vector<size_t>& values)
{
    std::string text = "(";
    for (size_t k = 0; k < values.size(); ++k) {
        if (k) text += ", ";
        text += std::to_string(values[k]);
    }
    // A single entry gets a trailing comma, e.g. {3} gives "(3,)", {2, 3} gives "(2, 3)" and {}
    // gives "()".
    if (values.size() == 1) text += ",";
    return text + ")";
}

}  // namespace

template <typename T>
    requires ArrayItemType<T>
Array::Array(T value)
    : typeId_(ArrayElement<T>::id),
      itemSize_(sizeof(T)),
      shape_{1},
      strides_{sizeof(T)},
      owner_(arrayfactory::detail::allocateBytes(sizeof(T))),
      ownerKind_(ArrayOwnerKind::Shared),
      size_(1)
{
    // data_ is set only here, once owner_ has been allocated in the initializer list.
    data_ = owner_.get();
    std::memcpy(data_, &value, sizeof(T));
}

// Instantiates the scalar constructor once for each element type.
#define CORE_ARRAY_FROM_ITEM(T, ...) template Array::Array(T);
CORE_ELEMENT_TYPES(CORE_ARRAY_FROM_ITEM)
#undef CORE_ARRAY_FROM_ITEM

size_t Array::spannedBytes() const
{
    if (size_ == 0 || data_ == nullptr) return 0;
    size_t bytes = itemSize_;
    // Adds up the distance from the first item to the end of the farthest one, e.g. shape {2,3},
    // strides {24,8} and 8-byte items give 8 + 24 + 16 = 48.
    for (size_t k = 0; k < shape_.size(); ++k) bytes += (shape_[k] - 1) * strides_[k];
    return bytes;
}

void Array::throwItemIndexOutOfRange(size_t index) const
{
    // Zero-size items give a count of 0 rather than a division by zero.
    const size_t count = itemSize_ ? spannedBytes() / itemSize_ : 0;
    throw std::invalid_argument("getItemAtIndex: " + core_detail::indexOutOfRange(
        index, "the " + std::to_string(count) + " items of the memory that the array spans", count));
}

void Array::throwWrongItemType(const char* operation, const char* name, const char* dtype) const
{
    throw std::invalid_argument(std::string(operation) + ": an item of type " + core_detail::typeText(name, dtype) +
                                " requested from " + core_detail::describe(*this));
}

void Array::throwReadOnly(const char* operation)
{
    throw std::invalid_argument(std::string(operation) + ": the array's memory is read-only");
}

void Array::throwNotContiguous()
{
    throw std::invalid_argument("getPointerOfDataSafely: the items are not contiguous in C or Fortran order");
}

size_t Array::getFlatIndex(const std::vector<size_t>& index) const
{
    if (typeId_ == ArrayTypeId::None) throw std::invalid_argument("getFlatIndex: the array is None-like");
    const size_t offset = byteOffsetOf(index);
    // Items without bytes all lie at flat index 0.
    if (itemSize_ == 0) return 0;
    // An offset that is not a whole number of items throws, e.g. byte 12 with 8-byte items.
    if (offset % itemSize_ != 0) {
        throw std::invalid_argument("getFlatIndex: the item lies at byte " + std::to_string(offset) +
                                    ", not at a whole number of items of " + std::to_string(itemSize_) +
                                    " bytes");
    }
    return offset / itemSize_;
}

Array Array::operator[](size_t index)
{
    if (typeId_ == ArrayTypeId::None || shape_.empty()) {
        throw std::invalid_argument("operator[]: the array has no dimension to index");
    }
    if (index >= shape_[0]) {
        throw std::invalid_argument("operator[]: " + core_detail::indexOutOfRange(
            index, "extent " + std::to_string(shape_[0]), shape_[0]));
    }
    char* item = static_cast<char*>(data_) + index * strides_[0];
    // The item of a one-dimensional array comes as an array of one item.
    std::vector<size_t> shape{1};
    std::vector<size_t> strides{itemSize_};
    // With more dimensions the view keeps the remaining axes, e.g. shape {2,3,4} gives {3,4}; a
    // one-dimensional array keeps shape {1}.
    if (shape_.size() > 1) {
        shape.assign(shape_.begin() + 1, shape_.end());
        strides.assign(strides_.begin() + 1, strides_.end());
    }
    Array view(typeId_, itemSize_, item, std::move(shape), std::move(strides), owner_, ownerKind_);
    // readOnly_ is copied so the view cannot write memory that this array cannot.
    view.readOnly_ = readOnly_;
    return view;
}

std::string Array::getPrintString(const size_t& maxWidth) const
{
    // Empty arrays print as None too, since isNone covers zero items.
    if (isNone()) return "None";
    if (hasString() && size_ == 1) return core_detail::utf8::clipAtCharacter(extractString(), maxWidth);

    // The byte address of the item at a position of C index order.
    const char* base = static_cast<const char*>(data_);
    // Splits position into per-axis indices from the last axis, e.g. shape {2,3} and position 4
    // give index {1,1}, at strides_[0] + strides_[1].
    auto itemAt = [&](size_t position) {
        size_t offset = 0;
        for (size_t k = shape_.size(); k-- > 0;) {
            offset += (position % shape_[k]) * strides_[k];
            position /= shape_[k];
        }
        return base + offset;
    };
    auto itemText = [&](size_t position) -> std::string {
        const char* p = itemAt(position);
        if (hasString()) {
            // One string item is wrapped as an ownerless one-item array, so that extractString
            // strips its padding.
            Array item(typeId_, itemSize_, const_cast<char*>(p), {1}, {itemSize_}, nullptr);
            return item.extractString();
        }
        return dispatchNumberOrBool(typeId_, [&](auto tag) {
            using T = typename decltype(tag)::type;
            T value;
            std::memcpy(&value, p, sizeof(T));
            return numberText(value);
        });
    };

    // The beginning of the form, item after item, until it is known to be longer than the width.
    std::string form = "[ ";
    bool complete = true;
    for (size_t i = 0; i < size_; ++i) {
        form += itemText(i);
        form += ' ';
        // Stops as soon as the form exceeds maxWidth; complete stays true only if that item was
        // the last.
        if (form.size() > maxWidth) {
            complete = i + 1 == size_;
            break;
        }
    }
    if (complete) {
        form += ']';
        // The + 1 counts the newline, so the whole output fits in maxWidth.
        if (form.size() + 1 <= maxWidth) return form + "\n";
    }

    if (maxWidth == 0) return {};
    // Widths 1 to 4 give the first maxWidth - 1 dots and a newline, e.g. width 3 gives "..\n".
    if (maxWidth < 5) return std::string("...", maxWidth - 1) + "\n";
    const ClipSplit split = clipSplit(maxWidth);
    std::string end;
    if (complete) {
        // A complete form that is too long takes its tail from the end of the full text.
        end = form.substr(form.size() - split.tail);
    } else {
        // The end of the form, item after item from the last. The items run out first never:
        // the form grew past maxWidth before its last item, so all the items with their spaces
        // and the "]" are more than maxWidth - 2 characters, and split.tail is maxWidth - 5 at
        // most.
        end = "]";
        for (size_t i = size_; end.size() < split.tail;) end = itemText(--i) + " " + end;
        // Only the last split.tail characters are kept, which may cut into an item.
        end = end.substr(end.size() - split.tail);
    }
    return form.substr(0, split.head) + "..." + end + "\n";
}

void Array::print(const size_t& maxWidth) const
{
    const std::string text = getPrintString(maxWidth);
    std::cout << text;
    // The one-string form and the zero-width form lack a newline, so one is added here.
    if (text.empty() || text.back() != '\n') std::cout << '\n';
    std::cout.flush();
}

std::string Array::info() const
{
    if (typeId_ == ArrayTypeId::None) return "Array of None";
    std::string layout;
    const bool c = isContiguousInStyleC();
    const bool f = isContiguousInStyleFortran();
    if (c && f) {
        layout = "contiguous in C and Fortran order";
    } else if (c) {
        layout = "contiguous in C order";
    } else if (f) {
        layout = "contiguous in Fortran order";
    } else {
        layout = "not contiguous";
    }
    // The NumPy kind wins over owner_; otherwise any owner_ means a shared block and none means a
    // view.
    const char* owner = ownerKind_ == ArrayOwnerKind::NumPy ? "a NumPy array"
                        : owner_                            ? "a shared block"
                                                            : "nothing (a view)";
    return "Array of " + dtype() + ", shape " + listText(shape_) + ", strides " + listText(strides_) + ", " +
           std::to_string(size_) + " items of " + std::to_string(itemSize_) + " bytes, " + layout + ", owned by " +
           owner;
}

std::shared_ptr<Data> Array::full(const std::vector<size_t>& shape, double value, const std::string& dtype,
                                  char order) const
{
    // An element type by its name as Array::dtype gives it, or float, double.
    const ArrayTypeId id = elementTypeNamed(dtype);
    if (id == ArrayTypeId::None) throw std::invalid_argument("full: unknown dtype '" + dtype + "'");
    // withElementTypeOf turns the id into a type tag, so fullOf checks and converts value for that
    // element type.
    return withElementTypeOf(id, [&](auto tag) {
        return fullOf<typename decltype(tag)::type>(shape, value, order, dtype);
    });
}
