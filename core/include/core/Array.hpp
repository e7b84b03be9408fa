#pragma once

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

    template <typename T>
    void haveDataOfType() const;

private:
    friend class Array;
    const Array* array_;
};

// Typed n-dimensional array over a byte block that it shares, or over memory it views.
class CORE_API Array final : public Data {
public:
    // The None-like array: no items, no type.
    Array();
    Array(ArrayTypeId typeId, size_t itemSize, void* data, std::vector<size_t> shape,
          std::vector<size_t> strides, std::shared_ptr<void> owner);
    Array(ArrayTypeId typeId, size_t itemSize, void* data, std::vector<size_t> shape,
          std::vector<size_t> strides, std::shared_ptr<void> owner, ArrayOwnerKind ownerKind);
    // A one-item byte-string array holding a copy of the text.
    explicit Array(const char* text);
    // Copies share the memory of the original.
    Array(const Array& other);
    Array(Array&& other) noexcept;
    Array& operator=(const Array&) = delete;
    ~Array() override;

    // Header accessors.
    ArrayTypeId typeId() const { return typeId_; }
    size_t itemSize() const { return itemSize_; }
    void* dataPointer() const { return data_; }
    const std::shared_ptr<void>& owner() const { return owner_; }
    ArrayOwnerKind ownerKind() const { return ownerKind_; }
    std::vector<size_t> strides() const { return strides_; }
    const std::vector<size_t>& shapeView() const { return shape_; }
    const std::vector<size_t>& stridesView() const { return strides_; }

    template <typename T>
    T* getPointerOfModifiableDataFast() { return static_cast<T*>(data_); }

    const ArrayMust& must() const { return must_; }

    // The NumPy array over the same memory (defined by the NumPy bridge).
    pybind11::array getPyArray() const;

    bool isContiguousInStyleC() const;
    bool isContiguousInStyleFortran() const;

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
    std::string extractString() const override;

    bool operator==(const signed char& value) const override;
    bool operator==(const short& value) const override;
    bool operator==(const int& value) const override;
    bool operator==(const long& value) const override;
    bool operator==(const unsigned char& value) const override;
    bool operator==(const unsigned short& value) const override;
    bool operator==(const unsigned int& value) const override;
    bool operator==(const unsigned long& value) const override;
    bool operator==(const float& value) const override;
    bool operator==(const double& value) const override;
    bool operator==(const bool& value) const override;

    bool operator!=(const signed char& value) const override;
    bool operator!=(const short& value) const override;
    bool operator!=(const int& value) const override;
    bool operator!=(const long& value) const override;
    bool operator!=(const unsigned char& value) const override;
    bool operator!=(const unsigned short& value) const override;
    bool operator!=(const unsigned int& value) const override;
    bool operator!=(const unsigned long& value) const override;
    bool operator!=(const float& value) const override;
    bool operator!=(const double& value) const override;
    bool operator!=(const bool& value) const override;

private:
    // Byte offset of a multi-index; refuses a wrong rank or an index out of range.
    size_t byteOffsetOf(const std::vector<size_t>& index) const;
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
    ArrayMust must_{*this};
};

template <typename T>
void ArrayMust::haveDataOfType() const
{
    if (array_->typeId() != ArrayElement<T>::id) {
        throw std::invalid_argument(std::string("Wrong requested type ") + ArrayElement<T>::name);
    }
}
