// Comparison, assignment and in-place arithmetic of Array.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "core/Array.hpp"
#include "core/arraycreation.hpp"
#include "dispatch.hpp"

using core_detail::dispatchNumeric;
using core_detail::dispatchNumericPair;
using core_detail::forEachItem;
using core_detail::forEachItemPair;
using core_detail::sameValue;

namespace {

// The template argument picks both the arithmetic in combine and the operator name that nameOf
// puts in error messages.
enum class Op { Add, Subtract, Multiply, Divide };

template <Op op>
constexpr const char* nameOf()
{
    if constexpr (op == Op::Add) return "operator+=";
    if constexpr (op == Op::Subtract) return "operator-=";
    if constexpr (op == Op::Multiply) return "operator*=";
    return "operator/=";
}

// The data as bytes, so that byte strides can be added to it. The items of a const Array are still
// written through this pointer by the compound operators.
char* itemsOf(const Array& a) { return static_cast<char*>(a.dataPointer()); }

// Walks two arrays of the same item count side by side, each in C index order.
template <typename F>
bool forEachPair(const Array& a, const Array& b, F&& f)
{
    // Returns what the callback results add up to; operator== uses this as its answer, with a
    // callback that says whether one pair matches.
    return forEachItemPair(itemsOf(a), a.shapeView(), a.stridesView(), a.itemSize(), itemsOf(b), b.shapeView(),
                           b.stridesView(), b.itemSize(), std::forward<F>(f));
}

template <typename F>
void forEachOf(const Array& a, F&& f)
{
    forEachItem(itemsOf(a), a.shapeView(), a.stridesView(), a.itemSize(), std::forward<F>(f));
}

// For example, {2, 3} gives "{2, 3}", and an empty shape gives "{}".
std::string shapeText(const std::vector<size_t>& shape)
{
    std::string text = "{";
    for (size_t k = 0; k < shape.size(); ++k) {
        if (k) text += ", ";
        text += std::to_string(shape[k]);
    }
    return text + "}";
}

// What an array holds, for messages.
std::string describe(const Array& a)
{
    // Strings also give the item width, because string arrays of different widths are refused by
    // assignment.
    switch (a.typeId()) {
    case ArrayTypeId::None: return "a None-like array";
    case ArrayTypeId::ByteString: return "byte-string items of " + std::to_string(a.itemSize()) + " bytes";
    case ArrayTypeId::UnicodeString: return "Unicode-string items of " + std::to_string(a.itemSize()) + " bytes";
    default: return a.dtype() + " items";
    }
}

template <typename T>
std::string numberText(T value)
{
    std::ostringstream text;
    // The unary plus promotes character types to int, so an unsigned char 65 prints as "65" and
    // not as a letter.
    text << +value;
    return text.str();
}

// Whether two memory blocks of items need the source copied before the target is written:
// they share bytes, and item i of the one is not item i of the other.
bool overlapsDifferently(const Array& target, const Array& source)
{
    // With no items there is nothing to write, so no copy is needed.
    if (target.size() == 0 || source.size() == 0) return false;
    // The same pointer, shape and strides mean that each item reads exactly the bytes it writes,
    // so a += a runs in place.
    if (target.dataPointer() == source.dataPointer() && target.shapeView() == source.shapeView() &&
        target.stridesView() == source.stridesView()) {
        return false;
    }
    auto span = [](const Array& a) {
        const auto begin = reinterpret_cast<std::uintptr_t>(a.dataPointer());
        std::uintptr_t last = 0;
        // The last item's byte offset is the sum of (extent - 1) * stride. Extents are at least 1
        // here, because empty arrays returned earlier. For shape {2, 3}, strides {24, 8} and
        // 8-byte items, this gives 40, and the span ends at begin + 48.
        for (size_t k = 0; k < a.dimensions(); ++k) last += (a.shapeView()[k] - 1) * a.stridesView()[k];
        return std::pair<std::uintptr_t, std::uintptr_t>(begin, begin + last + a.itemSize());
    };
    const auto [b1, e1] = span(target);
    const auto [b2, e2] = span(source);
    // Half-open byte ranges are tested for overlap. Interleaved views that share no item still
    // count, which costs only a copy.
    return b1 < e2 && b2 < e1;
}

// A C-ordered copy of the items, owning its bytes.
Array contiguousCopyOf(const Array& a)
{
    const size_t bytes = arrayfactory::detail::checkedByteSize(a.shapeView(), a.itemSize());
    // When there are zero bytes (an extent of 0 or items of size 0), nothing is allocated or
    // copied, and the result's data pointer is null.
    std::shared_ptr<void> owner = bytes ? arrayfactory::detail::allocateBytes(bytes) : nullptr;
    char* out = static_cast<char*>(owner.get());
    const size_t itemSize = a.itemSize();
    if (bytes) {
        forEachOf(a, [&](char* item) {
            std::memcpy(out, item, itemSize);
            out += itemSize;
        });
    }
    void* data = owner.get();
    // C strides for the same shape match the C order in which forEachOf filled the buffer, so item
    // i of the copy is item i of a.
    return Array(a.typeId(), itemSize, data, a.shapeView(),
                 arrayfactory::detail::stridesInStyleC(a.shapeView(), itemSize), std::move(owner));
}

// Length of a string item up to its first NUL: bytes for byte strings, 4-byte code units
// for Unicode strings.
size_t textLength(const char* item, size_t itemSize, size_t unit)
{
    static constexpr char zeros[4] = {};
    // Counts whole units that fit in the item and are not all zero. A 12-byte Unicode item holding
    // "hi" gives 2, and a 4-byte byte item "abcd" with no NUL gives 4.
    size_t n = 0;
    while ((n + 1) * unit <= itemSize && std::memcmp(item + n * unit, zeros, unit) != 0) ++n;
    return n;
}

bool sameText(const char* a, size_t sizeA, const char* b, size_t sizeB, size_t unit)
{
    const size_t n = textLength(a, sizeA, unit);
    // Items of different widths compare by their text: "ab" in 4-byte items equals "ab" in 8-byte
    // items. When both are empty, memcmp is skipped.
    return n == textLength(b, sizeB, unit) && (n == 0 || std::memcmp(a, b, n * unit) == 0);
}

// Conversion rule between element types: integers only within range; floating values into
// integers only when finite and in range after truncation toward zero; doubles into float
// only when finite values stay within the float range; anything into bool is "not zero".
template <typename To, typename From>
constexpr bool alwaysFits()
{
    // True where no range check is needed: int into double, float into double, bool into anything,
    // and anything into bool. A long into float may lose precision but stays in range.
    return std::is_same_v<To, From> || std::is_same_v<To, bool> ||
           (std::is_floating_point_v<To> && (!std::is_floating_point_v<From> || sizeof(To) >= sizeof(From))) ||
           std::is_same_v<From, bool>;
}

template <typename To, typename From>
bool fits(From value)
{
    if constexpr (alwaysFits<To, From>()) {
        return true;
    } else if constexpr (std::is_floating_point_v<To>) {
        // Infinities and NaN pass through; a finite double beyond the float maximum, such as 1e39,
        // is refused.
        return !std::isfinite(value) || std::fabs(value) <= std::numeric_limits<To>::max();
    } else if constexpr (std::is_integral_v<From>) {
        // For example, -1 into unsigned int is refused, and 300 into unsigned char is refused.
        return std::in_range<To>(value);
    } else {
        if (!std::isfinite(value)) return false;
        // Truncation is done in long double: 255.9 into unsigned char becomes 255 and fits, while
        // 256.0 does not.
        const long double t = std::trunc(static_cast<long double>(value));
        return t >= static_cast<long double>(std::numeric_limits<To>::lowest()) &&
               t <= static_cast<long double>(std::numeric_limits<To>::max());
    }
}

template <typename To, typename From>
To convert(From value)
{
    if constexpr (std::is_same_v<To, bool>) {
        // NaN compares unequal to zero, so NaN becomes true.
        return value != From(0);
    } else {
        return static_cast<To>(value);
    }
}

// One item combined with one operand. Integers compute in an unsigned type of at least the
// width of int, so nothing is promoted to a signed type that could overflow, and the result
// wraps modulo 2^bits when converted back.
template <Op op, typename T>
T combine(T a, T b)
{
    if constexpr (std::is_floating_point_v<T>) {
        if constexpr (op == Op::Add) return a + b;
        if constexpr (op == Op::Subtract) return a - b;
        if constexpr (op == Op::Multiply) return a * b;
        return a / b;
    } else {
        using W = std::make_unsigned_t<decltype(a + b)>;
        if constexpr (op == Op::Add) return static_cast<T>(static_cast<W>(a) + static_cast<W>(b));
        if constexpr (op == Op::Subtract) return static_cast<T>(static_cast<W>(a) - static_cast<W>(b));
        if constexpr (op == Op::Multiply) return static_cast<T>(static_cast<W>(a) * static_cast<W>(b));
        if constexpr (std::is_signed_v<T>) {
            // The one quotient beyond the range: the lowest value divided by -1 wraps to itself.
            if (b == T(-1)) return static_cast<T>(W(0) - static_cast<W>(a));
        }
        // Truncates toward zero. A zero divisor never gets here, because both callers refuse it
        // first.
        return static_cast<T>(a / b);
    }
}

template <Op op>
void requireNumbers(const Array& a)
{
    const ArrayTypeId id = a.typeId();
    // This refuses bool, string and None arrays, so combine is never used on them.
    if (id == ArrayTypeId::None || id == ArrayTypeId::Bool || a.hasString()) {
        throw std::invalid_argument(std::string(nameOf<op>()) + ": needs an array of numbers, got " + describe(a));
    }
}

template <Op op, typename T>
void applyScalar(Array& a, const T& operand)
{
    requireNumbers<op>(a);
    // The scalar type must match exactly: an int scalar on a double array is refused, not
    // converted.
    if (a.typeId() != ArrayElement<T>::id) {
        throw std::invalid_argument(std::string(nameOf<op>()) + ": a " + ArrayElement<T>::name +
                                    " scalar cannot be combined with " + describe(a));
    }
    // A copy: the operand may be one of the items.
    const T value = operand;
    if constexpr (op == Op::Divide && std::is_integral_v<T>) {
        // This is checked once, before any item changes.
        if (value == T(0)) throw std::invalid_argument("operator/=: integer division by zero");
    }
    forEachOf(a, [value](char* p) {
        T item;
        std::memcpy(&item, p, sizeof(T));
        item = combine<op>(item, value);
        std::memcpy(p, &item, sizeof(T));
    });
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
    // Shapes are equal here, so both arrays are empty.
    if (a.size() == 0) return;
    std::optional<Array> copy;
    // For example, a view shifted by one item over the same buffer would otherwise read items that
    // were already updated.
    if (overlapsDifferently(a, b)) copy.emplace(contiguousCopyOf(b));
    const Array& operand = copy ? *copy : b;
    dispatchNumeric(a.typeId(), [&](auto tag) {
        using T = typename decltype(tag)::type;
        // bool was refused by requireNumbers; this only keeps combine from being instantiated for
        // bool.
        if constexpr (!std::is_same_v<T, bool>) {
            if constexpr (op == Op::Divide && std::is_integral_v<T>) {
                // Refused before any item changes.
                forEachOf(operand, [](char* q) {
                    T divisor;
                    std::memcpy(&divisor, q, sizeof(T));
                    if (divisor == T(0)) throw std::invalid_argument("operator/=: integer division by zero");
                });
            }
            forEachPair(a, operand, [](char* p, char* q) {
                T item, other;
                std::memcpy(&item, p, sizeof(T));
                std::memcpy(&other, q, sizeof(T));
                item = combine<op>(item, other);
                std::memcpy(p, &item, sizeof(T));
            });
        }
    });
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
    // Only the item counts are compared, not the shapes. Items are paired in C order, so {2, 3}
    // and {3, 2} with the same sequence are equal.
    if (size_ != other.size_) return false;
    // Two empty arrays are equal, whatever their types.
    if (size_ == 0) return true;
    if (hasString() || other.hasString()) {
        // A string array never equals a number array, and byte strings never equal Unicode
        // strings.
        if (typeId_ != other.typeId_) return false;
        const size_t unit = typeId_ == ArrayTypeId::UnicodeString ? 4 : 1;
        const size_t sizeA = itemSize_;
        const size_t sizeB = other.itemSize_;
        return forEachPair(*this, other, [&](char* p, char* q) { return sameText(p, sizeA, q, sizeB, unit); });
    }
    // Differing numeric types are compared item by item through sameValue, so an int array can
    // equal a double array.
    return dispatchNumericPair(typeId_, other.typeId_, [&](auto tagA, auto tagB) {
        using A = typename decltype(tagA)::type;
        using B = typename decltype(tagB)::type;
        return forEachPair(*this, other, [](char* p, char* q) {
            A a;
            B b;
            std::memcpy(&a, p, sizeof(A));
            std::memcpy(&b, q, sizeof(B));
            return sameValue(a, b);
        });
    });
}

bool Array::operator!=(const Array& other) const { return !(*this == other); }

bool Array::operator==(const std::string& text) const
{
    // Only an array of exactly one string item can equal a text.
    return hasString() && size_ == 1 && extractString() == text;
}

bool Array::operator!=(const std::string& text) const { return !(*this == text); }

// A null pointer never equals an array, even one holding empty text.
bool Array::operator==(const char* text) const { return text != nullptr && *this == std::string(text); }

bool Array::operator!=(const char* text) const { return !(*this == text); }

template <typename T>
    requires ArrayItemType<T>
Array& Array::operator=(const T& value)
{
    // A refused type throws here, before any item is written.
    must().haveValidDataTypeForSettingScalar<T>();
    // A copy: the value may be one of the items.
    const T item = value;
    // Every item receives the value, following the array's strides, so this also works on views.
    forEachOf(*this, [&item](char* p) { std::memcpy(p, &item, sizeof(T)); });
    return *this;
}

Array& Array::operator=(const Array& other)
{
    // Self-assignment has nothing to move; without this early return it would still pass every
    // check.
    if (this == &other) return *this;
    const bool numbers = !hasString() && typeId_ != ArrayTypeId::None;
    const bool otherNumbers = !other.hasString() && other.typeId_ != ArrayTypeId::None;
    // Numbers of any type, bool included, assign to one another. Strings and None need the same
    // type and width, so 4-byte byte strings cannot go into 8-byte ones.
    const bool sameKind = numbers ? otherNumbers : (typeId_ == other.typeId_ && itemSize_ == other.itemSize_);
    if (!sameKind) {
        throw std::invalid_argument("operator=: cannot assign " + describe(other) + " to " + describe(*this));
    }
    if (shape_ != other.shape_) {
        throw std::invalid_argument("operator=: cannot assign an array of shape " + shapeText(other.shape_) +
                                    " to an array of shape " + shapeText(shape_));
    }
    // With zero-width items there are no bytes to move.
    if (size_ == 0 || itemSize_ == 0) return *this;
    std::optional<Array> copy;
    if (overlapsDifferently(*this, other)) copy.emplace(contiguousCopyOf(other));
    const Array& source = copy ? *copy : other;
    // Same type: each item is copied as raw bytes with no conversion.
    if (typeId_ == source.typeId_) {
        const size_t itemSize = itemSize_;
        forEachPair(*this, source, [itemSize](char* p, char* q) { std::memcpy(p, q, itemSize); });
        return *this;
    }
    dispatchNumericPair(typeId_, source.typeId_, [&](auto tagTo, auto tagFrom) {
        using To = typename decltype(tagTo)::type;
        using From = typename decltype(tagFrom)::type;
        // A failed check throws before the first write, so the target stays unchanged. Double 3.7
        // into int passes the check and is stored as 3, while 1e10 is refused.
        if constexpr (!alwaysFits<To, From>()) {
            // Every value is checked before the first one is written.
            forEachOf(source, [](char* q) {
                From value;
                std::memcpy(&value, q, sizeof(From));
                if (!fits<To>(value)) {
                    throw std::invalid_argument("operator=: the value " + numberText(value) +
                                                " cannot be held by " + ArrayElement<To>::name + " items");
                }
            });
        }
        forEachPair(*this, source, [](char* p, char* q) {
            From value;
            std::memcpy(&value, q, sizeof(From));
            const To item = convert<To>(value);
            std::memcpy(p, &item, sizeof(To));
        });
    });
    return *this;
}

// All four compound operators go through apply, which chooses the array or scalar path at compile
// time.
template <typename T>
    requires(ArrayNumberType<T> || std::is_same_v<T, Array>)
Array& Array::operator+=(const T& operand)
{
    apply<Op::Add>(*this, operand);
    return *this;
}

template <typename T>
    requires(ArrayNumberType<T> || std::is_same_v<T, Array>)
Array& Array::operator-=(const T& operand)
{
    apply<Op::Subtract>(*this, operand);
    return *this;
}

template <typename T>
    requires(ArrayNumberType<T> || std::is_same_v<T, Array>)
Array& Array::operator*=(const T& operand)
{
    apply<Op::Multiply>(*this, operand);
    return *this;
}

template <typename T>
    requires(ArrayNumberType<T> || std::is_same_v<T, Array>)
Array& Array::operator/=(const T& operand)
{
    apply<Op::Divide>(*this, operand);
    return *this;
}

// The template definitions live only in this file, so only the types instantiated here can be
// linked by other files.
#define CORE_ARRAY_ASSIGNMENT(T) template Array& Array::operator=<T>(const T&);
CORE_ARRAY_ASSIGNMENT(bool)
CORE_ARRAY_ASSIGNMENT(float)
CORE_ARRAY_ASSIGNMENT(double)
CORE_ARRAY_ASSIGNMENT(signed char)
CORE_ARRAY_ASSIGNMENT(short)
CORE_ARRAY_ASSIGNMENT(int)
CORE_ARRAY_ASSIGNMENT(long)
CORE_ARRAY_ASSIGNMENT(unsigned char)
CORE_ARRAY_ASSIGNMENT(unsigned short)
CORE_ARRAY_ASSIGNMENT(unsigned int)
CORE_ARRAY_ASSIGNMENT(unsigned long)
#undef CORE_ARRAY_ASSIGNMENT

#define CORE_ARRAY_COMPOUND(T)                                \
    template Array& Array::operator+=<T>(const T&);           \
    template Array& Array::operator-=<T>(const T&);           \
    template Array& Array::operator*=<T>(const T&);           \
    template Array& Array::operator/=<T>(const T&);
CORE_ARRAY_COMPOUND(float)
CORE_ARRAY_COMPOUND(double)
CORE_ARRAY_COMPOUND(signed char)
CORE_ARRAY_COMPOUND(short)
CORE_ARRAY_COMPOUND(int)
CORE_ARRAY_COMPOUND(long)
CORE_ARRAY_COMPOUND(unsigned char)
CORE_ARRAY_COMPOUND(unsigned short)
CORE_ARRAY_COMPOUND(unsigned int)
CORE_ARRAY_COMPOUND(unsigned long)
CORE_ARRAY_COMPOUND(Array)
#undef CORE_ARRAY_COMPOUND
