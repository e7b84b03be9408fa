#pragma once

// Array, the typed n-dimensional array of the library, and ArrayMust, the contract checks
// of one array.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <pybind11/detail/pybind11_namespace_macros.h>

#include "core/ArrayType.hpp"
#include "core/Data.hpp"
#include "core/export.hpp"

// Array::getPyArray returns a NumPy array; its body lives in the NumPy bridge header.
namespace PYBIND11_NAMESPACE {
class array;
}

class Array;

// Contract checks of one array; each returns or throws std::invalid_argument.
class CORE_API ArrayMust {
public:
    explicit ArrayMust(const Array& array) : array_(&array) {}

    // Passes when the array holds items of type T.
    template <typename T>
    void haveDataOfType() const;
    // The type check, with a message of its own for a string array.
    template <typename T>
    void haveValidDataTypeForSettingScalar() const;
    // Passes when the array has N dimensions.
    template <size_t N>
    void haveDataOfDimensions() const;
    // The type check first, then the dimension check.
    template <typename T, size_t N>
    void haveDataOfTypeAndDimensions() const;
    // Passes when the array has as many items as the other container.
    template <typename T>
    void haveSameSizeAs(const std::vector<T>& other) const;
    void haveSameSizeAs(const Array& other) const;
    // Defined by the NumPy bridge; a NumPy array of no dimensions counts as one item.
    void haveSameSizeAs(const pybind11::array& other) const;

private:
    friend class Array;
    // The size message, built on the failure path only.
    [[noreturn]] void throwSizeMismatch(size_t otherSize) const;
    const Array* array_;
};

// Typed n-dimensional array over a byte block that it shares, or over memory it views.
class CORE_API Array final : public Data {
public:
    // The None-like array: no items, no type.
    Array();
    // An array over data with that header. owner keeps the memory alive; without one the array
    // is a view over memory that its caller keeps alive. ownerKind says what owner is (Shared
    // for an owner and None without, when not given). Refuses a stride count other than the
    // number of extents.
    Array(ArrayTypeId typeId, size_t itemSize, void* data, std::vector<size_t> shape,
          std::vector<size_t> strides, std::shared_ptr<void> owner);
    Array(ArrayTypeId typeId, size_t itemSize, void* data, std::vector<size_t> shape,
          std::vector<size_t> strides, std::shared_ptr<void> owner, ArrayOwnerKind ownerKind);
    // A one-item byte-string array holding a copy of the text.
    explicit Array(const char* text);
    explicit Array(const std::string& text);
    // A scalar: one item of the value's element type, shape {1}, in a block of its own.
    // Instantiated for the eleven element types.
    template <typename T>
        requires ArrayItemType<T>
    explicit Array(T value);
    // Copies share the memory of the original.
    Array(const Array& other);
    Array(Array&& other) noexcept;
    ~Array() override;

    // The header: element type, item size, first item, owner, shape and byte strides.
    ArrayTypeId typeId() const { return typeId_; }
    size_t itemSize() const { return itemSize_; }
    void* dataPointer() const { return data_; }
    const std::shared_ptr<void>& owner() const { return owner_; }
    ArrayOwnerKind ownerKind() const { return ownerKind_; }
    std::vector<size_t> strides() const { return strides_; }
    const std::vector<size_t>& shapeView() const { return shape_; }
    const std::vector<size_t>& stridesView() const { return strides_; }

    // Whether the array's memory may not be written: its owner says so (a read-only NumPy
    // array, for one). Every checked write refuses such an array with std::invalid_argument;
    // copies and views of it keep the mark.
    bool isReadOnly() const { return readOnly_; }
    // Marks the memory read-only; nothing makes it writable again.
    void markReadOnly() { readOnly_ = true; }
    // Refuses a write into read-only memory, naming the operation (for a caller that writes
    // through a pointer or reference it has from the array).
    void requireWritable(const char* operation) const
    {
        if (readOnly_) throwReadOnly(operation);
    }

    // The data pointer as a pointer to T, unchecked: neither the element type, nor the layout,
    // nor whether the memory is read-only (isReadOnly) is looked at. The caller answers for
    // every write through it.
    template <typename T>
    T* getPointerOfModifiableDataFast() { return static_cast<T*>(data_); }
    template <typename T>
    const T* getPointerOfReadOnlyDataFast() const { return static_cast<const T*>(data_); }
    // The writable pointer to the first item, after checking that the array holds T, that
    // its items lie without gaps (in C or Fortran order), so that size() items follow it, and
    // that its memory is not read-only.
    template <typename T>
    T* getPointerOfDataSafely();

