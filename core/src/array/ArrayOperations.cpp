// Comparison, assignment and in-place arithmetic of Array: the checks, the messages and the
// walks; the typed loops are in item_kernels.hpp.

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "core/Array.hpp"
#include "core/arraycreation.hpp"
#include "array/array_text.hpp"
#include "array/dispatch.hpp"
#include "array/item_kernels.hpp"

using core_detail::describe;
using core_detail::dispatchNumberOrBoolPair;
using core_detail::Op;
using core_detail::StridedItems;
using core_detail::Walk;

namespace {

template <Op op>
constexpr const char* nameOf()
{
    if constexpr (op == Op::Add) return "operator+=";
    if constexpr (op == Op::Subtract) return "operator-=";
    if constexpr (op == Op::Multiply) return "operator*=";
    return "operator/=";
}

StridedItems itemsOf(const Array& a)
{
    return {static_cast<char*>(a.dataPointer()), a.shapeView(), a.stridesView(), a.itemSize()};
}

// The walk over the items of one array, in the order of its memory.
Walk walkOf(const Array& a)
{
    Walk w;
    const StridedItems items = itemsOf(a);
    core_detail::planWalk(w, std::span<const StridedItems>(&items, 1), core_detail::WalkOrder::Memory);
    return w;
}

// A C-ordered copy of the items, owning its bytes (none for items without bytes).
Array contiguousCopyOf(const Array& a)
{
    const size_t itemSize = a.itemSize();
    const size_t bytes = arrayfactory::detail::checkedByteSize(a.shapeView(), itemSize);
    std::shared_ptr<void> owner = bytes ? arrayfactory::detail::allocateBytes(bytes) : nullptr;
    void* data = owner.get();
    Array copy(a.typeId(), itemSize, data, a.shapeView(), arrayfactory::detail::stridesInStyleC(a.shapeView(), itemSize),
               std::move(owner));
    if (bytes) core_detail::copyItems(itemsOf(copy), itemsOf(a));
    return copy;
}

// The walk over two arrays of the same item count, item i of the one with item i of the other
// in C index order, in the order of the first one's memory. Shapes without common axes are
// walked with a C-ordered copy of the second array, kept in copy.
Walk walkOf(const Array& a, const Array& b, std::optional<Array>& copy)
{
    Walk w;
    StridedItems items[] = {itemsOf(a), itemsOf(b)};
    if (core_detail::planWalk(w, items, core_detail::WalkOrder::Memory)) return w;
    copy.emplace(contiguousCopyOf(b));
    items[1] = itemsOf(*copy);
    // A contiguous operand pairs with any shape of the same item count.
    core_detail::planWalk(w, items, core_detail::WalkOrder::Memory);
    return w;
}

std::string shapeText(const std::vector<size_t>& shape)
{
    std::string text = "{";
    for (size_t k = 0; k < shape.size(); ++k) {
        if (k) text += ", ";
        text += std::to_string(shape[k]);
    }
    return text + "}";
}

// Whether two memory blocks of items need the source copied before the target is written:
// they share bytes, and item i of the one is not item i of the other.
// (Its callers have returned before on arrays without items, and pass two of one shape: the
// lines marked have sides that they never take.)
bool overlapsDifferently(const Array& target, const Array& source)
{
    if (target.size() == 0 || source.size() == 0) return false;  // GCOVR_EXCL_BR_LINE
    if (target.dataPointer() == source.dataPointer() && target.shapeView() == source.shapeView() &&  // GCOVR_EXCL_BR_LINE
        target.stridesView() == source.stridesView()) {
        return false;
    }
    auto span = [](const Array& a) {
        const auto begin = reinterpret_cast<std::uintptr_t>(a.dataPointer());
        std::uintptr_t last = 0;
        for (size_t k = 0; k < a.dimensions(); ++k) last += (a.shapeView()[k] - 1) * a.stridesView()[k];
        return std::pair<std::uintptr_t, std::uintptr_t>(begin, begin + last + a.itemSize());
    };
    const auto [b1, e1] = span(target);
    const auto [b2, e2] = span(source);
    return b1 < e2 && b2 < e1;
}

// Length of a string item without the NUL units that pad its end: bytes for byte strings,
// 4-byte code units for Unicode strings.
size_t textLength(const char* item, size_t itemSize, size_t unit)
{
    static constexpr char zeros[4] = {};
    size_t n = itemSize / unit;
    while (n > 0 && std::memcmp(item + (n - 1) * unit, zeros, unit) == 0) --n;
    return n;
}

bool sameText(const char* a, size_t sizeA, const char* b, size_t sizeB, size_t unit)
{
    const size_t n = textLength(a, sizeA, unit);
    return n == textLength(b, sizeB, unit) && (n == 0 || std::memcmp(a, b, n * unit) == 0);
}

template <Op op>
void requireNumbers(const Array& a)
{
    const ArrayTypeId id = a.typeId();
    if (id == ArrayTypeId::None || id == ArrayTypeId::Bool || a.hasString()) {
        throw std::invalid_argument(std::string(nameOf<op>()) + ": needs an array of numbers, got " + describe(a));
    }
}

// Refuses a scalar operand of element type id for a: the checks of every scalar operand,
// once for all element types.
template <Op op>
void requireScalarOperand(const Array& a, ArrayTypeId id, const char* idName)
{
    requireNumbers<op>(a);
    if (a.typeId() != id) {
        throw std::invalid_argument(std::string(nameOf<op>()) + ": a " + idName + " scalar cannot be combined with " +
                                    describe(a));
    }
}

template <Op op, typename T>
void applyScalar(Array& a, const T& operand)
{
    requireScalarOperand<op>(a, ArrayElement<T>::id, ArrayElement<T>::name);
    // A copy: the operand may be one of the items.
    const T value = operand;
    if constexpr (op == Op::Divide && std::is_integral_v<T>) {
        if (value == T(0)) throw std::invalid_argument("operator/=: integer division by zero");
    }
    core_detail::combineEach<op>(walkOf(a), value);
}

template <Op op>
void applyArray(Array& a, const Array& b)
{
    requireNumbers<op>(a);
    if (a.typeId() != b.typeId()) {
        throw std::invalid_argument(std::string(nameOf<op>()) + ": " + describe(b) + " cannot be combined with " +
                                    describe(a));
    }
    if (a.shapeView() != b.shapeView()) {
        throw std::invalid_argument(std::string(nameOf<op>()) + ": shapes " + shapeText(a.shapeView()) + " and " +
                                    shapeText(b.shapeView()) + " differ");
    }
    if (a.size() == 0) return;
    std::optional<Array> copy;
    if (overlapsDifferently(a, b)) copy.emplace(contiguousCopyOf(b));
    const Array& operand = copy ? *copy : b;
    std::optional<Array> unused;
    const Walk walk = walkOf(a, operand, unused);
    core_detail::combinePairs<op>(a.typeId(), walk);
}

template <Op op, typename T>
void apply(Array& a, const T& operand)
{
    if constexpr (std::is_same_v<T, Array>) {
        applyArray<op>(a, operand);
    } else {
        applyScalar<op>(a, operand);
    }
}

}  // namespace

