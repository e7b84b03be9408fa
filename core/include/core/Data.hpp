#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

    virtual bool operator==(const signed char& value) const = 0;
    virtual bool operator==(const short& value) const = 0;
    virtual bool operator==(const int& value) const = 0;
    virtual bool operator==(const long& value) const = 0;
    virtual bool operator==(const unsigned char& value) const = 0;
    virtual bool operator==(const unsigned short& value) const = 0;
    virtual bool operator==(const unsigned int& value) const = 0;
    virtual bool operator==(const unsigned long& value) const = 0;
    virtual bool operator==(const float& value) const = 0;
    virtual bool operator==(const double& value) const = 0;
    virtual bool operator==(const bool& value) const = 0;

    virtual bool operator!=(const signed char& value) const = 0;
    virtual bool operator!=(const short& value) const = 0;
    virtual bool operator!=(const int& value) const = 0;
    virtual bool operator!=(const long& value) const = 0;
    virtual bool operator!=(const unsigned char& value) const = 0;
    virtual bool operator!=(const unsigned short& value) const = 0;
    virtual bool operator!=(const unsigned int& value) const = 0;
    virtual bool operator!=(const unsigned long& value) const = 0;
    virtual bool operator!=(const float& value) const = 0;
    virtual bool operator!=(const double& value) const = 0;
    virtual bool operator!=(const bool& value) const = 0;
};