    // The item at a flat index, counted in items from the first item in memory (the index
    // that getFlatIndex gives), as a reference into the array's memory. Refuses another
    // element type and an index past the memory that the array spans; the writable reference
    // also refuses read-only memory.
    template <typename T>
    T& getItemAtIndex(const size_t& index);
    template <typename T>
    const T& getItemAtIndex(const size_t& index) const;
    // The position, counted in items, of the item at a multi-index in the array's memory.
    size_t getFlatIndex(const std::vector<size_t>& index) const;

    // Of a one-dimensional array, the item at that position as a one-item array over the same
    // memory (a scalar); of an array of more dimensions, the sub-array at that index of the
    // first dimension, also over the same memory. Refuses an index out of range.
    Array operator[](size_t index);

    // The printed form: "None" for an array without items or without type (isNone); the text
    // of a one-item string array; otherwise "[ ", the items in C index order separated by
    // spaces, " ]" and a newline.
    // A form longer than maxWidth is clipped in the middle with "..." to maxWidth characters.
    std::string getPrintString(const size_t& maxWidth) const;
    // Writes the printed form to standard output, with a newline if it has none.
    void print(const size_t& maxWidth) const;
    // A one-line description: element type, shape, strides, layout and owner.
    std::string info() const;

    // A new array of that shape, element type name (as dtype() gives it, or "float" and
    // "double") and order ('C' or 'F'), every item set to value.
    std::shared_ptr<Data> full(const std::vector<size_t>& shape, double value, const std::string& dtype,
                               char order = 'F') const;

    const ArrayMust& must() const { return must_; }

    // The NumPy array over the same memory (defined by the NumPy bridge).
    pybind11::array getPyArray() const;

    bool isContiguousInStyleC() const;
    bool isContiguousInStyleFortran() const;
    // Contiguous in C order or in Fortran order.
    bool isContiguous() const { return isContiguousInStyleC() || isContiguousInStyleFortran(); }

    // Data interface.
    bool hasString() const override;
    bool isNone() const override;
    bool isScalar() const override;
    size_t dimensions() const override { return shape_.size(); }
    size_t size() const override { return size_; }
    std::vector<size_t> shape() const override { return shape_; }
    std::string dtype() const override;

    std::shared_ptr<Data> ravel(const std::string& order) const override;
    std::shared_ptr<Data> take(size_t index, size_t axis) const override;
    int64_t itemAsInt64(const std::vector<size_t>& index) const override;
    void setItemFromInt64(const std::vector<size_t>& index, int64_t value) override;
    // The texts of the items of a string array in C index order, each without the NUL
    // padding at its end (a NUL inside an item is kept); Unicode items as UTF-8.
    std::string extractString() const override;

#define CORE_ARRAY_SCALAR_COMPARISON(T, ...)         \
    bool operator==(const T& value) const override; \
    bool operator!=(const T& value) const override;
    CORE_ELEMENT_TYPES(CORE_ARRAY_SCALAR_COMPARISON)
#undef CORE_ARRAY_SCALAR_COMPARISON

    // Comparison, assignment and arithmetic (defined in core/src/array/ArrayOperations.cpp).
    // Equal arrays hold the same values in the same number, compared item by item in C index
    // order: shape, memory order and numeric element type do not enter. String arrays equal
    // string arrays of the same kind whose item texts (without their NUL padding) agree.
    bool operator==(const Array& other) const;
    bool operator!=(const Array& other) const;
    // A one-item string array equals the text it holds; any other array differs from every text.
    bool operator==(const std::string& text) const;
    bool operator!=(const std::string& text) const;
    bool operator==(const char* text) const;
    bool operator!=(const char* text) const;

    // Every item takes the value; T must be the element type (ArrayMust's scalar check).
    template <typename T>
        requires ArrayItemType<T>
    Array& operator=(const T& value);
    // Writes the source's items into this array's memory, item i of the one to item i of the
    // other, in the order of this array's memory. The shapes must agree; items of another
    // numeric type are converted, refusing values this element type cannot hold (integers out
    // of range, non-finite or out-of-range floating values into integers, finite doubles beyond
    // the float range); floating values going to integers are truncated toward zero. Nothing is
    // written when a value is refused.
    Array& operator=(const Array& other);