bool Array::operator==(const Array& other) const
{
    if (size_ != other.size_) return false;
    if (size_ == 0) return true;
    const bool strings = hasString() || other.hasString();
    if (strings && typeId_ != other.typeId_) return false;
    if (!strings) {
        // Refuses None-like operands before anything is copied.
        dispatchNumberOrBoolPair(typeId_, other.typeId_, [](auto, auto) {});
    }
    std::optional<Array> copy;
    const Walk walk = walkOf(*this, other, copy);
    if (strings) {
        const size_t unit = typeId_ == ArrayTypeId::UnicodeString ? 4 : 1;
        const size_t sizeA = itemSize_;
        const size_t sizeB = other.itemSize_;
        const ptrdiff_t a = walk.inner(0);
        const ptrdiff_t b = walk.inner(1);
        return core_detail::forEachRun<2>(walk, [&](char* const* p, size_t n) {
            for (size_t i = 0; i < n; ++i) {
                if (!sameText(core_detail::at(p[0], i, a), sizeA, core_detail::at(p[1], i, b), sizeB, unit)) {
                    return false;
                }
            }
            return true;
        });
    }
    return core_detail::sameItems(typeId_, other.typeId_, walk);
}

bool Array::operator!=(const Array& other) const { return !(*this == other); }

