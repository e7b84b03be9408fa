// Fresh arrays of a shape and copies of raw buffers, the base of every array factory; arrays
// made from numbers: uniform ranges by step or by count, and the data that a value, a text or an
// array makes (makeDataFrom).

#include "core/factory.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/arraycreation.hpp"
#include "array/number_ranges.hpp"

namespace arrayfactory {

// Validates the order, then the byte size, then derives strides, and only then allocates, so a bad
// order or size throws before any memory is taken.
Array detail::freshArray(ArrayTypeId id, size_t itemSize, std::vector<size_t> shape, char order, bool zeroed)
{
    if (order != 'C' && order != 'F') throw std::invalid_argument("order must be either 'C' or 'F'");
    const size_t bytes = checkedByteSize(shape, itemSize);
    // The strides after the size test, whose messages come first.
    std::vector<size_t> strides =
        order == 'C' ? stridesInStyleC(shape, itemSize) : stridesInStyleFortran(shape, itemSize);
    std::shared_ptr<void> owner;
    // A shape with a zero extent has zero bytes and gets no block: owner and data both stay null,
    // and the array still carries its shape and strides.
    if (bytes > 0) owner = zeroed ? allocateZeroedBytes(bytes) : allocateBytes(bytes);
    void* data = owner.get();
    return Array(id, itemSize, data, std::move(shape), std::move(strides), std::move(owner));
}

// The source is read as one contiguous run of the shape's byte count; the given strides are stored
// unchanged and describe the new block.
Array detail::copyFromRawBuffer(ArrayTypeId id, size_t itemSize, const void* data, const std::vector<size_t>& shape,
                                const std::vector<size_t>& strides)
{
    const size_t bytes = checkedByteSize(shape, itemSize);
    // Returns before touching data, so data may be null when any extent is zero.
    if (bytes == 0) return Array(id, itemSize, nullptr, shape, strides, nullptr);
    std::shared_ptr<void> owner = allocateBytes(bytes);
    std::memcpy(owner.get(), data, bytes);
    void* block = owner.get();
    return Array(id, itemSize, block, shape, strides, std::move(owner));
}

namespace {

// Throws on the first NaN or infinity, naming the calling function in the message.
void requireFinite(const char* function, std::initializer_list<double> values)
{
    for (double v : values) {
        if (!std::isfinite(v)) throw std::invalid_argument(std::string(function) + ": arguments must be finite");
    }
}

// Item count of a range from a real quotient, refusing counts that no array can hold.
size_t countOf(const char* function, double quotient)
{
    // Rounds up so a partial last step still yields an item, e.g. start 0, stop 1, step 0.3 gives
    // a quotient of 3.33, so 4 items: 0, 0.3, 0.6, 0.9.
    const double n = std::ceil(quotient);
    // Written as a negated less-than so that a NaN quotient also fails this test.
    if (!(n < 9223372036854775808.0)) {
        throw std::overflow_error(std::string(function) + ": too many items");
    }
    return n > 0 ? static_cast<size_t>(n) : 0;
}

template <typename T>
T checkedItem(double value)
{
    // Only integer element types are range-checked; floating types take the cast as is.
    if constexpr (std::is_integral_v<T>) {
        if (!core_detail::truncatesInto<T>(value)) {
            throw std::invalid_argument("uniformFromStep: value " + std::to_string(value) +
                                        " is out of range of the element type " + ArrayElement<T>::name);
        }
    }
    return static_cast<T>(value);
}

}  // namespace

template <typename T>
Array uniformFromStep(const double& start, const double& stop, const double& step)
{
    requireFinite("uniformFromStep", {start, stop, step});
    if (step == 0.0) throw std::invalid_argument("uniformFromStep: step must not be zero");
    // A step of the wrong sign would give a negative quotient; rejecting it here means countOf
    // only ever sees a quotient of zero or more.
    if ((stop - start) * step < 0.0) throw std::invalid_argument("uniformFromStep: step points away from stop");
    // When start equals stop, the quotient is 0 and the array is empty.
    const size_t n = countOf("uniformFromStep", (stop - start) / step);
    Array array = empty<T>({n}, 'C');
    if (n == 0) return array;
    // The range is monotonic: its two ends bound every item.
    checkedItem<T>(start);
    // With the 4-item example, this checks start + 3 * 0.3 = 0.9.
    checkedItem<T>(start + static_cast<double>(n - 1) * step);
    T* p = array.getPointerOfModifiableDataFast<T>();
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<T>(start + static_cast<double>(i) * step);
    return array;
}

template <typename T>
Array uniformFromCount(const double& start, const double& stop, const size_t& num, const bool& endpoint)
{
    static_assert(std::is_floating_point_v<T>);
    requireFinite("uniformFromCount", {start, stop});
    Array array = empty<T>({num}, 'C');
    if (num == 0) return array;
    T* p = array.getPointerOfModifiableDataFast<T>();
    // With endpoint, num items span num - 1 gaps: start 0, stop 1, num 5 gives step 0.25 and items
    // 0 to 1; without endpoint the step is 0.2 and the items stop at 0.8.
    const size_t divisions = endpoint ? num - 1 : num;
    // num 1 with endpoint gives zero divisions, so step 0 and the single item is start.
    const double step = divisions ? (stop - start) / static_cast<double>(divisions) : 0.0;
    for (size_t i = 0; i < num; ++i) p[i] = static_cast<T>(start + static_cast<double>(i) * step);
    // Writes stop exactly, so the last item does not carry the rounding of start + (num - 1) *
    // step.
    if (endpoint && num > 1) p[num - 1] = static_cast<T>(stop);
    return array;
}

#define CORE_UNIFORM_FROM_STEP(T, ...) \
    template CORE_API Array uniformFromStep<T>(const double&, const double&, const double&);
// The step form is instantiated for every number type, while the count form is instantiated for
// floating types only, matching its static_assert.
CORE_NUMBER_TYPES(CORE_UNIFORM_FROM_STEP)
#undef CORE_UNIFORM_FROM_STEP

#define CORE_UNIFORM_FROM_COUNT(T, ...) \
    template CORE_API Array uniformFromCount<T>(const double&, const double&, const size_t&, const bool&);
CORE_FLOATING_TYPES(CORE_UNIFORM_FROM_COUNT)
#undef CORE_UNIFORM_FROM_COUNT

}  // namespace arrayfactory

namespace datafactory {

std::shared_ptr<Data> makeDataFrom(const char* text) { return std::make_shared<Array>(text); }

template <typename T>
std::shared_ptr<Data> makeDataFrom(const T& value)
{
    // A scalar becomes a one-item C-order array of shape {1}.
    return std::make_shared<Array>(arrayfactory::full<T>({1}, value, 'C'));
}

#define CORE_MAKE_DATA_FROM(T, ...) template CORE_API std::shared_ptr<Data> makeDataFrom<T>(const T&);
CORE_ELEMENT_TYPES(CORE_MAKE_DATA_FROM)
#undef CORE_MAKE_DATA_FROM

template <>
std::shared_ptr<Data> makeDataFrom<std::string>(const std::string& text)
{
    // Every byte of the text is kept, including any NUL inside it.
    return std::make_shared<Array>(text);
}

template <>
std::shared_ptr<Data> makeDataFrom<Array>(const Array& array)
{
    return std::make_shared<Array>(array);
}

}  // namespace datafactory