    // In place, with a scalar of the element type or an array of the same element type and shape.
    // Integers wrap around modulo 2^bits (signed ones as two's complement) and divide truncating
    // toward zero; an integer division by zero is refused before any item changes. Floating
    // items follow IEEE arithmetic. bool, string and None-like arrays are refused.
    template <typename T>
        requires(ArrayNumberType<T> || std::is_same_v<T, Array>)
    Array& operator+=(const T& operand);
    template <typename T>
        requires(ArrayNumberType<T> || std::is_same_v<T, Array>)
    Array& operator-=(const T& operand);
    template <typename T>
        requires(ArrayNumberType<T> || std::is_same_v<T, Array>)
    Array& operator*=(const T& operand);
    template <typename T>
        requires(ArrayNumberType<T> || std::is_same_v<T, Array>)
    Array& operator/=(const T& operand);

private:
    // Byte offset of a multi-index; refuses a wrong rank or an index out of range.
    size_t byteOffsetOf(const std::vector<size_t>& index) const;
    // Bytes from the first item to the end of the last one in memory (0 without items).
    size_t spannedBytes() const;
    [[noreturn]] void throwItemIndexOutOfRange(size_t index) const;
    [[noreturn]] void throwWrongItemType(const char* operation, const char* name, const char* dtype) const;
    [[noreturn]] static void throwNotContiguous();
    [[noreturn]] static void throwReadOnly(const char* operation);
    template <typename T>
    bool allItemsEqual(const T& value) const;

    ArrayTypeId typeId_ = ArrayTypeId::None;
    size_t itemSize_ = 0;
    void* data_ = nullptr;
    std::vector<size_t> shape_;
    std::vector<size_t> strides_;
    std::shared_ptr<void> owner_;
    ArrayOwnerKind ownerKind_ = ArrayOwnerKind::None;
    size_t size_ = 0;
    bool readOnly_ = false;
    ArrayMust must_{*this};
};

template <typename T>
void ArrayMust::haveDataOfType() const
{
    if (array_->typeId() != ArrayElement<T>::id) {
        throw std::invalid_argument(std::string("Wrong requested type ") + ArrayElement<T>::name);
    }
}

template <typename T>
void ArrayMust::haveValidDataTypeForSettingScalar() const
{
    if (array_->typeId() == ArrayElement<T>::id) return;
    // Asked only once the type check has failed.
    if (array_->hasString()) throw std::invalid_argument("cannot assign a scalar to an array containing a string");
    haveDataOfType<T>();
}

template <size_t N>
void ArrayMust::haveDataOfDimensions() const
{
    const size_t dimensions = array_->dimensions();
    if (dimensions != N) {
        throw std::invalid_argument("Expected dimensions: " + std::to_string(N) + ", but got: " +
                                    std::to_string(dimensions));
    }
}

template <typename T, size_t N>
void ArrayMust::haveDataOfTypeAndDimensions() const
{
    haveDataOfType<T>();
    haveDataOfDimensions<N>();
}

inline void ArrayMust::throwSizeMismatch(size_t otherSize) const
{
    throw std::invalid_argument("Array size (" + std::to_string(array_->size()) + ") was not equal to " +
                                std::to_string(otherSize));
}

template <typename T>
void ArrayMust::haveSameSizeAs(const std::vector<T>& other) const
{
    if (array_->size() != other.size()) throwSizeMismatch(other.size());
}

inline void ArrayMust::haveSameSizeAs(const Array& other) const
{
    const size_t otherSize = other.size();
    if (array_->size() != otherSize) throwSizeMismatch(otherSize);
}

template <typename T>
T* Array::getPointerOfDataSafely()
{
    if (typeId_ != ArrayElement<T>::id) {
        throwWrongItemType("getPointerOfDataSafely", ArrayElement<T>::name, ArrayElement<T>::dtype);
    }
    if (!isContiguous()) throwNotContiguous();
    requireWritable("getPointerOfDataSafely");
    return static_cast<T*>(data_);
}

template <typename T>
T& Array::getItemAtIndex(const size_t& index)
{
    if (typeId_ != ArrayElement<T>::id) {
        throwWrongItemType("getItemAtIndex", ArrayElement<T>::name, ArrayElement<T>::dtype);
    }
    if (index >= spannedBytes() / sizeof(T)) throwItemIndexOutOfRange(index);
    requireWritable("getItemAtIndex");
    return static_cast<T*>(data_)[index];
}

template <typename T>
const T& Array::getItemAtIndex(const size_t& index) const
{
    if (typeId_ != ArrayElement<T>::id) {
        throwWrongItemType("getItemAtIndex", ArrayElement<T>::name, ArrayElement<T>::dtype);
    }
    if (index >= spannedBytes() / sizeof(T)) throwItemIndexOutOfRange(index);
    return static_cast<const T*>(data_)[index];
}
