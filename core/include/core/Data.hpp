#pragma once

// Data, the interface of the payload that a node holds.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/ElementTypes.hpp"
#include "core/export.hpp"

// Abstract payload of a node. Array is its only implementation.
class CORE_API Data {
public:
    virtual ~Data();

    virtual bool hasString() const = 0;
    virtual bool isNone() const = 0;
    virtual bool isScalar() const = 0;
    virtual size_t dimensions() const = 0;
    virtual size_t size() const = 0;
    virtual std::vector<size_t> shape() const = 0;
    virtual std::string dtype() const = 0;

    virtual std::shared_ptr<Data> ravel(const std::string& order) const = 0;
    virtual std::shared_ptr<Data> take(size_t index, size_t axis) const = 0;
    virtual int64_t itemAsInt64(const std::vector<size_t>& index) const = 0;
    virtual void setItemFromInt64(const std::vector<size_t>& index, int64_t value) = 0;
    virtual std::string extractString() const = 0;

    // Whether every item equals the scalar (==), and its negation (!=), for each element type.
#define CORE_DATA_SCALAR_COMPARISON(T, ...)             \
    virtual bool operator==(const T& value) const = 0; \
    virtual bool operator!=(const T& value) const = 0;
    CORE_ELEMENT_TYPES(CORE_DATA_SCALAR_COMPARISON)
#undef CORE_DATA_SCALAR_COMPARISON
};