bool Array::operator==(const std::string& text) const
{
    if (!hasString() || size_ != 1) return false;
    return extractString() == text;
}

bool Array::operator!=(const std::string& text) const { return !(*this == text); }

bool Array::operator==(const char* text) const
{
    if (text == nullptr || !hasString() || size_ != 1) return false;
    return extractString() == text;
}

bool Array::operator!=(const char* text) const { return !(*this == text); }

template <typename T>
    requires ArrayItemType<T>
Array& Array::operator=(const T& value)
{
    must().haveValidDataTypeForSettingScalar<T>();
    requireWritable("operator=");
    // A copy: the value may be one of the items.
    const T item = value;
    core_detail::storeEach(walkOf(*this), item);
    return *this;
}

Array& Array::operator=(const Array& other)
{
    if (this == &other) return *this;
    const bool numbers = !hasString() && typeId_ != ArrayTypeId::None;
    const bool otherNumbers = !other.hasString() && other.typeId_ != ArrayTypeId::None;
    const bool sameKind = numbers ? otherNumbers : (typeId_ == other.typeId_ && itemSize_ == other.itemSize_);
    if (!sameKind) {
        throw std::invalid_argument("operator=: cannot assign " + describe(other) + " to " + describe(*this));
    }
    if (shape_ != other.shape_) {
        throw std::invalid_argument("operator=: cannot assign an array of shape " + shapeText(other.shape_) +
                                    " to an array of shape " + shapeText(shape_));
    }
    requireWritable("operator=");
    if (size_ == 0 || itemSize_ == 0) return *this;
    std::optional<Array> copy;
    if (overlapsDifferently(*this, other)) copy.emplace(contiguousCopyOf(other));
    const Array& source = copy ? *copy : other;
    if (typeId_ == source.typeId_) {
        core_detail::copyItems(itemsOf(*this), itemsOf(source));
        return *this;
    }
    std::optional<Array> unused;
    const Walk walk = walkOf(*this, source, unused);
    // Every value is checked before the first one is written.
    core_detail::requireAssignable(typeId_, source.typeId_, walkOf(source));
    core_detail::convertItems(typeId_, source.typeId_, walk);
    return *this;
}

template <typename T>
    requires(ArrayNumberType<T> || std::is_same_v<T, Array>)
Array& Array::operator+=(const T& operand)
{
    requireWritable(nameOf<Op::Add>());
    apply<Op::Add>(*this, operand);
    return *this;
}

template <typename T>
    requires(ArrayNumberType<T> || std::is_same_v<T, Array>)
Array& Array::operator-=(const T& operand)
{
    requireWritable(nameOf<Op::Subtract>());
    apply<Op::Subtract>(*this, operand);
    return *this;
}

template <typename T>
    requires(ArrayNumberType<T> || std::is_same_v<T, Array>)
Array& Array::operator*=(const T& operand)
{
    requireWritable(nameOf<Op::Multiply>());
    apply<Op::Multiply>(*this, operand);
    return *this;
}

template <typename T>
    requires(ArrayNumberType<T> || std::is_same_v<T, Array>)
Array& Array::operator/=(const T& operand)
{
    requireWritable(nameOf<Op::Divide>());
    apply<Op::Divide>(*this, operand);
    return *this;
}

#define CORE_ARRAY_ASSIGNMENT(T, ...) template Array& Array::operator=<T>(const T&);
CORE_ELEMENT_TYPES(CORE_ARRAY_ASSIGNMENT)
#undef CORE_ARRAY_ASSIGNMENT

#define CORE_ARRAY_COMPOUND(T, ...)                           \
    template Array& Array::operator+=<T>(const T&);           \
    template Array& Array::operator-=<T>(const T&);           \
    template Array& Array::operator*=<T>(const T&);           \
    template Array& Array::operator/=<T>(const T&);
CORE_NUMBER_TYPES(CORE_ARRAY_COMPOUND)
CORE_ARRAY_COMPOUND(Array)
#undef CORE_ARRAY_COMPOUND
